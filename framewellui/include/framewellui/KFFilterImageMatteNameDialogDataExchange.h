// What the matte-image effect implements for its file dialog.
#pragma once

#include "QDR/QDRUnknown.h"
#include "qelcore/String.h"

namespace Frw::UI {

class IKFFilterImageMatteNameDialogDataExchange : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID{0x0E774309, 0x0516, 0x457F, {0xB9, 0x3C, 0x54, 0x9D, 0xB0, 0x65, 0x07, 0x6C}};

    virtual void Reserved0() = 0; // not called by the dialog
    virtual void SetFileName(const zereviz::UTF16String& path) = 0;
    virtual void GetFileTypeDescription(zereviz::UTF16String& outText) = 0;
    virtual void Reserved1() = 0;
    virtual void GetFileTypeExtensions(zereviz::UTF16String& outText) = 0;
    virtual void Reserved2() = 0;
    virtual void SetCancelled(bool cancelled) = 0;
};

} // namespace Frw::UI

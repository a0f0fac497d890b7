// The two faces through which the video filter factories see every video
// filter module, and the two bases that supply their common answers: one
// for effects built into the code, one for effects bound to a plug-in.
#pragma once

#include <cstdint>
#include <vector>

#include "BE/VideoFilter.h"
#include "QDR/ImmutableString.h"
#include "QDR/InterfaceRef.h"
#include "effecthost/Catalogue.h"
#include "plugloader/Plugin.h"
#include "qelcore/String.h"
#include "qelmediatypes/MediaTypes.h"
#include "zq/EffectType.h"

namespace Zq {

using zereviz::UTF16String;
using PixelFormatList = std::vector<qelmediatypes::PixelFormat>;

class IFilterModule : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IFilterModule;
    virtual QDR::GUID GetMediaType() = 0;            // 4
    virtual UTF16String GetName() = 0;               // 5
    virtual QDR::ImmutableString GetMatchName() = 0; // 6
};

class IVideoFilterModule : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IVideoFilterModule;
    // Stores a new filter of this module in `out` (releasing what it held).
    virtual QDR::Result CreateVideoFilter(BE::IVideoFilterRef& out) = 0; // 4
    virtual UTF16String GetCategory() = 0;                               // 5
    // 1 legacy filters, 2 KF effects.
    virtual int32_t GetFilterKind() = 0;           // 6
    virtual PixelFormatList GetPixelFormats() = 0; // 7
    virtual EffectTypeList GetEffectTypes() = 0;   // 8
    // Plug-in modules only: binds the module to its plug-in record.
    virtual void SetPlugin(const QDR::InterfaceRef<QDR::QDRUnknown>& plugin) = 0; // 9
};
using IVideoFilterModuleRef = QDR::InterfaceRef<IVideoFilterModule>;
using IFilterModuleRef = QDR::InterfaceRef<IFilterModule>;

// The answers of a module whose effect lives in the code.
class HostVideoFilterModule : public IVideoFilterModule, public IFilterModule {
public:
    void SetInfo(const UTF16String& name, const QDR::ImmutableString& matchName, const UTF16String& category);

    QDR::GUID GetMediaType() override;
    UTF16String GetName() override { return mName; }
    QDR::ImmutableString GetMatchName() override { return mMatchName; }
    UTF16String GetCategory() override { return mCategory; }
    PixelFormatList GetPixelFormats() override;
    void SetPlugin(const QDR::InterfaceRef<QDR::QDRUnknown>&) override {}

private:
    UTF16String mName;
    QDR::ImmutableString mMatchName;
    UTF16String mCategory;
};

// The answers of a module bound to a plug-in record.
class PluginVideoFilterModule : public IVideoFilterModule, public IFilterModule {
public:
    QDR::GUID GetMediaType() override;
    // The bound record's title, match name and category; without a record
    // these throw QDR::NullInterfaceException.
    UTF16String GetName() override;
    QDR::ImmutableString GetMatchName() override;
    UTF16String GetCategory() override;
    PixelFormatList GetPixelFormats() override;
    // The cached effect types of the match name (the list is filled afresh
    // on every call); a miss asks the filter made for the module.
    EffectTypeList GetEffectTypes() override;
    // Contracts "inPlugin != NULL" and "PluginImplRef(inPlugin) != NULL".
    void SetPlugin(const QDR::InterfaceRef<QDR::QDRUnknown>& plugin) override;

    QDR::InterfaceRef<IPiPL> GetPiPL();
    // The bound record (empty when none).
    QDR::InterfaceRef<PluginImpl> GetPlugin() const { return mPlugin; }

private:
    EffectTypeList mEffectTypes;
    QDR::InterfaceRef<PluginImpl> mPlugin;
};

// The effect types of a module whose match name has no cache entry: made
// from the pixel formats of a filter of the module. Filled by the video
// filter factory; until then a miss is not implemented (an empty list).
using EffectTypesFromFilterFunc = void (*)(IVideoFilterModule& module, EffectTypeList& types);
void SetEffectTypesFromFilter(EffectTypesFromFilterFunc func);

// The serial number of each new filter or transition instance, from 1.
int32_t NextInstanceSerial();

} // namespace Zq

// What a creator of linked media answers beside the batch library's media
// creator interface: one ID, one face for the three uses its callers make
// of it (the project file of the loading dialog, the project item name of
// the queue view's source cell, and the media summary of interpret footage).
#pragma once

#include <cstdint>

#include "QDR/QDRUnknown.h"
#include "qelcore/FileSupport.h"
#include "qelcore/String.h"

namespace HotlinkRunMedia {

inline constexpr QDR::IID kIID_ILinkedMediaCreator{
    0x46FFC9F5, 0xCAAC, 0x478C, {0xBD, 0x7A, 0x20, 0x82, 0x85, 0xEB, 0xF5, 0x92}};

// The linked media's summary record: its two field orders (signed, as the
// front end's field-order values).
struct MediaSummary {
    int32_t fieldOrder = 0;
    int32_t secondFieldOrder = 0;
};

class ILinkedMediaCreator : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_ILinkedMediaCreator;
    // The project file the linked media comes from.
    virtual zereviz::filesupport::File GetProjectFile() = 0;
    // The media's item name inside that project (may be empty).
    virtual zereviz::UTF16String GetProjectItemName() = 0;
    virtual MediaSummary GetMediaSummary() = 0;
};

} // namespace HotlinkRunMedia

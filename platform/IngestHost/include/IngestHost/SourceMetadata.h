// The source-metadata face of an importer instance (the media's source
// object): the source's XMP and its timecode. An importer instance offers
// it only when its importer answers the timecode selector.
#pragma once

#include "IngestHost/Catalogue.h"
#include "Kvx/BinaryData.h"
#include "QDR/QDRUnknown.h"
#include "qelcore/String.h"

namespace Zq {

class ISourceMetadata : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_ISourceMetadata;
    // The source's XMP packet (the one read at open time).
    virtual QDR::Result GetXMP(Kvx::BinaryData& outPacket) = 0; // 4
    // The start timecode as the importer gave it ("HH:MM:SS;FF").
    virtual zereviz::UTF16String GetTimecode() = 0; // 5
    // True when the timecode counts drop-frame (';' before the frames).
    virtual bool IsDropFrame() = 0; // 6
};

} // namespace Zq

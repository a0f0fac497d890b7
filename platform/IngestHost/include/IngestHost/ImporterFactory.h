// The faces of the media-information factory (class
// kMediaInfoFactoryClassID): opening files, synthetic sources, and the
// registry of importers with their file types.
#pragma once

#include <map>
#include <vector>

#include "BE/Media.h"
#include "IngestHost/Catalogue.h"
#include "Kvx/BinaryData.h"
#include "qelmediatypes/FrameRate.h"
#include "qelmediatypes/PixelAspectRatio.h"

namespace Zq {

using PropertyTextMap = std::map<zereviz::UTF16String, zereviz::UTF16String>;

// Opening a file. The rates, rectangle and pixel aspect are what the host
// uses for media that do not say (none of the importers here leave them
// open); the two flags are accepted as callers pass them.
class IImporterFactory : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IImporterFactory;
    // 0 and the media information, or a negative result (IngestHost.h);
    // outXMP receives the file's packet, outProperties "ImporterName" and
    // "FileType". outPending becomes true when the open goes on later (it
    // never does here).
    virtual QDR::Result OpenFile(const zereviz::UTF16String& path, const qelmediatypes::FrameRate& videoRate,
                                 const qelmediatypes::FrameRate& audioRate, const BE::FrameRect& frameRect,
                                 const qelmediatypes::PixelAspectRatio& pixelAspect, bool inFlag, bool& outPending,
                                 BE::Deprecated::IMediaInfoRef& outInfo, Kvx::BinaryData& outXMP,
                                 PropertyTextMap& outProperties, bool inFlag2) = 0; // 4
    // Whether a loaded importer names the file type in one of its formats.
    virtual bool HasImporterForFileType(uint32_t fileType) = 0; // 5
};

// Synthetic sources: generators that have no file. A source is named
// "Synthetic:<generator>:<settings>", the generator being an importer's
// four-character code or its format name.
class ISyntheticImporter : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_ISyntheticImporter;
    virtual QDR::Result
    CreateSyntheticMediaInfo(const zereviz::UTF16String& generator, const zereviz::UTF16String& settings,
                             const qelmediatypes::FrameRate& videoRate, const qelmediatypes::FrameRate& audioRate,
                             const BE::FrameRect& frameRect, const qelmediatypes::PixelAspectRatio& pixelAspect,
                             Kvx::BinaryData& outXMP, PropertyTextMap& outProperties,
                             BE::Deprecated::IMediaInfoRef& outInfo,
                             const zereviz::UTF16String& name) = 0; // 4
    // True for a path this host made for a synthetic source.
    virtual bool IsSyntheticMediaPath(const zereviz::UTF16String& path) = 0; // 5
};

// One format of an importer: its file type and the texts of its entry.
struct FileTypeEntry {
    uint32_t fileType = 0;
    uint32_t flags = 0;
    zereviz::UTF16String description;
    zereviz::UTF16String shortName;
    // "*.ext" patterns separated by ";".
    zereviz::UTF16String patterns;
};

class IImporterInfo : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IImporterInfo;
    virtual uint32_t GetImporterCode() = 0;                               // 4
    virtual zereviz::UTF16String GetModulePath() = 0;                     // 5
    virtual void GetFileTypeEntries(std::vector<FileTypeEntry>& out) = 0; // 6
};
using IImporterInfoRef = QDR::InterfaceRef<IImporterInfo>;

class IImporterRegistry : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IImporterRegistry;
    // Every loaded importer, in the order they were loaded.
    virtual void GetImporters(std::vector<IImporterInfoRef>& out) = 0; // 4
};

namespace ImporterFactory {
// A new media-information factory (the object of kMediaInfoFactoryClassID).
QDR::InterfaceRef<QDR::QDRUnknown> Create();
} // namespace ImporterFactory

// The prefix of synthetic source names.
inline constexpr char16_t kSyntheticPrefix[] = u"Synthetic:";

} // namespace Zq

// The importer host: loads importer plug-ins (".klx" files exporting
// xImportEntry), drives them through the importer selectors, and hands the
// media model what they deliver. It also registers the host's media suites
// that plug-ins acquire by name and version.
#pragma once

#include <cstdint>
#include <functional>

#include "Kvx/BinaryData.h"
#include "QDR/QDRUnknown.h"
#include "qelcore/String.h"
#include "sdk/PiSuites.h"

namespace IngestHost {

// Counted start and stop: the first Initialize registers the host suites
// and the media-information factory class; the last Shutdown unloads the
// importers (sending each its shut-down selector).
int Initialize();
int Shutdown();
int GetInitializeCount();

// Loads one importer file: reads its resources without running it, loads
// it only when its "TYPE" resource names an importer, then sends start-up
// and asks for its formats. kSuccess, or one of the results below.
QDR::Result LoadImporter(const zereviz::UTF16String& path);
// Loads every ".klx" importer of the folder (not recursive); answers how
// many were loaded.
size_t LoadImportersFromFolder(const zereviz::UTF16String& folder);
// Loads the importers of the plug-in folders once (QVT_PLUGINS_DIR and
// QVT_USER_PLUGINS_DIR); later calls do nothing.
void LoadInstalledImporters();
// Sends shut-down to every importer and forgets them; open files keep
// their module until they close.
void UnloadImporters();

// Importers get this record in their standard record. By default the host's
// own (memory table of the Memory library, utility slot 7 the basic suite);
// a shared record may replace it, and its empty utility slot 7 is filled.
piSuites* GetImporterSuites();
void SetImporterSuites(piSuites* suites);

// Calls the continuation once every metadata write the host has pending is
// done. Writes are made synchronously here, so the call happens at once,
// on the caller's thread. An exception from the continuation reaches the
// caller.
void FlushPendingMetadataWrites(const std::function<void()>& continuation);

// The XMP packet of a file. With inSidecarFirst its ".xmp" side-car when
// there is one, else the file's own; without it the file's own only. The
// file's own comes through the XMP toolkit for a format it has a handler
// for (no packet when the file holds none), else from scanning the file.
// outFound tells whether there was one, outWritable whether the packet may
// be rewritten (for a handler's packet: the file opens for update).
// kSuccess, or kResultFileOpenFailed when the file cannot be read.
QDR::Result ReadMetadataFromPath(const zereviz::UTF16String& path, bool inSidecarFirst, Kvx::BinaryData& outPacket,
                                 bool& outFound, bool& outWritable);

// Results of opening a source (the engine turns them into texts).
inline constexpr QDR::Result kResultInsufficientMemory = int32_t(0xA00F0006);
inline constexpr QDR::Result kResultImporterNotFound = int32_t(0xA0070064);
inline constexpr QDR::Result kResultBadFile = int32_t(0xA0070066);
inline constexpr QDR::Result kResultNoContent = int32_t(0xA0070069);
inline constexpr QDR::Result kResultBadCompression = int32_t(0xA007006B);
inline constexpr QDR::Result kResultBadCodec = int32_t(0xA007006C);
inline constexpr QDR::Result kResultBadHeader = int32_t(0xA007007F);
inline constexpr QDR::Result kResultUnsupportedCompression = int32_t(0xA0070080);
inline constexpr QDR::Result kResultFileOpenFailed = int32_t(0xA0070081);
inline constexpr QDR::Result kResultNoImportableStreams = int32_t(0xA0070082);
inline constexpr QDR::Result kResultFileReadFailed = int32_t(0xA0070083);
inline constexpr QDR::Result kResultUnsupportedAudioFormat = int32_t(0xA0070084);
inline constexpr QDR::Result kResultUnsupportedBitDepth = int32_t(0xA0070085);
inline constexpr QDR::Result kResultDecompressionError = int32_t(0xA0070086);
inline constexpr QDR::Result kResultUnsupportedColourModel = int32_t(0xA0070087);
// Loading an importer file.
inline constexpr QDR::Result kResultNotAnImporter = int32_t(0xA0070090);
inline constexpr QDR::Result kResultImporterRefused = int32_t(0xA0070091);

// The host code of an importer's result at open or file information.
QDR::Result MapImporterResult(int32_t importerResult);

// What an importer told about a file it refused (Importer Failure Suite):
// the place of the damage with its frame, picture or sample number, or what
// the file holds that the importer does not take and what it takes.
struct ImportFailureDetail {
    int32_t place = 0; // kImportDamageHeader ... kImportDamageSample, 0 when none
    int64_t number = 0;
    zereviz::UTF16String what, taken;
    bool Empty() const { return place == 0 && what.empty(); }
};
// The detail of the last refusal of the file at `path` by the importer whose
// result was answered, with that result; false when it told nothing or the
// file opened since.
bool LastImportFailure(const zereviz::UTF16String& path, QDR::Result& outResult, ImportFailureDetail& outDetail);

// Whether a path names a project file of the video-editing product, or of
// the compositing product. No importer of either exists on this platform,
// so both answer false unless a test says otherwise.
bool IsVideoEditingProjectFile(const zereviz::UTF16String& path);
bool IsCompositingProjectFile(const zereviz::UTF16String& path);

namespace testing {
// What the two project-file tests answer from now on, for every path.
void SetProjectFileAnswers(bool videoEditing, bool compositing);
} // namespace testing

} // namespace IngestHost

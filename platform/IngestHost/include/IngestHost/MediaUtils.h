// The importer host's media helpers that the engine and the exporter host
// call: file objects of output paths, numbered still names, conforming of a
// sequence's media, stopping playback, and the media layer's progress
// messages.
#pragma once

#include "BE/Sequence.h"
#include "IngestHost/Catalogue.h"
#include "QDR/ImmutableString.h"
#include "QDR/Message.h"
#include "qelcore/String.h"

namespace BE {
// A file named by path, as the media layer hands it around (an export's
// destination). Made by Zq::FileObject::Create.
class IFile : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = Zq::kIID_IFile;
    virtual zereviz::UTF16String GetPath() = 0; // 4
    virtual bool Exists() = 0;                  // 5
};
using IFileRef = QDR::InterfaceRef<IFile>;
} // namespace BE

namespace Zq {

namespace FileObject {
// A file object for the path (the file need not exist); empty for an
// empty path.
BE::IFileRef Create(const zereviz::UTF16String& path);
} // namespace FileObject

namespace NumberedStills {
// The name of still `index` of `count` stills: the index, zero-padded to
// the digits of the last index, goes between the name and its extension
// ("out.bmp", 3, 12 gives "out03.bmp"). A negative index is taken as 0.
zereviz::UTF16String GenerateNumberedFileName(const zereviz::UTF16String& path, int64_t index, int64_t count);
} // namespace NumberedStills

namespace ConformUtils {
// Starts conforming the sequence's media that need it; answers whether any
// did. The importers here deliver float samples at random access, so no
// media needs conforming and the answer is false.
bool NeedsConform(const BE::ISequenceRef& sequence, bool startNow, const QDR::ImmutableString& stationName,
                  const QDR::InterfaceRef<QDR::QDRUnknown>& abort, const QDR::InterfaceRef<QDR::QDRUnknown>& progress);
// Returns once no media of the sequence is still being opened (0), or a
// negative result for an empty sequence.
QDR::Result WaitForPendingMedia(const BE::ISequenceRef& sequence, const QDR::InterfaceRef<QDR::QDRUnknown>& progress);
} // namespace ConformUtils

// Stops every player of the host before a modal dialog. The host plays
// nothing, so there is nothing to stop.
void StopAllPlayers();

// Progress of the media layer's preparation of a file, broadcast on
// kConformedAudioStation.
inline constexpr char kConformedAudioStation[] = "Zq.Station.ConformedAudio";

template <class T>
class FileProgressMessage : public QDR::MessageImpl<T> {
public:
    FileProgressMessage() = default;
    FileProgressMessage(zereviz::UTF16String file, float progress) : mFile(std::move(file)), mProgress(progress) {}
    const zereviz::UTF16String& GetFile() const { return mFile; }
    float GetProgress() const { return mProgress; }

private:
    zereviz::UTF16String mFile;
    float mProgress = 0.0f;
};

class IndexingProgress : public FileProgressMessage<IndexingProgress> {
public:
    using FileProgressMessage::FileProgressMessage;
};
class AudioConformationProgress : public FileProgressMessage<AudioConformationProgress> {
public:
    using FileProgressMessage::FileProgressMessage;
};
class AudioPeakGenerationProgress : public FileProgressMessage<AudioPeakGenerationProgress> {
public:
    using FileProgressMessage::FileProgressMessage;
};

} // namespace Zq

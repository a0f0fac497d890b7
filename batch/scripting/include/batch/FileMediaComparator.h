// The media comparator script object: a source file and its output, both
// opened as queue sources are, compared frame by frame (bytes with a
// tolerance and a limit on the share that differs) and sample by sample.
#pragma once

#include "BE/Media.h"
#include "BE/Sequence.h"
#include "batch/ScriptBinding.h"

namespace QVTBatch {

// The frame renderer of the media layer the comparator makes.
inline constexpr QDR::CLSID kFrameRendererClassID = MakeGuid("6593E8B4-4082-48a4-A816-D02043C80893");

class QVTBATCH_EXPORT FileMediaComparator : public ScriptTier::ScriptObject {
public:
    FileMediaComparator(const zereviz::UTF16String& sourcePath, const zereviz::UTF16String& outputPath);

    bool CompareFrame(double seconds, int32_t tolerance, double maxPercent, const zereviz::UTF16String& sourceFramePath,
                      const zereviz::UTF16String& outputFramePath);
    bool CompareAudio();
    bool IsMediaPending();

protected:
    ~FileMediaComparator() override;

private:
    BE::ISequenceRef mSourceSequence;
    BE::Deprecated::IMediaInfoRef mSourceMediaInfo;
    BE::ISequenceRef mOutputSequence;
    BE::Deprecated::IMediaInfoRef mOutputMediaInfo;
    QDR::InterfaceRef<QDR::QDRUnknown> mFrameRenderer;
};

} // namespace QVTBatch

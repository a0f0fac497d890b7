/*
 * Serves the bytes between two edit points of an MXF file's first essence element as a slice
 * source. The constructor turns edit units into byte positions and moves the element's value to
 * the in point; read, skip and endOfStream then work on that value's own position against
 * mEndPosition. No separate cursor is kept, so each read or skip moves what the other methods see.
 */
#include "P2In/PartialSliceSource.h"

#include <algorithm>

#include "qelcore/Error.h"

namespace P2In {

namespace {

namespace S = Mxf::Metadata::Structural;

constexpr uint64_t kLargestRead = 1200000;
constexpr uint64_t kSmallestRead = 65536;

} // namespace

// inPoint must not be negative, because it is converted to an unsigned offset; outPoint is
// exclusive.
PartialP2SliceSource::PartialP2SliceSource(const std::u16string& path, int64_t inPoint, int64_t outPoint,
                                           const MxfDictionaryRef& dictionary)
    : mBlocks(Mxf::DataIO::Memory::MemoryBlockFactory::instance())
{
    zereviz::config::CheckInputContract(inPoint < outPoint, "inInPoint < inOutPoint", "PartialSliceSource.cpp",
                                        __LINE__);
    mFile = SharedPtr<Mxf::DataIO::DataSource>(new Mxf::DataIO::File::FileDataSource(path, -1));
    mReader = SharedPtr<Mxf::MXFIO::Reader>(new Mxf::MXFIO::Reader2(mFile, dictionary, 65536));
    MetadataRef metadata;
    if (!ReadHeaderMetadata(mReader, metadata))
        throw Mxf::Exceptions::BaseException("no header metadata");
    auto preface = S::findPreface(metadata);
    auto storage = preface ? preface->contentStorage() : SharedPtr<S::ContentStorage>();
    if (!storage || storage->essenceContainerData().empty())
        throw Mxf::Exceptions::BaseException("no essence container data");
    auto data = storage->essenceContainerData().front();
    Mxf::MXFIO::ContentStorageReader contents(mReader, data, true, true, {});
    TrackRef track = FindEssenceTrack(data->linkedPackage());
    if (!track)
        throw Mxf::Exceptions::BaseException("no essence track");
    auto aes3 = FindAes3Descriptor(metadata);
    if (aes3 && aes3->quantizationBits())
        mBytesPerEditUnit = *aes3->quantizationBits() / 8;
    else
        mBytesPerEditUnit = contents.editUnitByteCount();
    // With 144000 bytes per edit unit, in 10 and out 20 give a start of 1440000 and an end of
    // 2880000.
    mStartOffset = uint64_t(inPoint) * mBytesPerEditUnit;
    mEndPosition = uint64_t(outPoint) * mBytesPerEditUnit;
    mElements = contents.elementReader(track->trackID(), inPoint, outPoint - inPoint, track->editRate());
    if (!mElements || !mElements->nextElement(mEssence, 0))
        throw Mxf::Exceptions::BaseException("no essence element");
    // The end becomes a position in the value's own terms. This has to happen before the skip,
    // which would otherwise be counted in it.
    mEndPosition += mEssence.value().position();
    mEssence.value().skip(mStartOffset);
}

PartialP2SliceSource::~PartialP2SliceSource() = default;

Mxf::DataIO::Slice PartialP2SliceSource::read(uint64_t count)
{
    const uint64_t position = mEssence.value().position();
    const uint64_t remaining = mEndPosition > position ? mEndPosition - position : 0;
    // May return more than count: with 100000 bytes left, a request for 10 yields 65536, but with
    // 50000 left it yields 10. Callers must go by the slice's length.
    uint64_t size = std::min({count, remaining, kLargestRead});
    if (remaining >= kSmallestRead && size < kSmallestRead)
        size = kSmallestRead;
    auto block = mBlocks.create(size_t(size));
    const uint64_t got = size ? mEssence.value().read(block->data(), size) : 0;
    return Mxf::DataIO::Slice(block, 0, size_t(got));
}

uint64_t PartialP2SliceSource::absoluteOffset() { return mEssence.value().position() - mStartOffset; }

bool PartialP2SliceSource::endOfStream()
{
    return mEssence.value().position() >= mEndPosition || mEssence.value().atEnd();
}

uint64_t PartialP2SliceSource::skip(uint64_t count)
{
    const uint64_t position = mEssence.value().position();
    const uint64_t remaining = mEndPosition > position ? mEndPosition - position : 0;
    return mEssence.value().skip(std::min(count, remaining));
}

} // namespace P2In

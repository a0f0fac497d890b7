// The kept part of a segment's essence as the writer's byte source: the
// edit units [in point, out point) of the essence element of an MXF file.
#pragma once

#include <cstdint>
#include <string>

#include "P2In/MxfKit.h"
#include "P2In/MxfLookups.h"

namespace P2In {

class PartialP2SliceSource : public Mxf::DataIO::SliceSource {
public:
    // In and out points are edit units from the start of the essence; the
    // in point must lie below the out point (the input contract). The
    // kit's exceptions leave for files it cannot read.
    PartialP2SliceSource(const std::u16string& path, int64_t inPoint, int64_t outPoint,
                         const MxfDictionaryRef& dictionary);
    ~PartialP2SliceSource() override;

    // At most 1,200,000 bytes, but 65,536 while that much remains (a read
    // may hand out more than asked).
    Mxf::DataIO::Slice read(uint64_t count) override;
    uint64_t absoluteOffset() override;
    bool endOfStream() override;
    uint64_t skip(uint64_t count) override;

    uint32_t BytesPerEditUnit() const { return mBytesPerEditUnit; }

private:
    Mxf::DataIO::Memory::MemoryBlockFactory& mBlocks;
    SharedPtr<Mxf::DataIO::DataSource> mFile;
    SharedPtr<Mxf::MXFIO::Reader> mReader;
    SharedPtr<Mxf::MXFIO::ElementReader> mElements;
    Mxf::KLV::Packet mEssence;
    uint64_t mStartOffset = 0;
    uint64_t mEndPosition = 0;
    uint32_t mBytesPerEditUnit = 0;
};

} // namespace P2In

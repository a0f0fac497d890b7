// Frames in shared-memory blocks: a frame published for another process,
// and a frame over a block another process published, without a copy.
#pragma once

#include <cstdint>

#include "FrameKit/FrameKit.h"
#include "ProcessCoordination/BinaryData.h"

namespace FK {

// The frame header at the start of a block's data; the rows follow at
// kSharedFrameHeaderSize in their memory order (the first memory row is the
// picture's bottom line). Both sides of the link use this layout.
struct SharedFrameHeader {
    uint32_t magic; // kSharedFrameMagic
    int32_t width;
    int32_t height;
    uint32_t pixelFormat; // plug-in code ('bgra' as bytes in memory)
    int32_t rowBytes;
    int32_t fieldType;
    uint32_t parNumerator;
    uint32_t parDenominator;
    uint64_t pixelBytes; // rowBytes * height for interleaved formats
    uint8_t reserved[24];
};
inline constexpr uint32_t kSharedFrameMagic = 0x46545651; // "QVTF" in memory
inline constexpr uint64_t kSharedFrameHeaderSize = 64;
static_assert(sizeof(SharedFrameHeader) == kSharedFrameHeaderSize);

// 0 and a frame over the block's rows (the frame keeps the block mapped);
// negative for a block that is not a frame, whose header does not fit its
// size or whose format has no layout here. The GUID is the publication the
// block came from.
int32_t WrapFrame(const processcoordination::BinaryReference& block, const processcoordination::Guid& guid,
                  VideoFrameRef& outFrame);
// 0 and a published block holding the header and the frame's rows;
// negative for an empty or foreign frame, or when no block can be made.
int32_t PublishFrame(const QDR::InterfaceRef<QDR::QDRUnknown>& frame, const processcoordination::Guid& guid,
                     processcoordination::WritableBinaryReference& outBlock);

} // namespace FK

/*
 * Carries video frames through shared-memory blocks that hold a SharedFrameHeader followed by the
 * pixel bytes. PublishFrame copies a frame's description and pixels into a new block under the
 * given guid; WrapFrame checks such a header against the block's real size and lays a frame over
 * the same bytes. Each clears its output first, so a failed call leaves it empty. Zero means
 * success, while -2 means an unknown format when wrapping but a block that could not be made when
 * publishing.
 */
#include "FrameKit/SharedFrame.h"

#include <cstring>

#include "Frame.h"

namespace FK {

using detail::VideoFrameImpl;

namespace {

// The bytes a picture of these sizes needs in its rows; 0 when the sizes
// describe no picture of the format.
uint64_t PictureBytes(PixelRenderPixelFormat pxr, int32_t width, int32_t height, int32_t rowBytes)
{
    // The cap on height also keeps the last product, a 32-bit row size times at most 65536, well
    // inside 64 bits.
    if (width <= 0 || height <= 0 || width > (1 << 16) || height > (1 << 16))
        return 0;
    const int32_t tight = PXR_GetRowBytes(pxr, width);
    if (tight <= 0 || rowBytes < tight)
        return 0;
    const int64_t whole = PXR_GetBufferSize(pxr, width, height);
    // A 7 x 5 BGRA picture has tight rows of 28 and needs 140 bytes; with rows of 32 it needs 160.
    if (rowBytes == tight)
        return whole > 0 ? uint64_t(whole) : 0;
    // Rows wider than tight only for interleaved formats.
    return whole == int64_t(tight) * height ? uint64_t(rowBytes) * uint64_t(height) : 0;
}

} // namespace

int32_t WrapFrame(const processcoordination::BinaryReference& block, const processcoordination::Guid&,
                  VideoFrameRef& outFrame)
{
    outFrame = nullptr;
    if (!block.IsValid() || block.GetKind() != processcoordination::kBinaryKind_VideoFrame ||
        block.GetSize() < kSharedFrameHeaderSize)
        return -1;
    SharedFrameHeader h;
    std::memcpy(&h, block.GetData(), sizeof h);
    if (h.magic != kSharedFrameMagic)
        return -1;
    const PixelFormat format = SDKToBEPixelFormat(h.pixelFormat);
    const PixelRenderPixelFormat pxr = BEToPXRPixelFormat(format);
    if (pxr == kPXR_Invalid)
        return -2;
    const uint64_t needed = PictureBytes(pxr, h.width, h.height, h.rowBytes);
    // The subtraction cannot wrap, because blocks smaller than the header were refused above.
    if (needed == 0 || h.pixelBytes < needed || h.pixelBytes > block.GetSize() - kSharedFrameHeaderSize)
        return -1;
    // The frame points into the block instead of owning pixels, so it holds this reference to keep
    // the mapping alive.
    auto keeper = std::make_shared<processcoordination::BinaryReference>(block);
    uint8_t* pixels = static_cast<uint8_t*>(block.GetData()) + kSharedFrameHeaderSize;
    VideoFrameImpl* f = VideoFrameImpl::CreateOver(format, pxr, h.width, h.height, h.rowBytes, pixels, h.pixelBytes,
                                                   PixelAspectRatio(h.parNumerator, h.parDenominator), keeper);
    f->SetFieldType(h.fieldType);
    f->SetComplete(true);
    outFrame = VideoFrameRef(f);
    return 0;
}

int32_t PublishFrame(const QDR::InterfaceRef<QDR::QDRUnknown>& frame, const processcoordination::Guid& guid,
                     processcoordination::WritableBinaryReference& outBlock)
{
    outBlock.Reset();
    if (!frame)
        return -1;
    void* out = nullptr;
    if (frame->QueryInterface(Kvx::IVideoFrame::kIID, &out) != QDR::kSuccess || !out)
        return -1;
    VideoFrameRef video;
    video.Attach(static_cast<Kvx::IVideoFrame*>(out));
    VideoFrameImpl* f = detail::ImplOf(video);
    // Coded formats such as DV have no PXR layout and stop here.
    if (!f || f->GetPXRFormat() == kPXR_Invalid)
        return -1;
    const Kvx::FrameRect bounds = f->GetBounds();
    SharedFrameHeader h{};
    h.magic = kSharedFrameMagic;
    h.width = bounds.right - bounds.left;
    h.height = bounds.bottom - bounds.top;
    h.pixelFormat = BEToSDKPixelFormat(f->GetPixelFormat());
    h.rowBytes = f->GetRowBytes();
    h.fieldType = f->GetFieldType();
    h.parNumerator = f->GetPixelAspectRatio().GetNumerator();
    h.parDenominator = f->GetPixelAspectRatio().GetDenominator();
    h.pixelBytes = f->GetBufferSize();
    if (h.pixelFormat == kSDKPixelFormat_Invalid)
        return -1;
    // Filled locally and moved out last, so the caller receives only a finished block.
    processcoordination::WritableBinaryReference block;
    if (processcoordination::PublishBinaryData(guid, processcoordination::kBinaryKind_VideoFrame,
                                               kSharedFrameHeaderSize + h.pixelBytes, block) != 0)
        return -2;
    std::memcpy(block.GetData(), &h, sizeof h);
    std::memcpy(static_cast<uint8_t*>(block.GetData()) + kSharedFrameHeaderSize, f->Raw(), size_t(h.pixelBytes));
    outBlock = std::move(block);
    return 0;
}

} // namespace FK

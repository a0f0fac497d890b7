// Cut and damaged copies of ffmpeg's files and the kit's own, read through
// the whole reading path: every outcome is an answer or a kit exception.
#include "KitTestSupport.h"

#include <memory>
#include <random>

using namespace KitTest;
using namespace MXF::SDK::Metadata::Structural;

namespace {

// A file's bytes, cut at `size` and with one byte changed, without copying them.
class DamagedSource : public DataIO::DataSource {
public:
    // The requested size is clamped to the real byte count, so no read can run past the vector.
    // This relies on mBytes being declared before mSize: members are initialised in declaration
    // order, and the clamp reads the pointer that has just been moved in. A flipAt at or beyond
    // the size, or a mask of 0, leaves the copy undamaged.
    DamagedSource(std::shared_ptr<const std::vector<uint8_t>> bytes, uint64_t size, uint64_t flipAt, uint8_t mask)
        : mBytes(std::move(bytes)), mSize(std::min<uint64_t>(size, mBytes->size())), mFlipAt(flipAt), mMask(mask)
    {
    }
    // Clamping to the cut end keeps mPos at or below mSize, so the unsigned subtraction mSize -
    // mPos used by the reading methods cannot wrap.
    void seek(uint64_t offset) override { mPos = std::min(offset, mSize); }
    uint64_t read(void* buffer, uint64_t count) override
    {
        uint64_t n = std::min(count, mSize - mPos);
        if (n == 0)
            return 0;
        std::memcpy(buffer, mBytes->data() + mPos, size_t(n));
        // The flip is applied to the caller's buffer, since the byte vector is shared by all runs
        // and must stay as it was. With mPos 100, n 50 and mFlipAt 120, the byte changed is
        // buffer[20].
        if (mFlipAt >= mPos && mFlipAt < mPos + n)
            static_cast<uint8_t*>(buffer)[mFlipAt - mPos] ^= mMask;
        mPos += n;
        return n;
    }
    uint64_t skip(uint64_t count) override
    {
        uint64_t n = std::min(count, mSize - mPos);
        mPos += n;
        return n;
    }
    uint64_t absoluteOffset() const override { return mPos; }
    bool endOfStream() const override { return mPos >= mSize; }
    uint64_t remaining() const override { return mSize - mPos; }
    uint64_t size() const override { return mSize; }

private:
    std::shared_ptr<const std::vector<uint8_t>> mBytes;
    uint64_t mSize, mFlipAt;
    uint8_t mMask;
    uint64_t mPos = 0;
};

// What the importer does with a file: the header metadata, the lookups,
// and a frame or block of the essence.
void ReadLikeTheImporter(const SharedPtr<DataIO::DataSource>& source)
{
    try {
        SharedPtr<MXFIO::Reader> reader(new MXFIO::Reader2(source, P2In::AcquireMxfDictionary(), 65536));
        P2In::MetadataRef metadata;
        if (!P2In::ReadHeaderMetadata(reader, metadata))
            return;
        Types::Rational rate;
        P2In::FindTimecodeComponent(metadata, rate);
        P2In::FindAes3Descriptor(metadata);
        if (auto cdci = P2In::FindCdciDescriptor(metadata)) {
            cdci->pictureEssenceCoding();
            cdci->aspectRatio();
        }
        auto data = FirstContainerData(metadata);
        if (!data)
            return;
        auto package = data->linkedPackage();
        auto track = P2In::FindFirstTrack(package, 3);
        if (!track)
            track = P2In::FindNthSoundTrack(package, 0, 3);
        if (!track)
            return;
        auto sequence = track->sequence();
        // A damaged file may lose its sequence or duration. Both count as 0, and the essence
        // reader is still built and asked for an element.
        int64_t duration = sequence ? sequence->duration().value_or(0) : 0;
        MXFIO::ContentStorageReader csr(reader, data, true, true, {});
        auto er = csr.elementReader(track->trackID(), 0, duration, track->editRate());
        KLV::Packet packet;
        if (!er->nextElement(packet, 0) || !KLV::isEssence(packet.key()))
            return;
        // A unit size of zero would leave the frame buffer empty and the last-frame seek at offset
        // 0, hence the substitute. The buffer is capped at 1 << 20 bytes because a damaged header
        // can claim a huge unit.
        uint64_t unit = er->editUnitByteCount() ? er->editUnitByteCount() : 144000;
        std::vector<uint8_t> frame(size_t(std::min<uint64_t>(unit, 1 << 20)));
        // The last edit unit is read because it lies furthest into the file: with a duration of 2
        // and units of 144000 bytes the seek goes to 144000. A duration of zero or less reads from
        // the start.
        packet.value().seek(std::max<int64_t>(duration - 1, 0) * unit);
        packet.value().read(frame.data(), frame.size());
    } catch (const Exceptions::BaseException&) {
        // Cut short or damaged: the kit says so.
    }
}

// The parameter is the fixture name handed to MakeFixture, so one test body covers each kind of
// file.
class MxfRobustness : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // GTEST_FAIL returns from SetUp, so a machine without ffmpeg reports a failed test, not a
        // skipped one, and the test body does not run.
        if (!MxfTest::HaveTool("ffmpeg"))
            GTEST_FAIL() << "ffmpeg (package ffmpeg) is needed";
        StartKit();
    }
};

std::string MakeFixture(const std::string& which)
{
    if (which == "ffmpeg_dv25")
        return MxfTest::Fixture("robust_dv25.mxf", "-f lavfi -i testsrc=size=720x576:rate=25 -frames:v 2 -c:v dvvideo "
                                                   "-pix_fmt yuv420p -timecode 01:00:00:00 -f mxf_opatom");
    if (which == "ffmpeg_pcm16")
        return MxfTest::Fixture("robust_pcm16.mxf", "-f lavfi -i sine=sample_rate=48000 -t 0.1 -c:a pcm_s16le -ac 1 "
                                                    "-mxf_audio_edit_rate 25 -timecode 00:00:01:00 -f mxf_opatom");
    if (which == "ffmpeg_avci50")
        return MxfTest::Fixture("robust_avci50.mxf",
                                "-f lavfi -i testsrc=size=1440x1080:rate=30000/1001 -frames:v 1 "
                                "-c:v libx264 -avcintra-class 50 -pix_fmt yuv420p10le -f mxf_opatom");
    // The kit's own: a DV and an AES3 file copied from ffmpeg's.
    bool audio = which == "kit_aes3";
    // The kit's copy is built from the matching ffmpeg fixture, which the recursive call makes
    // first. A name that is not one of the three above and not "kit_aes3" ends up here as DV.
    std::string out = MxfTest::ScratchFolder() + which + ".mxf";
    WriteAtom({MakeFixture(audio ? "ffmpeg_pcm16" : "ffmpeg_dv25"), out, audio, false});
    return out;
}

} // namespace

TEST_P(MxfRobustness, CutAndFlippedCopiesNeverReadOutsideTheFile)
{
    std::string path = MakeFixture(GetParam());
    ASSERT_FALSE(path.empty());
    auto bytes = std::make_shared<const std::vector<uint8_t>>(MxfTest::ReadFile(path));
    const uint64_t size = bytes->size();
    ASSERT_GT(size, 8000u);
    // Each run gets a fresh DamagedSource over the same shared bytes. Passing size as flipAt puts
    // the flip past the last byte, which means a cut without a flip.
    auto run = [&](uint64_t cut, uint64_t flipAt, uint8_t mask) {
        ReadLikeTheImporter(SharedPtr<DataIO::DataSource>(new DamagedSource(bytes, cut, flipAt, mask)));
    };
    run(size, size, 0); // the file as it is
    // Cuts: every byte of the first packets, then spread over the file.
    for (uint64_t cut = 0; cut < 700; cut += 7)
        run(cut, size, 0);
    // The + 1 keeps the step above zero and the number of cuts below about a hundred. A file of
    // 300000 bytes gives a step of 3093 and 97 cuts.
    for (uint64_t cut = 700; cut < size; cut += size / 97 + 1)
        run(cut, size, 0);
    // These cuts remove between 1 and 596 bytes from the end. The earlier assertion that the file
    // exceeds 8000 bytes keeps size - back from wrapping.
    for (uint64_t back = 1; back < 600; back += 5)
        run(size - back, size, 0);
    // Flips: header metadata and footer, with a fixed seed.
    std::mt19937 random(53);
    for (int i = 0; i < 600; ++i) {
        // Every third position falls in the last 1200 bytes, the others in the first 8000, so 600
        // rounds give 200 tail and 400 head positions. Each is tried with one flipped bit and
        // again with all eight. Nothing is compared afterwards: a run passes if no exception other
        // than the kit's gets out and nothing crashes.
        uint64_t at = i % 3 == 2 ? size - 1 - random() % 1200 : random() % std::min<uint64_t>(size, 8000);
        run(size, at, uint8_t(1u << (random() % 8)));
        run(size, at, 0xff);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MxfRobustness,
                         ::testing::Values("ffmpeg_dv25", "ffmpeg_pcm16", "ffmpeg_avci50", "kit_dv25", "kit_aes3"));

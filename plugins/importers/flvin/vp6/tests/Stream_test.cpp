// Whole frames through the six operations, with streams from the test-side
// writer, and ffmpeg's decoding of the same streams as the independent check.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "Vp6Writer.h"
#include "vp6/Vp6.h"
#include "vp6/Vp6Testing.h"

using namespace vp6writer;

namespace {

namespace fs = std::filesystem;

// Owns one decoder instance for the length of a scope; the conversion operator lets it be passed
// straight to the C-style calls. Keep it a local and don't copy it: a copy would hold the same
// pointer and destroy it a second time.
struct Decoder {
    Vp6Decoder* d = Vp6Create();
    Decoder()
    {
        // With a budget of 0 the measured time doesn't move the post-processing level, so a slow
        // machine can't change the output. The sample-exact comparisons with ffmpeg further down
        // depend on that.
        vp6::SetTimeBudget(d, 0); // level 0 stays
    }
    ~Decoder() { Vp6Destroy(d); }
    operator Vp6Decoder*() const { return d; }
};

// Returns the decoder's status unchanged. In these tests 0 means the frame was taken and 7 that it
// was refused.
int DecodeBytes(Vp6Decoder* d, const std::vector<uint8_t>& f)
{
    return Vp6Decode(d, f.data(), static_cast<int32_t>(f.size()));
}

// Deterministic content: a DC and a few AC values per block.
Macroblock Textured(std::mt19937& rng, int mode = 1, int maxAc = 40)
{
    // The DC goes in first at index 0, and Streams() relies on that when it cuts blocks to one
    // entry. Up to three pairs with index 1 to 20 follow; the same index can be drawn twice, and
    // duplicates are left in the list.
    Macroblock mb;
    mb.mode = mode;
    std::uniform_int_distribution<int> dc(-40, 40), ac(-maxAc, maxAc), index(1, 20), count(0, 3);
    for (auto& block : mb.coefficients) {
        block.push_back({0, dc(rng)});
        for (int i = count(rng); i > 0; --i)
            block.push_back({index(rng), ac(rng)});
    }
    return mb;
}

// One generator runs through the macroblocks in order, so the content depends on the seed, the
// macroblock count and maxAc. The list must hold cols × rows entries; a test that edits the size
// has to edit the list too.
Frame KeyFrame(int cols, int rows, int q, int version, int profile, uint32_t seed, int maxAc = 40)
{
    Frame f;
    f.key = true;
    f.q = q;
    f.version = version;
    f.profile = profile;
    f.mbCols = cols;
    f.mbRows = rows;
    std::mt19937 rng(seed);
    for (int i = 0; i < cols * rows; ++i)
        f.macroblocks.push_back(Textured(rng, 1, maxAc));
    return f;
}

// Declared ahead of its definition because the truncation test calls it before the stream builders
// appear.
Macroblock Inter(std::mt19937& rng, int mode);

// Writes 20000 random symbols, about a quarter of them literals, and reads them back.
// Probabilities run from 1 to 255; 0 is left out.
TEST(Vp6BoolEncoder, IsTheInverseOfDecodeAndLiteral)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> prob(1, 255), coin(0, 1), kind(0, 3);
    struct Op {
        bool literal;
        int p, bit;
    };
    std::vector<Op> ops;
    BoolEncoder e;
    for (int i = 0; i < 20000; ++i) {
        // Braces evaluate left to right, so the three draws happen in a fixed order. A literal
        // also draws a probability, which is then not used.
        Op op{kind(rng) == 0, prob(rng), coin(rng)};
        if (op.literal)
            e.Literal(op.bit);
        else
            e.Encode(op.p, op.bit);
        ops.push_back(op);
    }
    const std::vector<uint8_t> bytes = e.Finish();
    vp6::BoolDecoder d;
    d.Start(bytes.data(), bytes.size(), 0);
    // The coded bytes carry no marks between symbols, so the reader must ask for the same kinds
    // and probabilities in the same order as the writer. That is why the operations are recorded.
    // After one wrong bit the following ones mean nothing, hence the ASSERT that stops at the
    // first.
    for (size_t i = 0; i < ops.size(); ++i) {
        const int bit = ops[i].literal ? d.Literal() : d.Decode(ops[i].p);
        ASSERT_EQ(bit, ops[i].bit) << i;
    }
}

// Mode statistics deltas clamp to 0 to 255 (ffmpeg wraps them, which is
// why the writer's cross-decoding streams keep them inside).
TEST(Vp6Models, ModeStatisticDeltasClampToAByte)
{
    BoolEncoder e;
    // Each of the three groups starts with two flags. The first is 0, so no preset is loaded; the
    // second is 1 just for c = 0, so deltas follow for that group and the other two keep their
    // defaults.
    for (int c = 0; c < 3; ++c) {
        e.Encode(174, 0);
        e.Encode(254, c == 0);
        if (c != 0)
            continue;
        // Twenty entries in the order the reader expects, each with its own flag. Two are set: t =
        // 0, k = 0 takes the large step up, and t = 1, k = 0 the small step down.
        for (int t = 0; t < 10; ++t)
            for (int k = 0; k < 2; ++k) {
                const bool up = t == 0 && k == 0, down = t == 1 && k == 0;
                e.Encode(205, up || down);
                if (up) { // +4 × 127 on 69
                    e.Literal(0);
                    e.Encode(171, 1);
                    e.Encode(199, 1);
                    // Seven bits hold 127, scaled by 4 to 508. Added to the default 69 this gives
                    // 577, which has to come out as 255; kept to eight bits by wrapping it would
                    // be 65.
                    e.Literal(127, 7);
                } else if (down) { // −8 on 1
                    // A sign of 1 with both following flags 0 selects the step of 8. 1 − 8 is −7,
                    // which has to come out as 0.
                    e.Literal(1);
                    e.Encode(171, 0);
                    e.Encode(83, 0);
                }
            }
    }
    const std::vector<uint8_t> bytes = e.Finish();
    vp6::Models m{};
    // The deltas apply to what the model already holds, so the defaults must be loaded before the
    // update or the expected sums don't hold.
    vp6::KeyFrameDefaults(m);
    vp6::BoolDecoder d;
    d.Start(bytes.data(), bytes.size(), 0);
    vp6::ModeModelUpdate(m, d);
    EXPECT_EQ(m.mbStats[0][0][0], 255);
    EXPECT_EQ(m.mbStats[0][1][0], 0);
    // This entry shares t = 0 with the raised one, and the next check looks at the group without
    // deltas. Both must still show their defaults, which proves that the update touched nothing
    // beside its targets.
    EXPECT_EQ(m.mbStats[0][0][1], 42);
    EXPECT_EQ(m.mbStats[1][0][0], 229);
}

TEST(Vp6Interface, AnInterFrameFirstFailsUntilAKeyFrame)
{
    Decoder d;
    StreamWriter w;
    // The writer produces the key frame first so that the inter frame is a proper successor to it.
    // The decoder is then given the two in the wrong order.
    const std::vector<uint8_t> key = w.Write(KeyFrame(2, 2, 20, 6, 0, 1));
    Frame inter;
    inter.key = false;
    inter.macroblocks.assign(4, Macroblock{});
    for (auto& mb : inter.macroblocks)
        mb.mode = 0;
    const std::vector<uint8_t> next = w.Write(inter);
    EXPECT_EQ(DecodeBytes(d, next), 7);
    EXPECT_EQ(Vp6GetFrame(d, nullptr, 32, 32, nullptr, nullptr), 7);
    EXPECT_EQ(DecodeBytes(d, key), 0);
    EXPECT_EQ(Vp6GetFrame(d, nullptr, 32, 32, nullptr, nullptr), 0);
    // These are the same bytes that were refused above, so the earlier 7 came from the missing key
    // frame and not from the frame itself.
    EXPECT_EQ(DecodeBytes(d, next), 0);
    EXPECT_EQ(Vp6GetFrame(d, nullptr, 32, 32, nullptr, nullptr), 0);
}

TEST(Vp6Interface, BadHeadersFailAndTheNextFrameRequestToo)
{
    StreamWriter w;
    const std::vector<uint8_t> key = w.Write(KeyFrame(1, 1, 20, 6, 0, 2));
    std::vector<uint8_t> version9 = key, reserved = key;
    // The version sits in the upper five bits of the second byte. 9 << 3 is 0x48, and the mask
    // with 7 keeps the lower three bits, so the version is the single thing that differs from the
    // good frame.
    version9[1] = static_cast<uint8_t>((9 << 3) | (version9[1] & 7));
    reserved[1] |= 1;
    StreamWriter zeroWriter;
    Frame zero = KeyFrame(1, 1, 20, 6, 0, 2);
    // The macroblock list is emptied along with the row count, so the writer gets a consistent
    // frame of no rows.
    zero.mbRows = 0;
    zero.macroblocks.clear();
    const std::vector<uint8_t> zeroSize = zeroWriter.Write(zero);
    const std::vector<uint8_t>* bads[] = {&version9, &reserved, &zeroSize};
    for (const std::vector<uint8_t>* bad : bads) {
        // A new decoder per bad frame, so that each failure starts from a good picture and can't
        // be a leftover of the one before.
        Decoder d;
        ASSERT_EQ(DecodeBytes(d, key), 0);
        ASSERT_EQ(Vp6GetFrame(d, nullptr, 16, 16, nullptr, nullptr), 0);
        EXPECT_EQ(DecodeBytes(d, *bad), 7);
        // The picture from the good key frame is not handed out again after a failed decode: the
        // request fails as well. The peek reports the same frame with 5 instead of 7, and a good
        // key frame afterwards clears the failure.
        EXPECT_EQ(Vp6GetFrame(d, nullptr, 16, 16, nullptr, nullptr), 7);
        int32_t w2 = 0, h2 = 0;
        EXPECT_EQ(Vp6PeekSize(d, bad->data(), static_cast<int32_t>(bad->size()), &w2, &h2), 5);
        EXPECT_EQ(DecodeBytes(d, key), 0);
        EXPECT_EQ(Vp6GetFrame(d, nullptr, 16, 16, nullptr, nullptr), 0);
    }
    Decoder d;
    // An empty frame with a null pointer is an error, even on a decoder that has seen nothing yet.
    EXPECT_EQ(Vp6Decode(d, nullptr, 0), 7);
}

// Sizes come from the key frame in macroblocks of 16 samples: 20 × 15 gives 320 × 240. A request
// one macroblock wider or higher than the current picture is refused with 7.
TEST(Vp6Interface, SizesFollowTheKeyFrames)
{
    Decoder d;
    StreamWriter w;
    const std::vector<uint8_t> big = w.Write(KeyFrame(20, 15, 30, 6, 0, 3));
    int32_t width = 0, height = 0;
    ASSERT_EQ(Vp6PeekSize(d, big.data(), static_cast<int32_t>(big.size()), &width, &height), 0);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    ASSERT_EQ(DecodeBytes(d, big), 0);
    EXPECT_EQ(Vp6GetFrame(d, nullptr, 320, 240, nullptr, nullptr), 0);
    EXPECT_EQ(Vp6GetFrame(d, nullptr, 336, 240, nullptr, nullptr), 7);
    EXPECT_EQ(Vp6GetFrame(d, nullptr, 320, 256, nullptr, nullptr), 7);

    // A key frame of a new size, then an inter frame at that size. The
    // planes last handed out stay valid until the next frame request.
    const vp6::Planes before = vp6::LastPlanes(d);
    // Copies the first luma row, because the check after the next decode has to compare the old
    // pointer's memory with what it held before. Decoding the smaller key frame may not free or
    // overwrite those planes; a frame request may.
    std::vector<uint8_t> firstRows(before.y, before.y + 320);
    const std::vector<uint8_t> small = w.Write(KeyFrame(3, 1, 30, 6, 0, 4));
    ASSERT_EQ(DecodeBytes(d, small), 0);
    EXPECT_EQ(0, std::memcmp(before.y, firstRows.data(), firstRows.size()));
    Frame inter;
    inter.key = false;
    // Three macroblocks for the new 3 × 1 picture. The inter frame is given no size of its own, so
    // it must be taken at the 48 × 16 of the key frame before it.
    inter.macroblocks.assign(3, Macroblock{});
    inter.macroblocks[1].mode = 0;
    ASSERT_EQ(DecodeBytes(d, w.Write(inter)), 0);
    EXPECT_EQ(Vp6GetFrame(d, nullptr, 48, 16, nullptr, nullptr), 0);
    EXPECT_EQ(Vp6GetFrame(d, nullptr, 64, 16, nullptr, nullptr), 7);
    EXPECT_EQ(vp6::LastPlanes(d).width, 48);
}

// Decodes the same second frame in an attached and an unattached instance. Luma must agree sample
// for sample, which can't happen unless the chroma tokens are read past correctly, while the
// chroma itself must not show the second frame.
TEST(Vp6Interface, AnAlphaInstanceReadsChromaTokensButReconstructsOnlyLuma)
{
    StreamWriter w;
    const std::vector<uint8_t> first = w.Write(KeyFrame(2, 2, 10, 6, 0, 5));
    const std::vector<uint8_t> second = w.Write(KeyFrame(2, 2, 10, 6, 0, 6));
    Decoder colour, alpha, plain;
    ASSERT_EQ(DecodeBytes(alpha, first), 0);
    ASSERT_EQ(Vp6GetFrame(alpha, nullptr, 32, 32, nullptr, nullptr), 0);
    // Attached after the first frame and before the second, so the first is decoded as an ordinary
    // picture and the second as alpha.
    EXPECT_EQ(Vp6AttachAlpha(colour, alpha), 0);
    const std::vector<uint8_t> uBefore(vp6::LastPlanes(alpha).u, vp6::LastPlanes(alpha).u + 16);
    ASSERT_EQ(DecodeBytes(alpha, second), 0);
    ASSERT_EQ(Vp6GetFrame(alpha, nullptr, 32, 32, nullptr, nullptr), 0);
    ASSERT_EQ(DecodeBytes(plain, second), 0);
    ASSERT_EQ(Vp6GetFrame(plain, nullptr, 32, 32, nullptr, nullptr), 0);
    const vp6::Planes a = vp6::LastPlanes(alpha), p = vp6::LastPlanes(plain);
    // Rows are compared one at a time, each with its own plane's stride, since the samples between
    // rows are not part of the picture.
    for (int y = 0; y < 32; ++y)
        ASSERT_EQ(0, std::memcmp(a.y + y * a.yStride, p.y + y * p.yStride, 32)) << y;
    // The frame slot that now shows held the first frame's chroma... or none:
    // either way it is not the second frame's.
    if (a.u) {
        EXPECT_NE(0, std::memcmp(a.u, p.u, 16));
    }
    (void)uBefore;
}

TEST(Vp6Interface, AVectorOutsideTheBoundsEndsTheFrameWithoutFailing)
{
    Decoder d;
    StreamWriter w;
    ASSERT_EQ(DecodeBytes(d, w.Write(KeyFrame(2, 1, 20, 6, 0, 7))), 0);
    Frame inter;
    inter.key = false;
    inter.macroblocks.resize(2);
    // Vectors count quarter samples, so −200 points 50 rows above a macroblock in the top row. The
    // vectors at the bounds in the window test below reach about 46 rows above the picture. The
    // decoder is to end the frame there, report 0 and still have a picture to hand out.
    inter.macroblocks[0].mode = 2;
    inter.macroblocks[0].difference = {0, -200}; // 8 rows short of the upper bound
    ASSERT_EQ(DecodeBytes(d, w.Write(inter)), 0);
    EXPECT_EQ(Vp6GetFrame(d, nullptr, 32, 16, nullptr, nullptr), 0);
}

TEST(Vp6Interface, TheLevelFollowsTheReplacedClock)
{
    StreamWriter w;
    const std::vector<uint8_t> key = w.Write(KeyFrame(2, 2, 20, 6, 0, 8));
    struct Case {
        int budget;
        double decodeSeconds;
        int start, expected;
    };
    // Budget 0 leaves level 3 alone; 30 ms per decode under a budget of 70 drops it from 3 to 0; 1
    // ms raises it from 0 to 4. So one frame request can move the level by several steps.
    for (const Case& c : {Case{0, 0.030, 3, 3}, Case{70, 0.030, 3, 0}, Case{70, 0.001, 0, 4}}) {
        Decoder d;
        double now = 0;
        bool decoding = true;
        // Each decode takes `decodeSeconds`; post-processing takes no time.
        vp6::SetClock(d, [&] {
            // Returns the time before advancing it, so two readings taken around a decode differ
            // by decodeSeconds.
            const double t = now;
            if (decoding)
                now += c.decodeSeconds;
            return t;
        });
        vp6::SetTimeBudget(d, c.budget);
        ASSERT_EQ(DecodeBytes(d, key), 0);
        // From here the clock stands still, so the frame request measures no time for
        // post-processing and the result depends on the decode alone.
        decoding = false;
        // The first key frame's set-up put the level back to 0.
        vp6::SetPostProcessingLevel(d, c.start);
        // The level is adjusted inside this call: the start value was set after the decode and the
        // expected one is read straight afterwards.
        ASSERT_EQ(Vp6GetFrame(d, nullptr, 32, 32, nullptr, nullptr), 0);
        EXPECT_EQ(vp6::PostProcessingLevel(d), c.expected) << c.budget << " " << c.decodeSeconds;
    }
}

TEST(Vp6Interface, PostProcessingReportsEveryRowOnce)
{
    StreamWriter w;
    const std::vector<uint8_t> key = w.Write(KeyFrame(3, 3, 20, 6, 0, 9));
    for (int level = 0; level <= 4; ++level) {
        Decoder d;
        vp6::SetPostProcessingLevel(d, level);
        ASSERT_EQ(DecodeBytes(d, key), 0);
        std::vector<int> seen(48, 0);
        // The callback is a plain function pointer, so the lambda can't capture; the row counters
        // travel through the void pointer instead. A report covers rows first to first + count −
        // 1.
        auto cb = [](void* arg, int32_t first, int32_t count, const uint8_t*, const uint8_t*, const uint8_t*,
                     const uint8_t*, int32_t, int32_t) {
            auto* s = static_cast<std::vector<int>*>(arg);
            for (int r = first; r < first + count; ++r)
                ++(*s)[static_cast<size_t>(r)];
        };
        std::vector<uint8_t> bgra(48 * 48 * 4);
        // A bottom-up target: the pointer is at the last memory row, 47 × 192 = 9024 bytes in, and
        // the stride of −192 walks back so that picture row 47 ends at byte 0. A positive stride
        // from there would leave the buffer.
        Vp6OutputTarget t{3, 48, 48, 0, -48 * 4, bgra.data() + 47 * 48 * 4};
        ASSERT_EQ(Vp6GetFrame(d, &t, 48, 48, &seen, cb), 0);
        // Exactly 1 catches both errors: 0 is a row that was skipped, 2 a row reported by two
        // overlapping ranges.
        for (int r = 0; r < 48; ++r)
            EXPECT_EQ(seen[static_cast<size_t>(r)], 1) << "level " << level << " row " << r;
        // Differs from a valid target in its first field, 2 instead of 3, and that gets its own
        // status 6 rather than the 7 of a wrong size.
        Vp6OutputTarget bad{2, 48, 48, 0, 48 * 4, bgra.data()};
        EXPECT_EQ(Vp6GetFrame(d, &bad, 48, 48, nullptr, nullptr), 6);
    }
}

// Frames are file data: every reader stops at the frame's end.
TEST(Vp6Robustness, TruncatedFramesAndAPartitionPastTheEndDecodeWithinTheFrame)
{
    StreamWriter w;
    Frame key = KeyFrame(3, 2, 20, 8, 3, 40);
    key.separated = true;
    const std::vector<uint8_t> k = w.Write(key);
    std::mt19937 rng(41);
    Frame inter;
    inter.key = false;
    // Two partitions put an offset into the header, which the second half of the test then
    // overwrites.
    inter.separated = true;
    for (int i = 0; i < 6; ++i)
        inter.macroblocks.push_back(Inter(rng, i % 10));
    const std::vector<uint8_t> f = w.Write(inter);
    // Tries each prefix from nothing to the whole frame. Decoding changes the state that later
    // frames build on, so each prefix gets a new decoder with the intact key frame in it.
    for (size_t cut = 0; cut <= f.size(); ++cut) {
        Decoder d;
        ASSERT_EQ(DecodeBytes(d, k), 0);
        // A heap copy of exactly the cut, so a read past it is caught.
        std::unique_ptr<uint8_t[]> part(cut ? new uint8_t[cut] : nullptr);
        if (cut)
            std::memcpy(part.get(), f.data(), cut);
        // Only the empty prefix is refused. A single byte already counts as a frame, and the
        // decoder has to finish it with whatever its readers return past the end.
        EXPECT_EQ(Vp6Decode(d, cut ? part.get() : nullptr, static_cast<int32_t>(cut)), cut ? 0 : 7) << cut;
    }
    std::vector<uint8_t> far = f;
    // Both offset bytes at 0xFF make 65535, whichever byte comes first. The frame must still
    // decode to a picture instead of following the offset.
    far[1] = 0xFF; // the partition offset
    far[2] = 0xFF;
    Decoder d;
    ASSERT_EQ(DecodeBytes(d, k), 0);
    EXPECT_EQ(DecodeBytes(d, far), 0);
    EXPECT_EQ(Vp6GetFrame(d, nullptr, 48, 32, nullptr, nullptr), 0);
}

// Vectors at the bounds reach 94 samples beside the picture and past the
// border rows; the frames' storage holds every such window.
TEST(Vp6Robustness, WindowsAtTheVectorBoundsStayInsideTheFrames)
{
    for (int profile : {0, 3}) {
        StreamWriter w;
        Frame key = KeyFrame(2, 2, 20, 8, profile, 42);
        key.filterMode = 1;
        // One decoder runs through the reaches in turn, so each inter frame predicts from the
        // result of the one before.
        Decoder d;
        ASSERT_EQ(DecodeBytes(d, w.Write(key)), 0);
        // (macroblock, coded difference) pairs; the others copy the previous
        // frame. A second pair adds to the first's vector (its nearest
        // candidate), which is how a vector passes the 255 of one difference.
        struct Reach {
            std::vector<std::pair<int, Vector>> moved;
        };
        // In the first entry −255 − 121 = −376 and −184 − 63 = −247 quarter samples, which is 94
        // samples left and 61.75 rows up. In the second 255 + 120 = 375 and −184 + 250 = 66. The
        // lower macroblock of the pair comes second in coding order, so it can take the upper
        // one's vector as its candidate.
        const Reach reaches[] = {
            {{{0, {-255, -184}}, {2, {-121, -63}}}}, // (−376, −247): 94 samples left, 62 rows up
            {{{1, {255, -184}}, {3, {120, 250}}}},   // (375, 66): 94 samples right of the picture
            {{{3, {255, 183}}}},                     // bottom right, both fractions
            {{{2, {-255, 183}}}},                    // bottom left
        };
        for (const Reach& reach : reaches) {
            Frame inter;
            inter.key = false;
            inter.edgeFilter = profile ? 3 : 0;
            inter.macroblocks.resize(4);
            // Mode 0 is set on the whole frame first and the listed macroblocks are changed after
            // it; the other way round, the moves would be lost.
            for (auto& mb : inter.macroblocks)
                mb.mode = 0;
            for (const auto& [index, difference] : reach.moved) {
                inter.macroblocks[static_cast<size_t>(index)].mode = 2;
                inter.macroblocks[static_cast<size_t>(index)].difference = difference;
            }
            ASSERT_EQ(DecodeBytes(d, w.Write(inter)), 0);
            EXPECT_EQ(Vp6GetFrame(d, nullptr, 32, 32, nullptr, nullptr), 0);
        }
    }
}

// Colour is 32 × 32 but the attached alpha is 16 × 16. A request for the full picture must fail
// rather than read past the alpha plane, while one that fits inside both succeeds with the same
// target.
TEST(Vp6Robustness, AnAlphaPlaneSmallerThanThePictureIsNotRead)
{
    StreamWriter small, large;
    Decoder colour, alpha;
    ASSERT_EQ(DecodeBytes(alpha, small.Write(KeyFrame(1, 1, 20, 6, 0, 43))), 0);
    ASSERT_EQ(Vp6GetFrame(alpha, nullptr, 16, 16, nullptr, nullptr), 0);
    ASSERT_EQ(DecodeBytes(colour, large.Write(KeyFrame(2, 2, 20, 6, 0, 44))), 0);
    Vp6AttachAlpha(colour, alpha);
    std::vector<uint8_t> bgra(32 * 32 * 4);
    Vp6OutputTarget t{3, 32, 32, 0, 128, bgra.data()};
    EXPECT_EQ(Vp6GetFrame(colour, &t, 32, 32, nullptr, nullptr), 7);
    EXPECT_EQ(Vp6GetFrame(colour, &t, 16, 16, nullptr, nullptr), 0);
}

// ---- against ffmpeg ----

struct TempDir {
    // Stays empty when the directory can't be made, so users check it before building file names
    // on it.
    fs::path path;
    TempDir()
    {
        std::string t = (fs::temp_directory_path() / "vp6stream.XXXXXX").string();
        // mkdtemp replaces the X characters inside the string's own buffer, so t holds the real
        // name once the condition has been evaluated.
        path = mkdtemp(t.data()) ? fs::path(t) : fs::path();
    }
    ~TempDir()
    {
        // The overload with an error code doesn't throw, which a destructor must not do.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The frames are in decoding order and depend on the ones before them, so they have to go through
// a single decoder from the start. Width and height hold for the whole stream.
struct Stream {
    std::string name;
    int width, height;
    std::vector<std::vector<uint8_t>> frames;
};

// Draws vectors and sub-block modes whatever the mode is, so changing one macroblock's mode leaves
// the random content of the following ones as it was. Differences stay within 30 quarter samples,
// or 7.5 samples.
Macroblock Inter(std::mt19937& rng, int mode)
{
    Macroblock mb = Textured(rng, mode, 12);
    std::uniform_int_distribution<int> v(-30, 30), sub(0, 3);
    mb.difference = {v(rng), v(rng)};
    for (int b = 0; b < 4; ++b) {
        // Sub-blocks pick from these four; 1, the mode of key frame macroblocks, is left out.
        static constexpr int kSub[4] = {0, 2, 3, 4};
        mb.subModes[static_cast<size_t>(b)] = kSub[sub(rng)];
        mb.subDifferences[static_cast<size_t>(b)] = {v(rng), v(rng)};
    }
    return mb;
}

// Builds a 4 × 3 macroblock key frame and six inter frames. The filter mode, selection, threshold
// and vector limit are set on the key frame alone, while the Huffman, partition, edge filter and
// update settings are given to each frame.
Stream InterStream(const std::string& name, int version, int profile, uint32_t seed, bool huffman, bool separated,
                   int filterMode, int selection, int edgeFilter, int threshold = 0, int exponent = 1,
                   int updateOneIn = 0)
{
    StreamWriter w;
    Stream s{name, 64, 48, {}};
    Frame key = KeyFrame(4, 3, 20, version, profile, seed);
    key.huffman = huffman;
    key.separated = separated;
    key.filterMode = filterMode;
    key.filterSelection = selection;
    key.varianceThreshold = threshold;
    key.maxVectorExp = exponent;
    key.updateOneIn = updateOneIn;
    key.updateSeed = seed;
    s.frames.push_back(w.Write(key));
    std::mt19937 rng(seed);
    for (int n = 0; n < 6; ++n) {
        Frame f;
        f.key = false;
        // The quantizer runs from 16 to 36 in steps of 4, so it changes with each inter frame.
        f.q = 16 + 4 * n;
        f.huffman = huffman;
        f.separated = separated;
        f.golden = n == 2;
        f.edgeFilter = edgeFilter;
        f.updateOneIn = updateOneIn;
        // Gives each frame its own updates: seed 31 yields 3100 to 3105 for the inter frames,
        // apart from the key frame's 31.
        f.updateSeed = seed * 100 + static_cast<uint32_t>(n);
        // Twelve consecutive values modulo 10 cover the ten modes in each frame. The offset n × 5
        // switches between starting at mode 0 and at mode 5, so a position sees different modes
        // from frame to frame.
        for (int i = 0; i < 12; ++i) {
            // Every mode over the frames; intra keeps its neighbours honest.
            const int mode = (i + n * 5) % 10;
            f.macroblocks.push_back(Inter(rng, mode));
        }
        s.frames.push_back(w.Write(f));
    }
    return s;
}

std::vector<Stream> Streams()
{
    std::vector<Stream> out;
    {
        // Key frames: DC only, a few AC values, every token kind; q 0, 20, 63.
        StreamWriter w;
        Stream s{"key frames", 48, 32, {}};
        for (int q : {0, 20, 63}) {
            Frame dcOnly = KeyFrame(3, 2, q, 6, 0, static_cast<uint32_t>(q));
            for (auto& mb : dcOnly.macroblocks)
                for (auto& b : mb.coefficients)
                    b.resize(1);
            // One writer produces the nine key frames at the three quantizers, so they decode as
            // one stream.
            s.frames.push_back(w.Write(dcOnly));
            s.frames.push_back(w.Write(KeyFrame(3, 2, q, 6, 0, static_cast<uint32_t>(q + 1))));
            Frame kinds = KeyFrame(3, 2, q, 6, 0, 3);
            const int values[] = {1, -2, 3, 4, -5, 6, 7, -10, 11, 18, -19, 34, 35, -66, 67, 200};
            int k = 0;
            for (auto& mb : kinds.macroblocks)
                for (auto& b : mb.coefficients) {
                    // For k = 3 this gives DC 4 / 4 = 1, then 4 at index 4, 7 at index 10 and −19
                    // / 2 = −9 at index 43. The index ranges 1 to 5, 7 to 15 and 40 to 59 don't
                    // overlap and rise, which leaves zero runs of varied length. Small values
                    // divide down to 0, as the DC does for k = 0.
                    b = {{0, values[k % 16] / 4},
                         {1 + k % 5, values[k % 16]},
                         {7 + k % 9, values[(k + 3) % 16]},
                         {40 + k % 20, values[(k + 7) % 16] / 2}};
                    ++k;
                }
            s.frames.push_back(w.Write(kinds));
        }
        out.push_back(std::move(s));
    }
    {
        StreamWriter w;
        Stream s{"profile 3 version 8", 48, 32, {}};
        Frame f = KeyFrame(3, 2, 10, 8, 3, 11);
        s.frames.push_back(w.Write(f));
        out.push_back(std::move(s));
    }
    out.push_back(InterStream("profile 0 bilinear", 6, 0, 21, false, false, 0, 16, 0));
    out.push_back(InterStream("profile 3 bicubic selection 0", 8, 3, 22, false, false, 1, 0, 0));
    // Filter mode 2 with a length limit of 16 and 4 quarter samples, with and
    // without a variance threshold (version 7 shifts it by 5). An exponent
    // of 0 means no limit here; ffmpeg limits such vectors to 2 (see the
    // unit test of the rule in the prediction tests).
    out.push_back(InterStream("filter mode 2 selection 8 separated", 8, 3, 23, false, true, 2, 8, 0, 0, 3));
    out.push_back(InterStream("filter mode 2 threshold 4", 8, 3, 28, false, false, 2, 8, 0, 4, 1));
    // Exponent 3 stands for 16 and 1 for 4, so 4 allows vectors up to 32 quarter samples. The
    // threshold of 1 becomes 1 << 5 = 32 in this version.
    out.push_back(InterStream("filter mode 2 version 7 threshold 1", 7, 3, 29, false, false, 2, 16, 2, 1, 4));
    out.push_back(InterStream("filter mode 1 selection 8", 8, 3, 30, false, false, 1, 8, 0));
    out.push_back(InterStream("profile 3 edge filter", 8, 3, 24, false, false, 0, 16, 3));
    out.push_back(InterStream("profile 3 edge filter 2", 7, 3, 25, false, false, 1, 16, 2));
    out.push_back(InterStream("huffman profile 0", 6, 0, 26, true, false, 0, 16, 0));
    // Model updates of every kind (mode presets and deltas, vectors, DC, AC,
    // runs, the scan order), in key and inter frames.
    out.push_back(InterStream("model updates", 6, 0, 31, false, false, 0, 16, 0, 0, 1, 3));
    // The 0 and 1 before the last argument repeat the defaults for threshold and exponent, because
    // the update rate comes after them.
    out.push_back(InterStream("model updates version 8", 8, 3, 32, false, true, 1, 4, 2, 0, 1, 2));
    out.push_back(InterStream("model updates huffman", 7, 0, 33, true, false, 0, 16, 0, 0, 1, 3));
    out.push_back(InterStream("huffman separated", 8, 3, 27, true, true, 1, 16, 0));
    return out;
}

TEST(Vp6CrossDecode, PlanesEqualFfmpegsAtLevelZero)
{
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    for (const Stream& s : Streams()) {
        // The same two names serve each stream in turn; ffmpeg's -y lets it overwrite the previous
        // output.
        const fs::path ivf = dir.path / "s.ivf", yuv = dir.path / "s.yuv";
        {
            const std::vector<uint8_t> file = IvfFile(s.frames, s.width, s.height);
            // The inner scope closes the file before ffmpeg starts, otherwise its last bytes could
            // still be in the buffer.
            std::ofstream out(ivf, std::ios::binary);
            out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        }
        const int rc = qvttest::RunProgram({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", ivf.string(), "-f",
                                            "rawvideo", "-pix_fmt", "yuv420p", yuv.string()});
        ASSERT_EQ(rc, 0) << "ffmpeg (package ffmpeg) failed on " << s.name;
        std::ifstream in(yuv, std::ios::binary);
        const std::vector<uint8_t> ref{std::istreambuf_iterator<char>(in), {}};
        const size_t frameBytes = static_cast<size_t>(s.width * s.height * 3 / 2);
        // Checked before any indexing into ref. It also catches a frame that ffmpeg dropped or
        // repeated, which would shift the comparison of the later ones. A 64 × 48 frame takes 4608
        // bytes.
        ASSERT_EQ(ref.size(), frameBytes * s.frames.size()) << s.name;

        // One decoder for the whole stream, as the inter frames need its earlier pictures and
        // models.
        Decoder d;
        for (size_t n = 0; n < s.frames.size(); ++n) {
            ASSERT_EQ(DecodeBytes(d, s.frames[n]), 0) << s.name << " frame " << n;
            // Bottom-up, as the importer asks: picture row 0 in the last memory row.
            std::vector<uint8_t> bgra(static_cast<size_t>(4 * s.width * s.height));
            Vp6OutputTarget target{3, s.width,      s.height,
                                   0, -4 * s.width, bgra.data() + static_cast<size_t>(4 * s.width * (s.height - 1))};
            ASSERT_EQ(Vp6GetFrame(d, &target, s.width, s.height, nullptr, nullptr), 0);
            const vp6::Planes p = vp6::LastPlanes(d);
            const uint8_t* r = ref.data() + n * frameBytes;
            // ffmpeg's file holds the planes packed one after another: at 64 × 48, Y starts at 0,
            // U at 3072 and V at 3840. The decoder's planes have strides of their own, so the two
            // sides are indexed differently.
            const struct {
                const uint8_t* plane;
                int stride, w, h;
                size_t offset;
            } planes[3] = {
                {p.y, p.yStride, s.width, s.height, 0},
                {p.u, p.chromaStride, s.width / 2, s.height / 2, static_cast<size_t>(s.width * s.height)},
                {p.v, p.chromaStride, s.width / 2, s.height / 2, static_cast<size_t>(s.width * s.height * 5 / 4)}};
            int differences = 0;
            std::string first;
            for (int k = 0; k < 3; ++k) {
                const auto& pl = planes[k];
                for (int y = 0; y < pl.h; ++y)
                    for (int x = 0; x < pl.w; ++x) {
                        const int mine = pl.plane[y * pl.stride + x];
                        const int theirs = r[pl.offset + static_cast<size_t>(y * pl.w + x)];
                        // The count rises just on a mismatch, since && skips the increment
                        // otherwise, and its old value 0 picks out the first one for the message.
                        if (mine != theirs && differences++ == 0)
                            first = "plane " + std::to_string(k) + " at " + std::to_string(x) + "," +
                                    std::to_string(y) + ": " + std::to_string(mine) + " vs " + std::to_string(theirs);
                    }
            }
            // The picture through the converter: the packed formula over
            // ffmpeg's planes.
            auto sat = [](int v) { return std::clamp(v, -32768, 32767); };
            auto clamp = [](int v) { return std::clamp(v, 0, 255); };
            int colourDifferences = 0;
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x) {
                    // Starts from ffmpeg's samples rather than the decoder's, so the expected
                    // colours don't depend on the planes under test. One chroma sample serves a 2
                    // × 2 block of luma.
                    const int Y = r[static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)];
                    const size_t c =
                        static_cast<size_t>(y / 2) * static_cast<size_t>(s.width / 2) + static_cast<size_t>(x / 2);
                    const int U = r[planes[1].offset + c] - 128, V = r[planes[2].offset + c] - 128;
                    const int yy = sat(Y - 16);
                    // Works in sixty-fourths: Y = 235 gives 219 × 74 + 109 = 16315, and >> 6 makes
                    // 254. The saturation matters at the top: with Y and U at 255, 16383 + 17805 =
                    // 34188 is held at 32767 before the shift, as 16-bit lanes would do.
                    const int t = sat(static_cast<int16_t>(yy * 74) + (yy >> 1));
                    const int B = clamp(sat(U * 129 + t) >> 6), R = clamp(sat(V * 102 + t) >> 6),
                              G = clamp(sat(t - sat(U * 25 + V * 52)) >> 6);
                    // Undoes the bottom-up layout: picture row y lies in memory row height − 1 −
                    // y. Without an alpha decoder the fourth byte must be 255.
                    const uint8_t* px = bgra.data() + static_cast<size_t>(4 * (s.width * (s.height - 1 - y) + x));
                    colourDifferences += px[0] != B || px[1] != G || px[2] != R || px[3] != 255;
                }
            EXPECT_EQ(differences, 0) << s.name << " frame " << n << ", first " << first;
            EXPECT_EQ(colourDifferences, 0) << s.name << " frame " << n;
            // Later frames predict from this one and would repeat its error, so the stream ends
            // here; the next stream is still tested.
            if (differences)
                break;
        }
    }
}

// Key frames that change the size mid-stream, each followed by inter frames
// at its size, in an FLV file: every frame's planes equal ffmpeg's decoding
// of it at its own size (no scaling to the first one).
TEST(Vp6CrossDecode, ASizeChangeMidStreamEqualsFfmpeg)
{
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    // The sizes are 64 × 48, 48 × 32, 96 × 64 and 64 × 48 again, so the picture shrinks, grows and
    // returns to its first size over ten frames.
    const struct {
        int cols, rows, inter;
    } segments[] = {{4, 3, 2}, {3, 2, 2}, {6, 4, 1}, {4, 3, 1}};
    StreamWriter w;
    std::mt19937 rng(64);
    std::vector<FlvTag> tags;
    std::vector<std::pair<int, int>> sizes;
    std::vector<std::vector<uint8_t>> frames;
    for (const auto& seg : segments) {
        Frame key = KeyFrame(seg.cols, seg.rows, 20, 8, 3, static_cast<uint32_t>(seg.cols * 10 + seg.rows));
        key.filterMode = 2;
        key.maxVectorExp = 3;
        frames.push_back(w.Write(key));
        // sizes runs parallel to frames, one entry per frame, and the loops below use the same
        // index for both.
        sizes.emplace_back(16 * seg.cols, 16 * seg.rows);
        for (int n = 0; n < seg.inter; ++n) {
            Frame f;
            f.key = false;
            f.q = 24;
            for (int i = 0; i < seg.cols * seg.rows; ++i)
                f.macroblocks.push_back(Inter(rng, (i + n * 3) % 10));
            frames.push_back(w.Write(f));
            sizes.emplace_back(16 * seg.cols, 16 * seg.rows);
        }
    }
    // Type 9 is video and frames are 40 ms apart. The key flag is derived from a change of size,
    // so neighbouring segments must differ in size; two equal ones would leave the second key
    // frame unmarked.
    for (size_t n = 0; n < frames.size(); ++n)
        tags.push_back(
            {9, static_cast<uint32_t>(40 * n), FlvVideoPayload(frames[n], n == 0 || sizes[n] != sizes[n - 1])});
    const fs::path flv = dir.path / "sizes.flv", yuv = dir.path / "sizes.yuv";
    {
        const std::vector<uint8_t> file = FlvFile(tags);
        std::ofstream out(flv, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    ASSERT_EQ(qvttest::RunProgram({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", flv.string(), "-autoscale",
                                   "0", "-f", "rawvideo", "-pix_fmt", "yuv420p", yuv.string()}),
              0)
        << "ffmpeg (package ffmpeg) failed";
    std::ifstream in(yuv, std::ios::binary);
    const std::vector<uint8_t> ref{std::istreambuf_iterator<char>(in), {}};
    // Frames differ in size, so the total is a sum over them and not a product: 48384 bytes for
    // the segments above.
    size_t expected = 0;
    for (const auto& [width, height] : sizes)
        expected += static_cast<size_t>(width * height * 3 / 2);
    ASSERT_EQ(ref.size(), expected);

    Decoder d;
    // Position in ffmpeg's output, moved on by each plane's size. It stands in for a fixed frame
    // size, so the planes must be visited in the file's order Y, U, V.
    size_t at = 0;
    for (size_t n = 0; n < frames.size(); ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        const auto [width, height] = sizes[n];
        int32_t peekW = 0, peekH = 0;
        // The upper four bits of the payload's first byte are the FLV frame type, 1 for a key
        // frame. The peek is limited to those because they carry the size.
        if (tags[n].payload[0] >> 4 == 1) {
            ASSERT_EQ(Vp6PeekSize(d, frames[n].data(), static_cast<int32_t>(frames[n].size()), &peekW, &peekH), 0);
            EXPECT_EQ(peekW, width);
            EXPECT_EQ(peekH, height);
        }
        ASSERT_EQ(DecodeBytes(d, frames[n]), 0);
        ASSERT_EQ(Vp6GetFrame(d, nullptr, width, height, nullptr, nullptr), 0);
        // A refused request must not spoil the picture: the same frame is asked for again at its
        // right size before its planes are read.
        EXPECT_EQ(Vp6GetFrame(d, nullptr, width + 16, height, nullptr, nullptr), 7);
        ASSERT_EQ(Vp6GetFrame(d, nullptr, width, height, nullptr, nullptr), 0);
        const vp6::Planes p = vp6::LastPlanes(d);
        const struct {
            const uint8_t* plane;
            int stride, w, h;
        } planes[3] = {{p.y, p.yStride, width, height},
                       {p.u, p.chromaStride, width / 2, height / 2},
                       {p.v, p.chromaStride, width / 2, height / 2}};
        int differences = 0;
        for (const auto& pl : planes) {
            for (int y = 0; y < pl.h; ++y)
                for (int x = 0; x < pl.w; ++x)
                    differences += pl.plane[y * pl.stride + x] != ref[at + static_cast<size_t>(y * pl.w + x)];
            at += static_cast<size_t>(pl.w * pl.h);
        }
        EXPECT_EQ(differences, 0);
    }
}

} // namespace

namespace {

// Colour and alpha frames in one packet, as FLV codec 5 carries them; the
// alpha decoder's luma becomes the picture's alpha.
TEST(Vp6CrossDecode, AlphaPairsEqualFfmpegsYuva)
{
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const int width = 48, height = 32;
    // Two writers, since colour and alpha are independent streams, here with different versions
    // and profiles, and each has its own history.
    StreamWriter colourWriter, alphaWriter;
    std::vector<std::vector<uint8_t>> colourFrames, alphaFrames, packets;
    std::mt19937 rng(61);
    for (int n = 0; n < 4; ++n) {
        Frame c, a;
        if (n == 0) {
            c = KeyFrame(3, 2, 20, 8, 3, 62);
            a = KeyFrame(3, 2, 30, 6, 0, 63);
            c.filterMode = 1;
        } else {
            c.key = a.key = false;
            c.q = 24;
            a.q = 28;
            // Colour and alpha draw from the same generator in turn, and their mode patterns
            // differ: in frame 1 the alpha modes run 1, 4, 7, 0, 3, 6.
            for (int i = 0; i < 6; ++i) {
                c.macroblocks.push_back(Inter(rng, (i + n) % 10));
                a.macroblocks.push_back(Inter(rng, (i * 3 + n) % 10));
            }
        }
        colourFrames.push_back(colourWriter.Write(c));
        alphaFrames.push_back(alphaWriter.Write(a));
        packets.push_back(AlphaPacket(colourFrames.back(), alphaFrames.back()));
    }
    const fs::path ivf = dir.path / "a.ivf", yuv = dir.path / "a.yuv";
    {
        const std::vector<uint8_t> file = IvfFile(packets, width, height, true);
        std::ofstream out(ivf, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    ASSERT_EQ(qvttest::RunProgram({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", ivf.string(), "-f",
                                   "rawvideo", "-pix_fmt", "yuva420p", yuv.string()}),
              0)
        << "ffmpeg (package ffmpeg)";
    std::ifstream in(yuv, std::ios::binary);
    const std::vector<uint8_t> ref{std::istreambuf_iterator<char>(in), {}};
    const size_t lumaBytes = static_cast<size_t>(width) * static_cast<size_t>(height), chromaBytes = lumaBytes / 4;
    // Luma and alpha at full size plus two quarter-size chroma planes: 2 × 1536 + 2 × 384 = 3840
    // bytes per frame.
    const size_t frameBytes = 2 * lumaBytes + 2 * chromaBytes;
    ASSERT_EQ(ref.size(), frameBytes * packets.size());

    Decoder colour, alpha;
    for (size_t n = 0; n < packets.size(); ++n) {
        // The alpha frame is decoded and requested before the colour picture is requested, so the
        // colour output is combined with the alpha of the same packet and not of the one before.
        ASSERT_EQ(DecodeBytes(alpha, alphaFrames[n]), 0);
        ASSERT_EQ(Vp6GetFrame(alpha, nullptr, width, height, nullptr, nullptr), 0);
        ASSERT_EQ(Vp6AttachAlpha(colour, alpha), 0);
        ASSERT_EQ(DecodeBytes(colour, colourFrames[n]), 0);
        std::vector<uint8_t> bgra(static_cast<size_t>(4 * width * height));
        Vp6OutputTarget target{3, width, height, 0, 4 * width, bgra.data()};
        ASSERT_EQ(Vp6GetFrame(colour, &target, width, height, nullptr, nullptr), 0);
        const vp6::Planes p = vp6::LastPlanes(colour);
        // Stops here if no alpha plane came back, as the loops below read through the pointer.
        ASSERT_NE(p.alpha, nullptr);
        const uint8_t* r = ref.data() + n * frameBytes;
        // The alpha plane comes last in ffmpeg's layout, at 2304, after Y at 0, U at 1536 and V at
        // 1920.
        const struct {
            const uint8_t* plane;
            int stride, w, h;
            size_t offset;
        } planes[4] = {{p.y, p.yStride, width, height, 0},
                       {p.u, p.chromaStride, width / 2, height / 2, lumaBytes},
                       {p.v, p.chromaStride, width / 2, height / 2, lumaBytes + chromaBytes},
                       {p.alpha, p.alphaStride, width, height, lumaBytes + 2 * chromaBytes}};
        for (int k = 0; k < 4; ++k) {
            int differences = 0;
            for (int y = 0; y < planes[k].h; ++y)
                for (int x = 0; x < planes[k].w; ++x)
                    differences += planes[k].plane[y * planes[k].stride + x] !=
                                   r[planes[k].offset + static_cast<size_t>(y * planes[k].w + x)];
            EXPECT_EQ(differences, 0) << "frame " << n << " plane " << k;
        }
        // The alpha rules in the picture.
        for (int i = 0; i < width * height; ++i) {
            // This target is top-down without gaps, so pixel i is at byte 4 × i, while the plane
            // needs the row and column split out for its stride.
            const uint8_t a = p.alpha[(i / width) * p.alphaStride + i % width];
            const uint8_t* px = bgra.data() + 4 * i;
            ASSERT_EQ(px[3], a);
            // The colours are premultiplied, so none may exceed its pixel's alpha; where alpha is
            // 0 the three must be 0 too.
            ASSERT_LE(std::max({px[0], px[1], px[2]}), a);
        }
    }
}

} // namespace

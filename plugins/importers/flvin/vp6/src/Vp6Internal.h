// The decoder's inner parts: readers, models, transform, reconstruction,
// the macroblock layer, colour conversion and post-processing. Kept in one
// header so the tests reach every stage on its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "vp6/Vp6.h"

namespace vp6 {

// ---- constant tables ----
namespace tables {
// Declares what the decoder's stages share: constant tables, bit readers, probability models,
// transforms, frame buffers, colour conversion and post-processing. Context carries the state of
// one stream, and most stages take it or one of its parts by reference. A reader supplies symbols
// steered by Models, residuals and predictions are combined into a FrameBuffer, and
// PostProcessFrame filters that into ctx.post. Vp6Decoder joins a Context with the converter that
// turns planes into output pixels.
extern const uint8_t kZigzag[64];
extern const uint8_t kAcQuant[64];
extern const uint8_t kDcQuant[64];
extern const uint8_t kMbStatsDefault[3][10][2];
extern const uint8_t kMbStatsPreset[48][10][2];
extern const uint8_t kVecLongDefault[2];
extern const uint8_t kVecShortDefault[2][7];
extern const uint8_t kVecBitsDefault[2][8];
extern const uint8_t kVecUpdateLongSign[2][2];
extern const uint8_t kVecUpdateShort[2][7];
extern const uint8_t kVecUpdateBits[2][8];
extern const uint8_t kReorderDefault[64];
extern const uint8_t kReorderUpdate[64]; // entry 0 unused
extern const uint8_t kRunDefault[2][14];
extern const uint8_t kRunUpdate[2][14];
extern const uint8_t kDcUpdate[2][11];
extern const uint8_t kAcUpdate[3][2][6][11];
extern const int16_t kDcContext[5][3][2]; // node, context, (m, a)
extern const uint8_t kTokenBase[11];
extern const uint8_t kTokenExtraBits[11];
extern const uint8_t kTokenExtraProb[11][11];
extern const int16_t kBicubic[17][8][4];
extern const uint8_t kPredictionEdgeLimit[64];
// Indexed by q & 63 in the deblocker, as are the three tables after it. An entry is the step
// across an edge below which a calm line is smoothed as a whole.
extern const uint8_t kFlatLimit[64];
// Serves as the limit of the bounding table and, at level 1, as the limit of the loop filter.
extern const uint8_t kPostLimit[64];
extern const uint8_t kSmoothStrength[64];
// Signed, unlike the tables before it: it becomes the weight of a neighbour that differs strongly,
// and a negative weight pushes the sample away from that neighbour.
extern const int16_t kSharpenWeight[64];
} // namespace tables

// ---- readers (every one stops at the end of its data with zero bits) ----
class RawReader {
public:
    RawReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint32_t Read(int n);

private:
    const uint8_t* data_;
    size_t size_;
    size_t bit_ = 0;
};

// Arithmetic decoder that yields one binary decision at a time. The top byte of value_ is compared
// with a split of range_, and the lower bits hold data already loaded.
class BoolDecoder {
public:
    // `from` may lie past `size`: the decoder then reads only zeros.
    void Start(const uint8_t* data, size_t size, size_t from);
    int Decode(int p);
    int Literal();
    uint32_t Literal(int n);
    int Prob7();

    uint32_t range() const { return range_; }
    uint32_t value() const { return value_; }
    int bitsLeft() const { return bits_; }

private:
    // Counts one bit that has been shifted out of value_. The shift has to come first, because the
    // new byte goes into the low eight bits.
    void CountBit()
    {
        if (--bits_ == 0) {
            bits_ = 8;
            if (next_ < size_)
                value_ |= data_[next_];
            ++next_;
        }
    }
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    // Moves on even past size_, where nothing is merged in and the value just fills with zero
    // bits.
    size_t next_ = 0;
    // Decode leaves this between 128 and 255, which keeps the split precise.
    uint32_t range_ = 255;
    uint32_t value_ = 0;
    // Shifts left before the next byte is loaded, from 1 to 8.
    int bits_ = 8;
};

class HuffReader {
public:
    void Start(const uint8_t* data, size_t size, size_t from);
    uint32_t Bits(int n);
    int Symbol(const uint16_t* tree);

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t bit_ = 0;
};

// Inline: the token loops spend most of their time here. The renormalising
// shift is taken in one step; a byte enters the low end after every eighth
// bit shifted out, as bit by bit.
inline int BoolDecoder::Decode(int p)
{
    // `p` is the chance of a 0 in 256ths. With range_ 255 and p 128 the split is 128: a 1 leaves a
    // range of 127, which one shift turns into 254. The added 1 keeps the split above zero even
    // for p 0.
    const uint32_t split = 1 + (((range_ - 1) * static_cast<uint32_t>(p)) >> 8);
    const uint32_t big = split << 24;
    int bit;
    if (value_ >= big) {
        bit = 1;
        value_ -= big;
        range_ -= split;
    } else {
        bit = 0;
        range_ = split;
    }
    if (range_ < 128) {
        const int shift = __builtin_clz(range_ | 1) - 24; // 1 to 7: range_ is 1 to 127
        range_ <<= shift;
        if (shift < bits_) {
            value_ <<= shift;
            bits_ -= shift;
        } else {
            // The shift crosses a byte boundary, so it is done in two parts around the load. With
            // 3 bits left and a shift of 5, value_ moves by 3, takes the byte, moves by 2, and
            // bits_ becomes 6.
            const int before = bits_, after = shift - bits_;
            value_ <<= before;
            if (next_ < size_)
                value_ |= data_[next_];
            ++next_;
            value_ <<= after;
            bits_ = 8 - after;
        }
    }
    return bit;
}

// Tree of 2(n - 1) entries from n leaf weights.
void BuildHuffmanTree(const uint32_t* weights, int n, uint16_t* tree);
// Eleven probabilities give twelve leaf weights, one for each leaf of a token tree.
void TokenWeights(const uint8_t p[11], uint32_t w[12]);
void RunWeights(const uint8_t p[14], uint32_t w[9]);

// ---- models ----
struct Models {
    uint8_t vecLong[2];
    uint8_t vecSign[2];
    uint8_t vecShort[2][7];
    uint8_t vecBits[2][8];
    uint8_t mbStats[3][10][2];
    uint8_t mbProb[3][10][10];
    uint8_t dcProb[2][11];
    uint8_t dcContext[2][3][5];
    uint8_t runProb[2][14];
    uint8_t acProb[2][3][6][11]; // plane kind, previous-token kind, group
    uint8_t reorder[64];
    uint8_t scan[64];
    uint8_t selector[64];
    // A tree of n leaves takes 2(n - 1) entries: 22 for the twelve token weights, and 16 for the
    // nine run weights.
    uint16_t dcTree[2][22];
    uint16_t runTree[2][16];
    // Sized 3 by 2 by 6 where acProb is 2 by 3 by 6, so the first two indexes do not carry over in
    // the same order.
    uint16_t acTree[3][2][6][22];
    int32_t dcZeroRun[2];
    int32_t acZeroRun[2];
};

void KeyFrameDefaults(Models& m);
void ModeModelUpdate(Models& m, BoolDecoder& bd);
void DeriveModeProbabilities(Models& m);
void VectorModelUpdate(Models& m, BoolDecoder& bd);
void CoefficientModelUpdate(Models& m, BoolDecoder& bd, bool keyFrame, int version);
void DeriveDcContext(Models& m);
void BuildHuffmanModels(Models& m);
void BuildScan(Models& m, int version);

// Both q values start at -1, outside the 0 to 63 that the quantizer tables cover, so no real q
// matches the initial state.
struct Quantizer {
    int q = -1;
    int lastQ = -1;
    int16_t dequant[2][64];
};
void MakeQuantizer(Quantizer& qz, int q);

// ---- inverse transform ----
using IdctFn = void (*)(int16_t* coefficients, const int16_t* factors, int16_t* residual);
void Vp6IdctDcOnly(int16_t* coefficients, const int16_t* factors, int16_t* residual);
void Vp6IdctFirst3(int16_t* coefficients, const int16_t* factors, int16_t* residual);
void Vp6IdctFirst10(int16_t* coefficients, const int16_t* factors, int16_t* residual);
void Vp6IdctFull(int16_t* coefficients, const int16_t* factors, int16_t* residual);

// ---- reconstruction and the prediction edge filter ----
void Vp6ReconIntra(uint8_t* dst, const int16_t* residual, int stride);
void Vp6ReconFromReference(uint8_t* dst, const uint8_t* ref, const int16_t* residual, int stride);
void Vp6ReconFromPrediction(const uint8_t* prediction, const int16_t* residual, uint8_t* dst, int stride);
void Vp6CopyBlockToPacked(const uint8_t* src, uint8_t* prediction, int stride);
void Vp6CopyPredictionWindow(const uint8_t* src, uint8_t* window, int stride);
void Vp6CopyBlock(const uint8_t* src, uint8_t* dst, int stride);
void Vp6PredictionEdgeFilterVertical(int q, uint8_t* p, int stride);
void Vp6PredictionEdgeFilterHorizontal(int q, uint8_t* p, int stride);
void Vp6EndBlockOps();

// The process-wide tables, filled once.
struct Dispatch {
    // One entry more than a block has coefficients, so a count of 64 is a valid index.
    IdctFn idct[65];
    uint8_t clamp[768]; // index v + 256 for v in -256..511
    int16_t flatLimit[64];
};
// Returns one shared constant object, so callers need no copy of their own.
const Dispatch& GetDispatch();

// ---- frames ----
struct FrameBuffer {
    int yWidth = 0, yHeight = 0, yStride = 0;
    int cWidth = 0, cHeight = 0, cStride = 0;
    // Filters reach outside the picture: the deblocker reads five rows above the top row, and
    // block smoothing one sample beyond each side.
    int border = 48;
    bool lumaOnly = false;
    // The plane pointers address the picture's first sample, so rows and columns of the border
    // have negative offsets.
    uint8_t* y = nullptr;
    uint8_t* u = nullptr;
    uint8_t* v = nullptr;
    // Makes the struct movable but not copyable. A move takes the storage along, yet the plane
    // pointers left in the old object keep their values and must not be used.
    std::unique_ptr<uint8_t[]> storage;
    size_t storageSize = 0;

    bool Make(int width, int height, bool lumaOnlyFrame);
    void ExtendBorders(bool lumaOnlyNow);
};

// ---- decoder context ----
struct BlockContext {
    uint8_t nonZero = 0;
    uint8_t ref = 4;
    int16_t dc = 0;
};

struct MotionVector {
    int16_t x = 0, y = 0;
};

struct PostProcessor {
    // PostProcessFrame takes the loop filter at 1 and the strip deblocker at any other value; 0
    // has no branch of its own there. Smoothing joins from 3, and above 3 busy blocks may get
    // repeated strong passes.
    int level = 0;
    int q = 0;
    // One sum per 8 by 8 block, luma blocks first, then u, then v. A block has four edges of eight
    // lines, each adding at most 255, so a sum cannot pass 8160.
    std::vector<int32_t> activity;
    int32_t bounding[512] = {};
    // Points at the entry for 0 in this object's own table, so indexes run from -256 to 255. A
    // memberwise copy would still point into the source object.
    const int32_t* bound = bounding + 256;
};

struct Context {
    // stream state
    bool keyFrame = false;
    int version = 0, profile = 0;
    bool separated = false;
    uint32_t partitionOffset = 0;
    int width = 0, height = 0;
    // Counted in luma blocks of 8 by 8 samples; post-processing halves both for the chroma planes.
    int blockCols = 0, blockRows = 0;
    int mbCols = 0, mbRows = 0;
    bool useHuffman = false;
    bool goldenRefresh = false;
    int filterMode = 0, varianceThreshold = 0, maxVectorExp = 0, filterSelection = 16, edgeFilter = 0;
    int q = 0;
    int averagedQ = 0;
    int boolStart = 0;
    int boundX0 = 8, boundX1 = 0, boundY0 = 8, boundY1 = 0;

    FrameBuffer frames[3]; // slots; roles below index them
    int current = 0, previous = 1, golden = 2;
    // Kept apart from the three reference slots, so filtering and noise do not change the frames
    // later pictures are predicted from.
    FrameBuffer post;
    std::vector<FrameBuffer> parked;
    const FrameBuffer* shown = nullptr;

    std::vector<BlockContext> aboveY, aboveU, aboveV;
    BlockContext left[4];
    int16_t lastDc[3][3] = {};
    std::vector<uint8_t> modes;
    std::vector<MotionVector> vectors;
    int candidateOffsets[12] = {};

    Models models;
    Quantizer quant;
    BoolDecoder main;
    BoolDecoder coef;
    HuffReader huff;
    BoolDecoder* tokens = nullptr;

    PostProcessor pp;

    double lastTime = 0, averageTime = 0;
    double postTime[5] = {};
    int level = 0;
    int budget = 70;
    std::function<double()> clock;

    bool lumaOnly = false;
    bool lastFailed = false;
};

bool ParseHeader(Context& ctx, const uint8_t* data, size_t size);
bool SetupSize(Context& ctx, int width, int height);
void DecodeMacroblocks(Context& ctx, const uint8_t* data, size_t size);
int RefClass(int mode);
// One block's tokens; the index at which the block ended.
int ReadBoolTokens(Context& ctx, int planeKind, BlockContext& left, BlockContext& above, int16_t* coef);
int ReadHuffTokens(Context& ctx, int planeKind, int16_t* coef);
MotionVector ChromaVector(const MotionVector luma[4]);

// Prediction of one block of the current frame.
struct PredictParams {
    const uint8_t* reference; // block position in the reference plane
    int stride;
    int vx, vy;
    bool chroma;
    int profile, filterMode, varianceThreshold, maxVectorExp, filterSelection, edgeFilter, q;
};
void PredictBlock(const PredictParams& p, uint8_t* out /* 8x8, stride 8 */, uint8_t* window /* 12 x 16 */);
int BlockVariance(const uint8_t* src, int stride);

// Level choice. `average` may be replaced by the last time.
int ChoosePostLevel(int budget, double last, double& average, const double post[5], int level);

// ---- colour conversion ----
struct ColourConverter {
    // Luma gain is in 128ths and the chroma factors are in 64ths: 149 stands for about 1.164 and
    // 102 for about 1.594.
    int offset = 16, gain = 149, vr = 102, ub = 129, vg = 52, uu = 25;
    double gReal = 0, ubReal = 0, uuReal = 0, vgReal = 0, vrReal = 0;
    int32_t lumaTable[256];
    int32_t bTable[256], guTable[256], gvTable[256], rTable[256];
    void Make(int matrix, bool fullRange);
};
// Returns 0 on success. A target kind other than 3 can be refused with a nonzero code, so the
// result has to be checked before the output is used.
int Convert(const ColourConverter& cc, const uint8_t* y, const uint8_t* u, const uint8_t* v, const uint8_t* alpha,
            int yStride, int cStride, int aStride, int width, int height, const Vp6OutputTarget& target);
// Takes no converter, so the choice of form is not made per ColourConverter.
bool ColourUsesTables();

// ---- post-processing ----
const int32_t* Vp6BuildBoundingTable(PostProcessor& pp, int limit);
void Vp6PrepareBoundingTable(PostProcessor& pp);
// Strips of a plane go from top to bottom, since each one finishes the lower half of the block row
// above it.
void Vp6DeblockStrip(Context& ctx, const FrameBuffer& decoded, FrameBuffer& post, int plane, int strip);
void Vp6DeblockStripEdges(PostProcessor& pp, const uint8_t* decoded, uint8_t* post, int stride, int blocksAcross,
                          int32_t* upperActivity, int32_t* lowerActivity, int flat);
void Vp6DeblockLastRows(PostProcessor& pp, const uint8_t* decoded, uint8_t* post, int stride, int blocksAcross,
                        int flat);
void Vp6SmoothStrip(Context& ctx, FrameBuffer& src, FrameBuffer& dst, int plane, int blockRow);
void Vp6SmoothBlockStrong(const uint8_t* src, uint8_t* dst, int stride, int q);
void Vp6SmoothBlockWeak(const uint8_t* src, uint8_t* dst, int stride, int q);
// Gives a single weight by the same rule the block filters use. `difference` is an absolute
// difference, 0 to 255.
int SmoothWeight(bool strong, int difference, int q);
void Vp6PostLoopFilterFrame(Context& ctx, const FrameBuffer& decoded, FrameBuffer& post);
void Vp6PostEdgeFilterVertical(const PostProcessor& pp, uint8_t* p, int stride);
void Vp6PostEdgeFilterHorizontal(const PostProcessor& pp, uint8_t* p, int stride);
double Vp6GaussianDensity(double sigma, double mu, double x);
std::vector<int8_t> NoisePool(int q);
// Call before Vp6AddNoiseRows with at least the same width, as only the first width + 256 entries
// are filled.
void Vp6BuildNoiseTable(int width, int q);
const int16_t* NoiseTable();
void Vp6AddNoiseRows(uint8_t* p, int width, int rows, int stride);
int32_t Vp6RandomForTable();
int32_t Vp6RandomForRows();
void ResetRandomForTesting();
// `rows` may be called several times, with bands in order from the top. The `alpha` pointer is
// only passed through to it.
void PostProcessFrame(Context& ctx, const FrameBuffer& decoded, void* arg, Vp6RowCallback rows, const uint8_t* alpha);

} // namespace vp6

// Four planes but three strides, because both chroma planes share cStride, the way Convert takes
// them.
struct Vp6Decoder {
    vp6::Context ctx;
    vp6::ColourConverter converter;
    int outWidth = 0, outHeight = 0;
    const uint8_t* planes[4] = {};
    int yStride = 0, cStride = 0, aStride = 0;
    int alphaWidth = 0, alphaHeight = 0;
};

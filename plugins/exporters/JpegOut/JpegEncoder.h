// A baseline sequential JPEG encoder (Huffman, 8-bit, three interleaved
// components): quality to tables and sampling, fixed-point colour
// conversion and DCT, a dead-zone quantiser, and Huffman tables optimised
// over a stored image of quantised coefficients. Output goes through a
// buffered sink over a QDR file. Failures escape as EncoderError.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "QDR/File.h"

namespace jpeg {

struct EncoderError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The output record: a 256 KiB buffer over a QDR file, with an error mark.
class JpegSink {
public:
    static constexpr size_t kBufferSize = 262144;
    explicit JpegSink(QDR::File* file);

    void PutByte(uint8_t b);
    void PutBlock(const uint8_t* data, size_t count);
    // Four bytes of entropy-coded data, most significant first, each 0xFF
    // followed by a stuffed 0.
    void PutStuffedWord(uint32_t word)
    {
        const uint32_t inverted = ~word;
        if (((inverted - 0x01010101u) & ~inverted & 0x80808080u) == 0 && mCount + 4 < kBufferSize) {
            uint8_t* p = mBuffer.data() + mCount;
            p[0] = uint8_t(word >> 24), p[1] = uint8_t(word >> 16), p[2] = uint8_t(word >> 8), p[3] = uint8_t(word);
            mCount += 4;
            return;
        }
        PutStuffedBytes(word);
    }
    void Flush();
    int64_t Tell() const { return mStart + int64_t(mCount); }
    bool Seek(int64_t offset, int32_t origin);
    int32_t Error() const { return mError; }

private:
    void PutStuffedBytes(uint32_t word);

    QDR::File* mFile;
    std::vector<uint8_t> mBuffer;
    size_t mCount = 0;
    int64_t mStart = 0;
    bool mWriteMode = true;
    int32_t mError = 0;
};

// A prepared marker segment written after SOI (marker included).
struct JpegAppSegment {
    JpegAppSegment* next = nullptr;
    std::vector<uint8_t> bytes;
};

// What a quality of 1..100 selects.
struct QualityChoice {
    float scale;
    int32_t cap;
    int32_t sampling[3];
    int32_t alternate; // 18 or 0
};
QualityChoice ChooseQuality(int32_t quality);

struct Settings {
    JpegSink* sink = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t components = 3;
    int32_t colourTransform = 1;
    bool chromaAveraging = true;
    bool fixedPoint = true;
    int32_t mode = 0;
    bool storeCoefficients = true;
    bool optimiseHuffman = true;
    float scale = 1.0f;
    int32_t alternate = 0;
    int32_t cap = 85;
    float reduction = 0.75f;
    int32_t sampling[3] = {2, 1, 1};
    int32_t app14 = 100;
    JpegAppSegment* appList = nullptr;
    int32_t restartInterval = 0;
    // Tests: the plain forms of the quantiser and the entropy coder instead
    // of the fast ones (the bytes are the same).
    bool referencePaths = false;
    // Tests: sees each block as it is stored (component; DC, AC in zigzag
    // positions 1..63, last position).
    std::function<void(int component, const int32_t* stored)> storedBlock;
};

// The zigzag position k -> natural index (row * 8 + column).
extern const uint8_t kZigzag[64];

// The two tables of the settings: DQT steps, dead-zone thresholds and
// divisors (zigzag order, the DCT scale folded into the last two).
struct QuantTable {
    std::array<uint16_t, 64> steps{};
    std::array<int32_t, 64> cutoffs{}; // c before the DCT scale
    std::array<int64_t, 64> thresholds{};
    std::array<int64_t, 64> divisors{};
    // floor(n / (2 d)) = (n * reciprocals[k]) >> 64 for every n < 2^32;
    // valid only when `exact` (every divisor in 1 .. 2^31 - 1).
    std::array<uint64_t, 64> reciprocals{};
    bool exact = false;
    // For the vector quantiser, in natural order (index row * 8 + column):
    // the reciprocals as 32-bit halves and the divisors as 32-bit values
    // (valid when `exact`), the thresholds (valid when `narrow`).
    alignas(32) std::array<uint32_t, 64> reciprocalHigh{}, reciprocalLow{}, narrowDivisors{};
    alignas(32) std::array<int32_t, 64> naturalThresholds{};
    // The thresholds as 32-bit values, valid only when `narrow`.
    alignas(16) std::array<int32_t, 64> narrowThresholds{};
    bool narrow = false;
};
void BuildQuantTables(const Settings& s, QuantTable& luma, QuantTable& chroma);
// round(2^18 a(u) a(v)) with the one exception at (6, 5); natural index.
int32_t DctScale(int z);

// The forward transform of one block of 16-bit samples (8 fractional bits),
// in place, level shift included; natural order. Eight rows or columns at
// once where the processor has AVX2 (the same values), unless `reference`.
void ForwardDct(int32_t block[64], bool reference = false);
// True when ForwardDct has its vector form here.
bool HasFastDct();

// Fills positions n..7 of eight samples from the n valid ones.
template <class T>
void FillPartial(T* samples, int n, int stride = 1)
{
    for (int p = n; p < 8; ++p) {
        const int from = p >= 4 ? 7 - p : p == 3 ? 0 : p == 2 ? 1 : 0;
        samples[p * stride] = samples[from * stride];
    }
}

// Code lengths by the optimisation of the encoder: counts of `n` symbols
// plus a pseudo-symbol; BITS[1..16] and the symbols in code order (counter
// indexes; AC indexes are size * 16 + run).
struct HuffmanSpec {
    std::array<uint8_t, 17> bits{};
    std::vector<uint16_t> indexes;
};
HuffmanSpec OptimalTable(const std::vector<uint64_t>& counts);

class JpegEncoder {
public:
    static std::unique_ptr<JpegEncoder> Create();
    void Start();
    // Consumes the line in InputLine(); 0 while lines remain, -1 at the end.
    int32_t WriteRow();
    void Release();

    Settings settings;
    uint8_t* InputLine() { return mInput.data(); }

    // For tests.
    const QuantTable& Table(int i) const { return i == 0 ? mLuma : mChroma; }
    int32_t CoefficientBytes(int component) const { return mStoreBytes[component]; }

private:
    struct Component {
        int h = 1, v = 1;
        int table = 0;
        int blocksWide = 0, blocksHigh = 0; // per MCU row and column
        std::vector<int32_t> plane;         // one MCU row of samples
        int planeWidth = 0;
        std::vector<int8_t> store8;
        std::vector<int16_t> store16;
        // Per stored block, its non-zero positions 1..63 (fast forms only).
        std::vector<uint64_t> nonZero;
        size_t storedBlocks = 0;
    };

    void WriteHeaders();
    void ConvertLine(const uint8_t* rgb, int lineInMcu);
    void FlushMcuRow(int lines);
    void StoreBlock(Component& c, const int32_t* coefficients, const QuantTable& q);
    void Finish();
    void CountAndWrite(bool write);
    template <class T>
    void WriteFast(const Component& k, size_t& next, int32_t& prediction);
    void CountBlock(Component& c, const int32_t* out, uint64_t candidates);
    void CountNonZero(Component& c, const int32_t* out, uint64_t nonZero);
    void EmitWholeBytes();

    std::vector<uint8_t> mInput;
    QuantTable mLuma, mChroma;
    Component mComp[3];
    int mHmax = 1, mVmax = 1;
    int mMcusWide = 0, mMcusHigh = 0;
    int mLine = 0; // image lines consumed
    int mLineInMcu = 0;
    int mMcuRowsDone = 0;
    bool mStarted = false, mHeadersWritten = false, mDone = false;
    int32_t mStoreBytes[3] = {0, 0, 0};
    std::vector<int32_t> mTR, mTG, mTB;
    std::vector<uint32_t> mCR, mCG, mCB; // packed chroma (Cb high, Cr low)
    bool mPairTables = false;
    std::vector<int32_t> mPrevChroma[2]; // first line of a vertical chroma pair

    // Huffman state.
    std::vector<uint64_t> mDcCounts[2], mAcCounts[2];
    int32_t mCountPrediction[3] = {0, 0, 0};
    uint32_t mDcCode[2][12]{}, mAcCode[2][256]{};
    uint8_t mDcSize[2][12]{}, mAcSize[2][256]{};
    uint64_t mBitBuffer = 0;
    int mBitCount = 0;
    void PutBits(uint32_t code, int size);
};

} // namespace jpeg

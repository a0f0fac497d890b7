// Bit readers, Huffman trees and the adaptive probability models.
#include <algorithm>
#include <cstring>

#include "Vp6Internal.h"

namespace vp6 {

using namespace tables;

// Takes bits from the most significant end of each byte, so a first byte of 0xA0 makes Read(3)
// return 5. A count of 0 returns 0 and moves nothing.
uint32_t RawReader::Read(int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++bit_) {
        const size_t byte = bit_ >> 3;
        // Past the end of the data each bit reads as 0 while bit_ still advances, so a short
        // buffer yields zeros rather than an out-of-bounds access.
        const uint32_t b = byte < size_ ? (data_[byte] >> (7 - (bit_ & 7))) & 1 : 0;
        v = (v << 1) | b;
    }
    return v;
}

// Loads four bytes big-endian starting at offset from, with zeros standing in for bytes beyond
// size. The range is compared against the top byte of value_, so the other three bytes are
// lookahead.
void BoolDecoder::Start(const uint8_t* data, size_t size, size_t from)
{
    data_ = data;
    size_ = size;
    range_ = 255;
    value_ = 0;
    for (size_t i = 0; i < 4; ++i) {
        const size_t at = from + i;
        value_ = (value_ << 8) | (at < size ? data[at] : 0);
    }
    bits_ = 8;
    next_ = from + 4;
}

// Decodes one bit with the range split in near-equal halves, without a stored probability. With
// range_ at 255 the split is 128: a 1 leaves 2 * 127 = 254 and a 0 leaves 2 * 128 = 256. Halving
// costs one bit of precision, so a single doubling of range and value restores the scale.
int BoolDecoder::Literal()
{
    const uint32_t split = (range_ + 1) >> 1;
    const uint32_t big = split << 24;
    int bit;
    if (value_ >= big) {
        bit = 1;
        range_ = 2 * (range_ - split);
        value_ = 2 * (value_ - big);
    } else {
        bit = 0;
        range_ = 2 * split;
        value_ = 2 * value_;
    }
    // Must follow the one-bit shift of value_ above, once per shift, to keep the bit count in step
    // with it.
    CountBit();
    return bit;
}

uint32_t BoolDecoder::Literal(int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 1) | static_cast<uint32_t>(Literal());
    return v;
}

// Expands seven bits to an even probability from 2 to 254, with 0 mapped to 1, so that a
// transmitted probability is never zero.
int BoolDecoder::Prob7()
{
    const int v = static_cast<int>(Literal(7));
    return v ? 2 * v : 1;
}

void HuffReader::Start(const uint8_t* data, size_t size, size_t from)
{
    data_ = data;
    size_ = size;
    bit_ = from * 8;
}

uint32_t HuffReader::Bits(int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++bit_) {
        const size_t byte = bit_ >> 3;
        const uint32_t b = byte < size_ ? (data_[byte] >> (7 - (bit_ & 7))) & 1 : 0;
        v = (v << 1) | b;
    }
    return v;
}

// Walks a tree stored as pairs of entries, starting from the pair at index 0. An odd entry is a
// leaf holding 2 * symbol + 1, and an even one is the index of the next pair: 7 returns symbol 3,
// while 6 continues at tree[6] or tree[7].
int HuffReader::Symbol(const uint16_t* tree)
{
    int index = 0;
    for (;;) {
        const uint16_t e = tree[index + static_cast<int>(Bits(1))];
        if (e & 1)
            return e >> 1;
        index = e;
    }
}

// Repeatedly merges the two lightest items and writes the tree in the pair layout that
// HuffReader::Symbol walks. It fills 2 * (n - 1) entries. Weights {3, 1, 1} give tree {2, 1, 5,
// 3}, so symbol 0 gets code 1, symbol 2 gets 00 and symbol 1 gets 01.
void BuildHuffmanTree(const uint32_t* weights, int n, uint16_t* tree)
{
    struct Item {
        uint32_t count;
        uint16_t code;
    };
    std::vector<Item> list;
    auto insert = [&list](Item item) {
        // A new item goes in front of those with an equal count. This tie rule shapes the codes,
        // so changing it would make the same stream decode to different symbols.
        auto at = std::find_if(list.begin(), list.end(), [&](const Item& i) { return i.count >= item.count; });
        list.insert(at, item);
    };
    for (int i = 0; i < n; ++i)
        insert({weights[i] ? weights[i] : 1, static_cast<uint16_t>(2 * i + 1)});
    // Pairs are filled from the highest index down, so the last merge lands at index 0 as the root
    // and every link points to a higher index, which guarantees that a walk ends.
    for (int k = n - 2; k >= 0; --k) {
        const Item q = list[0];
        const Item r = list[1];
        list.erase(list.begin(), list.begin() + 2);
        tree[2 * k] = q.code;
        tree[2 * k + 1] = r.code;
        insert({q.count + r.count, static_cast<uint16_t>(2 * k)});
    }
}

// Turns the node probabilities of the binary token tree into a weight per token by multiplying
// along each path, using p for one branch and 255 - p for the other. Every product is cut back to
// 8 bits at once. With all p at 128, w[11] is 128 * 128 >> 8 = 64 and w[0] is 127 * 128 >> 8 = 63.
// The truncation at each step affects the weights and thus the codes, so the products must not be
// regrouped.
void TokenWeights(const uint8_t p[11], uint32_t w[12])
{
    const uint32_t p0 = p[0], p1 = p[1], p2 = p[2], p3 = p[3], p4 = p[4], p5 = p[5], p6 = p[6], p7 = p[7], p8 = p[8],
                   p9 = p[9], p10 = p[10];
    w[11] = p0 * p1 >> 8;
    w[0] = (255 - p1) * p0 >> 8;
    w[1] = p2 * (255 - p0) >> 8;
    const uint32_t b = (255 - p2) * (255 - p0) >> 8;
    const uint32_t c = p3 * b >> 8;
    w[2] = p4 * c >> 8;
    const uint32_t c2 = c * (255 - p4) >> 8;
    w[3] = p5 * c2 >> 8;
    w[4] = (255 - p5) * c2 >> 8;
    const uint32_t b2 = b * (255 - p3) >> 8;
    const uint32_t d = p6 * b2 >> 8;
    w[5] = p7 * d >> 8;
    w[6] = (255 - p7) * d >> 8;
    const uint32_t b3 = b2 * (255 - p6) >> 8;
    const uint32_t e = p8 * b3 >> 8;
    w[7] = p9 * e >> 8;
    w[8] = (255 - p9) * e >> 8;
    const uint32_t b4 = b3 * (255 - p8) >> 8;
    w[9] = p10 * b4 >> 8;
    w[10] = (255 - p10) * b4 >> 8;
}

// Works like TokenWeights for nine run symbols, but only the first eight of the 14 probabilities
// take part.
void RunWeights(const uint8_t p[14], uint32_t w[9])
{
    const uint32_t p0 = p[0], p1 = p[1], p2 = p[2], p3 = p[3], p4 = p[4], p5 = p[5], p6 = p[6], p7 = p[7];
    const uint32_t a = p0 * p1 >> 8;
    w[0] = p2 * a >> 8;
    w[1] = (255 - p2) * a >> 8;
    const uint32_t b = (255 - p1) * p0 >> 8;
    w[2] = p3 * b >> 8;
    w[3] = (255 - p3) * b >> 8;
    const uint32_t c = ((255 - p0) * p4 >> 8) * p5 >> 8;
    w[4] = p6 * c >> 8;
    w[5] = (255 - p6) * c >> 8;
    const uint32_t d = ((255 - p0) * p4 >> 8) * (255 - p5) >> 8;
    w[6] = p7 * d >> 8;
    w[7] = (255 - p7) * d >> 8;
    w[8] = (255 - p0) * (255 - p4) >> 8;
}

// Orders positions by their band in reorder, keeping ascending position within a band; position 0
// is fixed at the front. It must run again whenever reorder changes.
void BuildScan(Models& m, int version)
{
    int n = 0;
    m.scan[n++] = 0;
    for (int band = 0; band < 16; ++band)
        for (int pos = 1; pos < 64; ++pos)
            if (m.reorder[pos] == band)
                m.scan[n++] = static_cast<uint8_t>(pos);
    // A reorder entry above 15 never comes from a 4-bit field; the rest of
    // the scan stays in order all the same.
    for (int pos = 1; n < 64 && pos < 64; ++pos)
        if (m.reorder[pos] > 15)
            m.scan[n++] = static_cast<uint8_t>(pos);
    // selector[i] holds the highest position met in the scan up to i, plus one for versions above
    // 6. A scan starting 0, 1, 8, 2 gives 0, 1, 8, 8, or 1, 2, 9, 9 with the extra one.
    int highest = 0;
    for (int i = 0; i < 64; ++i) {
        highest = std::max<int>(highest, m.scan[i]);
        m.selector[i] = static_cast<uint8_t>(highest + (version > 6 ? 1 : 0));
    }
}

// Resets the vector, mode and reorder models only. The DC, AC and run probabilities are reset by
// CoefficientModelUpdate on a key frame, which also rebuilds the scan from reorder, so this has to
// come first.
void KeyFrameDefaults(Models& m)
{
    std::memcpy(m.vecLong, kVecLongDefault, sizeof m.vecLong);
    m.vecSign[0] = m.vecSign[1] = 128;
    std::memcpy(m.vecShort, kVecShortDefault, sizeof m.vecShort);
    std::memcpy(m.vecBits, kVecBitsDefault, sizeof m.vecBits);
    std::memcpy(m.mbStats, kMbStatsDefault, sizeof m.mbStats);
    std::memcpy(m.reorder, kReorderDefault, sizeof m.reorder);
}

void ModeModelUpdate(Models& m, BoolDecoder& bd)
{
    for (int c = 0; c < 3; ++c) {
        // A context may first be replaced by one of its 16 presets; the deltas that follow then
        // apply on top of that preset.
        if (bd.Decode(174)) {
            const int i = static_cast<int>(bd.Literal(4));
            std::memcpy(m.mbStats[c], kMbStatsPreset[16 * c + i], sizeof m.mbStats[c]);
        }
        if (bd.Decode(254)) {
            for (int t = 0; t < 10; ++t) {
                for (int s = 0; s < 2; ++s) {
                    int delta = 0;
                    if (bd.Decode(205)) {
                        // The sign precedes the magnitude in the stream, so it is read before the
                        // size is known.
                        const int negative = bd.Literal();
                        if (!bd.Decode(171))
                            delta = bd.Decode(83) ? 4 : 8;
                        else if (bd.Decode(199))
                            delta = 4 * static_cast<int>(bd.Literal(7));
                        else if (bd.Decode(140))
                            delta = 12;
                        else if (bd.Decode(125))
                            delta = 16;
                        else if (bd.Decode(104))
                            delta = 20;
                        else
                            delta = 24;
                        if (negative)
                            delta = -delta;
                    }
                    // A coded delta can reach 4 * 127 = 508, so the sum is clamped before it is
                    // narrowed to a byte: 250 + 8 becomes 255 instead of wrapping to 2.
                    m.mbStats[c][t][s] = static_cast<uint8_t>(std::clamp(m.mbStats[c][t][s] + delta, 0, 255));
                }
            }
        }
    }
    // Runs even if no update was sent, because the statistics may have been reset since the last
    // derivation.
    DeriveModeProbabilities(m);
}

// Converts the statistics into node probabilities for each context c and type t. p[0] weighs the
// type's own pair of counts; the other nodes split the remaining types into ever smaller groups,
// first {0, 2, 3, 4} against {1, 5, 6, 7, 8, 9}.
void DeriveModeProbabilities(Models& m)
{
    for (int c = 0; c < 3; ++c) {
        for (int t = 0; t < 10; ++t) {
            int V[10];
            int total = 0;
            for (int k = 0; k < 10; ++k) {
                // Type t itself gets no weight, as p[0] already covers it. The factor of 100 makes
                // the added 1 in the divisors matter less: counts 1 and 3 for types 0 and 2 give
                // p[4] = 1 + 25500 / 401 = 64.
                V[k] = k == t ? 0 : 100 * m.mbStats[c][k][1];
                total += V[k];
            }
            const int s0 = m.mbStats[c][t][0], s1 = m.mbStats[c][t][1];
            uint8_t* p = m.mbProb[c][t];
            // The 1 in each divisor prevents division by zero and keeps the quotient below 255, so
            // all ten results stay within 1 to 255.
            p[0] = static_cast<uint8_t>(255 - 255 * s0 / (1 + s0 + s1));
            p[1] = static_cast<uint8_t>(1 + 255 * (V[0] + V[2] + V[3] + V[4]) / (1 + total));
            p[2] = static_cast<uint8_t>(1 + 255 * (V[0] + V[2]) / (1 + V[0] + V[2] + V[3] + V[4]));
            p[3] = static_cast<uint8_t>(1 + 255 * (V[1] + V[7]) / (1 + V[1] + V[7] + V[5] + V[6] + V[8] + V[9]));
            p[4] = static_cast<uint8_t>(1 + 255 * V[0] / (1 + V[0] + V[2]));
            p[5] = static_cast<uint8_t>(1 + 255 * V[3] / (1 + V[3] + V[4]));
            p[6] = static_cast<uint8_t>(1 + 255 * V[1] / (1 + V[1] + V[7]));
            p[7] = static_cast<uint8_t>(1 + 255 * (V[5] + V[6]) / (1 + V[5] + V[6] + V[8] + V[9]));
            p[8] = static_cast<uint8_t>(1 + 255 * V[5] / (1 + V[5] + V[6]));
            p[9] = static_cast<uint8_t>(1 + 255 * V[8] / (1 + V[8] + V[9]));
        }
    }
}

// Each probability has its own update flag and keeps its old value when the flag is 0. The three
// passes follow stream order and cannot be merged into one loop over comp.
void VectorModelUpdate(Models& m, BoolDecoder& bd)
{
    for (int comp = 0; comp < 2; ++comp) {
        if (bd.Decode(kVecUpdateLongSign[comp][0]))
            m.vecLong[comp] = static_cast<uint8_t>(bd.Prob7());
        if (bd.Decode(kVecUpdateLongSign[comp][1]))
            m.vecSign[comp] = static_cast<uint8_t>(bd.Prob7());
    }
    for (int comp = 0; comp < 2; ++comp)
        for (int j = 0; j < 7; ++j)
            if (bd.Decode(kVecUpdateShort[comp][j]))
                m.vecShort[comp][j] = static_cast<uint8_t>(bd.Prob7());
    for (int comp = 0; comp < 2; ++comp)
        for (int j = 0; j < 8; ++j)
            if (bd.Decode(kVecUpdateBits[comp][j]))
                m.vecBits[comp][j] = static_cast<uint8_t>(bd.Prob7());
}

void CoefficientModelUpdate(Models& m, BoolDecoder& bd, bool keyFrame, int version)
{
    uint8_t d[11];
    // d remembers the last value sent for each node, starting from 128. On a key frame a node
    // without an update takes it, and it carries over from the DC sets into the AC sets: 90 sent
    // for node 3 persists until that node is sent again.
    std::memset(d, 128, sizeof d);
    for (int kind = 0; kind < 2; ++kind) {
        for (int node = 0; node < 11; ++node) {
            if (bd.Decode(kDcUpdate[kind][node])) {
                d[node] = static_cast<uint8_t>(bd.Prob7());
                m.dcProb[kind][node] = d[node];
            } else if (keyFrame) {
                m.dcProb[kind][node] = d[node];
            }
        }
    }
    // The defaults go in before the run updates below, which would otherwise be overwritten.
    if (keyFrame)
        std::memcpy(m.runProb, kRunDefault, sizeof m.runProb);
    if (bd.Decode(128)) {
        for (int pos = 1; pos < 64; ++pos)
            if (bd.Decode(kReorderUpdate[pos]))
                m.reorder[pos] = static_cast<uint8_t>(bd.Literal(4));
    }
    BuildScan(m, version);
    for (int kind = 0; kind < 2; ++kind)
        for (int node = 0; node < 14; ++node)
            if (bd.Decode(kRunUpdate[kind][node]))
                m.runProb[kind][node] = static_cast<uint8_t>(bd.Prob7());
    // Sets are visited with prev outside plane although acProb is indexed by plane first. This
    // order governs both the bits read and the values inherited through d.
    for (int prev = 0; prev < 3; ++prev) {
        for (int plane = 0; plane < 2; ++plane) {
            for (int group = 0; group < 6; ++group) {
                for (int node = 0; node < 11; ++node) {
                    uint8_t& p = m.acProb[plane][prev][group][node];
                    if (bd.Decode(kAcUpdate[prev][plane][group][node])) {
                        d[node] = static_cast<uint8_t>(bd.Prob7());
                        p = d[node];
                    } else if (keyFrame) {
                        p = d[node];
                    }
                }
            }
        }
    }
}

// Derives the first five DC node probabilities for each of three contexts by a rounded scale and
// an offset. A probability of 128 with scale 200 and offset 10 would give 100 + 10 = 110. Call it
// after dcProb has been updated.
void DeriveDcContext(Models& m)
{
    for (int k = 0; k < 2; ++k)
        for (int c = 0; c < 3; ++c)
            for (int n = 0; n < 5; ++n) {
                const int v = ((m.dcProb[k][n] * kDcContext[n][c][0] + 128) >> 8) + kDcContext[n][c][1];
                m.dcContext[k][c][n] = static_cast<uint8_t>(std::clamp(v, 1, 255));
            }
}

// Rebuilds every tree from the current probabilities, so it belongs after CoefficientModelUpdate.
// The pending zero-run counters are cleared as well.
void BuildHuffmanModels(Models& m)
{
    uint32_t w[12];
    for (int k = 0; k < 2; ++k) {
        TokenWeights(m.dcProb[k], w);
        BuildHuffmanTree(w, 12, m.dcTree[k]);
        // Only the first nine entries of w are rewritten here; the rest still hold token weights,
        // hence the count of 9 below.
        RunWeights(m.runProb[k], w);
        BuildHuffmanTree(w, 9, m.runTree[k]);
    }
    for (int prev = 0; prev < 3; ++prev)
        for (int plane = 0; plane < 2; ++plane)
            for (int group = 0; group < 6; ++group) {
                TokenWeights(m.acProb[plane][prev][group], w);
                BuildHuffmanTree(w, 12, m.acTree[prev][plane][group]);
            }
    m.dcZeroRun[0] = m.dcZeroRun[1] = 0;
    m.acZeroRun[0] = m.acZeroRun[1] = 0;
}

// Refills the tables only when q differs from lastQ, so a new Quantizer needs a lastQ that matches
// no real q. q must be a valid index into both quantizer tables.
void MakeQuantizer(Quantizer& qz, int q)
{
    qz.q = q;
    if (qz.lastQ == q)
        return;
    qz.lastQ = q;
    for (int plane = 0; plane < 2; ++plane) {
        // Entry 0 takes the DC step and the other 63 share the AC step, both multiplied by 4; the
        // two planes receive identical values.
        qz.dequant[plane][0] = static_cast<int16_t>(4 * kDcQuant[q]);
        for (int i = 1; i < 64; ++i)
            qz.dequant[plane][i] = static_cast<int16_t>(4 * kAcQuant[q]);
    }
}

} // namespace vp6

// Pixel formats across the plug-in interface, the media layer and the
// pixel renderer, and single pixels of a colour.
#include <cstring>

#include "FrameKit/FrameKit.h"

namespace FK {

using P = qelmediatypes::PixelFormatProperties;

// Defines the YUV and coded formats and translates between the identifiers of the plug-in
// interface, the media layer and the pixel renderer. Two static tables, one of pixel layouts and
// one of coded frames, are searched from the top by every translation, and a value without a row
// yields the invalid or zero result. The colour functions at the end use the same lookup to have
// the renderer write a single pixel in a requested format.
PixelFormat MakeYUVFormat(char a, char b, char c, char d, uint32_t depth, bool bt709, uint32_t subsampling)
{
    P p;
    p.Set(P::kColorSpaceShift, P::kColorSpaceWidth, 1)
        .Set(P::kBitDepthShift, P::kBitDepthWidth, depth)
        .Set(P::kStorageShift, P::kStorageWidth, depth == P::kBitDepth32 ? 1 : 0)
        .Set(P::kColorCodingShift, P::kColorCodingWidth, bt709 ? 1 : 0)
        .Set(P::kSubsamplingShift, P::kSubsamplingWidth, subsampling)
        .Set(P::kCompressionShift, P::kCompressionWidth, P::kUncompressed);
    return PixelFormat(qelmediatypes::MakeFourCC(a, b, c, d), p);
}

// Subsampling: 0 none, 1 packed 4:2:2, 2 planar 4:2:0, 3 planar 4:2:0 by field.
const PixelFormat kPixelFormat_UYVY_422_8u_601 = MakeYUVFormat('U', 'Y', 'V', 'Y', 1, false, 1);
// The 709 variants differ from their 601 partners in the colour coding field and also in the last
// character of the code, so the two stay distinct even by code alone.
const PixelFormat kPixelFormat_UYVY_422_8u_709 = MakeYUVFormat('U', 'Y', 'V', '7', 1, true, 1);
const PixelFormat kPixelFormat_YUYV_422_8u_601 = MakeYUVFormat('Y', 'U', 'Y', '2', 1, false, 1);
const PixelFormat kPixelFormat_YUYV_422_8u_709 = MakeYUVFormat('Y', 'U', 'Y', '7', 1, true, 1);
const PixelFormat kPixelFormat_V210_422_10u_601 = MakeYUVFormat('V', '2', '1', '0', 2, false, 1);
const PixelFormat kPixelFormat_V210_422_10u_709 = MakeYUVFormat('V', '2', '1', '7', 2, true, 1);
const PixelFormat kPixelFormat_YUV_420_Planar_8u_601 = MakeYUVFormat('Y', 'V', '1', '2', 1, false, 2);
const PixelFormat kPixelFormat_YUV_420_Planar_8u_709 = MakeYUVFormat('Y', 'V', '1', '7', 1, true, 2);
const PixelFormat kPixelFormat_YUV_420_Planar_Interlaced_8u_601 = MakeYUVFormat('Y', 'V', 'I', '2', 1, false, 3);
const PixelFormat kPixelFormat_YUV_420_Planar_Interlaced_8u_709 = MakeYUVFormat('Y', 'V', 'I', '7', 1, true, 3);
// Takes over the property bits of BGRA and clears only the alpha field, so depth and the other
// fields stay equal to BGRA's.
const PixelFormat kPixelFormat_BGRX_4444_8u = [] {
    P p(Kvx::kPixelFormat_BGRA_4444_8u.GetProperties().GetBits());
    p.Set(P::kAlphaShift, P::kAlphaWidth, 0);
    return PixelFormat(qelmediatypes::MakeFourCC('B', 'G', 'R', 'X'), p);
}();
const PixelFormat kPixelFormat_VUYA_4444_16u_709 = MakeYUVFormat('V', 'U', 'Y', 'b', 4, true, 0);
const PixelFormat kPixelFormat_VUYA_4444_32f_709_Alt = Kvx::kPixelFormat_VUYA_4444_32f_709;

namespace {

// Takes a literal of exactly four characters plus its terminator; any other length fails to
// compile. Case matters: "bgra", "Bgra" and "BGra" are the 8-bit, 16-bit and float rows of the
// table.
constexpr uint32_t Code(const char (&s)[5]) { return qelmediatypes::MakeFourCC(s[0], s[1], s[2], s[3]); }

struct Entry {
    uint32_t sdk;
    // A pointer, so the format's value is read at each lookup and not copied when the table is
    // built.
    const PixelFormat* be;
    PixelRenderPixelFormat pxr;
};

// The DV formats: coded frames, kept as one block of the coded size; they
// have no PixelRender layout.
struct CodedEntry {
    uint32_t sdk;
    const PixelFormat* be;
    // The size of the whole coded frame, which does not identify a format: dvn5 and dvn7 both have
    // 240000.
    uint32_t bytes;
};

// Sets only the colour space and compression fields; depth, subsampling and colour coding are left
// at their defaults, so the coded formats are told apart by their codes.
PixelFormat MakeCodedFormat(char a, char b, char c, char d)
{
    P p;
    p.Set(P::kColorSpaceShift, P::kColorSpaceWidth, 1).Set(P::kCompressionShift, P::kCompressionWidth, 1);
    return PixelFormat(qelmediatypes::MakeFourCC(a, b, c, d), p);
}

// The formats live in a static array because the rows point into it. Row i refers to kDV[i], so a
// new format needs an entry in both lists, and the array's size has to grow with it.
const CodedEntry* CodedTable(size_t& n)
{
    static const PixelFormat kDV[8] = {
        MakeCodedFormat('D', 'V', 'N', '1'), MakeCodedFormat('D', 'V', 'P', '1'), MakeCodedFormat('D', 'V', 'N', '2'),
        MakeCodedFormat('D', 'V', 'P', '2'), MakeCodedFormat('D', 'V', 'N', '5'), MakeCodedFormat('D', 'V', 'P', '5'),
        MakeCodedFormat('D', 'V', 'N', '7'), MakeCodedFormat('D', 'V', 'P', '7'),
    };
    static const CodedEntry kTable[] = {
        {Code("dvn1"), &kDV[0], 480000}, {Code("dvp1"), &kDV[1], 576000}, {Code("dvn2"), &kDV[2], 120000},
        {Code("dvp2"), &kDV[3], 144000}, {Code("dvn5"), &kDV[4], 240000}, {Code("dvp5"), &kDV[5], 288000},
        {Code("dvn7"), &kDV[6], 240000}, {Code("dvp7"), &kDV[7], 288000},
    };
    n = sizeof kTable / sizeof kTable[0];
    return kTable;
}

// Each row ties one format to its name in all three systems. A row added here is picked up by the
// lookups in both directions; sdk, be and pxr values should stay unique, since a search stops at
// its first match.
const Entry* Table(size_t& n)
{
    static const Entry kTable[] = {
        {Code("bgra"), &Kvx::kPixelFormat_BGRA_4444_8u, kPXR_BGRA_8u},
        {Code("argb"), &Kvx::kPixelFormat_ARGB_4444_8u, kPXR_ARGB_8u},
        {Code("Bgra"), &Kvx::kPixelFormat_BGRA_4444_16u, kPXR_BGRA_16u},
        {Code("Argb"), &Kvx::kPixelFormat_ARGB_4444_16u, kPXR_ARGB_16u},
        {Code("BGra"), &Kvx::kPixelFormat_BGRA_4444_32f, kPXR_BGRA_32f},
        {Code("ARgb"), &Kvx::kPixelFormat_ARGB_4444_32f, kPXR_ARGB_32f},
        {Code("vuya"), &Kvx::kPixelFormat_VUYA_4444_8u, kPXR_VUYA_8u},
        {Code("VUYA"), &Kvx::kPixelFormat_VUYA_4444_8u_709, kPXR_VUYA_8u_709},
        {Code("Vuya"), &Kvx::kPixelFormat_VUYA_4444_16u, kPXR_VUYA_16u},
        {Code("VUya"), &Kvx::kPixelFormat_VUYA_4444_32f, kPXR_VUYA_32f},
        {Code("vUYa"), &Kvx::kPixelFormat_VUYA_4444_32f_709, kPXR_VUYA_32f_709},
        {Code("bgrx"), &kPixelFormat_BGRX_4444_8u, kPXR_BGRX_8u},
        {Code("uyvy"), &kPixelFormat_UYVY_422_8u_601, kPXR_UYVY_8u},
        {Code("uyv7"), &kPixelFormat_UYVY_422_8u_709, kPXR_UYVY_8u_709},
        {Code("yuy2"), &kPixelFormat_YUYV_422_8u_601, kPXR_YUY2_8u},
        {Code("yuy3"), &kPixelFormat_YUYV_422_8u_709, kPXR_YUY2_8u_709},
        {Code("v210"), &kPixelFormat_V210_422_10u_601, kPXR_V210},
        {Code("v211"), &kPixelFormat_V210_422_10u_709, kPXR_V210_709},
        {Code("yv12"), &kPixelFormat_YUV_420_Planar_8u_601, kPXR_YV12_8u},
        {Code("yv17"), &kPixelFormat_YUV_420_Planar_8u_709, kPXR_YV12_8u_709},
        {Code("yvi2"), &kPixelFormat_YUV_420_Planar_Interlaced_8u_601, kPXR_YVI2_8u},
        {Code("yvi7"), &kPixelFormat_YUV_420_Planar_Interlaced_8u_709, kPXR_YVI7_8u},
    };
    // The count follows from the array, so rows can be added without touching the loops that use
    // it.
    n = sizeof kTable / sizeof kTable[0];
    return kTable;
}

} // namespace

PixelFormat SDKToBEPixelFormat(uint32_t sdkCode)
{
    size_t n;
    const Entry* t = Table(n);
    for (size_t i = 0; i < n; ++i)
        if (t[i].sdk == sdkCode)
            return *t[i].be;
    // The same n now receives the length of the coded table, so the first search has to be
    // finished before this call.
    const CodedEntry* c = CodedTable(n);
    for (size_t i = 0; i < n; ++i)
        if (c[i].sdk == sdkCode)
            return *c[i].be;
    return Kvx::kPixelFormat_Invalid;
}

// Zero means the format is not a coded one, which lets the result serve as a test as well as a
// size: dvp2 gives 144000, BGRA gives 0.
uint32_t CodedFrameBytes(PixelFormat format)
{
    size_t n;
    const CodedEntry* c = CodedTable(n);
    for (size_t i = 0; i < n; ++i)
        if (*c[i].be == format)
            return c[i].bytes;
    return 0;
}

// The reverse of SDKToBEPixelFormat, over the same two tables, so a code found in either comes
// back unchanged from a round trip.
uint32_t BEToSDKPixelFormat(PixelFormat format)
{
    size_t n;
    const Entry* t = Table(n);
    for (size_t i = 0; i < n; ++i)
        if (*t[i].be == format)
            return t[i].sdk;
    const CodedEntry* c = CodedTable(n);
    for (size_t i = 0; i < n; ++i)
        if (*c[i].be == format)
            return c[i].sdk;
    return kSDKPixelFormat_Invalid;
}

// Only the table of pixel layouts is searched. A coded format therefore gives kPXR_Invalid, though
// it has a valid code in the plug-in interface.
PixelRenderPixelFormat BEToPXRPixelFormat(PixelFormat format)
{
    size_t n;
    const Entry* t = Table(n);
    for (size_t i = 0; i < n; ++i)
        if (*t[i].be == format)
            return t[i].pxr;
    return kPXR_Invalid;
}

PixelFormat PXRToBEPixelFormat(PixelRenderPixelFormat format)
{
    // The alternative value has no row of its own and is folded into the plain one. Translating
    // the result back with BEToPXRPixelFormat gives kPXR_VUYA_8u_709, not the alternative.
    if (format == kPXR_VUYA_8u_709_Alt)
        format = kPXR_VUYA_8u_709;
    size_t n;
    const Entry* t = Table(n);
    for (size_t i = 0; i < n; ++i)
        if (t[i].pxr == format)
            return *t[i].be;
    return Kvx::kPixelFormat_Invalid;
}

// Writes one pixel at out, which needs room for a whole pixel of the format: 4 bytes for the 8-bit
// ones, 16 for the float ones. Returns 0 on success and -1 on failure.
int32_t ConvertColorToPixelFormattedData(PixelFormat format, float alpha, float red, float green, float blue, void* out)
{
    const PixelRenderPixelFormat f = BEToPXRPixelFormat(format);
    // Formats with fewer than four whole bytes per pixel are refused, among them the 4:2:2 ones,
    // where chroma is shared by a pair and a single pixel cannot stand alone.
    if (!out || PXR_GetBytesPerPixel(f) < 4)
        return -1;
    // The arguments come as alpha, red, green, blue, but memory order for kPXR_BGRA_32f is the
    // reverse; the four floats make up the 16 bytes given as row size.
    const float px[4] = {blue, green, red, alpha};
    return PXR_Convert(px, 16, kPXR_BGRA_32f, out, 16, f, 1, 1, 4) == kPXR_NoErr ? 0 : -1;
}

// Black is opaque, with alpha 1. It is converted from RGB because zero bytes would not be black in
// a YUV format.
int32_t GetBlackForPixelFormat(PixelFormat format, void* out)
{
    return ConvertColorToPixelFormattedData(format, 1.f, 0.f, 0.f, 0.f, out);
}

int32_t GetWhiteForPixelFormat(PixelFormat format, void* out)
{
    return ConvertColorToPixelFormattedData(format, 1.f, 1.f, 1.f, 1.f, out);
}

} // namespace FK

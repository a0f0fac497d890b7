/*
 * Finds PNG resources by name, decodes them to 8-bit BGRA and keeps the images for later requests.
 * GetImage tries its cache, then passes the resource bytes to DecodePNG; a failure is logged and
 * answered with an empty reference. Errors inside libpng come back by long jump: OnError stores
 * the message and jumps, and the setjmp branch frees the reader and reports the reason.
 */
#include "qelui/utility/ImageCache.h"

#include <png.h>

#include <cstring>
#include <memory>

#include "qelui/testing/UIDriver.h"
#include "qelui/ui/NodeManager.h"

namespace qelui::utility {

namespace {

constexpr png_uint_32 kMaxSide = 16384;
// 2^26 is 67,108,864 pixels, or 256 MiB at four bytes each. A picture of 16384 by 4096 just fits,
// while 16384 by 4097 is refused although both sides are allowed.
constexpr uint64_t kMaxPixels = uint64_t(1) << 26;

struct Reader {
    const std::vector<uint8_t>* bytes;
    size_t offset;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t count)
{
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    // The offset never passes the size, so the subtraction cannot wrap. png_error does not return,
    // so the copy below runs only with enough bytes left.
    if (count > r->bytes->size() - r->offset)
        png_error(png, "the data ends early");
    std::memcpy(out, r->bytes->data() + r->offset, count);
    r->offset += count;
}

void OnError(png_structp png, png_const_charp message)
{
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error != nullptr)
        *error = message;
    // libpng requires an error handler not to return; control resumes at the setjmp in DecodePNG.
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Folds ASCII letters only and leaves other bytes alone, whatever the locale.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

} // namespace

// Out of line: no string is built in the frame the long jump returns to,
// whose locals the jump may not keep.
[[gnu::noinline]] static void TellWhy(std::string* error, const std::string& reason)
{
    if (error != nullptr)
        *error = reason.empty() ? "the PNG cannot be read" : reason;
}

// Leaves the output untouched unless the whole picture was read. It can fail without setting the
// error text, when libpng cannot create its reader.
bool DecodePNG(const std::vector<uint8_t>& bytes, DecodedImage& out, std::string* error)
{
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        if (error != nullptr)
            *error = "not a PNG";
        return false;
    }
    // Set by the error handler just before its long jump, so it lives
    // outside this frame like the image below.
    const auto reason = std::make_unique<std::string>();
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, reason.get(), OnError, OnWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    Reader reader{&bytes, 0};
    // Held through pointers set before the jump point, so a long jump back
    // leaves them valid and freed on return.
    const auto image = std::make_unique<DecodedImage>();
    const auto rows = std::make_unique<std::vector<png_bytep>>();
    // setjmp gives 0 on the first pass and non-zero when an error jumps back. A missing info
    // struct shares the cleanup and, with no message stored, gets the general text.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        TellWhy(error, *reason);
        return false;
    }
    png_set_read_fn(png, &reader, ReadBytes);
    // Makes png_read_info fail on a picture wider or higher than the limit.
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const int type = png_get_color_type(png, info);
    // Every form becomes 8-bit BGRA.
    if (png_get_bit_depth(png, info) == 16)
        png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
        if (png_get_bit_depth(png, info) < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    // Pictures without alpha get an opaque fourth byte, so that each pixel takes four bytes.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    // Lets png_read_image run all passes of an interlaced picture.
    png_set_interlace_handling(png);
    // Needed before png_get_rowbytes, which then reports the row size after the conversions above.
    png_read_update_info(png, info);
    // Widened to 64 bits before multiplying, and checked before any pixel memory is taken.
    if (static_cast<uint64_t>(width) * height > kMaxPixels)
        png_error(png, "the picture is too large");
    // The row pointers below are width * 4 bytes apart; a longer row would write past its place.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4)
        png_error(png, "an unexpected pixel form");
    image->width = static_cast<int32_t>(width);
    image->height = static_cast<int32_t>(height);
    image->pixels.resize(static_cast<size_t>(width) * height * 4);
    rows->resize(height);
    // The rows point into the pixel buffer, which must not be resized from here on.
    for (png_uint_32 y = 0; y < height; ++y)
        (*rows)[y] = image->pixels.data() + static_cast<size_t>(y) * width * 4;
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    out = std::move(*image);
    return true;
}

paintrig::Ref<paintrig::Image> PaintrigImageResourceCache::GetImage(const paintrig::Supplier*,
                                                                    const OS_ResourceManager* resources,
                                                                    const std::string& name, int32_t fileType)
{
    // The name is folded, so "Logo" and "LOGO" share one image, but the same name under another
    // resource manager is a separate entry.
    const auto key = std::make_pair(resources, Lower(name));
    if (auto it = mImages.find(key); it != mImages.end() && fileType == kImageFilePNG)
        return it->second;
    std::string reason;
    std::vector<uint8_t> bytes;
    DecodedImage decoded;
    // From here a non-empty reason means failure. The last branch supplies a text for a decode
    // that failed without one.
    if (fileType != kImageFilePNG)
        reason = "not an image file type";
    else if (resources == nullptr || !resources->GetBinary("PNG", name, bytes))
        reason = "no PNG resource";
    else if (!DecodePNG(bytes, decoded, &reason) && reason.empty())
        reason = "the PNG cannot be read";
    if (!reason.empty()) {
        testing::LogEntry e;
        e.kind = testing::LogEntry::Kind::Image;
        e.identifier = name;
        e.texts = {zereviz::utility::AsciiToUTF16(reason)};
        testing::UIDriver::Hooks::Log(std::move(e));
        // Failures are not cached, so each new request tries again and logs again.
        return {};
    }
    auto image = paintrig::Make<paintrig::Image>(decoded.width, decoded.height, paintrig::kPixelLayoutBGRA,
                                                 std::move(decoded.pixels));
    mImages.emplace(key, image);
    return image;
}

} // namespace qelui::utility

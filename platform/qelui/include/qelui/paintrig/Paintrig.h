// The toolkit's drawing layer: counted drawing objects (pens, brushes,
// fonts, images, paths), the supplier that makes them, the surface that
// draws them, and the drawing object that pairs a supplier with a surface.
// Every object is registered while it lives, so a handle that came from
// plug-in code is checked before it is used.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "qelcore/String.h"

namespace paintrig {

struct Color {
    float red = 0, green = 0, blue = 0, alpha = 0;
    friend bool operator==(const Color&, const Color&) = default;
};
struct Point {
    float x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};
struct Rect {
    float left = 0, top = 0, width = 0, height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};
struct IntRect {
    int32_t left = 0, top = 0, width = 0, height = 0;
    friend bool operator==(const IntRect&, const IntRect&) = default;
};
// x' = a x + c y + tx, y' = b x + d y + ty
struct Matrix {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    friend bool operator==(const Matrix&, const Matrix&) = default;
};

// A counted object; it starts with one reference, held by its creator.
class Object {
public:
    Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    void Retain() noexcept;
    // The last release destroys the object.
    void Release() noexcept;
    int32_t GetRefCount() const noexcept { return mCount.load(); }

    // The live object at this address with one reference added, or null when
    // no object lives there (never made, or already destroyed).
    static Object* RetainLive(const void* address) noexcept;
    // Objects alive now, for leak checks.
    static size_t LiveCount() noexcept;

protected:
    virtual ~Object();

private:
    std::atomic<int32_t> mCount{1};
};

// Holds one reference.
template <class T>
class Ref {
public:
    Ref() = default;
    // Takes over a reference the caller owns.
    static Ref Adopt(T* p)
    {
        Ref r;
        r.mPtr = p;
        return r;
    }
    Ref(const Ref& other) : mPtr(other.mPtr)
    {
        if (mPtr)
            mPtr->Retain();
    }
    Ref(Ref&& other) noexcept : mPtr(std::exchange(other.mPtr, nullptr)) {}
    template <class U>
    Ref(const Ref<U>& other) : mPtr(other.Get())
    {
        if (mPtr)
            mPtr->Retain();
    }
    ~Ref() { Reset(); }
    Ref& operator=(Ref other) noexcept
    {
        std::swap(mPtr, other.mPtr);
        return *this;
    }
    void Reset() noexcept
    {
        if (T* p = std::exchange(mPtr, nullptr))
            p->Release();
    }
    // Gives the reference to the caller.
    T* Detach() noexcept { return std::exchange(mPtr, nullptr); }
    T* Get() const noexcept { return mPtr; }
    T* operator->() const noexcept { return mPtr; }
    T& operator*() const noexcept { return *mPtr; }
    explicit operator bool() const noexcept { return mPtr != nullptr; }

private:
    T* mPtr = nullptr;
};

// The live object of type T at the address, counted; empty for anything else.
template <class T>
Ref<T> RetainLiveAs(const void* address)
{
    Object* o = Object::RetainLive(address);
    if (o == nullptr)
        return {};
    if (T* t = dynamic_cast<T*>(o))
        return Ref<T>::Adopt(t);
    o->Release();
    return {};
}

class Pen final : public Object {
public:
    Pen(Color color, float width) : mColor(color), mWidth(width) {}
    Color GetColor() const { return mColor; }
    float GetWidth() const { return mWidth; }

private:
    Color mColor;
    float mWidth;
};

class Brush final : public Object {
public:
    explicit Brush(Color color) : mColor(color) {}
    Color GetColor() const { return mColor; }

private:
    Color mColor;
};

// A font by name, style ("Bold", or empty) and size; it measures through the
// toolkit's text measurer.
class Font final : public Object {
public:
    Font(zereviz::UTF16String name, float size, zereviz::UTF16String style = {})
        : mName(std::move(name)), mStyle(std::move(style)), mSize(size)
    {
    }
    const zereviz::UTF16String& GetName() const { return mName; }
    const zereviz::UTF16String& GetStyle() const { return mStyle; }
    float GetSize() const { return mSize; }
    float GetTextWidth(const zereviz::UTF16String& text) const;
    float GetAscent() const;
    float GetDescent() const;

private:
    zereviz::UTF16String mName, mStyle;
    float mSize;
};

// Pixel layouts of images, all four bytes a pixel: 2 ARGB, 3 BGRA, 6 a
// further 32-bit layout passed through unchanged, 7 BGRA as the layered
// image importer hands it (its rows bottom-up, given with negative row bytes).
inline constexpr int32_t kPixelLayoutARGB = 2;
inline constexpr int32_t kPixelLayoutBGRA = 3;
inline constexpr int32_t kPixelLayout6 = 6;
inline constexpr int32_t kPixelLayoutBGRA32 = 7;
// Bytes a pixel of the layout, 0 for a layout this layer does not know.
int32_t BytesPerPixel(int32_t layout);

// Refers to the caller's pixels; it does not copy them. Row y starts at
// pixels + y x rowBytes; negative row bytes walk a bottom-up buffer from its
// last row in memory.
class Image final : public Object {
public:
    Image(int32_t width, int32_t height, int32_t rowBytes, int32_t layout, const void* pixels)
        : mWidth(width), mHeight(height), mRowBytes(rowBytes), mLayout(layout), mPixels(pixels)
    {
    }
    // An image that owns its pixels (rows top-down, four bytes a pixel).
    Image(int32_t width, int32_t height, int32_t layout, std::vector<uint8_t> pixels)
        : mWidth(width), mHeight(height), mRowBytes(width * 4), mLayout(layout), mOwned(std::move(pixels)),
          mPixels(mOwned.empty() ? nullptr : mOwned.data())
    {
    }
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    int32_t GetRowBytes() const { return mRowBytes; }
    int32_t GetLayout() const { return mLayout; }
    const void* GetPixels() const { return mPixels; }
    // The row's first byte, or null outside the image or without pixels.
    const uint8_t* GetRow(int32_t y) const
    {
        if (mPixels == nullptr || y < 0 || y >= mHeight)
            return nullptr;
        return static_cast<const uint8_t*>(mPixels) + static_cast<ptrdiff_t>(y) * mRowBytes;
    }

private:
    int32_t mWidth, mHeight, mRowBytes, mLayout;
    std::vector<uint8_t> mOwned;
    const void* mPixels;
};

struct PathElement {
    enum class Kind { MoveTo, LineTo, BezierTo, AddRect, AddArc, Close, AddRoundedRect };
    Kind kind = Kind::MoveTo;
    Point points[3]; // MoveTo/LineTo: [0]; BezierTo: the two controls and the end; AddArc: [0] the centre
    Rect rect;       // AddRect, AddRoundedRect (with the corner radius in `radius`)
    float radius = 0, startAngle = 0, sweepAngle = 0; // AddArc, degrees

    friend bool operator==(const PathElement&, const PathElement&) = default;
};

class Path final : public Object {
public:
    void MoveTo(Point p);
    void LineTo(Point p);
    void BezierTo(Point control1, Point control2, Point end);
    void AddRect(const Rect& rect);
    void AddArc(Point centre, float radius, float startAngle, float sweepAngle);
    // A rectangle with corners rounded by the radius (at most half a side).
    void AddRoundedRect(const Rect& rect, float radius);
    void Close();

    const std::vector<PathElement>& GetElements() const { return mElements; }
    // The smallest rectangle holding every point (arcs count as whole circles).
    Rect GetBounds() const;

private:
    std::vector<PathElement> mElements;
};

// Makes the drawing objects; callers hold it by const pointer.
class SupplierInterface : public Object {
public:
    virtual Ref<Pen> NewPen(Color color, float width) const = 0;
    virtual Ref<Brush> NewBrush(Color color) const = 0;
    virtual Ref<Font> NewFont(const zereviz::UTF16String& name, const zereviz::UTF16String& style,
                              float size) const = 0;
    // The toolkit's text kind 0 at the size.
    virtual Ref<Font> NewDefaultFont(float size) const = 0;
    virtual Ref<Image> NewImage(int32_t width, int32_t height, int32_t rowBytes, int32_t layout,
                                const void* pixels) const = 0;
    virtual Ref<Path> NewPath() const = 0;
    virtual bool HasCapability(int index) const = 0;
};

// The system's own supplier.
class Supplier final : public SupplierInterface {
public:
    Ref<Pen> NewPen(Color color, float width) const override;
    Ref<Brush> NewBrush(Color color) const override;
    Ref<Font> NewFont(const zereviz::UTF16String& name, const zereviz::UTF16String& style, float size) const override;
    Ref<Font> NewDefaultFont(float size) const override;
    Ref<Image> NewImage(int32_t width, int32_t height, int32_t rowBytes, int32_t layout,
                        const void* pixels) const override;
    Ref<Path> NewPath() const override;
    // The five capability queries; this supplier offers none of them.
    bool HasCapability(int index) const override;
    // Text kind 0's size.
    static float GetDefaultFontSize();
};

using FontP = Ref<Font>;
using PenP = Ref<Pen>;
using BrushP = Ref<Brush>;
using ImageP = Ref<Image>;

// Truncation modes: 0 cuts the end off, 2 puts "..." in the middle, 3 puts
// "..." at the end; the text stays whole when it fits. The answer fits the
// width in the font (only "..." is left when nothing more fits, and nothing
// when not even that does).
inline constexpr int32_t kTruncateEnd = 0;
inline constexpr int32_t kTruncateMiddleEllipsis = 2;
inline constexpr int32_t kTruncateEndEllipsis = 3;
zereviz::UTF16String TruncateString(const Font& font, const zereviz::UTF16String& text, float width, int32_t mode);

// Where drawing goes.
class SurfaceInterface : public Object {
public:
    virtual void PushState() = 0;
    virtual void PopState() = 0;
    virtual void PaintRect(Color color, const Rect& rect) = 0;
    virtual void FillPath(const Brush& brush, const Path& path, int32_t fillType) = 0;
    virtual void StrokePath(const Pen& pen, const Path& path) = 0;
    virtual void ClipPath(const Path& path, int32_t fillType) = 0;
    virtual IntRect GetClipBounds() const = 0;
    virtual bool IsWithinClipBounds(const IntRect& rect) const = 0;
    virtual void Transform(const Matrix& matrix) = 0;
    virtual void DrawString(const Brush& brush, const Font& font, const zereviz::UTF16String& text, Point origin,
                            int32_t alignment, int32_t truncation, float truncationWidth) = 0;
    virtual void DrawImage(const Image& image, Point origin, float alpha) = 0;
    // The image scaled into the rectangle at the opacity (0 to 1).
    virtual void DrawImageInRect(const Image& image, const Rect& rect, float opacity) = 0;
    // Fills the path with a linear gradient from one colour at `start` to
    // the other at `end`.
    virtual void FillLinearGradient(const Path& path, Color from, Color to, Point start, Point end) = 0;
    virtual void SetInterpolationPolicy(int32_t policy) = 0;
    virtual int32_t GetInterpolationPolicy() const = 0;
    virtual void SetAntiAliasPolicy(int32_t policy) = 0;
    virtual int32_t GetAntiAliasPolicy() const = 0;
    virtual void TrailingCall() = 0;
};

// The drawing object of one view: what plug-ins get as their draw reference.
class Paintrig final : public Object {
public:
    Paintrig(Ref<Supplier> supplier, Ref<SurfaceInterface> surface)
        : mSupplier(std::move(supplier)), mSurface(std::move(surface))
    {
    }
    Supplier* GetSupplier() const { return mSupplier.Get(); }
    SurfaceInterface* GetSurface() const { return mSurface.Get(); }

private:
    Ref<Supplier> mSupplier;
    Ref<SurfaceInterface> mSurface;
};

template <class T, class... Args>
Ref<T> Make(Args&&... args)
{
    return Ref<T>::Adopt(new T(std::forward<Args>(args)...));
}

} // namespace paintrig

namespace qelui::paintrig {
using namespace ::paintrig;
// The supplier of the system's own drawing layer.
inline ::paintrig::Ref<::paintrig::Supplier> NewOSSupplier() { return ::paintrig::Make<::paintrig::Supplier>(); }
} // namespace qelui::paintrig

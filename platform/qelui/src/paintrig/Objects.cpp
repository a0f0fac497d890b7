/*
 * Keeps reference-counted drawing objects and a process-wide register of those alive, so a raw
 * address can be checked before use. Construction adds an object to the register and destruction
 * removes it; RetainLive searches it under the same lock and hands out a counted reference. Path
 * stores its outline as a list of elements that other code reads back, and works out bounds from
 * that list on demand. Supplier is the plain factory for pens, brushes, fonts, images and paths.
 */
#include "qelui/paintrig/Paintrig.h"
#include "qelui/ui/TextMetrics.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_set>

namespace paintrig {
namespace {

struct LiveSet {
    std::mutex lock;
    std::unordered_set<const Object*> objects;
};

// Never destroyed: objects may outlive static destruction in plug-in code.
LiveSet& Live()
{
    static LiveSet* sLive = new LiveSet;
    return *sLive;
}

} // namespace

Object::Object()
{
    LiveSet& live = Live();
    std::lock_guard guard(live.lock);
    live.objects.insert(this);
}

// This runs after the derived destructors, so an address can still be registered while its object
// is half gone. The count is zero by then, and RetainLive refuses it for that reason.
Object::~Object()
{
    LiveSet& live = Live();
    std::lock_guard guard(live.lock);
    live.objects.erase(this);
}

void Object::Retain() noexcept { mCount.fetch_add(1, std::memory_order_relaxed); }

void Object::Release() noexcept
{
    // fetch_sub returns the value before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier writes visible before the delete.
    if (mCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

// The address is only compared with registered ones, not read through, until it is found. On
// success the caller owns one new reference.
Object* Object::RetainLive(const void* address) noexcept
{
    if (address == nullptr)
        return nullptr;
    LiveSet& live = Live();
    // The lock is held through the count loop below: a dying object must take it to leave the
    // register, so its memory cannot go while the count is read.
    std::lock_guard guard(live.lock);
    auto it = live.objects.find(static_cast<const Object*>(address));
    if (it == live.objects.end())
        return nullptr;
    Object* object = const_cast<Object*>(*it);
    // An object whose last reference is going is no longer handed out.
    int32_t count = object->mCount.load();
    // A failed exchange reloads count, so the zero test is repeated with the fresh value.
    while (count > 0) {
        if (object->mCount.compare_exchange_weak(count, count + 1))
            return object;
    }
    return nullptr;
}

size_t Object::LiveCount() noexcept
{
    LiveSet& live = Live();
    std::lock_guard guard(live.lock);
    return live.objects.size();
}

void Path::MoveTo(Point p)
{
    PathElement e;
    e.kind = PathElement::Kind::MoveTo;
    e.points[0] = p;
    mElements.push_back(e);
}

void Path::LineTo(Point p)
{
    PathElement e;
    e.kind = PathElement::Kind::LineTo;
    e.points[0] = p;
    mElements.push_back(e);
}

void Path::BezierTo(Point control1, Point control2, Point end)
{
    PathElement e;
    e.kind = PathElement::Kind::BezierTo;
    e.points[0] = control1;
    e.points[1] = control2;
    e.points[2] = end;
    mElements.push_back(e);
}

void Path::AddRect(const Rect& rect)
{
    PathElement e;
    e.kind = PathElement::Kind::AddRect;
    e.rect = rect;
    mElements.push_back(e);
}

void Path::AddArc(Point centre, float radius, float startAngle, float sweepAngle)
{
    PathElement e;
    e.kind = PathElement::Kind::AddArc;
    e.points[0] = centre;
    e.radius = radius;
    e.startAngle = startAngle;
    e.sweepAngle = sweepAngle;
    mElements.push_back(e);
}

void Path::AddRoundedRect(const Rect& rect, float radius)
{
    PathElement e;
    e.kind = PathElement::Kind::AddRoundedRect;
    e.rect = rect;
    // A 40 by 10 rectangle with radius 20 is stored with radius 5. The inner max keeps the upper
    // limit at zero or more for negative sizes, as std::clamp requires.
    e.radius = std::clamp(radius, 0.0f, std::max(0.0f, std::min(rect.width, rect.height) / 2));
    mElements.push_back(e);
}

// Zero means an unknown layout; CopyPixels relies on that to skip such images.
int32_t BytesPerPixel(int32_t layout)
{
    switch (layout) {
    case kPixelLayoutARGB:
    case kPixelLayoutBGRA:
    case kPixelLayout6:
    case kPixelLayoutBGRA32: return 4;
    default: return 0;
    }
}

void Path::Close()
{
    PathElement e;
    e.kind = PathElement::Kind::Close;
    mElements.push_back(e);
}

// The result encloses the outline but may be larger than it. An empty path gives a rectangle of
// zeros.
Rect Path::GetBounds() const
{
    bool any = false;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    auto add = [&](float x, float y) {
        if (!any) {
            minX = maxX = x;
            minY = maxY = y;
            any = true;
            return;
        }
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    };
    for (const PathElement& e : mElements) {
        switch (e.kind) {
        case PathElement::Kind::MoveTo:
        case PathElement::Kind::LineTo: add(e.points[0].x, e.points[0].y); break;
        case PathElement::Kind::BezierTo:
            // A Bezier curve stays inside the hull of its control points, so including them is
            // enough.
            for (const Point& p : e.points)
                add(p.x, p.y);
            break;
        case PathElement::Kind::AddRect:
        case PathElement::Kind::AddRoundedRect:
            add(e.rect.left, e.rect.top);
            add(e.rect.left + e.rect.width, e.rect.top + e.rect.height);
            break;
        case PathElement::Kind::AddArc: {
            // The whole circle counts, whatever the sweep: centre (10, 10) and radius -5 give 5 to
            // 15 on both axes.
            const float r = std::fabs(e.radius);
            add(e.points[0].x - r, e.points[0].y - r);
            add(e.points[0].x + r, e.points[0].y + r);
            break;
        }
        case PathElement::Kind::Close: break;
        }
    }
    return Rect{minX, minY, maxX - minX, maxY - minY};
}

Ref<Pen> Supplier::NewPen(Color color, float width) const { return Make<Pen>(color, width); }
Ref<Brush> Supplier::NewBrush(Color color) const { return Make<Brush>(color); }
Ref<Font> Supplier::NewFont(const zereviz::UTF16String& name, const zereviz::UTF16String& style, float size) const
{
    return Make<Font>(name, size, style);
}
Ref<Font> Supplier::NewDefaultFont(float size) const { return Make<Font>(qelui::ui::GetFontName(0), size); }
Ref<Image> Supplier::NewImage(int32_t width, int32_t height, int32_t rowBytes, int32_t layout, const void* pixels) const
{
    return Make<Image>(width, height, rowBytes, layout, pixels);
}
Ref<Path> Supplier::NewPath() const { return Make<Path>(); }
bool Supplier::HasCapability(int) const { return false; }
float Supplier::GetDefaultFontSize() { return qelui::ui::GetFontSize(0); }

} // namespace paintrig

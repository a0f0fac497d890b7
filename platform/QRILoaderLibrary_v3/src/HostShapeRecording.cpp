/*
 * Carries out shape edits and reports of unsupported operations directly on the host's records,
 * for the Shape and Utils modules to call. A function here records its call first and checks its
 * arguments afterwards, so a refused call is in the trace too. The answer is 0 when done and 1
 * when refused, and a refusal leaves the document as it was.
 */
#include "HostShapeRecording.h"

namespace QRI {

namespace {

std::string H(Handle h) { return "#" + std::to_string(h); }
std::string Q8(const char* s) { return s ? "\"" + std::string(s) + "\"" : "null"; }

} // namespace

int32_t CreateShapeItem(HostStandIn& host, Handle* out, Handle parent)
{
    host.Record("Shape", 16, H(parent));
    if (!out || !host.ObjectOf(parent, ObjectKind::Frame))
        return 1;
    // The parent is checked before this point, so a refused call uses up no handle.
    Handle s = host.Make(ObjectKind::Shape);
    host.Object(s)->parent = parent;
    host.Object(parent)->children.push_back(s);
    *out = s;
    return 0;
}

int32_t BeginShapeEdit(HostStandIn& host, Handle* context, Handle shape, int32_t reserved)
{
    host.Record("Shape", 13, H(shape) + ", " + std::to_string(reserved));
    if (!context || !host.ObjectOf(shape, ObjectKind::Shape))
        return 1;
    // Paths added and the fill set through the context land on the item.
    *context = shape;
    return 0;
}

int32_t SetShapeOpacityOf(HostStandIn& host, Handle shape, int32_t percent)
{
    host.Record("Shape", 18, H(shape) + ", " + std::to_string(percent));
    auto* s = host.ObjectOf(shape, ObjectKind::Shape);
    if (!s)
        return 1;
    s->opacity = percent;
    return 0;
}

int32_t SetShapeBlendModeOf(HostStandIn& host, Handle shape, const char* modeName)
{
    host.Record("Shape", 19, H(shape) + ", " + Q8(modeName));
    auto* s = host.ObjectOf(shape, ObjectKind::Shape);
    if (!s || !modeName)
        return 1;
    // The name is kept as given, without a check against known modes.
    s->blendMode = modeName;
    return 0;
}

int32_t RecordUnsupported(HostStandIn& host, const char* operation)
{
    host.Record("Utils", 2, Q8(operation));
    if (!operation)
        return 1;
    host.unsupported_.push_back(operation);
    return 0;
}

} // namespace QRI

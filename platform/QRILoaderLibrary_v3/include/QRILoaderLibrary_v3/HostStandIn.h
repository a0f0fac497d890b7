// The host half of the importer loader: a host object that hands out the
// fourteen modules over one in-memory host document, and records every call
// so that tests can read what an importer did.
#pragma once

#include "QRILoaderLibrary_v3/HostTextRecording.h"
#include "QRILoaderLibrary_v3/QRIModules.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace QRI {

struct TraceEntry {
    std::string module; // "Bitmap", "Fill", "PathBuilder", "Host", ...
    int operation = 0;
    std::string arguments;    // comma-separated; handles as #N, texts quoted (UTF-8)
    std::string Text() const; // "Bitmap.5(#3, 0, 40, 30, 0)"
};

enum class ObjectKind {
    Timeline,
    Layer,
    LayerFolder,
    Frame,
    LibraryFolder,
    Symbol,
    Bitmap,
    PlacedBitmap,
    Instance,
    Shape,
    LineStyle,
    Text
};

// One object of the host document. Fields that a kind does not use stay at
// their defaults.
struct HostObjectRecord {
    ObjectKind kind = ObjectKind::Timeline;
    Handle id = 0;
    std::u16string name;
    Handle parent = 0;   // layer: its timeline; frame: its layer; item: its library folder
    Handle folder = 0;   // layer or folder: the layer folder holding it
    Handle timeline = 0; // symbol: its own timeline
    Handle item = 0;     // instance: its item; placed bitmap: its bitmap
    bool visible = true;
    bool keyframe = false;
    Handle maskLayer = 0;         // layer: the mask layer over it
    std::vector<Handle> children; // timeline: layers; layer: frames; frame: elements
    Matrix matrix;
    bool hasMatrix = false;
    // bitmaps: 4 bytes per pixel (blue, green, red, alpha), row 0 the top line
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    std::u16string path;
    uint32_t matte = 0; // Bitmap operation 13
    bool hasMatte = false;
    int32_t compressionKind = -1;
    int32_t compressionQuality = -1;
    // instances
    std::string blendMode;
    std::vector<int32_t> colourTransform; // eight values, when set
    // shapes: subpaths as their points, in order
    struct Segment {
        char op = 'M'; // 'M' move, 'L' line, 'C' cubic, 'Z' close
        std::vector<Point> points;
    };
    std::vector<std::vector<Segment>> subpaths;
    std::string fill; // "bytes r g b a" or "colour 0xRRGGBB alpha"
    int32_t shapeKind = 0;
    int32_t opacity = -1; // shapes: Shape operation 18 (blend mode above), -1 until set
    // frames: drop shadows sent to them
    std::vector<std::string> shadows;
};

class HostStandIn : public HostObject {
public:
    HostStandIn();
    ~HostStandIn() override;

    int32_t GetModule(const char* name, uint32_t minimumVersion, void** out) override;

    // What tests set.
    void RefuseModule(const std::string& name);
    HostImportInfo& ImportInfo() { return importInfo_; }
    std::map<std::pair<std::string, std::string>, int32_t>& Preferences() { return preferences_; }
    void SetStageRect(const Bounds& b) { stage_ = b; }
    void SetBitmapForm(int32_t form) { bitmapForm_ = form; }
    void SetBrokerLookup(BrokerLookup lookup) { lookup_ = lookup; }
    // The dialog runner: given the model, answers the closing button's ID.
    void SetDialogRunner(std::function<int32_t(QRIDialogModel*)> runner) { dialogRunner_ = std::move(runner); }

    // What tests read.
    const std::vector<TraceEntry>& Trace() const { return trace_; }
    std::string TraceText() const; // one entry a line
    void ClearTrace() { trace_.clear(); }
    const std::vector<std::u16string>& Messages() const { return messages_; }
    // The texts given to Utils operation 2, in order.
    const std::vector<std::string>& UnsupportedReports() const { return unsupported_; }
    const HostObjectRecord* Find(Handle id) const;
    std::vector<const HostObjectRecord*> OfKind(ObjectKind kind) const;
    Handle MainTimeline() const { return mainTimeline_; }
    // The document as an indented text: the library, then the main timeline.
    std::string DocumentTree() const;
    // Live fills and path builders (made and not released).
    int LiveHelpers() const;

    // Used by the modules.
    HostObjectRecord* Object(Handle id);
    HostObjectRecord* ObjectOf(Handle id, ObjectKind kind);
    Handle Make(ObjectKind kind);
    void Record(const char* module, int operation, std::string arguments);
    Handle TimelineOf(Handle target, Handle* folder); // timeline, symbol or layer folder
    Handle NewFrame(Handle layer, bool keyframe);
    Handle NewLayerIn(Handle target, bool visible, bool isFolder);
    bool ItemNameTaken(Handle folder, const std::u16string& name) const;
    bool FolderNameTaken(Handle parent, const std::u16string& name) const;

    HostImportInfo importInfo_;
    std::map<std::pair<std::string, std::string>, int32_t> preferences_;
    std::vector<std::u16string> messages_;
    std::vector<std::string> unsupported_;
    Bounds stage_{0, 0, 550 * 20, 400 * 20};
    int32_t bitmapForm_ = 0;
    BrokerLookup lookup_ = nullptr;
    std::function<int32_t(QRIDialogModel*)> dialogRunner_;
    int liveHelpers_ = 0;
    // Text items by handle (Text module); null for any other handle.
    const TextItemRecord* TextItem(Handle id) const;
    std::map<Handle, TextItemRecord> textItems_;

private:
    void TreeOf(Handle id, int depth, std::string* out) const;

    std::set<std::string> refused_;
    std::vector<TraceEntry> trace_;
    std::vector<std::unique_ptr<HostObjectRecord>> objects_; // id = index + 1
    Handle mainTimeline_ = 0;
    struct Modules;
    std::unique_ptr<Modules> modules_;
};

// Text helpers of the stand-in (UTF-16 to UTF-8 and back).
std::string ToUtf8(const std::u16string& text);
std::u16string ToUtf16(const std::string& text);

// The instance-name rule of ItemInstance operation 5: non-empty, at most 256
// units; the first unit a letter, '_', '$' or any unit above 0x7F; the rest
// also digits.
bool IsValidInstanceName(const std::u16string& name);

} // namespace QRI

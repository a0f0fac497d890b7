// The design tool's host modules as the importer sees them: a host object
// that binds modules by name, and fourteen modules whose virtual operations
// stand at fixed places, because the importer calls them by place.
// Places that no caller uses hold placeholders answering kQRINotSupported.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QRI {

using Handle = uint32_t; // every host object is a 32-bit ID; 0 is none

// Answer of every placeholder operation.
constexpr int32_t kQRINotSupported = -1;

// a, b, c, d in 16.16 fixed point; tx, ty in twips; the last word 0.
// A point (x, y) maps to (a x + c y, b x + d y) / 65536 + (tx, ty).
struct Matrix {
    int32_t a = 0x10000;
    int32_t b = 0;
    int32_t c = 0;
    int32_t d = 0x10000;
    int32_t tx = 0;
    int32_t ty = 0;
    int32_t reserved = 0;
};
static_assert(sizeof(Matrix) == 28, "matrix record layout");

struct Bounds { // twips
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct Point { // twips
    int32_t x = 0;
    int32_t y = 0;
};

struct ColourBytes {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 0;
};

// Filled by the Movie module's operation 0; only the listed offsets are the
// importer's, the rest is the host's.
struct HostImportInfo {
    Handle timeline = 0; // 0: where new layers go
    uint8_t hostBytes4[4] = {};
    Handle compositeFrame = 0; // 8: frame of a document without layers
    uint8_t hostBytes12[4] = {};
    Handle flattenBitmap = 0; // 16: bitmap of a flattened import
    uint8_t libraryOnly = 0;  // 20
    uint8_t hostByte21 = 0;
    uint8_t flattened = 0;  // 22
    uint8_t showDialog = 0; // 23
    uint8_t hostBytes24[8] = {};
};
static_assert(offsetof(HostImportInfo, compositeFrame) == 8, "import info layout");
static_assert(offsetof(HostImportInfo, flattenBitmap) == 16, "import info layout");
static_assert(offsetof(HostImportInfo, libraryOnly) == 20, "import info layout");
static_assert(offsetof(HostImportInfo, flattened) == 22, "import info layout");
static_assert(offsetof(HostImportInfo, showDialog) == 23, "import info layout");

using BrokerLookup = void* (*)(const char* component, const char* method, const char* proc);

#define QRI_PLACEHOLDER(n) \
    virtual int32_t Unsupported##n() { return kQRINotSupported; }

// Destructors come last in every interface so that operation N is slot N.

class HostObject {
public:
    virtual int32_t GetModule(const char* name, uint32_t minimumVersion, void** out) = 0; // 0
    virtual ~HostObject() = default;
};

class QRIMovieModule {
public:
    virtual int32_t GetImportInfo(HostImportInfo* out) = 0; // 0
    virtual ~QRIMovieModule() = default;
};

class QRISceneModule {
public:
    QRI_PLACEHOLDER(0)
    virtual ~QRISceneModule() = default;
};

class QRILayerModule {
public:
    QRI_PLACEHOLDER(0)
    virtual int32_t GetLayer(Handle* out, Handle timeline, int32_t index) = 0; // 1
    QRI_PLACEHOLDER(2)
    QRI_PLACEHOLDER(3)
    // 4: a new layer at the top of the timeline (kind 1, position -1).
    virtual int32_t NewLayer(Handle* out, uint8_t visible, Handle timeline, int32_t kind, int32_t position) = 0;
    // 5: a new layer folder in the timeline.
    virtual int32_t NewFolder(Handle* out, uint8_t visible, Handle timeline, int32_t kind) = 0;
    QRI_PLACEHOLDER(6)
    QRI_PLACEHOLDER(7)
    QRI_PLACEHOLDER(8)
    virtual int32_t SetName(Handle layer, const char16_t* name) = 0; // 9
    QRI_PLACEHOLDER(10)
    QRI_PLACEHOLDER(11)
    QRI_PLACEHOLDER(12)
    virtual int32_t SetMask(Handle maskLayer, Handle maskedLayer) = 0; // 13
    QRI_PLACEHOLDER(14)
    QRI_PLACEHOLDER(15)
    // 16: a drop shadow on the frame's element.
    virtual int32_t AddDropShadow(Handle frame, int32_t reserved, ColourBytes colour, double opacity, double angle,
                                  double blur, double noise, double distance) = 0;
    virtual ~QRILayerModule() = default;
};

class QRIFrameModule {
public:
    virtual int32_t GetFrameCount(int32_t* out, Handle layer) = 0;          // 0
    virtual int32_t GetFrame(Handle* out, Handle layer, int32_t index) = 0; // 1
    QRI_PLACEHOLDER(2)
    virtual int32_t InsertKeyframe(Handle* out, Handle layer, int32_t index, int32_t kind) = 0; // 3
    virtual ~QRIFrameModule() = default;
};

// The fill handed out by Shape operation 2.
class QRIFill {
public:
    QRI_PLACEHOLDER(0)
    virtual int32_t SetColourBytes(ColourBytes colour) = 0; // 1
    QRI_PLACEHOLDER(2)
    QRI_PLACEHOLDER(3)
    QRI_PLACEHOLDER(4)
    QRI_PLACEHOLDER(5)
    QRI_PLACEHOLDER(6)
    virtual int32_t SetColour(uint32_t rgb, int32_t alpha, int32_t reserved) = 0; // 7
    virtual ~QRIFill() = default;
};

// The path builder handed out by Shape operation 6.
class QRIPathBuilder {
public:
    QRI_PLACEHOLDER(0)
    virtual int32_t MoveTo(Point p) = 0; // 1
    virtual int32_t LineTo(Point p) = 0; // 2
    QRI_PLACEHOLDER(3)
    virtual int32_t CubicTo(Point from, Point control1, Point control2, Point to) = 0; // 4
    virtual int32_t Close() = 0;                                                       // 5
    virtual ~QRIPathBuilder() = default;
};

class QRIShapeModule {
public:
    virtual Handle NewLineStyle() = 0;                  // 0
    virtual int32_t ReleaseLineStyle(Handle style) = 0; // 1
    virtual QRIFill* NewFill() = 0;                     // 2
    virtual int32_t ReleaseFill(QRIFill* fill) = 0;     // 3
    QRI_PLACEHOLDER(4)
    QRI_PLACEHOLDER(5)
    virtual QRIPathBuilder* NewPathBuilder() = 0;              // 6
    virtual int32_t ReleasePathBuilder(QRIPathBuilder* b) = 0; // 7
    QRI_PLACEHOLDER(8)
    QRI_PLACEHOLDER(9)
    QRI_PLACEHOLDER(10)
    QRI_PLACEHOLDER(11)
    QRI_PLACEHOLDER(12)
    virtual int32_t NewShape(Handle* out, Handle frame, int32_t reserved) = 0;            // 13
    virtual int32_t AddPath(Handle shape, QRIPathBuilder* builder, Handle lineStyle) = 0; // 14
    virtual int32_t SetFill(Handle shape, QRIFill* fill, int32_t kind) = 0;               // 15
    // 16: a new shape item under the parent (a frame).
    virtual int32_t CreateShape(Handle* out, Handle parent) = 0;
    virtual int32_t SetMatrix(Handle shape, const Matrix* matrix) = 0;         // 17
    virtual int32_t SetShapeOpacity(Handle shape, int32_t percent) = 0;        // 18
    virtual int32_t SetShapeBlendMode(Handle shape, const char* modeName) = 0; // 19
    virtual ~QRIShapeModule() = default;
};

// The attribute objects handed out by the Text module's operations 0, 2
// and 4; the text item copies what they hold when a unit is appended.
class QRITextAttributes {
public:
    QRI_PLACEHOLDER(0)
    virtual int32_t SetTextOptions(int32_t first, int32_t second) = 0; // 1
    QRI_PLACEHOLDER(2)
    QRI_PLACEHOLDER(3)
    QRI_PLACEHOLDER(4)
    QRI_PLACEHOLDER(5)
    virtual int32_t SetTextMode(int32_t mode) = 0; // 6
    QRI_PLACEHOLDER(7)
    virtual int32_t SetVerticalText(uint8_t on, uint8_t flag) = 0; // 8
    virtual int32_t SetOpacity(int32_t percent) = 0;               // 9
    virtual int32_t SetBlendMode(const char* modeName) = 0;        // 10
    virtual ~QRITextAttributes() = default;
};

class QRIParagraphAttributes {
public:
    QRI_PLACEHOLDER(0)
    virtual int32_t SetAlignLeft() = 0;                    // 1
    virtual int32_t SetAlignCenter() = 0;                  // 2
    virtual int32_t SetAlignRight() = 0;                   // 3
    virtual int32_t SetAlignJustify() = 0;                 // 4
    virtual int32_t SetStartIndent(int32_t twips) = 0;     // 5
    virtual int32_t SetEndIndent(int32_t twips) = 0;       // 6
    virtual int32_t SetFirstLineIndent(int32_t twips) = 0; // 7
    QRI_PLACEHOLDER(8)
    virtual int32_t SetSpaceBefore(int32_t twips) = 0; // 9
    virtual int32_t SetSpaceAfter(int32_t twips) = 0;  // 10
    virtual ~QRIParagraphAttributes() = default;
};

class QRICharacterAttributes {
public:
    QRI_PLACEHOLDER(0)
    QRI_PLACEHOLDER(1)
    QRI_PLACEHOLDER(2)
    virtual int32_t SetFontName(const char16_t* name, int32_t reserved) = 0; // 3
    QRI_PLACEHOLDER(4)
    virtual int32_t SetFauxBold(int32_t on) = 0;                         // 5
    virtual int32_t SetFauxItalic(int32_t on) = 0;                       // 6
    virtual int32_t SetColor(ColourBytes rgba) = 0;                      // 7
    virtual int32_t SetFontSize(int32_t twips) = 0;                      // 8
    virtual int32_t SetTracking(int32_t tracking, int32_t reserved) = 0; // 9
    virtual int32_t SetAutoKern(uint8_t on) = 0;                         // 10
    virtual int32_t SetNormalScript() = 0;                               // 11
    virtual int32_t SetSuperscript() = 0;                                // 12
    virtual int32_t SetSubscript() = 0;                                  // 13
    virtual int32_t SetCrossStreamBaseline(uint8_t on) = 0;              // 14
    QRI_PLACEHOLDER(15)
    QRI_PLACEHOLDER(16)
    QRI_PLACEHOLDER(17)
    virtual int32_t SetUnderline(uint8_t on) = 0;          // 18
    virtual int32_t SetStrikethrough(uint8_t on) = 0;      // 19
    virtual int32_t SetBaselineShift(int32_t points) = 0;  // 20
    virtual int32_t SetCaps(int32_t caps) = 0;             // 21
    virtual int32_t SetLanguage(const char16_t* code) = 0; // 22
    // 23: percent of the font size times 20.
    virtual int32_t SetLineSpacing(int32_t spacing, int32_t reserved) = 0;
    virtual ~QRICharacterAttributes() = default;
};

class QRITextModule {
public:
    virtual QRITextAttributes* NewTextAttributes() = 0;                                        // 0
    virtual int32_t DisposeTextAttributes(QRITextAttributes* attributes) = 0;                  // 1
    virtual QRIParagraphAttributes* NewParagraphAttributes() = 0;                              // 2
    virtual int32_t DisposeParagraphAttributes(QRIParagraphAttributes* attributes) = 0;        // 3
    virtual QRICharacterAttributes* NewCharacterAttributes() = 0;                              // 4
    virtual int32_t DisposeCharacterAttributes(QRICharacterAttributes* attributes) = 0;        // 5
    virtual int32_t CreateText(Handle* out, Handle parent, QRITextAttributes* attributes) = 0; // 6
    QRI_PLACEHOLDER(7)
    // 8: units appended with the attributes in force.
    virtual int32_t AppendText(Handle text, const char16_t* units, int32_t count, int32_t reserved,
                               QRIParagraphAttributes* paragraph, QRICharacterAttributes* character) = 0;
    QRI_PLACEHOLDER(9)
    QRI_PLACEHOLDER(10)
    QRI_PLACEHOLDER(11)
    virtual int32_t SetTextWidth(Handle text, int32_t twips) = 0;  // 12
    virtual int32_t SetTextHeight(Handle text, int32_t twips) = 0; // 13
    QRI_PLACEHOLDER(14)
    virtual int32_t SetTextMatrix(Handle text, const Matrix* matrix) = 0; // 15
    QRI_PLACEHOLDER(16)
    virtual int32_t GetTextInfo(Handle text, int32_t* value) = 0; // 17
    virtual ~QRITextModule() = default;
};

class QRILibraryModule {
public:
    virtual int32_t NewFolder(Handle* out, const char16_t* name, Handle parent) = 0; // 0
    QRI_PLACEHOLDER(1)
    virtual int32_t NewSymbol(Handle* out, const char16_t* name, int32_t kind, Handle folder) = 0; // 2
    QRI_PLACEHOLDER(3)
    // 4: 0 when an item (symbol or bitmap) of that name is in the folder.
    virtual int32_t IsItemNameFree(Handle folder, const char16_t* name) = 0;
    QRI_PLACEHOLDER(5)
    // 6: 0 when a folder of that name is in the parent folder.
    virtual int32_t IsFolderNameFree(Handle parent, const char16_t* name) = 0;
    virtual ~QRILibraryModule() = default;
};

class QRIItemInstanceModule {
public:
    virtual int32_t NewInstance(Handle* out, Handle frame, Handle item) = 0; // 0
    virtual int32_t SetMatrix(Handle instance, const Matrix* matrix) = 0;    // 1
    // 2: multipliers in percent and offsets, each by address.
    virtual int32_t SetColourTransform(Handle instance, const int32_t* redPercent, const int32_t* greenPercent,
                                       const int32_t* bluePercent, const int32_t* alphaPercent,
                                       const int32_t* redOffset, const int32_t* greenOffset, const int32_t* blueOffset,
                                       const int32_t* alphaOffset) = 0;
    virtual int32_t SetName(Handle instance, const char16_t* name) = 0; // 3
    QRI_PLACEHOLDER(4)
    virtual int32_t ValidateName(const char16_t* name, uint8_t* outValid) = 0; // 5
    QRI_PLACEHOLDER(6)
    QRI_PLACEHOLDER(7)
    QRI_PLACEHOLDER(8)
    QRI_PLACEHOLDER(9)
    QRI_PLACEHOLDER(10)
    virtual int32_t EndInstance(Handle instance) = 0; // 11
    virtual ~QRIItemInstanceModule() = default;
};

class QRIMathModule {
public:
    virtual int32_t SetIdentity(Matrix* m) = 0;                                                                 // 0
    virtual int32_t Build(Matrix* out, int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx, int32_t ty) = 0; // 1
    virtual int32_t Translate(Matrix* m, int32_t dx, int32_t dy) = 0;                                           // 2
    QRI_PLACEHOLDER(3)
    virtual int32_t SetTranslation(Matrix* m, Point offset) = 0; // 4
    QRI_PLACEHOLDER(5)
    QRI_PLACEHOLDER(6)
    QRI_PLACEHOLDER(7)
    QRI_PLACEHOLDER(8)
    virtual int32_t Invert(const Matrix* in, Matrix* out) = 0; // 9
    QRI_PLACEHOLDER(10)
    QRI_PLACEHOLDER(11)
    QRI_PLACEHOLDER(12)
    // 13: out maps a point through second, then first.
    virtual int32_t Compose(const Matrix* first, const Matrix* second, Matrix* out) = 0;
    virtual int32_t MapBounds(const Matrix* m, const Bounds* in, Bounds* out) = 0; // 14
    QRI_PLACEHOLDER(15)
    QRI_PLACEHOLDER(16)
    virtual int32_t ToFixed(double value) = 0; // 17
    virtual ~QRIMathModule() = default;
};

// What a dialog model gives the host's runner: the closing button's ID.
class QRIDialogModel {
public:
    virtual ~QRIDialogModel() = default;
};

class QRIDialogModule {
public:
    QRI_PLACEHOLDER(0)
    QRI_PLACEHOLDER(1)
    QRI_PLACEHOLDER(2)
    QRI_PLACEHOLDER(3)
    QRI_PLACEHOLDER(4)
    QRI_PLACEHOLDER(5)
    virtual int32_t GetParentWindow(Handle* out) = 0; // 6
    // 7: runs a dialog model modally; answers the ID of the closing button.
    virtual int32_t RunDialog(QRIDialogModel* model, Handle parent) = 0;
    virtual ~QRIDialogModule() = default;
};

class QRIBitmapModule {
public:
    QRI_PLACEHOLDER(0)
    QRI_PLACEHOLDER(1)
    QRI_PLACEHOLDER(2)
    QRI_PLACEHOLDER(3)
    QRI_PLACEHOLDER(4)
    virtual int32_t NewBitmap(Handle* out, Handle folder, int32_t reserved, int32_t width, int32_t height,
                              int32_t reserved2) = 0;                                                              // 5
    virtual int32_t Resize(Handle bitmap, int32_t reserved, int32_t width, int32_t height, int32_t reserved2) = 0; // 6
    QRI_PLACEHOLDER(7)
    QRI_PLACEHOLDER(8)
    QRI_PLACEHOLDER(9)
    QRI_PLACEHOLDER(10)
    virtual int32_t GetForm(Handle bitmap) = 0; // 11
    // 12: the address of a row of 4-byte blue, green, red, alpha pixels; row 0 is the top line.
    virtual int32_t GetRow(Handle bitmap, int32_t row, uint8_t** out) = 0;
    virtual int32_t Fill(Handle bitmap, int32_t area, uint32_t colour) = 0; // 13
    virtual int32_t SetPath(Handle bitmap, const char16_t* path) = 0;       // 14
    QRI_PLACEHOLDER(15)
    virtual int32_t SetName(Handle bitmap, const char16_t* name) = 0; // 16
    QRI_PLACEHOLDER(17)
    QRI_PLACEHOLDER(18)
    virtual int32_t SetCompression(Handle bitmap, int32_t kind, int32_t quality) = 0; // 19
    QRI_PLACEHOLDER(20)
    virtual int32_t Place(Handle* out, Handle bitmap, Handle frame) = 0; // 21
    QRI_PLACEHOLDER(22)
    QRI_PLACEHOLDER(23)
    QRI_PLACEHOLDER(24)
    virtual int32_t SetPlacedMatrix(Handle placed, const Matrix* matrix) = 0; // 25
    virtual ~QRIBitmapModule() = default;
};

class QRIUtilsModule {
public:
    QRI_PLACEHOLDER(0)
    virtual int32_t ShowMessage(const char16_t* text) = 0; // 1
    // 2: names an operation the caller does not support.
    virtual int32_t ReportUnsupported(const char* operation) = 0;
    QRI_PLACEHOLDER(3)
    virtual int32_t GetPreferenceInt(const char* section, const char* key, int32_t* value) = 0; // 4
    QRI_PLACEHOLDER(5)
    QRI_PLACEHOLDER(6)
    QRI_PLACEHOLDER(7)
    virtual int32_t SetPreferenceInt(const char* section, const char* key, int32_t value) = 0; // 8
    QRI_PLACEHOLDER(9)
    QRI_PLACEHOLDER(10)
    QRI_PLACEHOLDER(11)
    QRI_PLACEHOLDER(12)
    QRI_PLACEHOLDER(13)
    QRI_PLACEHOLDER(14)
    QRI_PLACEHOLDER(15)
    QRI_PLACEHOLDER(16)
    QRI_PLACEHOLDER(17)
    virtual int32_t GetBrokerLookup(BrokerLookup* out) = 0; // 18
    virtual int32_t GetStageRect(Bounds* out) = 0;          // 19
    virtual ~QRIUtilsModule() = default;
};

class QRISoundModule {
public:
    QRI_PLACEHOLDER(0)
    virtual ~QRISoundModule() = default;
};

class QRIGraphicsModule {
public:
    QRI_PLACEHOLDER(0)
    QRI_PLACEHOLDER(1)
    virtual int32_t SetBlendMode(const Handle* instance, const char* modeName) = 0; // 2
    virtual int32_t SetShapeKind(const Handle* shape, int32_t kind) = 0;            // 3
    virtual ~QRIGraphicsModule() = default;
};

#undef QRI_PLACEHOLDER

} // namespace QRI

// The vector-illustration host's records and suite tables as ShapeMills and
// the test host share them: 32-bit fields kept, pointers 8 bytes in the
// 64-bit build, every size and slot pinned. A suite function is named by its
// position in its table; slots nobody calls are `LWUnusedProc`.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "sdk/HBBasicSuite.h"

extern "C" {

typedef int32_t LWErr;

// Four-character codes as the host writes them ('!MSG' is 0x214D5347).
constexpr int32_t LWCode(const char (&c)[5])
{
    return int32_t((uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
                   uint32_t(uint8_t(c[3])));
}

enum : int32_t {
    kLWNoErr = 0,
    kLWUnhandledMsg = 0x214D5347, // '!MSG'
    kLWOutOfMemory = 0x214D454D,  // '!MEM'
    kLWCantHappen = 0x43414E54,   // 'CANT'
    kLWPurgeFlush = 0x70466C73,   // 'pFls'
    // What the test host answers for a slot it does not implement.
    kLWNotImplemented = 0x6E496D70, // 'nImp'
};

typedef struct LWPluginOpaque* LWPluginRef;
typedef struct LWArtOpaque* LWArtHandle;
typedef struct LWArtStyleOpaque* LWArtStyleHandle;
typedef struct LWMaskOpaque* LWMaskHandle;
typedef struct LWMeshVertexOpaque* LWMeshVertex;
typedef struct LWMeshSegmentOpaque* LWMeshSegment;
typedef struct LWLiveEffectOpaque* LWLiveEffectHandle;
typedef struct LWNotifierOpaque* LWNotifierHandle;
typedef struct LWAccessOpaque* LWAccessRef;
typedef struct LWContextOpaque* LWContextHandle;
typedef struct LWSuiteOpaque* LWSuiteRef;
typedef struct LWParamsOpaque* LWParamsHandle;
typedef LWErr (*LWUnusedProc)(void);

// Art kinds (Art 6).
enum : int16_t {
    kLWGroupArt = 1,
    kLWPathArt = 2,
    kLWCompoundPathArt = 3,
    kLWPlacedArt = 7,
    kLWRasterArt = 9,
    kLWPluginArt = 10,
    kLWMeshArt = 11,
    kLWTextFrameArt = 12,
    kLWSymbolArt = 13,
    kLWForeignArt = 14,
    kLWLegacyTextArt = 15,
};

// Placement codes: relative to the reference art.
enum : int16_t {
    kLWPlaceBefore = 1,      // sibling just before it
    kLWPlaceAfter = 2,       // sibling just after it
    kLWPlaceFirstInside = 3, // its first child
    kLWPlaceLastInside = 4,  // its last child
};

// ---- messages ----

typedef struct LWMessageData {
    int32_t check;
    LWPluginRef self;
    void* globals;
    HBBasicSuite* basic;
} LWMessageData;
static_assert(sizeof(LWMessageData) == 32 && offsetof(LWMessageData, self) == 8 &&
                  offsetof(LWMessageData, globals) == 16 && offsetof(LWMessageData, basic) == 24,
              "LWMessageData");

typedef struct LWNotifierMessage {
    LWMessageData d;
    LWNotifierHandle notifier;
    const char* type; // the notifier type, sixth word
    void* notifyData;
} LWNotifierMessage;
static_assert(sizeof(LWNotifierMessage) == 56 && offsetof(LWNotifierMessage, type) == 40, "LWNotifierMessage");

// The live-effect messages: effect in the fifth word, parameters in the
// seventh, art in the eighth (written back by Go Live).
typedef struct LWLiveEffectMessage {
    LWMessageData d;
    LWLiveEffectHandle effect;
    void* instance;
    LWParamsHandle parameters;
    LWArtHandle art;
} LWLiveEffectMessage;
static_assert(sizeof(LWLiveEffectMessage) == 64 && offsetof(LWLiveEffectMessage, effect) == 32 &&
                  offsetof(LWLiveEffectMessage, parameters) == 48 && offsetof(LWLiveEffectMessage, art) == 56,
              "LWLiveEffectMessage");

// ---- records passed to suites ----

typedef struct LWLiveEffectData {
    LWPluginRef self;
    const char* name;
    const char16_t* title;
    int32_t majorVersion;
    int32_t minorVersion;
    int32_t inputKinds;
    int32_t styleFlags;
} LWLiveEffectData;
static_assert(sizeof(LWLiveEffectData) == 40 && offsetof(LWLiveEffectData, title) == 16 &&
                  offsetof(LWLiveEffectData, inputKinds) == 32 && offsetof(LWLiveEffectData, styleFlags) == 36,
              "LWLiveEffectData");

typedef struct LWMenuData {
    const char16_t* category;
    const char16_t* title;
    uint32_t options;
} LWMenuData;
static_assert(sizeof(LWMenuData) == 24 && offsetof(LWMenuData, options) == 16, "LWMenuData");

typedef struct LWPoint {
    float h, v;
} LWPoint;

typedef struct LWPathSegment {
    LWPoint p;   // anchor
    LWPoint in;  // in-control
    LWPoint out; // out-control
    int32_t corner;
} LWPathSegment;
static_assert(sizeof(LWPathSegment) == 28 && offsetof(LWPathSegment, in) == 8 && offsetof(LWPathSegment, out) == 16 &&
                  offsetof(LWPathSegment, corner) == 24,
              "LWPathSegment");

// Colour kinds 2, 3 and 4 (pattern, gradient, spot) are not plain paint.
typedef struct LWColor {
    int32_t kind;
    float values[4];
} LWColor;

typedef struct LWPathStyle {
    uint8_t fillOn;
    uint8_t strokeOn;
    LWColor fill;
    LWColor stroke;
    float strokeWidth;
} LWPathStyle;
static_assert(sizeof(LWPathStyle) == 48 && offsetof(LWPathStyle, fill) == 4 && offsetof(LWPathStyle, stroke) == 24 &&
                  offsetof(LWPathStyle, strokeWidth) == 44,
              "LWPathStyle");

typedef struct LWRect {
    float left, top, right, bottom;
} LWRect;

typedef struct LWRasterRecord {
    int32_t flags;
    LWRect bounds;
    int32_t byteWidth;
    int32_t colorSpace;
    int16_t bitsPerPixel;
    int16_t originalColorSpace;
} LWRasterRecord;
static_assert(sizeof(LWRasterRecord) == 32 && offsetof(LWRasterRecord, bounds) == 4, "LWRasterRecord");

typedef struct LWMatrix {
    float a, b, c, d, tx, ty;
} LWMatrix;
static_assert(sizeof(LWMatrix) == 24, "LWMatrix");

typedef struct LWPlacedContent {
    int32_t linkKind;
    int32_t reserved[3];
} LWPlacedContent;

// FO Conversion 0's options: three 32-bit values.
typedef struct LWForeignOptions {
    int32_t flags;
    int32_t reserved1;
    int32_t reserved2;
} LWForeignOptions;
static_assert(sizeof(LWForeignOptions) == 12, "LWForeignOptions");

// Pathfinder 0's options record (the clean-up after a raster trace).
typedef struct LWPathfinderOptions {
    double precision;         // 10.0
    int32_t removeRedundant;  // 0
    int32_t extractUnpainted; // 0
    double mixSoftness;       // 0.5
    int32_t trapStyle;        // 1
    double trapThickness;     // 0.25
    double trapHeight;        // 1.0
    double trapAspect;        // 0.4
    double trapTint;          // 1.0
    double maxTrap;           // 0.05
    int32_t reverseTrap;      // 0
    int32_t trapConvert;      // 0
    LWArtHandle* result;      // the place of the traced result
    int32_t flags;            // 1
} LWPathfinderOptions;
static_assert(sizeof(LWPathfinderOptions) == 96 && offsetof(LWPathfinderOptions, extractUnpainted) == 12 &&
                  offsetof(LWPathfinderOptions, mixSoftness) == 16 && offsetof(LWPathfinderOptions, trapStyle) == 24 &&
                  offsetof(LWPathfinderOptions, trapThickness) == 32 && offsetof(LWPathfinderOptions, maxTrap) == 64 &&
                  offsetof(LWPathfinderOptions, reverseTrap) == 72 && offsetof(LWPathfinderOptions, result) == 80 &&
                  offsetof(LWPathfinderOptions, flags) == 88,
              "LWPathfinderOptions");

typedef struct LWPathfinderData {
    unsigned char reserved[24];
} LWPathfinderData;

// Raster 19's working record: the three callbacks come first; the rest is
// the plug-in's.
typedef struct LWTraceRecord LWTraceRecord;
typedef LWErr (*LWTraceBeginPath)(LWTraceRecord* record);
typedef LWErr (*LWTraceAddSegment)(LWTraceRecord* record, const LWPoint* first, const LWPoint* second,
                                   const LWPoint* third);
typedef LWErr (*LWTraceEndPath)(LWTraceRecord* record);
struct LWTraceRecord {
    LWTraceBeginPath beginPath;
    LWTraceAddSegment addSegment;
    LWTraceEndPath endPath;
    LWArtHandle raster;
    LWArtHandle path;
    LWArtHandle result;
    int32_t pathCount;
    LWMatrix matrix;
    LWArtStyleHandle style;
};
static_assert(offsetof(LWTraceRecord, endPath) == 16 && offsetof(LWTraceRecord, raster) == 24, "LWTraceRecord");

// ---- suites ----

#define LW_SLOT(suite, field, pos) static_assert(offsetof(suite, field) == (pos) * sizeof(void*), #suite " slot " #pos)

typedef struct LWAccessSuite { // "HB Access Suite" 3
    LWErr (*AcquireAccess)(LWPluginRef self, LWAccessRef* access);
    LWErr (*ReleaseAccess)(LWAccessRef access);
} LWAccessSuite;

typedef struct LWPluginsSuite { // "HB Plug-ins Suite" 4
    LWUnusedProc unused0_22[23];
    LWErr (*SetPluginName)(LWPluginRef self, const char* name);
} LWPluginsSuite;
LW_SLOT(LWPluginsSuite, SetPluginName, 23);

typedef struct LWNotifierSuite { // "LW Notifier Suite" 2
    LWErr (*AddNotifier)(LWPluginRef self, const char* name, const char* type, LWNotifierHandle* notifier);
} LWNotifierSuite;

typedef struct LWContextSuite { // "LW Context Suite" 5
    LWUnusedProc unused0;
    LWErr (*PushAppContext)(LWPluginRef self, LWContextHandle* context);
    LWErr (*PopAppContext)(LWContextHandle context);
} LWContextSuite;
LW_SLOT(LWContextSuite, PopAppContext, 2);

typedef struct LWDialogSuite { // "QXM Basic Suite" 11
    // Entry `index` of string list `list` of the module behind `ref`.
    LWErr (*GetIndexString)(LWPluginRef ref, int32_t list, int32_t index, char16_t* buffer, int32_t size);
    LWUnusedProc unused1_2[2];
    LWErr (*ErrorAlert)(const char16_t* text);
    LWUnusedProc unused4_30[27];
    LWErr (*AboutBox)(LWPluginRef self, const char16_t* text1, const char16_t* text2);
} LWDialogSuite;
LW_SLOT(LWDialogSuite, ErrorAlert, 3);
LW_SLOT(LWDialogSuite, AboutBox, 31);

typedef struct LWExpandSuite { // "LW Expand Suite" 2
    LWErr (*Expand)(LWArtHandle art, int32_t flags, int32_t steps);
} LWExpandSuite;

typedef struct LWFOConversionSuite { // "LW FO Conversion Suite" 1
    LWErr (*ConvertToNative)(LWArtHandle art, const LWForeignOptions* options, int16_t placement, LWArtHandle group);
    LWUnusedProc unused1_4[4];
    LWErr (*ConvertLegacyText)(LWArtHandle art, int16_t placement, LWArtHandle group);
} LWFOConversionSuite;
LW_SLOT(LWFOConversionSuite, ConvertLegacyText, 5);

typedef struct LWPathfinderSuite { // "LW Pathfinder Suite" 4
    LWErr (*CleanUpTrace)(const LWPathfinderOptions* options, LWPathfinderData* data);
    LWUnusedProc unused1_17[17];
    LWErr (*OutlineStroke)(LWArtHandle art, int32_t flags);
    LWUnusedProc unused19_20[2];
    LWErr (*CleanUpResult)(LWArtHandle* art);
} LWPathfinderSuite;
LW_SLOT(LWPathfinderSuite, OutlineStroke, 18);
LW_SLOT(LWPathfinderSuite, CleanUpResult, 21);

typedef struct LWArtSuite { // "LW Art Suite" 15
    LWErr (*NewArt)(int16_t kind, int16_t placement, LWArtHandle ref, LWArtHandle* art);
    LWErr (*DisposeArt)(LWArtHandle art);
    LWErr (*ReorderArt)(LWArtHandle art, int16_t placement, LWArtHandle ref);
    LWErr (*DuplicateArt)(LWArtHandle art, int16_t placement, LWArtHandle ref, LWArtHandle* copy);
    LWUnusedProc unused4_5[2];
    LWErr (*GetArtType)(LWArtHandle art, int16_t* kind);
    LWUnusedProc unused7_9[3];
    LWErr (*GetArtFirstChild)(LWArtHandle art, LWArtHandle* child);
    LWErr (*GetArtSibling)(LWArtHandle art, LWArtHandle* sibling);
    LWUnusedProc unused12_38[27];
    // Non-zero when the art counts inside a clip (it is marked).
    int32_t (*IsArtMarked)(LWArtHandle art);
    LWErr (*CopyAttributes)(LWArtHandle from, LWArtHandle to, int32_t mask);
} LWArtSuite;
LW_SLOT(LWArtSuite, GetArtType, 6);
LW_SLOT(LWArtSuite, GetArtFirstChild, 10);
LW_SLOT(LWArtSuite, IsArtMarked, 39);
LW_SLOT(LWArtSuite, CopyAttributes, 40);

typedef struct LWArtStyleSuite { // "LW Art Style Suite" 5
    LWErr (*GetArtStyle)(LWArtHandle art, LWArtStyleHandle* style);
    LWUnusedProc unused1_5[5];
    LWErr (*SetArtStyle)(LWArtHandle art, LWArtStyleHandle style);
    LWUnusedProc unused7_10[4];
    LWErr (*NewArtStyle)(const LWPathStyle* pathStyle, int32_t fillRule, int32_t flags, LWArtStyleHandle* style);
    LWUnusedProc unused12_33[22];
    LWErr (*ExpandArtStyle)(LWArtHandle art, LWArtHandle* expanded);
    // Non-zero when the art's style is the plain default.
    int32_t (*HasPlainStyle)(LWArtHandle art);
} LWArtStyleSuite;
LW_SLOT(LWArtStyleSuite, SetArtStyle, 6);
LW_SLOT(LWArtStyleSuite, NewArtStyle, 11);
LW_SLOT(LWArtStyleSuite, ExpandArtStyle, 34);
LW_SLOT(LWArtStyleSuite, HasPlainStyle, 35);

typedef struct LWGroupSuite { // "LW Group Suite" 3
    LWErr (*GetGroupClipped)(LWArtHandle group, uint8_t* clipped);
} LWGroupSuite;

typedef struct LWLegacyTextConversionSuite { // "LW Legacy Text Conversion Suite" 1
    LWUnusedProc unused0;
} LWLegacyTextConversionSuite;

typedef struct LWLiveEffectSuite { // "LW Live Effect Suite" 4
    LWErr (*AddLiveEffect)(const LWLiveEffectData* data, LWLiveEffectHandle* effect);
    LWUnusedProc unused1;
    LWErr (*AddLiveEffectMenuItem)(LWLiveEffectHandle effect, const char* text, const LWMenuData* menu, void* menuItem,
                                   void* menuGroup);
    LWUnusedProc unused3_4[2];
    LWErr (*EditParameters)(LWParamsHandle parameters);
} LWLiveEffectSuite;
LW_SLOT(LWLiveEffectSuite, AddLiveEffectMenuItem, 2);
LW_SLOT(LWLiveEffectSuite, EditParameters, 5);

typedef struct LWMaskSuite { // "LW Mask Suite" 3
    LWUnusedProc unused0;
    LWErr (*ReleaseMask)(LWMaskHandle mask);
    LWErr (*GetMask)(LWArtHandle art, LWMaskHandle* mask);
    LWUnusedProc unused3;
    LWErr (*DropMask)(LWArtHandle art);
    LWUnusedProc unused5_11[7];
    LWErr (*GetClipArt)(LWMaskHandle mask, LWArtHandle* clip);
} LWMaskSuite;
LW_SLOT(LWMaskSuite, DropMask, 4);
LW_SLOT(LWMaskSuite, GetClipArt, 12);

typedef struct LWMeshSuite { // "LW Mesh Suite" 4
    LWUnusedProc unused0_2[3];
    LWErr (*GetSize)(LWArtHandle mesh, int32_t* i, int32_t* j);
    LWUnusedProc unused4_7[4];
    LWErr (*GetVertex)(LWArtHandle mesh, int32_t column, int32_t row, LWMeshVertex* vertex);
} LWMeshSuite;
LW_SLOT(LWMeshSuite, GetSize, 3);
LW_SLOT(LWMeshSuite, GetVertex, 8);

typedef struct LWMeshSegmentSuite { // "LW Mesh Segment Suite" 1
    LWUnusedProc unused0;
    LWErr (*Release)(LWMeshSegment segment);
    LWUnusedProc unused2_4[3];
    int32_t (*AtEnd)(LWMeshSegment segment);
    LWUnusedProc unused6_7[2];
    LWErr (*Next)(LWMeshSegment segment);
    LWUnusedProc unused9_16[8];
    LWErr (*GetPointCount)(LWMeshSegment segment, int32_t* count);
    LWErr (*GetPoint)(LWMeshSegment segment, int32_t index, LWPoint* point);
    LWUnusedProc unused19;
    LWErr (*GetStartVertex)(LWMeshSegment segment, LWMeshVertex* vertex);
} LWMeshSegmentSuite;
LW_SLOT(LWMeshSegmentSuite, AtEnd, 5);
LW_SLOT(LWMeshSegmentSuite, Next, 8);
LW_SLOT(LWMeshSegmentSuite, GetPointCount, 17);
LW_SLOT(LWMeshSegmentSuite, GetStartVertex, 20);

typedef struct LWMeshVertexSuite { // "LW Mesh Vertex Suite" 2
    LWUnusedProc unused0;
    LWErr (*Release)(LWMeshVertex vertex);
    LWUnusedProc unused2_13[12];
    LWErr (*GetSegmentNumber)(LWMeshVertex vertex, int32_t d0, int32_t d1, int32_t* number);
    LWUnusedProc unused15_21[7];
    LWErr (*GetControlPoint)(LWMeshVertex vertex, int32_t number, LWPoint* point);
    LWUnusedProc unused23;
    // Non-zero when the vertex is smooth toward direction `d`.
    int32_t (*IsSmooth)(LWMeshVertex vertex, int32_t d);
    LWErr (*OpenWalk)(LWMeshVertex vertex, int32_t number, LWMeshSegment* walk);
} LWMeshVertexSuite;
LW_SLOT(LWMeshVertexSuite, GetSegmentNumber, 14);
LW_SLOT(LWMeshVertexSuite, GetControlPoint, 22);
LW_SLOT(LWMeshVertexSuite, IsSmooth, 24);
LW_SLOT(LWMeshVertexSuite, OpenWalk, 25);

typedef struct LWPathSuite { // "LW Path Suite" 9
    LWErr (*GetSegmentCount)(LWArtHandle path, int16_t* count);
    LWErr (*SetSegmentCount)(LWArtHandle path, int16_t count);
    LWUnusedProc unused2;
    LWErr (*SetSegments)(LWArtHandle path, int16_t index, int16_t count, const LWPathSegment* segments);
    LWErr (*InsertSegments)(LWArtHandle path, int16_t index, int16_t count, const LWPathSegment* segments);
    LWUnusedProc unused5_6[2];
    LWErr (*SetClosed)(LWArtHandle path, uint8_t closed);
    LWUnusedProc unused8_12[5];
    // Non-zero when the path encloses an area.
    int32_t (*HasArea)(LWArtHandle path);
} LWPathSuite;
LW_SLOT(LWPathSuite, SetSegments, 3);
LW_SLOT(LWPathSuite, SetClosed, 7);
LW_SLOT(LWPathSuite, HasArea, 13);

typedef struct LWPathStyleSuite { // "LW Path Style Suite" 11
    LWErr (*GetPathStyle)(LWArtHandle path, LWPathStyle* style);
    LWErr (*SetPathStyle)(LWArtHandle path, const LWPathStyle* style);
    LWUnusedProc unused2_10[9];
    LWErr (*NewDefaultPathStyle)(LWPathStyle* style);
} LWPathStyleSuite;
LW_SLOT(LWPathStyleSuite, NewDefaultPathStyle, 11);

typedef struct LWPlacedSuite { // "LW Placed Suite" 6
    LWUnusedProc unused0_19[20];
    LWErr (*GetContent)(LWArtHandle art, LWPlacedContent* content, uint8_t* hasContent);
} LWPlacedSuite;
LW_SLOT(LWPlacedSuite, GetContent, 20);

typedef struct LWPluginGroupSuite { // "LW Plugin Group Suite" 4
    LWUnusedProc unused0_16[17];
    LWErr (*GetResultArt)(LWArtHandle art, LWArtHandle* result);
} LWPluginGroupSuite;
LW_SLOT(LWPluginGroupSuite, GetResultArt, 17);

typedef struct LWRasterSuite { // "LW Raster Suite" 8
    LWErr (*GetRasterRecord)(LWArtHandle raster, LWRasterRecord* record);
    LWUnusedProc unused1_3[3];
    LWErr (*GetRasterMatrix)(LWArtHandle raster, LWMatrix* matrix);
    LWUnusedProc unused5_18[14];
    LWErr (*TraceOutline)(LWArtHandle raster, int32_t options, LWTraceRecord* record);
} LWRasterSuite;
LW_SLOT(LWRasterSuite, GetRasterMatrix, 4);
LW_SLOT(LWRasterSuite, TraceOutline, 19);

typedef struct LWRealMathSuite { // "LW Real Math Suite" 1
    LWUnusedProc unused0_47[48];
    void (*TransformPoint)(const LWMatrix* matrix, const LWPoint* in, LWPoint* out);
} LWRealMathSuite;
LW_SLOT(LWRealMathSuite, TransformPoint, 48);

typedef struct LWStyleConverterSuite { // "LW Style Converter Suite" 1
    LWErr (*RegisterEffect)(LWLiveEffectHandle effect, int32_t flags, int32_t kind, int32_t reserved);
} LWStyleConverterSuite;

typedef struct LWSymbolSuite { // "LW Symbol Suite" 5
    LWUnusedProc unused0_28[29];
    LWErr (*ExpandSymbol)(LWArtHandle art, int16_t placement, LWArtHandle ref, LWArtHandle* expanded);
    LWUnusedProc unused30_38[9];
    LWErr (*BreakApart)(LWArtHandle art, int16_t placement, LWArtHandle ref, LWArtHandle* result, int32_t flags);
} LWSymbolSuite;
LW_SLOT(LWSymbolSuite, ExpandSymbol, 29);
LW_SLOT(LWSymbolSuite, BreakApart, 39);

typedef struct LWTextFrameSuite { // "LW Text Frame Suite" 2
    LWUnusedProc unused0_17[18];
    LWErr (*CreateOutline)(LWArtHandle frame, LWArtHandle* outlines);
} LWTextFrameSuite;
LW_SLOT(LWTextFrameSuite, CreateOutline, 18);

typedef struct LWRuntimeSuite { // "LW Runtime Suite" 10
    LWUnusedProc unused0_19[20];
    // Non-zero when the host shows plug-in menu items.
    int32_t (*HasMenus)(void);
} LWRuntimeSuite;
LW_SLOT(LWRuntimeSuite, HasMenus, 20);

typedef struct LWSuitesSuite { // "HB Suites Suite" 2
    LWUnusedProc unused0_1[2];
    LWErr (*AddSuite)(void* host, LWPluginRef self, const char* name, int32_t version, int32_t internalVersion,
                      const void* procs, LWSuiteRef* suite);
} LWSuitesSuite;
LW_SLOT(LWSuitesSuite, AddSuite, 2);

typedef struct LWZStringSuite { // "ZString Host Init Suite" 1
    // The module reference under which `list` entry `code` is read.
    LWPluginRef (*HostStrings)(int32_t list, int32_t code, char16_t* buffer, int32_t size);
} LWZStringSuite;

// "LW Art Converter Suite" 1: what ShapeMills publishes.
typedef struct LWArtConverterSuite {
    LWErr (*ConvertArtToPaths)(LWArtHandle* art);
    LWErr (*DuplicateArtAsPaths)(LWArtHandle art, int16_t placement, LWArtHandle ref, int32_t flags,
                                 LWArtHandle* result);
    LWErr (*ConvertArtToPathsWithOptions)(LWArtHandle* art, int32_t flags);
} LWArtConverterSuite;
static_assert(sizeof(LWArtConverterSuite) == 24, "LWArtConverterSuite");

typedef LWErr (*LWPluginMain)(const char* caller, const char* selector, void* message);

#undef LW_SLOT

} // extern "C"

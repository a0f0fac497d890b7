#include "RecordingHost.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "qelcore/String.h"
#include "sdk/HBBasicSuite.h"
#include "sdk/KFSuites.h"
#include "sdk/PaintrigSuites.h"

namespace fxtest {

uint32_t Code(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

TestWorld::TestWorld(int32_t width, int32_t height, uint8_t fill, bool upward)
    : bytes(size_t(width) * size_t(height) * 4, fill)
{
    def.data = upward ? bytes.data() + size_t(height - 1) * size_t(width) * 4 : bytes.data();
    def.width = width;
    def.height = height;
    def.rowbytes = upward ? -width * 4 : width * 4;
    def.pix_aspect_num = def.pix_aspect_den = 1;
}

namespace {

RecordingHost* gHost = nullptr;

struct Block {
    void* data;
    std::vector<uint8_t> bytes;
};
std::map<PF_Handle, std::unique_ptr<Block>> gHandles;

PF_Handle NewHandleFn(uint64_t size) { return gHost ? gHost->NewHandle(size) : nullptr; }

void DisposeHandleFn(PF_Handle h)
{
    auto it = gHandles.find(h);
    ASSERT_NE(it, gHandles.end()) << "a handle the host never made";
    gHandles.erase(it);
}

uint64_t HandleSizeFn(PF_Handle h)
{
    auto it = gHandles.find(h);
    return it == gHandles.end() ? 0 : it->second->bytes.size();
}

int32_t SprintfFn(char* buffer, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): started on the line above
    const int n = std::vsnprintf(buffer, PF_MAX_RETURN_MESSAGE, format, args);
    va_end(args);
    return n;
}

// The suite's own strcpy, as plug-ins call it.
// NOLINTNEXTLINE(clang-analyzer-security.insecureAPI.strcpy)
char* StrcpyFn(char* d, const char* s) { return std::strcpy(d, s); }

PF_Err AddParamFn(PF_ProgPtr, int32_t, PF_ParamDef* def)
{
    gHost->added.push_back(*def);
    return PF_Err_NONE;
}

PF_Err RegisterUIFn(PF_ProgPtr, PF_CustomUIInfo* info)
{
    gHost->registeredUI.push_back(*info);
    return PF_Err_NONE;
}

PF_Err CreateTextObjectFn(void*, int32_t number)
{
    gHost->lastTextNumber = number;
    if (gHost->textObjectResult == 0)
        ++gHost->textObjectsCreated;
    return gHost->textObjectResult;
}

PF_Err ReleaseTextObjectFn(void*, int32_t)
{
    ++gHost->textObjectsReleased;
    return PF_Err_NONE;
}

const char* LocalizedFn(const PF_TextTable* table, int32_t index, intptr_t, intptr_t)
{
    if (!table || index < 0 || index >= table->count || !table->entries[index].text)
        return nullptr;
    const char* eq = std::strchr(table->entries[index].text, '=');
    return eq ? eq + 1 : nullptr;
}

// Suites.
PF_Err AddFormatFn(PF_ProgPtr, uint32_t format)
{
    gHost->formats.push_back(format);
    return PF_Err_NONE;
}
PF_Err ClearFormatsFn(PF_ProgPtr)
{
    ++gHost->formatClears;
    gHost->formats.clear();
    return PF_Err_NONE;
}
PF_Err GetFormatFn(const PF_LayerDef* world, uint32_t* format)
{
    auto it = gHost->worldFormats.find(world->data);
    *format = it == gHost->worldFormats.end() ? Code("bgra") : it->second;
    return PF_Err_NONE;
}
struct PixelFormatSuite {
    PF_AddSupportedPixelFormatFunc add;
    PF_ClearSupportedPixelFormatsFunc clear;
    void* slot2;
    void* slot3;
    PF_GetPixelFormatFunc get;
} const kPixelFormatSuite{&AddFormatFn, &ClearFormatsFn, nullptr, nullptr, &GetFormatFn};

PF_Err AddBackgroundFn(PF_ProgPtr, int32_t mode, uint32_t format)
{
    gHost->backgroundFormats.emplace_back(mode, format);
    return PF_Err_NONE;
}
PF_Err GetBackgroundFn(PF_ProgPtr, PF_LayerDef** world, int32_t* mode)
{
    *world = gHost->backgroundWorld;
    *mode = gHost->backgroundMode;
    return PF_Err_NONE;
}
struct BackgroundSuite {
    PF_AddBackgroundTransferModeFunc add;
    PF_GetBackgroundFrameFunc get;
} const kBackgroundSuite{&AddBackgroundFn, &GetBackgroundFn};

PF_Err UpdateParamFn(PF_ProgPtr, int32_t index, const PF_ParamDef* def)
{
    gHost->uiUpdates.emplace_back(index, *def);
    return PF_Err_NONE;
}
const PF_UpdateParamUIFunc kParamUtilsSuite[1] = {&UpdateParamFn};

// The drawing suites write one line per call that matters.
void Draw(const std::string& line) { gHost->drawing.push_back(line); }
std::string Num(float v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%g", double(v));
    return b;
}
int gDummy[4];
PaintrigErr GetSupplierFn(PaintrigDrawRef, PaintrigSupplierRef* s)
{
    *s = reinterpret_cast<PaintrigSupplierRef>(&gDummy[0]);
    return 0;
}
PaintrigErr GetSurfaceFn(PaintrigDrawRef, PaintrigSurfaceRef* s)
{
    *s = reinterpret_cast<PaintrigSurfaceRef>(&gDummy[1]);
    return 0;
}
PaintrigErr NewPenFn(PaintrigSupplierRef, const PaintrigColor* c, float width, PaintrigPenRef* pen)
{
    Draw("pen " + Num(c->red) + "," + Num(c->green) + "," + Num(c->blue) + "," + Num(c->alpha) + " " + Num(width));
    *pen = reinterpret_cast<PaintrigPenRef>(&gDummy[2]);
    return 0;
}
PaintrigErr NewPathFn(PaintrigSupplierRef, PaintrigPathRef* path)
{
    *path = reinterpret_cast<PaintrigPathRef>(&gDummy[3]);
    return 0;
}
PaintrigErr ReleaseFn(PaintrigObjectRef)
{
    Draw("release");
    return 0;
}
PaintrigErr SaveFn(PaintrigSurfaceRef)
{
    Draw("save");
    return 0;
}
PaintrigErr RestoreFn(PaintrigSurfaceRef)
{
    Draw("restore");
    return 0;
}
PaintrigErr FillRectFn(PaintrigSurfaceRef, const PaintrigColor* c, const PaintrigRect* r)
{
    Draw("fill " + Num(r->left) + "," + Num(r->top) + "," + Num(r->width) + "x" + Num(r->height) + " " +
         (c->red == 1 && c->green == 1 && c->blue == 1 && c->alpha == 1 ? "white" : "other"));
    return 0;
}
PaintrigErr StrokeFn(PaintrigSurfaceRef, PaintrigPenRef, PaintrigPathRef)
{
    Draw("stroke");
    return 0;
}
PaintrigErr MoveToFn(PaintrigPathRef, float x, float y)
{
    Draw("move " + Num(x) + "," + Num(y));
    return 0;
}
PaintrigErr LineToFn(PaintrigPathRef, float x, float y)
{
    Draw("line " + Num(x) + "," + Num(y));
    return 0;
}

PaintrigDrawSuite1 MakeDrawSuite()
{
    PaintrigDrawSuite1 s{};
    s.GetSupplier = &GetSupplierFn;
    s.GetSurface = &GetSurfaceFn;
    return s;
}
PaintrigSupplierSuite1 MakeSupplierSuite()
{
    PaintrigSupplierSuite1 s{};
    s.NewPen = &NewPenFn;
    s.NewPath = &NewPathFn;
    s.ReleaseObject = &ReleaseFn;
    return s;
}
PaintrigSurfaceSuite1 MakeSurfaceSuite()
{
    PaintrigSurfaceSuite1 s{};
    s.SaveState = &SaveFn;
    s.RestoreState = &RestoreFn;
    s.FillRect = &FillRectFn;
    s.StrokePath = &StrokeFn;
    return s;
}
PaintrigPathSuite1 MakePathSuite()
{
    PaintrigPathSuite1 s{};
    s.MoveTo = &MoveToFn;
    s.LineTo = &LineToFn;
    return s;
}
const PaintrigDrawSuite1 kDrawSuite = MakeDrawSuite();
const PaintrigSupplierSuite1 kSupplierSuite = MakeSupplierSuite();
const PaintrigSurfaceSuite1 kSurfaceSuite = MakeSurfaceSuite();
const PaintrigPathSuite1 kPathSuite = MakePathSuite();

struct SuiteEntry {
    int32_t version;
    const void* table;
};
const std::map<std::string, SuiteEntry>& Suites()
{
    static const std::map<std::string, SuiteEntry> suites{
        {kPFPixelFormatSuite, {1, &kPixelFormatSuite}},
        {kPFBackgroundFrameSuite, {1, &kBackgroundSuite}},
        {kPFParamUtilsSuite, {kPFParamUtilsSuiteVersion, kParamUtilsSuite}},
        {kPaintrigDrawSuite, {1, &kDrawSuite}},
        {kPaintrigSupplierSuite, {1, &kSupplierSuite}},
        {kPaintrigSurfaceSuite, {1, &kSurfaceSuite}},
        {kPaintrigPathSuite, {1, &kPathSuite}},
    };
    return suites;
}

HBErr AcquireFn(const char* name, int32_t version, const void** out)
{
    *out = nullptr;
    auto it = Suites().find(name);
    if (it == Suites().end() || it->second.version != version || gHost->missingSuites.count(name))
        return kHBErrSuiteNotFound;
    ++gHost->acquired[name];
    *out = it->second.table;
    return kHBNoError;
}

HBErr ReleaseFn(const char* name, int32_t version)
{
    auto it = Suites().find(name);
    EXPECT_TRUE(it != Suites().end() && it->second.version == version) << name << " " << version;
    ++gHost->released[name];
    return kHBNoError;
}

HBBasicSuite MakeBasic()
{
    HBBasicSuite b{};
    b.AcquireSuite = &AcquireFn;
    b.ReleaseSuite = &ReleaseFn;
    return b;
}
HBBasicSuite gBasic = MakeBasic();

} // namespace

RecordingHost* RecordingHost::Current() { return gHost; }

RecordingHost::RecordingHost(const std::string& plugin)
{
    gHost = this;
    const std::string path = std::string(QVT_EFFECTS_DIR) + "/" + plugin;
    EXPECT_EQ(QDR::Module::Load(zereviz::utility::UTF8to16(path), mModule), QDR::kSuccess) << path;
    if (mModule)
        mEntry = reinterpret_cast<PF_EntryFunc>(mModule->GetProcAddress("main"));
    EXPECT_NE(mEntry, nullptr);
    mUtils.host_new_handle = &NewHandleFn;
    mUtils.host_dispose_handle = &DisposeHandleFn;
    mUtils.host_get_handle_size = &HandleSizeFn;
    mUtils.sprintf = &SprintfFn;
    mUtils.strcpy = &StrcpyFn;
    in.utils = &mUtils;
    in.inter.add_param = &AddParamFn;
    in.inter.register_ui = &RegisterUIFn;
    in.inter.create_text_object = &CreateTextObjectFn;
    in.inter.get_localized_string = &LocalizedFn;
    in.inter.release_text_object = &ReleaseTextObjectFn;
    in.effect_ref = reinterpret_cast<PF_ProgPtr>(this);
    in.pica_basicP = &gBasic;
    in.width = 720;
    in.height = 480;
    in.downsample_x = in.downsample_y = in.pixel_aspect_ratio = PF_RationalScale{1, 1};
    in.time_scale = 30;
}

RecordingHost::~RecordingHost()
{
    gHandles.clear();
    gHost = nullptr;
}

PF_Handle RecordingHost::NewHandle(uint64_t size)
{
    if (newHandleFails)
        return nullptr;
    auto block = std::make_unique<Block>();
    // Fresh handles are not cleared by every host: mark them.
    block->bytes.assign(size_t(size), 0xA5);
    block->data = block->bytes.data();
    PF_Handle h = &block->data;
    gHandles[h] = std::move(block);
    return h;
}

int RecordingHost::LiveHandles() const { return int(gHandles.size()); }

PF_Err RecordingHost::Call(int32_t command, PF_ParamDef** params, PF_LayerDef* output, void* extra)
{
    std::memset(&out, 0, sizeof out);
    in.pica_basicP = noBasicSuite ? nullptr : &gBasic;
    if (!mEntry)
        return -1;
    const PF_Err err = mEntry(command, &in, &out, params, output, extra);
    if (command == PF_Cmd_GLOBAL_SETUP && err == PF_Err_NONE)
        in.global_data = out.global_data;
    return err;
}

void RecordingHost::SetUpEffect()
{
    ASSERT_EQ(Call(PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
    ASSERT_EQ(Call(PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
    in.num_params = out.num_params;
    mParams.clear();
    mParams.push_back(std::make_unique<PF_ParamDef>());
    std::memset(mParams[0].get(), 0, sizeof(PF_ParamDef));
    for (const PF_ParamDef& def : added)
        mParams.push_back(std::make_unique<PF_ParamDef>(def));
    mParamArray.clear();
    for (auto& p : mParams)
        mParamArray.push_back(p.get());
}

PF_ParamDef** RecordingHost::Params() { return mParamArray.data(); }

} // namespace fxtest

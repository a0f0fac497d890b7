// PixmoorProxyIn through IngestHost's module and guarded entry, with the
// render server started from the "application" folder: PSD files made by
// ImageMagick and the fixture tool, frames compared with ImageMagick's
// decode read from the frame's last memory row up, and a scripted layer
// dialog registered as the host's private dialog suite.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include <signal.h>
#include <unistd.h>

#include "../../../plugins/importers/AudioBlockReader/tests/ImporterTestSupport.h"
#include "FrameKit/Vovi.h"
#include "HoneybellSupport/HoneybellSupport.h"
#include "IngestHost/HostSuites.h"
#include "KLX/KLX.h"
#include "PixmoorSettings.h"
#include "QDR/Directory.h"
#include "Win32/SharedObjects.h"
#include "pixmoor/PixmoorPrefsDialogDataExchange.h"
#include "pixmoor/PixmoorProtocol.h"
#include "sdk/PrivateDialogSuite.h"

namespace {

using namespace importertest;
using namespace pixmoor;

const Environment sEnvironment;

// ---- the scripted dialog ----

struct DialogScript {
    // Positions in the layer list as the dialog shows it, bottom layer first, not layer IDs. With
    // ThreeLayers, {0, 2} means bg and b; the importer turns positions into IDs and stores them
    // top-most first.
    std::vector<uint32_t> choose; // the selection the user leaves
    // As the ChoicesBecomeSettings table has it: 0 takes the merged image and drops the selection,
    // 1 merges the chosen layers, 2 keeps the choice unmerged, 3 asks for separate layers.
    uint32_t mode = 0;
    bool cancel = false;
    int runs = 0;
    std::vector<std::u16string> names; // what the dialog was shown
    std::vector<uint32_t> initialSelection;
    // 99 is none of the modes 0 to 3 used here, so a check of the opening mode fails when the
    // dialog did not run.
    uint32_t initialMode = 99;
    std::u16string fileName;
    // Called while the dialog is open, that is, inside the importer's own settings call and on its
    // thread.
    std::function<void()> during;
};
// Global because the suite's function pointer carries no context argument. SetUp resets it, and a
// test that runs several dialogs must reset it between them.
DialogScript gScript;

// Plays the user: it first copies what the importer offers into gScript, then writes the scripted
// choices back through the same exchange object. The test reads gScript after the importer's call
// has returned.
int32_t RunScriptedDialog(const char* identifier, QDR::QDRUnknown* object)
{
    if (std::string(identifier) != "tollanware.framewell.ui.PixmoorImporter.Settings.Modal" || !object)
        return kPrivateDialogUnknownID;
    // A successful QueryInterface hands out a reference of its own, which the Release at the end
    // gives back. The early returns before that point hold none.
    void* raw = nullptr;
    if (object->QueryInterface(IImporterPixmoorPrefsDialogDataExchange::kIID, &raw) != 0)
        return kPrivateDialogBadArgument;
    auto* x = static_cast<IImporterPixmoorPrefsDialogDataExchange*>(raw);
    ++gScript.runs;
    gScript.names.clear();
    for (const PixmoorLayerEntry& e : x->GetLayers())
        gScript.names.push_back(e.name);
    gScript.initialSelection = x->GetSelectedLayers();
    gScript.initialMode = x->GetImportAs();
    gScript.fileName = x->GetFileName();
    // Runs after the opening state was recorded and before the choices are set, so the hook sees a
    // dialog the user has not yet answered.
    if (gScript.during)
        gScript.during();
    // The choices are written even when the script cancels. An importer that did not look at the
    // cancelled flag would then change the block, which CancelledDialogKeepsTheBlock would notice.
    x->SetSelectedLayers(gScript.choose);
    x->SetImportAs(gScript.mode);
    x->SetCancelled(gScript.cancel);
    x->Release();
    // A cancelled dialog still returns no error; the cancellation travels through SetCancelled
    // alone.
    return kPrivateDialogNoError;
}

// Has static storage because its address is handed to RegisterSuite and must stay valid for as
// long as the module may use the suite.
const PrivateDialogSuite1 sDialogSuite = {&RunScriptedDialog};

// ---- picture functions of the host's legacy record ----

std::atomic<int> gDisposed{0};
void* PicturePixels(void* h) { return voviGetPixels(static_cast<VOviHandle>(h)); }
int32_t PictureRowBytes(void* h) { return voviGetRowbytes(static_cast<VOviHandle>(h)); }
// Counts disposals that come in through the host's function table. File::Frame calls voviDispose
// directly, so the pictures the tests themselves release do not disturb the count.
void PictureDispose(void* h)
{
    ++gDisposed;
    voviDispose(static_cast<VOviHandle>(h));
}
int32_t PictureLock(void* h) { return voviLockPixels(static_cast<VOviHandle>(h)); }
void PictureUnlock(void* h) { voviUnlockPixels(static_cast<VOviHandle>(h)); }

// Quotes a path for the shell commands given to RunTool. The text must hold no single quote
// itself, as that would end the quoting early.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Gives a test a running host, the importer module loaded into it and a folder for its files.
// Tests drive the importer through Call, mostly by way of the nested File, and look at the shared
// request block to see what was sent to the render server.
class ProxyInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        IngestHost::Initialize();
        // Must come before Load: the importer starts its render server from this folder while
        // loading, and Load fails when the server is not there, as StartFailsWithoutTheServer
        // checks.
        QDR::DirectoryRegistry::RegisterDirectory(u"application", U16(PIXMOOR_SERVER_DIR));
        piSuites* suites = IngestHost::GetImporterSuites();
        ASSERT_NE(suites, nullptr);
        PlugVoviFuncs* vovi = suites->voviFuncs; // a packed record: read by value
        ASSERT_NE(vovi, nullptr);
        // The picture functions go into the host's table before the module is loaded, so they are
        // in place whenever the importer comes to use them.
        vovi->slot[0] = reinterpret_cast<piProc>(&PicturePixels);
        vovi->slot[2] = reinterpret_cast<piProc>(&PictureRowBytes);
        vovi->slot[4] = reinterpret_cast<piProc>(&PictureDispose);
        vovi->slot[5] = reinterpret_cast<piProc>(&PictureLock);
        vovi->slot[6] = reinterpret_cast<piProc>(&PictureUnlock);
        ASSERT_EQ(
            Zq::HoneybellSupport::RegisterSuite(kPrivateDialogSuiteName, kPrivateDialogSuiteVersion, &sDialogSuite), 0);
        gScript = DialogScript{};
        std::string reason;
        ASSERT_EQ(Ingest::ImporterModule::Load(U16(PIXMOOR_PROXYIN), mModule, &reason), QDR::kSuccess) << reason;
    }
    void TearDown() override
    {
        // The module goes before the host shuts down, because unloading it takes its purge
        // callback out of the host's list.
        mModule.reset();
        IngestHost::Shutdown();
        QDR::DirectoryRegistry::ResetDirectories();
    }
    // Returns the importer's own result code unchanged. What p1 and p2 point to depends on the
    // selector: some calls pass a plain index in p1 instead of a pointer.
    int32_t Call(int32_t selector, void* p1, void* p2) { return mModule->CallEntry(selector, p1, p2); }

    // Solid layers on a 40 x 30 canvas, the merged image their flatten.
    std::string Psd(const std::string& name, const std::string& layers, int depth = 8)
    {
        // The range 0--1 clones the whole list of layers; their flatten is inserted at index 0,
        // where a PSD written by ImageMagick keeps its merged image. The layers therefore start at
        // index 1 in ImageMagick's numbering, but at 0 in the importer's dialog.
        std::string path = mDir.File(name);
        RunTool("/usr/bin/convert " + layers + " '(' -clone 0--1 -background none -flatten ')' -insert 0 -depth " +
                    std::to_string(depth) + " -compress RLE " + Quote(path),
                "imagemagick");
        return path;
    }
    // From the bottom up: bg fills the canvas, a covers x 5 to 14 and y 5 to 14, b covers x 12 to
    // 31 and y 8 to 27. The two small layers share x 12 to 14 and y 8 to 14, so the stacking order
    // shows in the pixels.
    std::string ThreeLayers(const std::string& name, int depth = 8)
    {
        return Psd(name,
                   "'(' -size 40x30 xc:red -repage 40x30+0+0 -set label bg ')' "
                   "'(' -size 10x10 xc:lime -repage 40x30+5+5 -set label a ')' "
                   "'(' -size 20x20 xc:blue -repage 40x30+12+8 -set label b ')'",
                   depth);
    }
    // Index 0 is the merged image. The result is 8-bit RGBA, top row first, which is the order
    // File::Frame delivers too, so the two can be compared byte by byte.
    std::vector<uint8_t> MagickRgba(const std::string& path, int index)
    {
        std::string out;
        RunTool("/usr/bin/convert " + Quote(path + "[" + std::to_string(index) + "]") + " -depth 8 rgba:-",
                "imagemagick", &out);
        return std::vector<uint8_t>(out.begin(), out.end());
    }
    // The request block the importer last wrote (opened as its peer does).
    uint64_t RequestField(uint32_t offset, int width = 4)
    {
        // The name carries this process's ID, so the block opened is the one belonging to the
        // importer loaded here.
        const std::string name =
            PixmoorObjectName(kRequestMappingPrefix, KLX::GetApplicationType(), uint32_t(::getpid()));
        Win32::SharedMapping* m = Win32::OpenSharedMapping(name, kRequestSize);
        // All 64 bits set cannot be mistaken for a 4-byte field, whose largest value is
        // 0xFFFFFFFF, so a failed open does not pass for a read value.
        if (!m)
            return ~0ull;
        auto* v = static_cast<const uint8_t*>(Win32::MapSharedView(m, kRequestSize, false));
        // The value is copied out while the view is still mapped; v points nowhere valid after the
        // unmapping below.
        uint64_t value = width == 8 ? ReadField<uint64_t>(v, offset) : ReadField<uint32_t>(v, offset);
        Win32::UnmapSharedView(const_cast<uint8_t*>(v), kRequestSize);
        Win32::CloseSharedMapping(m);
        return value;
    }

    // One file as the host keeps it.
    struct File {
        // A plain pointer: the File must be gone before the fixture's module is, since the
        // destructor calls through it. Locals of a test body meet this, as they end before
        // TearDown.
        ProxyInTest* test;
        std::u16string path;
        ImportFileAccessRecord access{};
        ImportFileInfoRecord info{};
        // -1 stands for a file that is not open. Opening stores the server's document ID here and
        // closing puts -1 back.
        int64_t handle = -1;
        // access.path points into this object's own string, so a File must not be copied or moved:
        // the new object's record would still point into the old one.
        File(ProxyInTest* t, const std::string& p) : test(t), path(U16(p)) { access.path = path.c_str(); }
        ~File()
        {
            // The importer frees its private data here, while the settings block belongs to the
            // host side and is freed below with the host's own allocator, even when the importer
            // made it.
            test->Call(kImportSelDispose, &handle, info.privateData);
            if (info.settings)
                IngestHost::GetImporterSuites()->memFuncs->disposePtr(static_cast<piPtr>(info.settings));
        }
        int32_t Open() { return test->Call(kImportSelOpenFile, &handle, &access); }
        // Returns 18 when another stream follows and 19 for the last one. The same record is used
        // for repeated calls, so the settings and private data left by an earlier call, or a block
        // planted by the test, go in again with the next.
        int32_t Info(int32_t stream = 0)
        {
            info.audioStreamIndex = stream;
            return test->Call(kImportSelGetFileInfo, &access, &info);
        }
        // Needs a block in info.settings: call Info first, or plant a block.
        PixmoorImportSettings& Settings() { return *static_cast<PixmoorImportSettings*>(info.settings); }
        // Reads the importer's private record in place. This works because test and module share
        // the struct's declaration, and needs a successful Info before it.
        PixmoorFileRecord* Record() { return static_cast<PixmoorFileRecord*>(info.privateData); }
        // A frame at a host time; the picture's pixels as RGBA from the last
        // memory row up (or its 16-bit samples).
        int32_t Frame(int64_t time, uint32_t format, std::vector<uint8_t>* rgba = nullptr, int32_t* w = nullptr,
                      int32_t* h = nullptr)
        {
            ImportFrameFormat wanted{0, 0, format};
            ImportGetFrameRequest req{};
            req.privateData = info.privateData;
            req.time = time;
            req.formats = &wanted;
            req.formatCount = 1;
            void* picture = nullptr;
            req.outFrame = &picture;
            const int32_t r = test->Call(kImportSelGetFrame, &handle, &req);
            // Without a picture the outputs stay as the caller set them, even when the result is
            // 0. Callers that want pixels must therefore check the buffer's size as well.
            if (r != 0 || !picture)
                return r;
            auto v = static_cast<VOviHandle>(picture);
            FK_Rect b;
            voviGetBounds(v, &b);
            const int32_t width = b.right - b.left, height = b.bottom - b.top;
            if (w)
                *w = width;
            if (h)
                *h = height;
            if (rgba) {
                const auto* px = static_cast<const uint8_t*>(voviGetPixels(v));
                const int32_t rb = voviGetRowbytes(v);
                rgba->clear();
                // The last memory row becomes the first output row: of 30 rows, row 29 comes
                // first. Each pixel is read as four bytes in the order B, G, R, A and written as
                // R, G, B, A, which suits kFormatBgra8.
                for (int32_t y = height - 1; y >= 0; --y)
                    for (int32_t x = 0; x < width; ++x) {
                        // Rows are stepped by the picture's row bytes, not by width * 4, since
                        // rows may be padded.
                        const uint8_t* p = px + ptrdiff_t(y) * rb + x * 4;
                        rgba->insert(rgba->end(), {p[2], p[1], p[0], p[3]});
                    }
            }
            // A delivered picture belongs to the caller, so it is released here on the success
            // path.
            voviDispose(v);
            return 0;
        }
    };

    // Runs selector 38 on a block (null: none) and answers the result.
    int32_t Dialog(File& f, std::vector<uint8_t>* block, bool isNew, uint32_t* sizeOut = nullptr)
    {
        ImportSettingsDialogRecord d{};
        d.settings = block ? block->data() : nullptr;
        // No block goes in as size 0. The importer writes its settings straight into the vector's
        // storage, so the caller finds the changes in the same block.
        d.size = block ? uint32_t(block->size()) : 0;
        d.isNew = isNew ? 1 : 0;
        const int32_t r = Call(kImportSelSettingsDialog, &f.access, &d);
        // The size field goes both ways: after a call without a block it holds the number of bytes
        // the host should provide.
        if (sizeOut)
            *sizeOut = d.size;
        return r;
    }

    Ingest::ImporterModule::Ptr mModule;
    TempDir mDir;
};

TEST_F(ProxyInTest, StartupFormatsAndConstantSelectors)
{
    const ImportInitRecord& init = mModule->GetInitRecord();
    EXPECT_EQ(init.capability[8], KLX::Feature::MultipleSequences() ? 1 : 0); // +36
    EXPECT_EQ(init.capability[10], 0);                                        // +44
    EXPECT_EQ(init.capability[12], 10);                                       // +52
    ASSERT_EQ(mModule->GetFormats().size(), 1u);
    const Ingest::ImporterFormat& f = mModule->GetFormats()[0];
    EXPECT_EQ(f.fileType, IMPORT_FOURCC('8', 'B', 'P', 'S'));
    EXPECT_EQ(f.flags, 0xE010u);
    EXPECT_EQ(f.name, "Pixmoor");
    EXPECT_EQ(f.shortName, "Pixmoor");
    EXPECT_TRUE(mModule->HandlesExtension(u"psd"));
    ImportFormatRecord rec{};
    // Index 1 is past the single format, and 301 ends the list. The pixel format query ends its
    // list with the same code.
    EXPECT_EQ(Call(kImportSelGetFormat, reinterpret_cast<void*>(intptr_t(1)), &rec), 301);
    struct Case {
        int32_t selector, result;
    } cases[] = {{36, 101}, {2, 3}, {48, 3}, {60, 3}};
    // Both arguments are null, so the importer has to answer these selectors without reading
    // either of them.
    for (const Case& c : cases)
        EXPECT_EQ(Call(c.selector, nullptr, nullptr), c.result) << c.selector;
}

TEST_F(ProxyInTest, StartFailsWithoutTheServer)
{
    // The fixture has already loaded a module with a working server folder. It is dropped and the
    // host restarted, so that the load below starts afresh with a folder that holds no server.
    mModule.reset();
    IngestHost::Shutdown();
    IngestHost::Initialize();
    QDR::DirectoryRegistry::RegisterDirectory(u"application", U16(mDir.Path()));
    Ingest::ImporterModule::Ptr module;
    std::string reason;
    EXPECT_NE(Ingest::ImporterModule::Load(U16(PIXMOOR_PROXYIN), module, &reason), QDR::kSuccess);
    EXPECT_NE(reason.find("-1"), std::string::npos) << reason;
}

TEST_F(ProxyInTest, OpenInfoFormatsAndFrames)
{
    const std::string eight = ThreeLayers("eight.psd");
    const std::string sixteen = ThreeLayers("sixteen.psd", 16);
    {
        File f(this, eight);
        ASSERT_EQ(f.Open(), 0);
        EXPECT_EQ(f.handle, 1) << "the server's document ID";
        // A merged import has one stream, so the first answer is already the last one.
        EXPECT_EQ(f.Info(), 19);
        ASSERT_NE(static_cast<void*>(f.info.settings), nullptr) << "a new settings block";
        EXPECT_EQ(IngestHost::GetImporterSuites()->memFuncs->getPtrSize(static_cast<piPtr>(f.info.settings)), 1232u);
        EXPECT_EQ(f.Settings().version, 11u);
        EXPECT_EQ(f.Settings().layerCount, 3u);
        // The unary plus passes a temporary value. EXPECT_EQ takes its arguments by reference,
        // which cannot be bound to a field of a packed record.
        EXPECT_EQ(+f.info.hasVideo, 1);
        EXPECT_EQ(+f.info.width, 40);
        EXPECT_EQ(+f.info.height, 30);
        EXPECT_EQ(+f.info.depth, 32);
        EXPECT_EQ(+f.info.alphaType, 1);
        EXPECT_EQ(+f.info.isStill, 1);
        EXPECT_EQ(+f.info.stillKind, 1);
        EXPECT_EQ(+f.info.pixelAspectNum, 1);
        EXPECT_EQ(+f.info.pixelAspectDen, 1);
        EXPECT_EQ(+f.info.reserved54, 1);
        EXPECT_EQ(+f.info.videoScale, 600u);
        EXPECT_EQ(+f.info.videoSampleSize, 1u);
        EXPECT_EQ(+f.info.videoDuration, 0u);
        EXPECT_EQ(std::u16string(f.info.displayName), u"eight.psd");

        ImportPixelFormatBuffer pf{};
        pf.withPrivateData.privateData = f.info.privateData;
        EXPECT_EQ(Call(kImportSelGetPixelFormat, nullptr, &pf), 0);
        EXPECT_EQ(pf.withPrivateData.pixelFormat, kFormatBgra8);
        EXPECT_EQ(Call(kImportSelGetPixelFormat, reinterpret_cast<void*>(intptr_t(1)), &pf), 301);
        ImportPixelFormatBuffer none{};
        // No private data gives 37 here, but 5 from the frame size query below; the two selectors
        // report the same lack differently.
        EXPECT_EQ(Call(kImportSelGetPixelFormat, nullptr, &none), 37);

        ImportFrameSizeRecord size{};
        size.privateData = f.info.privateData;
        EXPECT_EQ(Call(kImportSelGetFrameSize, &size, nullptr), 0);
        EXPECT_EQ(size.width, 40);
        EXPECT_EQ(size.height, 30);
        ImportFrameSizeRecord noRecord{};
        EXPECT_EQ(Call(kImportSelGetFrameSize, &noRecord, nullptr), 5);

        std::vector<uint8_t> rgba;
        int32_t w = 0, h = 0;
        ASSERT_EQ(f.Frame(0, kFormatBgra8, &rgba, &w, &h), 0);
        ASSERT_EQ(w, 40);
        ASSERT_EQ(h, 30);
        const std::vector<uint8_t> want = MagickRgba(eight, 0);
        ASSERT_EQ(rgba.size(), want.size());
        int worst = 0;
        for (size_t i = 0; i < want.size(); ++i)
            worst = std::max(worst, std::abs(int(rgba[i]) - int(want[i])));
        // A difference of one step in 255 per sample, alpha included, is allowed for rounding
        // between the two decoders.
        EXPECT_LE(worst, 1);
    }
    {
        File f(this, sixteen);
        ASSERT_EQ(f.Open(), 0);
        ASSERT_EQ(f.Info(), 19);
        ImportPixelFormatBuffer pf{};
        pf.withPrivateData.privateData = f.info.privateData;
        EXPECT_EQ(Call(kImportSelGetPixelFormat, nullptr, &pf), 0);
        // Both depths report kFormatBgra8 or kFormatBgra16 by the file's own bit depth, here 16
        // bits per channel.
        EXPECT_EQ(pf.withPrivateData.pixelFormat, kFormatBgra16);
    }
}

// Relies on the request block keeping its last command: when the command is unchanged after a
// close, that close sent nothing.
TEST_F(ProxyInTest, CloseSendsOnlyForOpenFiles)
{
    File f(this, ThreeLayers("close.psd"));
    ASSERT_EQ(f.Open(), 0);
    ASSERT_EQ(f.Info(), 19);
    EXPECT_EQ(RequestField(kRequestCommand, 8), kPixmoorGetFileInfo);
    int64_t closed = -1;
    EXPECT_EQ(Call(kImportSelCloseFile, &closed, nullptr), 0);
    EXPECT_EQ(RequestField(kRequestCommand, 8), kPixmoorGetFileInfo) << "nothing sent";
    EXPECT_EQ(Call(kImportSelCloseFile, &f.handle, nullptr), 0);
    EXPECT_EQ(RequestField(kRequestCommand, 8), kPixmoorCloseFile);
    // For this command the path field of the request carries the document ID instead of a path,
    // here 1, the ID that opening returned.
    EXPECT_EQ(RequestField(kRequestPath, 8), 1u);
    EXPECT_EQ(f.handle, -1);
}

// The importer divides the host time by the ticks of one frame and rounds down: 1.001 frames give
// index 1, 0.999 frames give 0, and 5 frames give 5. With a time scale of 0 there is no frame
// length, and the index is 0.
TEST_F(ProxyInTest, FrameIndexFromTheHostTime)
{
    File f(this, ThreeLayers("time.psd"));
    ASSERT_EQ(f.Open(), 0);
    ASSERT_EQ(f.Info(), 19);
    int64_t perFrame = 0;
    ASSERT_EQ(IngestHost::GetLegacySuite1()->RateToTicksPerFrame(600, 1, &perFrame), 0);
    // Above 1000 ticks, a thousandth of a frame is more than one tick. The integer products below
    // then really land on either side of the frame boundary instead of rounding onto it.
    ASSERT_GT(perFrame, 1000);
    struct Case {
        int64_t time;
        uint32_t scale;
        uint32_t frame;
    } cases[] = {{perFrame * 1001 / 1000, 600, 1},
                 {perFrame * 999 / 1000, 600, 0},
                 {perFrame * 5, 600, 5},
                 {perFrame * 1001 / 1000, 0, 0}};
    for (const Case& c : cases) {
        // The scale is written straight into the importer's private record, since Info reports 600
        // for these files and the case with 0 could not be reached otherwise.
        f.Record()->timeScale = c.scale;
        EXPECT_EQ(f.Frame(c.time, kFormatBgra8), 0);
        EXPECT_EQ(RequestField(kFrameIndex), c.frame) << c.time << " at " << c.scale;
    }
}

TEST_F(ProxyInTest, SeparateLayersGiveOneStreamEach)
{
    File f(this, ThreeLayers("streams.psd"));
    ASSERT_EQ(f.Open(), 0);
    // A block of version 7 that asks for separate layers.
    auto* old = reinterpret_cast<uint32_t*>(IngestHost::GetImporterSuites()->memFuncs->newPtr(20));
    // Five 32-bit fields, 20 bytes: the version, its signature, the kNoLayerIndex value, and two
    // more, of which the last one asks for separate layers. ProxyInDialog::Ids sets the fourth to
    // 0 and gets separate streams as well.
    const uint32_t fields[] = {7, 0x07070707, 0xFFFFFFFF, 1, 1};
    std::memcpy(old, fields, 20);
    f.info.settings = old;
    EXPECT_EQ(f.Info(0), 18) << "another layer follows";
    // An ASSERT, because the next line frees the old block. Had the importer kept it, going on
    // would free it a second time in File's destructor.
    ASSERT_NE(static_cast<void*>(f.info.settings), static_cast<void*>(old)) << "the old block is replaced";
    IngestHost::GetImporterSuites()->memFuncs->disposePtr(reinterpret_cast<piPtr>(old));
    EXPECT_EQ(+f.info.separateLayers, 1);
    PixmoorImportSettings& s = f.Settings();
    EXPECT_EQ(s.separateLayers, 1u);
    // No layer is selected, yet the ID list is filled: with separate layers it names the file's
    // layers, and the stream index counts through it.
    EXPECT_EQ(s.count, 0u);
    // The IDs, top-most first: b, a, bg.
    EXPECT_GT(s.ids[0], s.ids[1]);
    EXPECT_GT(s.ids[1], s.ids[2]);
    // The private record holds its own copy of the settings, which must agree with the block
    // handed back to the host.
    EXPECT_EQ(f.Record()->settings.ids[0], s.ids[0]);
    // Stream 2 of three belongs to ids[2], the bottom layer. Its display name puts the layer's
    // name before that of the file.
    EXPECT_EQ(f.Info(2), 19) << "the last layer";
    EXPECT_EQ(+f.info.width, 40);
    EXPECT_EQ(std::u16string(f.info.displayName), u"bg/streams.psd");
}

TEST_F(ProxyInTest, PurgeSendsFreeUnusedMemory)
{
    {
        // An inner scope, so that the File is disposed of while the module is still loaded; its
        // destructor calls into the module that is reset further down.
        File f(this, ThreeLayers("purge.psd"));
        ASSERT_EQ(f.Open(), 0);
        ASSERT_EQ(f.Info(), 19);
        ASSERT_GE(IngestHost::GetReservationCount(), 1u);
        IngestHost::PurgeReservedMemory();
        EXPECT_EQ(RequestField(kRequestCommand, 8), kPixmoorFreeUnusedMemory);
    }
    // Its callback goes with the plug-in.
    const size_t registered = IngestHost::GetReservationCount();
    mModule.reset();
    EXPECT_EQ(IngestHost::GetReservationCount(), registered - 1);
    // Purging again shows that the host no longer calls into the unloaded module; a callback left
    // behind would run code that is gone.
    IngestHost::PurgeReservedMemory();
}

TEST_F(ProxyInTest, DeadServerFailsInfoAndDisposesOfThePicture)
{
    File f(this, ThreeLayers("dead.psd"));
    ASSERT_EQ(f.Open(), 0);
    ASSERT_EQ(f.Info(), 19);
    // The server is this process's only child started by the importer.
    const std::string children =
        "/proc/" + std::to_string(::getpid()) + "/task/" + std::to_string(::getpid()) + "/children";
    std::string text;
    ASSERT_TRUE(RunTool("cat " + Quote(children), "coreutils", &text));
    // The file lists PIDs separated by spaces, and stol stops after the first number. The server
    // must therefore be the first child listed; the process that runs cat may appear after it.
    const pid_t server = pid_t(std::stol(text));
    ASSERT_EQ(::kill(server, SIGKILL), 0);
    EXPECT_EQ(f.Info(), 5) << "a reply that cannot be mapped is a failure";
    // The counter runs on across tests, so the change is measured and not the absolute value.
    const int before = gDisposed.load();
    // A frame fails with 4 where Info fails with 5. By then the importer has already made a
    // picture, which it must give back through the host's table.
    EXPECT_EQ(f.Frame(0, kFormatBgra8), 4);
    EXPECT_EQ(gDisposed.load(), before + 1) << "the picture made for the frame is disposed of";
    // The next open starts the server again, and its file imports.
    File next(this, ThreeLayers("next.psd"));
    ASSERT_EQ(next.Open(), 0);
    EXPECT_EQ(next.Info(), 19);
    std::vector<uint8_t> rgba;
    EXPECT_EQ(next.Frame(0, kFormatBgra8, &rgba), 0);
    EXPECT_FALSE(rgba.empty());
}

// ---- the settings dialog ----

class ProxyInDialog : public ProxyInTest {
protected:
    void SetUp() override
    {
        ProxyInTest::SetUp();
        file = ThreeLayers("dialog.psd");
    }
    // Finds the layer IDs by asking for separate layers, then turns the list round: settings hold
    // b, a, bg, and the result is bg, a, b. An index into the result is thus the same as a
    // position in the dialog.
    std::vector<uint32_t> Ids()
    {
        File f(this, file);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns one.
        EXPECT_EQ(f.Open(), 0);
        // Separate layers fill the ID list, top-most first.
        auto* old = reinterpret_cast<uint32_t*>(IngestHost::GetImporterSuites()->memFuncs->newPtr(20));
        const uint32_t fields[] = {7, 0x07070707, 0xFFFFFFFF, 0, 1};
        std::memcpy(old, fields, 20);
        f.info.settings = old;
        EXPECT_EQ(f.Info(0), 18);
        IngestHost::GetImporterSuites()->memFuncs->disposePtr(reinterpret_cast<piPtr>(old));
        return {f.Settings().ids[2], f.Settings().ids[1], f.Settings().ids[0]}; // list order, bottom first
    }
    std::string file;
};

TEST_F(ProxyInDialog, WithoutABlockAsksForOne)
{
    File f(this, file);
    uint32_t size = 0;
    // The first of two calls a host makes: it learns the size, allocates that much and calls
    // again. The dialog must not appear yet.
    EXPECT_EQ(Dialog(f, nullptr, true, &size), 0);
    EXPECT_EQ(size, 1232u);
    EXPECT_EQ(gScript.runs, 0);
}

TEST_F(ProxyInDialog, ChoicesBecomeSettings)
{
    const std::vector<uint32_t> ids = Ids();
    // Row one, traced: positions 0 and 2 are bg and b; stored top-most first they become ids[2],
    // ids[0]. Modes 0 and 1 both set merged, and the count tells them apart: 0 means the file's
    // merged image, more means the chosen layers merged.
    struct Case {
        const char* what;
        std::vector<uint32_t> choose;
        uint32_t mode;
        uint32_t count, merged, separate;
        std::vector<uint32_t> want;
    } cases[] = {
        {"entries 0 and 2, mode 2", {0, 2}, 2, 2, 0, 0, {ids[2], ids[0]}},
        {"mode 0 with entries checked", {0, 1}, 0, 0, 1, 0, {}},
        {"entry 1, mode 1", {1}, 1, 1, 1, 0, {ids[1]}},
        {"all, mode 3", {0, 1, 2}, 3, 3, 0, 1, {ids[2], ids[1], ids[0]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        File f(this, file);
        std::vector<uint8_t> block(1232, 0);
        gScript = DialogScript{};
        gScript.choose = c.choose;
        gScript.mode = c.mode;
        // The count before the call is compared with the one after it, so an acquire without its
        // release shows whatever other users the suite has.
        const int acquiredBefore = Zq::HoneybellSupport::GetSuiteAcquireCount(kPrivateDialogSuiteName, 1);
        ASSERT_EQ(Dialog(f, &block, true), 0);
        EXPECT_EQ(Zq::HoneybellSupport::GetSuiteAcquireCount(kPrivateDialogSuiteName, 1), acquiredBefore)
            << "the suite is released after the dialog";
        EXPECT_EQ(gScript.runs, 1);
        EXPECT_EQ(gScript.names, (std::vector<std::u16string>{u"bg", u"a", u"b"}));
        EXPECT_EQ(gScript.initialSelection, (std::vector<uint32_t>{0, 1, 2})) << "a new item: the visible layers";
        EXPECT_EQ(gScript.initialMode, 0u);
        EXPECT_EQ(gScript.fileName, u"dialog"); // the file part, without its extension
        PixmoorImportSettings s;
        // Copied out instead of cast, so the checks work on a real object of the struct type.
        std::memcpy(&s, block.data(), sizeof s);
        EXPECT_EQ(s.version, 11u);
        EXPECT_EQ(s.count, c.count);
        EXPECT_EQ(s.merged, c.merged);
        EXPECT_EQ(s.separateLayers, c.separate);
        for (size_t k = 0; k < c.want.size(); ++k)
            EXPECT_EQ(s.ids[k], c.want[k]) << k;
        // Index 0 is the top-most layer, b. Separate layers carry their own opacity, in percent,
        // and blend mode in the block.
        if (c.separate) {
            EXPECT_EQ(s.opacity[0], 100u);
            EXPECT_EQ(s.blendMode[0], 18u);
        }
    }
}

TEST_F(ProxyInDialog, CancelledDialogKeepsTheBlock)
{
    File f(this, file);
    std::vector<uint8_t> block(1232, 0x5A);
    PixmoorImportSettings stored;
    InitPixmoorImportSettings(stored);
    // One layer selected and not merged: this pair is what the importer reads back as mode 2,
    // checked at the end.
    stored.count = 1;
    stored.merged = 0;
    std::memcpy(block.data(), &stored, sizeof stored);
    const std::vector<uint8_t> before = block;
    gScript.cancel = true;
    gScript.choose = {0};
    gScript.mode = 2;
    // 300 tells the host that the user cancelled, which is different from the 0 of an accepted
    // dialog.
    EXPECT_EQ(Dialog(f, &block, false), 300);
    EXPECT_EQ(block, before);
    EXPECT_EQ(gScript.initialMode, 2u) << "a stored layer choice opens in its mode";
}

TEST_F(ProxyInDialog, EmptyLayerListRunsNoDialog)
{
    // A flat RGB file without layers: 4 x 2 red, raw.
    std::vector<uint8_t> psd = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0,
                                0,   4,   0,   8,   0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The 40 bytes above are the 26-byte header, three empty sections of four length bytes each,
    // and two bytes of compression 0, raw. The samples follow plane by plane, 4 x 2 = 8 bytes
    // each: red full, green and blue zero.
    for (int c = 0; c < 3; ++c)
        psd.insert(psd.end(), 8, uint8_t(c == 0 ? 255 : 0));
    const std::string flat = mDir.File("flat.psd");
    WriteBytes(flat, psd);
    File f(this, flat);
    // A non-zero fill, so that even a cleared block would be noticed.
    std::vector<uint8_t> block(1232, 0x11);
    const std::vector<uint8_t> before = block;
    EXPECT_EQ(Dialog(f, &block, true), 0);
    EXPECT_EQ(gScript.runs, 0);
    EXPECT_EQ(block, before);
}

TEST_F(ProxyInDialog, FrameRequestWaitsForTheDialog)
{
    File frames(this, file);
    ASSERT_EQ(frames.Open(), 0);
    ASSERT_EQ(frames.Info(), 19);
    // Shared between the two threads, hence atomic. dialogEnded is set by the dialog's thread as
    // the last thing in the hook, and frameAfterDialog keeps what the frame's thread saw of it
    // once its request returned.
    std::atomic<bool> started{false}, dialogEnded{false}, frameDone{false}, frameAfterDialog{false};
    // Declared outside the hook because it can be joined only after the dialog call returns.
    // Joining inside the hook would deadlock: the frame waits for the dialog, and the dialog would
    // wait for the frame.
    std::thread other;
    gScript.choose = {0};
    gScript.mode = 1;
    gScript.during = [&] {
        other = std::thread([&] {
            started = true;
            EXPECT_EQ(frames.Frame(0, kFormatBgra8), 0);
            frameAfterDialog = dialogEnded.load();
            frameDone = true;
        });
        // Makes sure the other thread is running before the dialog ends. The flag is set just
        // before the request, so the order itself is settled by frameAfterDialog.
        while (!started)
            std::this_thread::yield();
        EXPECT_FALSE(frameDone.load()) << "the frame waits for the dialog";
        dialogEnded = true;
    };
    File f(this, file);
    std::vector<uint8_t> block(1232, 0);
    EXPECT_EQ(Dialog(f, &block, true), 0);
    other.join();
    EXPECT_TRUE(frameDone.load());
    EXPECT_TRUE(frameAfterDialog.load());
}

// The seam: a settings block that selects one layer gives frames of it alone.
TEST_F(ProxyInDialog, OneChosenLayerGivesFramesOfItAlone)
{
    File f(this, file);
    std::vector<uint8_t> block(1232, 0);
    gScript.choose = {2}; // "b", the blue 20 x 20 layer
    gScript.mode = 2;
    // The dialog works from the access record, so the file need not be open yet. The chosen
    // settings are planted before Open and Info, as a host would do with a stored item.
    ASSERT_EQ(Dialog(f, &block, true), 0);
    // With layerSize set, the picture takes the layer's own 20 x 20 size instead of the 40 x 30
    // canvas. The struct is packed to one byte, so the cast makes no demand on the vector's
    // alignment.
    reinterpret_cast<PixmoorImportSettings*>(block.data())->layerSize = 1;
    // Allocated by the host's own function because File's destructor gives the block to
    // disposePtr.
    auto* stored = IngestHost::GetImporterSuites()->memFuncs->newPtr(1232);
    std::memcpy(stored, block.data(), 1232);
    f.info.settings = stored;
    ASSERT_EQ(f.Open(), 0);
    ASSERT_EQ(f.Info(0), 19);
    EXPECT_EQ(+f.info.width, 20);
    EXPECT_EQ(+f.info.height, 20);
    std::vector<uint8_t> rgba;
    int32_t w = 0, h = 0;
    ASSERT_EQ(f.Frame(0, kFormatBgra8, &rgba, &w, &h), 0);
    ASSERT_EQ(w, 20);
    ASSERT_EQ(h, 20);
    // Steps pixel by pixel and allows no tolerance: any trace of bg or a, or any transparency,
    // would show as a value other than opaque blue.
    for (size_t p = 0; p < rgba.size(); p += 4)
        ASSERT_EQ(std::vector<uint8_t>(rgba.begin() + ptrdiff_t(p), rgba.begin() + ptrdiff_t(p) + 4),
                  (std::vector<uint8_t>{0, 0, 255, 255}))
            << p;
}

// The user's choice in the layer dialog, the chosen layers merged into one
// picture, gives those layers recomposed: a backdrop under one tile in each
// blend mode the library draws, and text layers (Latin, Arabic, Devanagari;
// their pixels drawn by hb-view, their type data written by the fixture
// tool), come out as psd-tools composites the same choice. The file's stored
// merged image is a plain flatten, so a frame that took it fails.
TEST_F(ProxyInTest, ChosenLayersMergedMatchTheOutsideComposite)
{
    constexpr int kW = 320, kH = 200;
    const struct Mode {
        const char* key;
        const char* name;
    } modes[] = {
        {"norm", "normal"},         {"dark", "darken"},      {"mul ", "multiply"},     {"idiv", "colour burn"},
        {"lbrn", "linear burn"},    {"lite", "lighten"},     {"scrn", "screen"},       {"div ", "colour dodge"},
        {"lddg", "linear dodge"},   {"over", "overlay"},     {"sLit", "soft light"},   {"hLit", "hard light"},
        {"diff", "difference"},     {"smud", "exclusion"},   {"fsub", "subtract"},     {"hue ", "hue"},
        {"sat ", "saturation"},     {"colr", "colour"},      {"lum ", "luminosity"},   {"dkCl", "darker colour"},
        {"lgCl", "lighter colour"}, {"vLit", "vivid light"}, {"lLit", "linear light"}, {"pLit", "pin light"},
        {"hMix", "hard mix"},       {"fdiv", "divide"},
    };
    const struct Text {
        const char* label;
        const char* font;
        const char* text;
        const char* colour;
        const char* blend;
        int x, y;
    } texts[] = {
        {"Latin text", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "AVATAR Wave caf\u00e9 fi", "#1a1a80", "norm",
         6, 108},
        {"Arabic text, multiply", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
         "\u0645\u064e\u0631\u0652\u062d\u064e\u0628\u064b\u0627 \u0628\u0650\u0643\u064f\u0645\u0652", "#803010",
         "mul ", 220, 108},
        {"Devanagari text", "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf",
         "\u0939\u093f\u0928\u094d\u0926\u0940 \u0927\u0930\u094d\u092e", "#105020", "norm", 6, 150},
    };
    const int modeCount = int(std::size(modes));
    // Nine tiles of 32 pixels to a row, 34 apart, starting at 4. The last of the 26, index 25,
    // lands in column 7 of row 2, at x 242 and y 72, and ends at y 104, above the first text at
    // 108.
    auto tileX = [](int i) { return (i % 9) * 34 + 4; };
    auto tileY = [](int i) { return (i / 9) * 34 + 4; };

    // The order of appending fixes the layer indices that the JSON spec and the dialog use: bg is
    // 0, the tiles 1 to 26, the texts 27 to 29 and the note 30.
    std::string layers = "'(' -size 320x200 gradient:#ff8000-#1040ff -set label bg ')' ";
    // The rotation turns each tile's gradient sideways while the backdrop's runs downwards, so a
    // tile meets many pairs of colours. One end is also partly transparent, which brings alpha
    // into the blend.
    for (int i = 0; i < modeCount; ++i)
        layers += "'(' -size 32x32 gradient:#20c040c0-#e020a0 -rotate 90 -repage 320x200+" + std::to_string(tileX(i)) +
                  "+" + std::to_string(tileY(i)) + " -set label m" + std::to_string(i) + " ')' ";
    std::string spec = "{\"layers\": {";
    struct Box {
        int x, y, w, h;
    };
    std::vector<Box> textBoxes;
    for (size_t t = 0; t < std::size(texts); ++t) {
        const Text& c = texts[t];
        const std::string text = mDir.File("text" + std::to_string(t) + ".txt");
        const std::string png = mDir.File("text" + std::to_string(t) + ".png");
        // The text goes to hb-view in a file, so no shell quoting touches its bytes.
        WriteBytes(text, std::vector<uint8_t>(c.text, c.text + std::strlen(c.text)));
        ASSERT_TRUE(RunTool(
            std::string(
                "LC_ALL=C.UTF-8 /usr/bin/hb-view --font-size=22 --margin=2 --background=#00000000 --foreground=") +
                c.colour + " --font-file=" + Quote(c.font) + " --text-file=" + Quote(text) +
                " --output-format=png -o " + Quote(png),
            "libharfbuzz-bin"));
        std::string size;
        ASSERT_TRUE(RunTool("/usr/bin/identify -format '%w %h' " + Quote(png), "imagemagick", &size));
        // The size is known only after the text has been drawn. The checks below make sure that
        // the box lies within the canvas, which psnr relies on when it indexes the pixels.
        Box b{c.x, c.y, 0, 0};
        ASSERT_EQ(std::sscanf(size.c_str(), "%d %d", &b.w, &b.h), 2) << size;
        ASSERT_LE(b.x + b.w, kW);
        ASSERT_LE(b.y + b.h, kH);
        textBoxes.push_back(b);
        layers += "'(' " + Quote(png) + " -repage 320x200+" + std::to_string(c.x) + "+" + std::to_string(c.y) +
                  " -set label t" + std::to_string(t) + " ')' ";
        // The text is pasted into the JSON unescaped, so it must hold no double quote or
        // backslash. The transform is the identity with a shift to the lower left corner of the
        // text's box.
        spec += "\"" + std::to_string(1 + modeCount + int(t)) + "\": {\"blend\": \"" + c.blend +
                "\", \"type\": {\"text\": \"" + c.text + "\", \"transform\": [1, 0, 0, 1, " + std::to_string(c.x) +
                ", " + std::to_string(c.y + b.h) + "]}}, ";
    }
    // The last entry has no comma after it; the note's entry appended by rewrite brings its own in
    // front.
    for (int i = 0; i < modeCount; ++i)
        spec += "\"" + std::to_string(1 + i) + "\": {\"blend\": \"" + modes[i].key + "\"}" +
                (i + 1 < modeCount ? ", " : "");
    // A note on top that the user leaves out: a choice equal to the file's
    // own visibility would answer the stored merged image.
    const int noteIndex = 1 + modeCount + int(std::size(texts));
    layers += "'(' -size 120x40 xc:#ffffff80 -repage 320x200+190+150 -set label note ')' ";
    const std::string base = Psd("base.psd", layers);
    const std::string file = mDir.File("layers.psd"), ref = mDir.File("ref.psd"), refRgba = mDir.File("ref.rgba");
    auto rewrite = [&](const std::string& to, const std::string& layerSpec) {
        const std::string json = to + ".json";
        // The two braces close the layer map and the outer object opened in spec; layerSpec must
        // close its own entry.
        const std::string full = spec + layerSpec + "}}";
        WriteBytes(json, std::vector<uint8_t>(full.begin(), full.end()));
        return RunTool("/usr/bin/python3 " + Quote(PIXMOOR_FIXTURE_TOOL) + " rewrite " + Quote(base) + " " + Quote(to) +
                           " " + Quote(json),
                       "python3");
    };
    const std::string note = ", \"" + std::to_string(noteIndex) + "\": {";
    ASSERT_TRUE(rewrite(file, note + "}"));
    // Both files come from the same base and spec and differ in the note alone. Hiding it in ref
    // gives psd-tools the picture that the user's choice asks of the importer.
    ASSERT_TRUE(rewrite(ref, note + "\"hidden\": true}"));
    ASSERT_TRUE(
        RunTool("/usr/bin/python3 " + Quote(PIXMOOR_FIXTURE_TOOL) + " composite " + Quote(ref) + " " + Quote(refRgba),
                "python3-psd-tools"));
    const std::vector<uint8_t> want = ReadBytes(refRgba);
    ASSERT_EQ(want.size(), size_t(kW * kH * 4));
    const std::vector<uint8_t> stored = MagickRgba(file, 0);

    // The dialog as the user leaves it: every layer but the note checked,
    // merged into one picture.
    std::vector<uint8_t> block(1232, 0);
    File f(this, file);
    // Positions 0 to 29, leaving out the note at 30. The checks on the names below confirm that
    // the note really is the last entry.
    for (int i = 0; i < noteIndex; ++i)
        gScript.choose.push_back(uint32_t(i));
    gScript.mode = 1;
    ASSERT_EQ(Dialog(f, &block, true), 0);
    ASSERT_EQ(gScript.names.size(), size_t(noteIndex + 1));
    ASSERT_EQ(gScript.names.back(), u"note");
    auto* settings = IngestHost::GetImporterSuites()->memFuncs->newPtr(1232);
    std::memcpy(settings, block.data(), 1232);
    f.info.settings = settings;
    ASSERT_EQ(f.Open(), 0);
    ASSERT_EQ(f.Info(0), 19);
    std::vector<uint8_t> got;
    int32_t w = 0, h = 0;
    ASSERT_EQ(f.Frame(0, kFormatBgra8, &got, &w, &h), 0);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);

    // PSNR over the colour samples of a box.
    auto psnr = [&](const std::vector<uint8_t>& a, Box b) {
        double sum = 0;
        size_t n = 0;
        for (int y = b.y; y < b.y + b.h; ++y)
            for (int x = b.x; x < b.x + b.w; ++x)
                for (int k = 0; k < 3; ++k) {
                    const size_t i = size_t(y * kW + x) * 4 + size_t(k);
                    const double d = double(a[i]) - double(want[i]);
                    sum += d * d;
                    ++n;
                }
        return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
    };
    struct Case {
        std::string label;
        Box box;
    };
    std::vector<Case> cases;
    cases.reserve(size_t(modeCount));
    // Each tile is judged by itself: it covers 1024 of 64000 pixels, under 2 percent, so one wrong
    // blend mode could vanish in the figure for the whole picture.
    for (int i = 0; i < modeCount; ++i)
        cases.push_back({modes[i].name, {tileX(i), tileY(i), 32, 32}});
    for (size_t t = 0; t < std::size(texts); ++t)
        cases.push_back({texts[t].label, textBoxes[t]});
    cases.push_back({"whole picture", {0, 0, kW, kH}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const double dB = psnr(got, c.box);
        RecordProperty(c.label + " dB", std::to_string(dB));
        // 35 dB corresponds to a mean squared error of about 20.6, that is, a typical difference
        // of 4.5 steps in 255.
        EXPECT_GE(dB, 35.0);
    }
    // Shows that the limit can tell the two apart: the stored flatten, which ignores the blend
    // modes and includes the note, has to fall below it.
    EXPECT_LT(psnr(stored, {0, 0, kW, kH}), 35.0) << "the stored merged image must not pass for the recomposition";
}

} // namespace

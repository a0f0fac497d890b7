// Every member's request, byte for byte, with a reply that fills its
// outputs, and what it returns; the same members with no server to start.
// The table is written from the command descriptions, apart from the
// library's own.
#include "PipeFixture.h"

#include <cstring>
#include <functional>

#include "Win32/Pipes.h"
#include "qtpipeshim/QTPipeShim.h"

namespace {

// Makes a pointer out of a small number: P(1) is expected in the request as 0x101. Different
// numbers for the arguments of one call let a swapped or dropped argument show in the bytes.
// Nothing may read through such a pointer.
void* P(int n) { return reinterpret_cast<void*>(uintptr_t(0x100 + n)); }
// Brings a returned handle into the integer that Row compares; a null handle becomes 0, as the
// GetMediaHandler row expects for the reply (nil).
int64_t V(const void* p) { return int64_t(reinterpret_cast<intptr_t>(p)); }
// Builds the numbers that the requests carry in decimal: "vide" is 0x76696465, written 1986618469,
// and "soun" is 1936684398.
constexpr uint32_t Code(const char (&c)[5])
{
    // Each char passes through uint8_t first, so a value above 0x7F cannot spread its sign over
    // the higher bytes.
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

// Outputs the members write into.
struct Out {
    // -7 and 7 are values that no row expects in these fields, so an output that was not written
    // fails its check. This holds for the first row that uses a field; later rows find what
    // earlier ones left.
    int32_t i32 = -7, j32 = -7;
    int16_t i16 = -7;
    uint32_t u32 = 7;
    uint8_t u8 = 7;
    // Takes the handles that rows get back. The GetStringFromHandle row puts its result here too:
    // a length byte 0x0b and then the 11 characters of "hello world", where the space does not end
    // the reply.
    void* ptr = nullptr;
    QTRect rect{};
    QTComponentDescription cd{};
    QTCodecInfo codec{};
    QTSpatialSettings spatial{};
    QTTemporalSettings temporal{};
    QTDataRateSettings dataRate{};
    // Four bytes, the same as the count the CopyPixMapPixels row passes.
    uint8_t pixels[4] = {};
};
// Shared by the rows' lambdas, which capture nothing, and not cleared between rows or tests. Some
// rows set the field they depend on in their own call, as the QTGetAtomDataPtr rows do with i32.
// "GetMovieNextInterestingTime 0" instead relies on the 30 that the row before it left in j32, so
// those two must stay together.
Out o;
// Four different values, so the order top, left, bottom, right shows in the request as 1 2 3 4.
const QTRect kRect{1, 2, 3, 4};
const QTComponentDescription kDescription{1, 2, 3, 4, 5};
// Sent after their count, as 2 1986618469 1936684398; with a count of 0 neither goes out, although
// the array is still passed.
const uint32_t kTypes[] = {Code("vide"), Code("soun")};
// Both input and output: the row sends 4 and gets 2 back. Its call sets 4 again first, because the
// table may run more than once in one process.
int16_t gRefNum = 4;

// One call of the library together with what must go out, what comes back and what the caller then
// sees. The tests read different parts: the scripted run uses sends, reply, result and outputs,
// the run without a server uses notStarted, and the movie server run makes the calls without
// comparing.
struct Row {
    // Label for failure messages. It need not be the command word: "GetMovieBox short" sends
    // GetMovieBox.
    const char* member;
    // Wraps the member and brings its return value to 64 bits, whatever its type, so handles,
    // flags and numbers compare alike.
    std::function<int64_t()> call;
    // The whole request. Some arguments do not appear in it, such as the third of SetMovieGWorld.
    // A space inside a path goes out as '*', so "/a b/c.mov" stays one token, "/a*b/c.mov". The
    // text "AB" goes out as the four bytes A | B |, with 0x7C where its UTF-16 units have a zero
    // byte.
    std::string sends;
    // Raw bytes, not escaped yet. GoToBeginningOfMovie is answered x and CFRelease -3, and both
    // must still return 0, which shows that their replies are not examined. In the reply to
    // CopyPixMapPixels 0x7C is ordinary data and has to arrive unchanged.
    std::string reply;
    // 64 bits wide because GetPixelsState returns 4294967295 as an unsigned number, which does not
    // fit a 32-bit int. LockPixels answered 257 has to return 1.
    int64_t result;
    // Either -20 or 0, and members of one group can differ: MCGetCurrentTime gives 0 where
    // MCDoActionPlay gives -20. Look at the member itself when adding a row.
    int64_t notStarted; // without a server
    // Runs right after the call in the scripted test, before the next row writes into o. The
    // default suits members that have no outputs to check.
    std::function<bool()> outputs = [] { return true; };
};

// The order is part of the test. The scripted server gives its answers in turn, so reply n belongs
// to row n. A new row must send exactly one request when it is called, or the rows after it get
// the wrong answers.
const std::vector<Row>& Rows()
{
    // Built on the first call and then kept, so the tests index the same rows. Two rows cover a
    // reply that breaks off: "5 6 x 8" fills top and left, stops at the x, leaves the cleared
    // bottom and right at 0 and returns -50; "400 x" writes 400 and leaves the second output at
    // 30. QTGetAtomDataPtr and QTSetAtomData pick their command by the size given: 18 spatial, 12
    // temporal, 16 data rate, 1 sound.
    static const std::vector<Row> rows = {
        // Not examined: one argument each.
        {"DisposeMovie", [] { return QTDisposeMovie(P(1)); }, "DisposeMovie 0x101", "0", 0, -20},
        {"DisposeGWorld", [] { return QTDisposeGWorld(P(1)); }, "DisposeGWorld 0x101", "0", 0, -20},
        {"UnlockPixels", [] { return QTUnlockPixels(P(1)); }, "UnlockPixels 0x101", "0", 0, -20},
        {"DisposeMovieController", [] { return QTDisposeMovieController(P(1)); }, "DisposeMovieController 0x101", "0", 0, -20},
        {"GoToBeginningOfMovie", [] { return QTGoToBeginningOfMovie(P(1)); }, "GoToBeginningOfMovie 0x101", "x", 0, -20},
        {"DisposeHandle", [] { return QTDisposeHandle(P(1)); }, "DisposeHandle 0x101", "0", 0, -20},
        {"HLock", [] { return QTHLock(P(1)); }, "HLock 0x101", "0", 0, -20},
        {"HUnlock", [] { return QTHUnlock(P(1)); }, "HUnlock 0x101", "0", 0, -20},
        {"DisposeCTable", [] { return QTDisposeCTable(P(1)); }, "DisposeCTable 0x101", "0", 0, -20},
        {"QTDisposeAtomContainer", [] { return QTQTDisposeAtomContainer(P(1)); }, "QTDisposeAtomContainer 0x101", "0", 0, -20},
        {"CFRelease", [] { return QTCFRelease(P(1)); }, "CFRelease 0x101", "-3", 0, -20},
        {"SetMovieBox", [] { return QTSetMovieBox(P(1), &kRect); }, "SetMovieBox 0x101 1 2 3 4", "0", 0, -20},
        {"SetMoviePlayHints", [] { return QTSetMoviePlayHints(P(1), 5, -6); }, "SetMoviePlayHints 0x101 5 -6", "0", 0, -20},
        {"SetMovieGWorld", [] { return QTSetMovieGWorld(P(1), P(2), P(3)); }, "SetMovieGWorld 0x101 0x102", "0", 0, -20},
        {"SetMovieTimeValue", [] { return QTSetMovieTimeValue(P(1), 7); }, "SetMovieTimeValue 0x101 7", "0", 0, -20},
        {"MoviesTask", [] { return QTMoviesTask(P(1), 0); }, "MoviesTask 0x101 0", "0", 0, -20},
        {"SetMovieTimeScale", [] { return QTSetMovieTimeScale(P(1), 600); }, "SetMovieTimeScale 0x101 600", "0", 0, -20},
        {"SetTrackEnabled", [] { return QTSetTrackEnabled(P(1), 1); }, "SetTrackEnabled 0x101 1", "0", 0, -20},
        {"GetMediaSampleDescription", [] { return QTGetMediaSampleDescription(P(1), 2, P(3)); },
         "GetMediaSampleDescription 0x101 2 0x103", "0", 0, -20},
        {"SetPAR_Spacing", [] { return QTSetPAR_Spacing(P(1), 10, 11); }, "SetPAR_Spacing 0x101 10 11", "0", 0, -20},
        // One handle sent, one value read.
        {"GetMovieDuration", [] { return QTGetMovieDuration(P(1)); }, "GetMovieDuration 0x101", "42", 42, 0},
        {"GetMovieTimeScale", [] { return QTGetMovieTimeScale(P(1)); }, "GetMovieTimeScale 0x101", "600", 600, 0},
        {"QTGetPixMapHandleRowBytes", [] { return QTQTGetPixMapHandleRowBytes(P(1)); }, "QTGetPixMapHandleRowBytes 0x101", "1280", 1280, 0},
        {"QTGetPixMapHandleGammaLevel", [] { return QTQTGetPixMapHandleGammaLevel(P(1)); }, "QTGetPixMapHandleGammaLevel 0x101", "65536", 65536, 0},
        {"GetMovieTrackCount", [] { return QTGetMovieTrackCount(P(1)); }, "GetMovieTrackCount 0x101", "2", 2, 0},
        {"GetMoviePreferredRate", [] { return QTGetMoviePreferredRate(P(1)); }, "GetMoviePreferredRate 0x101", "65536", 65536, 0},
        {"GetMediaTimeScale", [] { return QTGetMediaTimeScale(P(1)); }, "GetMediaTimeScale 0x101", "30000", 30000, 0},
        {"GetMediaSampleCount", [] { return QTGetMediaSampleCount(P(1)); }, "GetMediaSampleCount 0x101", "60", 60, 0},
        {"GetMediaDuration", [] { return QTGetMediaDuration(P(1)); }, "GetMediaDuration 0x101", "60060", 60060, 0},
        {"GetMediaSampleDescriptionCount", [] { return QTGetMediaSampleDescriptionCount(P(1)); }, "GetMediaSampleDescriptionCount 0x101", "1", 1, 0},
        {"GetHandleSize", [] { return QTGetHandleSize(P(1)); }, "GetHandleSize 0x101", "-5", -5, 0},
        {"GetPixelsState", [] { return int64_t(QTGetPixelsState(P(1))); }, "GetPixelsState 0x101", "4294967295", 4294967295LL, 0},
        {"GetGWorldPixMap", [] { return V(QTGetGWorldPixMap(P(1))); }, "GetGWorldPixMap 0x101", "0xabc", 0xabc, 0},
        {"GetPixBaseAddr", [] { return V(QTGetPixBaseAddr(P(1))); }, "GetPixBaseAddr 0x101", "0xabd", 0xabd, 0},
        {"GetTrackMedia", [] { return V(QTGetTrackMedia(P(1))); }, "GetTrackMedia 0x101", "0xabe", 0xabe, 0},
        {"GetMovieTimeBase", [] { return V(QTGetMovieTimeBase(P(1))); }, "GetMovieTimeBase 0x101", "0xabf", 0xabf, 0},
        {"GetMediaHandler", [] { return V(QTGetMediaHandler(P(1))); }, "GetMediaHandler 0x101", "(nil)", 0, 0},
        {"OpenComponent", [] { return V(QTOpenComponent(P(1))); }, "OpenComponent 0x101", "0xac0", 0xac0, 0},
        {"LockPixels", [] { return int64_t(QTLockPixels(P(1))); }, "LockPixels 0x101", "257", 1, 0},
        {"GetTrackEnabled", [] { return int64_t(QTGetTrackEnabled(P(1))); }, "GetTrackEnabled 0x101", "1", 1, 0},
        {"IsCTableGrayscale", [] { return int64_t(QTIsCTableGrayscale(P(1))); }, "IsCTableGrayscale 0x101", "0", 0, 0},
        // A status first.
        {"Gestalt", [] { return QTGestalt(1234, &o.i32); }, "Gestalt 1234", "0 77", 0, -20, [] { return o.i32 == 77; }},
        {"OpenMovieFile", [] { return QTOpenMovieFile("/a b/c.mov", &o.i16, 1); }, "OpenMovieFile /a*b/c.mov 1", "0 3", 0, -20,
         [] { return o.i16 == 3; }},
        {"NewMovieFromFile", [] { return QTNewMovieFromFile(&o.ptr, 3, &o.i16, nullptr, 0, nullptr); }, "NewMovieFromFile 3",
         "0 0x55 9", 0, -20, [] { return o.ptr == reinterpret_cast<void*>(0x55) && o.i16 == 9; }},
        {"CreateMovieFile", [] { return QTCreateMovieFile("x.mov", 7, -1, 5, &o.i16, &o.ptr); }, "CreateMovieFile x.mov 7 -1 5",
         "-43 4 0x66", -43, -20, [] { return o.i16 == 4 && o.ptr == reinterpret_cast<void*>(0x66); }},
        {"QTNewGWorld", [] { const QTRect r{0, 0, 240, 320}; return QTQTNewGWorld(&o.ptr, 32, &r, P(4), P(5), 8); },
         "QTNewGWorld 32 0 0 240 320 8", "0 0x77", 0, -20, [] { return o.ptr == reinterpret_cast<void*>(0x77); }},
        {"GetImageDescriptionCTable", [] { return QTGetImageDescriptionCTable(P(1), &o.ptr); }, "GetImageDescriptionCTable 0x101",
         "0 0x88", 0, -20, [] { return o.ptr == reinterpret_cast<void*>(0x88); }},
        {"CountImageDescriptionExtensionType", [] { return QTCountImageDescriptionExtensionType(P(1), 9, &o.i32); },
         "CountImageDescriptionExtensionType 0x101 9", "0 2", 0, -20, [] { return o.i32 == 2; }},
        {"GetImageDescriptionExtension", [] { return QTGetImageDescriptionExtension(P(1), &o.ptr, 9, 1); },
         "GetImageDescriptionExtension 0x101 9 1", "0 0x99", 0, -20, [] { return o.ptr == reinterpret_cast<void*>(0x99); }},
        {"GetComponentInfo", [] { o.cd = kDescription; return QTGetComponentInfo(P(1), &o.cd, P(3), P(4), P(5)); },
         "GetComponentInfo 0x101 1 2 3 4 5 0x103 0x104 0x105", "0 6 7 8 9 10", 0, -20,
         [] { return o.cd.componentType == 6 && o.cd.componentFlagsMask == 10; }},
        {"CloseComponent", [] { return QTCloseComponent(P(1)); }, "CloseComponent 0x101", "-8", -8, -20},
        {"BeginMediaEdits", [] { return QTBeginMediaEdits(P(1)); }, "BeginMediaEdits 0x101", "0", 0, -20},
        {"EndMediaEdits", [] { return QTEndMediaEdits(P(1)); }, "EndMediaEdits 0x101", "0", 0, -20},
        {"GetCodecInfo", [] { return QTGetCodecInfo(&o.codec, Code("jpeg"), P(3)); }, "GetCodecInfo 1785750887 0x103",
         "0 Photo-JPEG 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17", 0, -20,
         [] {
             // The name comes back as a Pascal string: length byte 0x0a, then its 10 characters,
             // so 11 bytes are compared. The reply numbers the fields after it 1 to 17, so a field
             // read from the wrong place has the wrong number; the check samples positions 1, 3,
             // 6, 7, 10, 12, 16 and 17.
             return std::memcmp(o.codec.typeName, "\x0aPhoto-JPEG", 11) == 0 && o.codec.version == 1 &&
                    o.codec.vendor == 3 && o.codec.formatFlags == 6 && o.codec.compressionAccuracy == 7 &&
                    o.codec.decompressionSpeed == 10 && o.codec.reserved == 12 && o.codec.compressPipelineLatency == 16 &&
                    o.codec.privateData == 17;
         }},
        {"MakeImageDescriptionForPixMap", [] { return QTMakeImageDescriptionForPixMap(P(1), &o.ptr); },
         "MakeImageDescriptionForPixMap 0x101", "0 0x12", 0, -20, [] { return o.ptr == reinterpret_cast<void*>(0x12); }},
        {"QTNewDataReferenceFromFullPathCFString",
         [] { return QTQTNewDataReferenceFromFullPathCFString(P(1), 0, 0, &o.ptr, &o.u32); },
         "QTNewDataReferenceFromFullPathCFString 0x101 0 0", "0 0x13 1634494835", 0, -20,
         [] { return o.ptr == reinterpret_cast<void*>(0x13) && o.u32 == Code("alis"); }},
        {"NewMovieFromDataRef", [] { gRefNum = 4; return QTNewMovieFromDataRef(&o.ptr, 1, &gRefNum, P(4), Code("alis")); },
         "NewMovieFromDataRef 1 4 0x104 1634494835", "0 0x14 2", 0, -20,
         [] { return o.ptr == reinterpret_cast<void*>(0x14) && gRefNum == 2; }},
        {"NewMovieFromDataRef null", [] { return QTNewMovieFromDataRef(&o.ptr, 1, nullptr, P(4), Code("alis")); },
         "NewMovieFromDataRef 1 0 0x104 1634494835", "0 0x15 2", 0, -20,
         [] { return o.ptr == reinterpret_cast<void*>(0x15); }},
        {"AddEmptyTrackToMovie", [] { return QTAddEmptyTrackToMovie(P(1), P(2), P(3), 5, &o.ptr); },
         "AddEmptyTrackToMovie 0x101 0x102 0x103 5", "0 0x16", 0, -20, [] { return o.ptr == reinterpret_cast<void*>(0x16); }},
        {"CopyTrackSettings", [] { return QTCopyTrackSettings(P(1), P(2)); }, "CopyTrackSettings 0x101 0x102", "0", 0, -20},
        {"InsertTrackSegment", [] { return QTInsertTrackSegment(P(1), P(2), 1, 2, 3); }, "InsertTrackSegment 0x101 0x102 1 2 3",
         "0", 0, -20},
        {"UpdateMovieResource", [] { return QTUpdateMovieResource(P(1), 2, -1, nullptr); }, "UpdateMovieResource 0x101 2 -1", "0",
         0, -20},
        {"AddImageDescriptionExtension", [] { return QTAddImageDescriptionExtension(P(1), P(2), 3); },
         "AddImageDescriptionExtension 0x101 0x102 3", "0", 0, -20},
        {"SetMediaSampleDescription", [] { return QTSetMediaSampleDescription(P(1), 2, P(3)); },
         "SetMediaSampleDescription 0x101 2 0x103", "0", 0, -20},
        {"QTSetPixMapHandleRequestedGammaLevel", [] { return QTQTSetPixMapHandleRequestedGammaLevel(P(1), 65536); },
         "QTSetPixMapHandleRequestedGammaLevel 0x101 65536", "0", 0, -20},
        {"QTSetPixMapHandleGammaLevel", [] { return QTQTSetPixMapHandleGammaLevel(P(1), 65536); },
         "QTSetPixMapHandleGammaLevel 0x101 65536", "-2", -2, -20},
        {"CloseMovieFile", [] { return QTCloseMovieFile(3); }, "CloseMovieFile 3", "0", 0, -20},
        {"PrerollMovie", [] { return QTPrerollMovie(P(1), 0, 65536); }, "PrerollMovie 0x101 0 65536", "0", 0, -20},
        // The last conversion's outcome.
        {"GetMovieBox", [] { return QTGetMovieBox(P(1), &o.rect); }, "GetMovieBox 0x101", "0 0 240 320", 0, -20,
         [] { return o.rect.bottom == 240 && o.rect.right == 320; }},
        {"GetMovieBox short", [] { o.rect = QTRect{}; return QTGetMovieBox(P(1), &o.rect); }, "GetMovieBox 0x101", "5 6 x 8", -50,
         -20, [] { return o.rect.top == 5 && o.rect.left == 6 && o.rect.bottom == 0 && o.rect.right == 0; }},
        {"GetPixMapBounds", [] { return QTGetPixMapBounds(P(1), &o.rect); }, "GetPixMapBounds 0x101", "0 0 24 32", 0, -20,
         [] { return o.rect.bottom == 24 && o.rect.right == 32; }},
        {"GetMovieGWorld", [] { return QTGetMovieGWorld(P(1), &o.ptr, nullptr); }, "GetMovieGWorld 0x101", "0x17", 0, -20,
         [] { return o.ptr == reinterpret_cast<void*>(0x17); }},
        {"GetMediaHandlerDescription", [] { return QTGetMediaHandlerDescription(P(1), &o.u32, nullptr, nullptr); },
         "GetMediaHandlerDescription 0x101", "1986618469", 0, -20, [] { return o.u32 == Code("vide"); }},
        {"GetMediaNextInterestingTime", [] { return QTGetMediaNextInterestingTime(P(1), 8, 100, 65536, &o.i32, &o.j32); },
         "GetMediaNextInterestingTime 0x101 8 100 65536", "200 20", 0, -20, [] { return o.i32 == 200 && o.j32 == 20; }},
        {"GetMovieNextInterestingTime",
         [] { return QTGetMovieNextInterestingTime(P(1), 8, 2, kTypes, 100, 65536, &o.i32, &o.j32); },
         "GetMovieNextInterestingTime 0x101 8 2 1986618469 1936684398 100 65536", "300 30", 0, -20,
         [] { return o.i32 == 300 && o.j32 == 30; }},
        {"GetMovieNextInterestingTime 0",
         [] { return QTGetMovieNextInterestingTime(P(1), 8, 0, kTypes, 100, 65536, &o.i32, &o.j32); },
         "GetMovieNextInterestingTime 0x101 8 0 100 65536", "400 x", -50, -20, [] { return o.i32 == 400 && o.j32 == 30; }},
        // A 32-bit result first.
        {"MovieExportGetSettingsAsAtomContainer", [] { return QTMovieExportGetSettingsAsAtomContainer(P(1), &o.ptr); },
         "MovieExportGetSettingsAsAtomContainer 0x101", "0 0x18", 0, -20, [] { return o.ptr == reinterpret_cast<void*>(0x18); }},
        {"MovieExportSetSettingsFromAtomContainer", [] { return QTMovieExportSetSettingsFromAtomContainer(P(1), P(2)); },
         "MovieExportSetSettingsFromAtomContainer 0x101 0x102", "-2000", -2000, -20},
        {"MovieExportGetFileNameExtension", [] { return QTMovieExportGetFileNameExtension(P(1), &o.u32); },
         "MovieExportGetFileNameExtension 0x101", "0 1836021280", 0, -20, [] { return o.u32 == Code("mov "); }},
        {"MovieExportSetProgressProc", [] { return QTMovieExportSetProgressProc(P(1), nullptr, 0); },
         "MovieExportSetProgressProc 0x101", "0", 0, -20},
        {"MovieExportAddDataSource",
         [] { return QTMovieExportAddDataSource(P(1), Code("vide"), 600, &o.i32, nullptr, nullptr, nullptr); },
         "MovieExportAddDataSource 0x101 1986618469 600", "0 1", 0, -20, [] { return o.i32 == 1; }},
        {"MovieExportDoUserDialog", [] { return QTMovieExportDoUserDialog(P(1), P(2), P(3), 0, 100, &o.u8); },
         "MovieExportDoUserDialog 0x101 0x102 0x103 0 100", "0 1", 0, -20, [] { return o.u8 == 1; }},
        {"GetImageDescSampleDepth", [] { return QTGetImageDescSampleDepth(P(1)); }, "GetImageDescSampleDepth 0x101", "24", 24, -20},
        {"GetImageDescClutID", [] { return QTGetImageDescClutID(P(1)); }, "GetImageDescClutID 0x101", "-1", -1, -20},
        {"MCDoActionPlay", [] { return QTMCDoActionPlay(P(1), 65536); }, "MCDoActionPlay 0x101 65536", "0", 0, -20},
        {"MCDoActionSetVolume", [] { return QTMCDoActionSetVolume(P(1), 256); }, "MCDoActionSetVolume 0x101 256", "3", 3, -20},
        {"MCDoActionGoToTime", [] { return QTMCDoActionGoToTime(P(1), P(2), 3, 4); }, "MCDoActionGoToTime 0x101 0x102 3 4", "0",
         0, -20},
        {"MediaHasCharacteristic", [] { return QTMediaHasCharacteristic(P(1), Code("eyes"), &o.u8); },
         "MediaHasCharacteristic 0x101 1702454643", "0 0", 0, 0, [] { return o.u8 == 0; }},
        {"MediaGetPublicInfoEncodedFrameRate", [] { return QTMediaGetPublicInfoEncodedFrameRate(P(1), &o.i32); },
         "MediaGetPublicInfoEncodedFrameRate 0x101", "0 1966080", 0, 0, [] { return o.i32 == 1966080; }},
        {"MCGetCurrentTime", [] { return QTMCGetCurrentTime(P(1), &o.i32); }, "MCGetCurrentTime 0x101", "7 600", 7, 0,
         [] { return o.i32 == 600; }},
        // A new object's handle.
        {"NewHandle", [] { return V(QTNewHandle(16)); }, "NewHandle 16", "0x19", 0x19, 0},
        {"GetMovieIndTrackType", [] { return V(QTGetMovieIndTrackType(P(1), 1, Code("vide"), 2)); },
         "GetMovieIndTrackType 0x101 1 1986618469 2", "0x1a", 0x1a, 0},
        {"FindNextComponent", [] { return V(QTFindNextComponent(P(1), &kDescription)); }, "FindNextComponent 0x101 1 2 3 4 5",
         "0x1b", 0x1b, 0},
        {"OpenDefaultComponent", [] { return V(QTOpenDefaultComponent(Code("spit"), Code("MooV"))); },
         "OpenDefaultComponent 1936746868 1299148630", "0x1c", 0x1c, 0},
        {"NewMovieTrack", [] { return V(QTNewMovieTrack(P(1), 320 << 16, 240 << 16, 256)); },
         "NewMovieTrack 0x101 20971520 15728640 256", "0x1d", 0x1d, 0},
        {"NewTrackMedia", [] { return V(QTNewTrackMedia(P(1), Code("vide"), 600, P(4), 0)); },
         "NewTrackMedia 0x101 1986618469 600 0x104 0", "0x1e", 0x1e, 0},
        {"NewMovieController", [] { return V(QTNewMovieController(P(1), &kRect, 0)); }, "NewMovieController 0x101 1 2 3 4 0",
         "0x1f", 0x1f, 0},
        {"CFStringCreateWithCharacters", [] { return V(QTCFStringCreateWithCharacters(nullptr, u"AB", 2)); },
         std::string("CFStringCreateWithCharacters (nil) 2 2 A\x7c" "B\x7c"), "0x20", 0x20, 0},
        // The special members.
        {"GetPAR_HSpacing", [] { return QTGetPAR_HSpacing(P(1)); }, "GetPAR_HSpacing 0x101", "10", 10, -20},
        {"GetPAR_VSpacing", [] { return QTGetPAR_VSpacing(P(1)); }, "GetPAR_VSpacing 0x101", "11", 11, -20},
        {"QTFindChildByID", [] { return QTQTFindChildByID(P(1), 0, Code("sptl"), 1, &o.i16); },
         "QTFindChildByID 0x101 0 1936749676 1", "5 1", 5, -20, [] { return o.i16 == 1; }},
        {"GetStringFromHandle", [] { o.ptr = QTGetStringFromHandle(P(1)); return o.ptr ? 1 : 0; }, "GetStringFromHandle 0x101",
         "hello world", 1, 0, [] { return std::memcmp(o.ptr, "\x0bhello world", 12) == 0; }},
        {"CopyPixMapPixels", [] { return QTCopyPixMapPixels(P(1), 4, o.pixels); }, "CopyPixMapPixels 0x101 4",
         std::string("\x01\x02\x7c\x04", 4), 1, -20, [] { return std::memcmp(o.pixels, "\x01\x02\x7c\x04", 4) == 0; }},
        {"MovieExportFromProceduresToDataRef", [] { return QTMovieExportFromProceduresToDataRef(P(1), P(2), Code("alis")); },
         "MovieExportFromProceduresToDataRef 0x101 0x102 1634494835", "0 -9", -9, -20},
        {"QTGetAtomDataPtr 18", [] { o.i32 = 18; return QTQTGetAtomDataPtr(P(1), 2, &o.i32, &o.spatial); },
         "QTGetAtomDataPtr_SpatialSettings 0x101 2", "0 18 1785750887 0x21 32 512", 0, -20,
         [] {
             // The reply holds the status, the size 18 and then the four fields in order:
             // 1785750887 is "jpeg", 0x21 the codec handle, 32 the depth and 512 the quality. They
             // are compared one by one, so padding in the struct does not matter.
             return o.spatial.codecType == Code("jpeg") && o.spatial.codec == reinterpret_cast<void*>(0x21) &&
                    o.spatial.depth == 32 && o.spatial.spatialQuality == 512;
         }},
        {"QTGetAtomDataPtr 12", [] { o.i32 = 12; return QTQTGetAtomDataPtr(P(1), 3, &o.i32, &o.temporal); },
         "QTGetAtomDataPtr_TemporalSettings 0x101 3", "0 12 512 1964113 0", 0, -20,
         [] { return o.temporal.temporalQuality == 512 && o.temporal.frameRate == 1964113; }},
        {"QTGetAtomDataPtr 16", [] { o.i32 = 16; return QTQTGetAtomDataPtr(P(1), 4, &o.i32, &o.dataRate); },
         "QTGetAtomDataPtr_DataRateSettings 0x101 4", "0 16 1 2 3 4", 0, -20,
         [] { return o.dataRate.dataRate == 1 && o.dataRate.minTemporalQuality == 4; }},
        {"QTSetAtomData 18",
         [] { QTSpatialSettings s{Code("jpeg"), nullptr, 32, 512}; return QTQTSetAtomData(P(1), 2, 18, &s); },
         "QTSetAtomData_SpatialSettings 0x101 2 1785750887 (nil) 32 512", "0", 0, -20},
        {"QTSetAtomData 12", [] { QTTemporalSettings t{512, 1964113, 0}; return QTQTSetAtomData(P(1), 3, 12, &t); },
         "QTSetAtomData_TemporalSettings 0x101 3 512 1964113 0", "0", 0, -20},
        {"QTSetAtomData 1", [] { uint8_t on = 1; return QTQTSetAtomData(P(1), 4, 1, &on); }, "QTSetAtomData_EnableSound 0x101 4 1",
         "0", 0, -20},
        {"ICMImageDescriptionGetProperty encw",
         [] { return QTICMImageDescriptionGetProperty(P(1), Code("idsc"), Code("encw"), 4, &o.i32, nullptr); },
         "ICMImageDescriptionGetPropertyWidth 0x101", "0 320", 0, -20, [] { return o.i32 == 320; }},
        {"ICMImageDescriptionGetProperty ench",
         [] { return QTICMImageDescriptionGetProperty(P(1), Code("idsc"), Code("ench"), 4, &o.i32, nullptr); },
         "ICMImageDescriptionGetPropertyHeight 0x101", "0 240", 0, -20, [] { return o.i32 == 240; }},
    };
    return rows;
}

using CommandTable = PipeFixture;

// Each member sends its command word and argument tokens in one write, and
// turns its reply into its result and outputs.
TEST_F(CommandTable, EveryMemberByteForByte)
{
    std::string script;
    // One A step for each row, in table order. ScriptText keeps control bytes from breaking the
    // line-based script: the reply 01 02 7C 04 becomes \x01\x02|\x04.
    for (const Row& row : Rows())
        script += "A " + ScriptText(row.reply) + "\n";
    // Script sets an environment variable, so it has to come before the first call, which starts
    // the server.
    Script(script);
    for (const Row& row : Rows()) {
        // EXPECT lets the run go on after a bad row. If a member sends no request, or two, the
        // replies shift for the rows after it, so look at the first failure first.
        EXPECT_EQ(row.call(), row.result) << row.member;
        EXPECT_TRUE(row.outputs()) << row.member;
    }
    // Ending the link makes the library send quit, the one request beyond the table that the count
    // below allows for.
    Finish();
    const std::vector<std::string> sent = Requests();
    // ASSERT, because the loop indexes sent by row number and a shorter list would be read past
    // its end.
    ASSERT_EQ(sent.size(), Rows().size() + 1);
    // Compares whole strings, so a trailing space or an extra byte also fails.
    for (size_t i = 0; i < Rows().size(); ++i)
        EXPECT_EQ(sent[i], Rows()[i].sends) << Rows()[i].member;
    EXPECT_EQ(sent.back(), "quit");
}

// With the server's program missing every member returns its start-failure
// value, sends nothing, and each call tries to start the server again.
TEST_F(CommandTable, EveryMemberWithoutAServer)
{
    ::setenv("QVT_QTPIPESHIM_SERVER", (dir + "/missing server").c_str(), 1);
    // Sets the counting back, so that attempts can begin at 0 whatever earlier tests started.
    Win32::testing::ResetProcessStarts();
    // Goes up by one for each row: a failed start is not remembered, and a row that made no
    // attempt, or two, would show at once. The macro evaluates ++attempts once.
    uint32_t attempts = 0;
    for (const Row& row : Rows()) {
        // outputs() is not asked here, since no reply comes to fill them.
        EXPECT_EQ(row.call(), row.notStarted) << row.member;
        // A member that refuses its arguments first never tries.
        EXPECT_EQ(Win32::testing::ProcessStartAttempts(), ++attempts) << row.member;
    }
    // The path has a space in it, so the quotes are what keeps it one argument.
    EXPECT_EQ(Win32::testing::LastStartCommandLine(), "\"" + dir + "/missing server\" -qtserver");
}

// The movie server answers every member with a well-formed reply, even for
// objects it never handed out, so no call waits for ever.
TEST_F(CommandTable, EveryMemberAgainstTheMovieServer)
{
    ::setenv("QVT_QTPIPESHIM_SERVER", PIPE_MOVIE_SERVER, 1);
    // The return values are dropped because the handles from P are made up and the table's results
    // belong to the scripted replies. What counts is that each call comes back; a member left
    // without a reply would hang here.
    for (const Row& row : Rows())
        row.call();
    // Still in step: a value member gets its own reply.
    EXPECT_EQ(QTGetMovieDuration(P(1)), 0);
    // Starts at 0, so the last check shows that a value was read from the reply. Together with the
    // status 0 it proves that both parts of Gestalt's reply reached their place.
    int32_t version = 0;
    EXPECT_EQ(QTGestalt(Code("qtim"), &version), 0);
    EXPECT_NE(version, 0);
}

} // namespace

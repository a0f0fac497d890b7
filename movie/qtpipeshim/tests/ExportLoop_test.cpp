// The export-from-procedures loop against the scripted server: progress,
// property and frame messages answered through the caller's callbacks.
#include "PipeFixture.h"

#include <cstdio>
#include <cstring>

#include "qtpipeshim/QTPipeShim.h"

namespace {

void* P(int n) { return reinterpret_cast<void*>(uintptr_t(0x100 + n)); }
constexpr uint32_t Code(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}
std::string Pointer(const void* p)
{
    char text[64];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

struct Calls {
    std::vector<std::string> progress, property, frames;
    int16_t frameStatus = 0;
    bool frameSetsData = false;
    char data[17] = "0123456789abcdef";
} gCalls;

int16_t Progress(void* movie, int16_t message, int16_t operation, int32_t fraction, intptr_t refcon)
{
    gCalls.progress.push_back(Pointer(movie) + " " + std::to_string(message) + " " + std::to_string(operation) + " " +
                              std::to_string(fraction) + " " + std::to_string(refcon));
    return 7; // answered "0" whatever it returns
}

int16_t Property(void* refcon, int32_t track, uint32_t code, void* place)
{
    gCalls.property.push_back(Pointer(refcon) + " " + std::to_string(track) + " " + std::to_string(code) +
                              (place ? "" : " null"));
    if (code == Code("wdth") || code == Code("hegt") || code == Code("tmsc")) {
        EXPECT_EQ(*static_cast<int32_t*>(place), 0);
        *static_cast<int32_t*>(place) = code == Code("wdth") ? 320 : code == Code("hegt") ? 240 : 30000;
    } else if (code == Code("ucfg")) {
        *static_cast<uint8_t*>(place) = 1;
    } else if (code == Code("drat")) {
        *static_cast<QTDataRateSettings*>(place) = QTDataRateSettings{1, 2, 3, 4};
    } else if (code == Code("dura")) {
        *static_cast<QTTimeRecord*>(place) = QTTimeRecord{60060, 0, 30000, nullptr};
    } else if (code == Code("sptl")) {
        *static_cast<QTSpatialSettings*>(place) = QTSpatialSettings{Code("jpeg"), nullptr, 32, 512};
    } else if (code == Code("tprl")) {
        *static_cast<QTTemporalSettings*>(place) = QTTemporalSettings{512, 1964113, 0};
    }
    return 99; // ignored
}

int16_t GetData(void* refcon, QTGetDataParams* p)
{
    gCalls.frames.push_back(Pointer(refcon) + " " + std::to_string(p->requestedTime) + " " + Pointer(p->dataPtr) + " " +
                            std::to_string(p->dataSize));
    if (gCalls.frameSetsData) {
        p->dataPtr = gCalls.data;
        p->dataSize = 16;
        p->actualTime = p->requestedTime;
    }
    return gCalls.frameStatus;
}

class ExportLoop : public PipeFixture {
protected:
    void SetUp() override
    {
        PipeFixture::SetUp();
        gCalls = Calls{};
    }
    // The two calls that fill the callback slots, then the export.
    int32_t Export(QTExportProgressProc progress)
    {
        EXPECT_EQ(QTMovieExportSetProgressProc(P(1), progress, 1234), 0);
        int32_t track = 0;
        EXPECT_EQ(QTMovieExportAddDataSource(P(1), Code("vide"), 30000, &track, Property, GetData, P(9)), 0);
        return QTMovieExportFromProceduresToDataRef(P(1), P(2), Code("alis"));
    }
};

constexpr char kStart[] = "A 0\nA 0 1\nR\n";
const std::string kSetUp[] = {"MovieExportSetProgressProc 0x101", "MovieExportAddDataSource 0x101 1986618469 30000",
                              "MovieExportFromProceduresToDataRef 0x101 0x102 1634494835"};

// Progress messages call the progress callback and are answered "0"; each
// property code gets its record's tokens, another code -50; the done
// message's result is the call's.
TEST_F(ExportLoop, ProgressAndProperties)
{
    struct Property {
        const char* code;
        std::string answer;
    } properties[] = {{"wdth", "320"},
                      {"hegt", "240"},
                      {"tmsc", "30000"},
                      {"ucfg", "1"},
                      {"drat", "1 2 3 4"},
                      {"dura", "60060 0 30000 (nil)"},
                      {"sptl", "1785750887 (nil) 32 512"},
                      {"tprl", "512 1964113 0"},
                      {"xyzw", "-50"}};
    std::string script = std::string(kStart) + "W 1 0x101 1 2 32768\nR\n";
    for (const auto& p : properties)
        script += "W 2 1 " + std::to_string(Code(reinterpret_cast<const char(&)[5]>(*p.code))) + "\nR\n";
    script += "W 0 -8\n";
    Script(script);
    EXPECT_EQ(Export(Progress), -8);
    EXPECT_EQ(gCalls.progress, (std::vector<std::string>{"0x101 1 2 32768 1234"}));
    ASSERT_EQ(gCalls.property.size(), std::size(properties));
    EXPECT_EQ(gCalls.property.back(), "0x109 1 " + std::to_string(Code("xyzw")) + " null");
    Finish();
    std::vector<std::string> expected(std::begin(kSetUp), std::end(kSetUp));
    expected.push_back("0");
    for (const auto& p : properties)
        expected.push_back(p.answer);
    expected.push_back("quit");
    EXPECT_EQ(Requests(), expected);
}

// Without a progress procedure a progress message is still answered "0",
// so the export goes on to its end instead of stalling.
TEST_F(ExportLoop, NullProgressProcedureDoesNotStall)
{
    Script(std::string(kStart) + "W 1 0x101 1 2 32768\nR\nW 1 0x101 1 2 65536\nR\nW 0 0\n");
    EXPECT_EQ(Export(nullptr), 0);
    EXPECT_TRUE(gCalls.progress.empty());
    Finish();
    std::vector<std::string> expected(std::begin(kSetUp), std::end(kSetUp));
    expected.insert(expected.end(), {"0", "0", "quit"});
    EXPECT_EQ(Requests(), expected);
}

// A frame message: the callback's status and record go back after "exit";
// with status 0 the bytes the callback pointed to follow. The server's
// data pointer and size never reach the callback nor choose what is sent.
TEST_F(ExportLoop, Frames)
{
    char secret[17] = "SECRET-SECRET-SE";
    const std::string frame = "W 3 64 1 1001 0 0 " + Pointer(secret) + " 16 (nil) 0 0 1 0 0 0\n";
    // After "go" the library writes the data or nothing: a script cannot tell
    // when it has read "go" unless data follows, so the no-data cases close.
    struct Case {
        int16_t status;
        bool setsData;
        std::string after; // steps after the record
        int32_t result;
    } cases[] = {
        {0, false, "W go\nC\n", -19},
        {-5, false, "W 0 0\n", 0},
        {0, true, "W go\nB 16\nW 0 0\n", 0},
    };
    for (const Case& c : cases) {
        ClearLog();
        gCalls = Calls{};
        gCalls.frameStatus = c.status;
        gCalls.frameSetsData = c.setsData;
        const std::string record =
            std::to_string(c.status) +
            (c.setsData ? " 64 1 1001 0 1001 " + Pointer(gCalls.data) + " 16" : std::string(" 64 1 1001 0 0 (nil) 0")) +
            " (nil) 0 0 1 0 0 0";
        Script(std::string(kStart) + frame + "R\nW ok\nR\n" + c.after);
        EXPECT_EQ(Export(Progress), c.result);
        EXPECT_EQ(gCalls.frames, (std::vector<std::string>{"0x109 1001 (nil) 0"}));
        Finish();
        // No byte of the buffer the server named goes out.
        std::vector<std::string> expected(std::begin(kSetUp), std::end(kSetUp));
        expected.insert(expected.end(), {"exit", record, "quit"});
        EXPECT_EQ(Requests(), expected) << c.status << " " << c.setsData;
        std::string raw;
        for (const auto& [tag, bytes] : Log())
            if (tag == "raw")
                raw += bytes;
        EXPECT_EQ(raw, c.setsData ? "0123456789abcdef" : "");
    }
}

// A property or frame message whose callback is not stored gets no answer
// (a progress message is still answered), and the slots are empty after a
// loop; a pipe closed before the done message gives -19.
TEST_F(ExportLoop, UnansweredMessagesAndABrokenPipe)
{
    Script(std::string(kStart) + "W 1 0x101 1 2 32768\nR\nC\n");
    EXPECT_EQ(Export(nullptr), -19);
    Finish();
    std::vector<std::string> expected(std::begin(kSetUp), std::end(kSetUp));
    expected.insert(expected.end(), {"0", "quit"});
    EXPECT_EQ(Requests(), expected);

    // After a finished loop, no callback is left for the next export.
    for (const char* message : {"1 0x101 1 2 32768", "2 1 2003072104", "3 64 1 0 0 0 (nil) 0 (nil) 0 0 1 0 0 0"}) {
        ClearLog();
        gCalls = Calls{};
        const bool progress = message[0] == '1';
        Script(std::string(kStart) + "W 0 0\nR\nW " + message + (progress ? "\nR\nC\n" : "\nC\n"));
        EXPECT_EQ(Export(Progress), 0);
        EXPECT_EQ(QTMovieExportFromProceduresToDataRef(P(1), P(2), 0), -19) << message;
        EXPECT_TRUE(gCalls.progress.empty() && gCalls.property.empty() && gCalls.frames.empty()) << message;
        Finish();
        std::vector<std::string> sent(std::begin(kSetUp), std::end(kSetUp));
        sent.push_back("MovieExportFromProceduresToDataRef 0x101 0x102 0");
        if (progress)
            sent.push_back("0");
        sent.push_back("quit");
        EXPECT_EQ(Requests(), sent) << message;
    }
}

} // namespace

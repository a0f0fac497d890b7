/*
 * Runs external programs, moves strings and files in and out of the library, and turns pixels into
 * flat RGBA byte strings that tests can compare. Problems are mostly recorded as GoogleTest
 * failures on the spot, so callers get a plain value back and need not check it. The fixture ties
 * this together: SetUp starts the library before creating the temporary directory, and TearDown
 * counts live handles before shutting the library down. Handles returned by Str and Open belong to
 * the caller, who must release them before that count.
 */
#include "GXLTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

// POSIX leaves this declaration to the program; it passes the parent's environment to the child.
extern char** environ;

namespace gxltest {

// Runs argv[0], which must be a path because posix_spawn does not search PATH, feeds it the input
// and collects both output streams until they close.
RunResult RunTool(const std::vector<std::string>& argv, const std::string& input)
{
    RunResult r;
    int inPipe[2], outPipe[2], errPipe[2];
    // Close-on-exec keeps the child from inheriting the pipe ends themselves. The copies made by
    // adddup2 on 0, 1 and 2 lack the flag and survive.
    if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC))
        return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
    std::vector<char*> args;
    args.reserve(argv.size());
    for (auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawn(&pid, argv[0].c_str(), &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent must drop the child's ends: while it held a write end of the output pipes,
    // reading them would never reach end of file and the loop would not finish.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    if (rc != 0) {
        close(inPipe[1]);
        close(outPipe[0]);
        close(errPipe[0]);
        return r;
    }
    size_t written = 0;
    if (input.empty()) {
        // With nothing to send, the child sees end of file on standard input at once.
        close(inPipe[1]);
        inPipe[1] = -1;
    }
    bool outOpen = true, errOpen = true;
    char buf[65536];
    // Both outputs are drained together, since a child blocked on a full error pipe would never
    // finish the output stream.
    while (outOpen || errOpen) {
        pollfd fds[3];
        int n = 0;
        if (outOpen)
            fds[n++] = {outPipe[0], POLLIN, 0};
        if (errOpen)
            fds[n++] = {errPipe[0], POLLIN, 0};
        if (inPipe[1] >= 0)
            fds[n++] = {inPipe[1], POLLOUT, 0};
        if (poll(fds, nfds_t(n), -1) < 0)
            break;
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == inPipe[1]) {
                ssize_t k = write(inPipe[1], input.data() + written, input.size() - written);
                if (k > 0)
                    written += size_t(k);
                // Closing after the last byte, or on a failed write, is what signals end of input;
                // -1 takes the pipe out of later polls.
                if (k <= 0 || written == input.size()) {
                    close(inPipe[1]);
                    inPipe[1] = -1;
                }
                continue;
            }
            ssize_t k = read(fds[i].fd, buf, sizeof buf);
            bool isOut = fds[i].fd == outPipe[0];
            if (k <= 0) {
                (isOut ? outOpen : errOpen) = false;
            } else {
                (isOut ? r.out : r.err).append(buf, size_t(k));
            }
        }
    }
    if (inPipe[1] >= 0)
        close(inPipe[1]);
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and yields -1, so it cannot be mistaken for
    // success.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A missing program is a test failure, not a skip, so a test that returns early on false still
// shows up as failed.
bool HaveTool(const std::string& path, const std::string& package)
{
    if (access(path.c_str(), X_OK) == 0)
        return true;
    ADD_FAILURE() << path << " is missing: install the Debian package " << package;
    return false;
}

// Returns an empty string if the directory cannot be made, which SetUp checks. An unset or empty
// TMPDIR falls back to /tmp.
std::string TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/gxltest.XXXXXX";
    // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data()))
        return {};
    return buf.data();
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// Writes the JSON spec beside the output, for example norm.psd.json, and returns the dump of the
// rewritten file, not of the input.
std::string RewriteFixture(const std::string& in, const std::string& out, const std::string& specJson)
{
    if (!HaveTool(kPython, "python3"))
        return {};
    std::string spec = out + ".json";
    WriteBytes(spec, specJson);
    RunResult r = RunTool({kPython, GXL_FIXTURE_TOOL, "rewrite", in, out, spec});
    EXPECT_EQ(r.status, 0) << r.err;
    return DumpFixture(out);
}

std::string DumpFixture(const std::string& path)
{
    RunResult r = RunTool({kPython, GXL_FIXTURE_TOOL, "dump", path});
    if (r.err.find("No module named 'psd_tools'") != std::string::npos)
        ADD_FAILURE() << "psd-tools is missing: install the Debian package python3-psd-tools";
    EXPECT_EQ(r.status, 0) << r.err;
    // Checked apart from the exit status, so a complaint on the error stream fails the test even
    // when the tool returns 0.
    EXPECT_EQ(r.err.find("broken"), std::string::npos) << r.err;
    return r.out;
}

GXLString Str(const std::u16string& s)
{
    GXLString out = nullptr;
    // The length counts UTF-16 units, so a surrogate pair counts as two.
    EXPECT_EQ(GXLCreateStringUTF16(&out, s.data(), int64_t(s.size())), GXL_OK);
    return out;
}

// Expects well-formed UTF-8: the lead byte alone decides the sequence length. "€" (E2 82 AC)
// becomes the single unit 0x20AC.
GXLString Str(const std::string& utf8)
{
    std::u16string u;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = utf8[i];
        uint32_t cp;
        int n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if (c < 0xE0) {
            cp = c & 0x1F;
            n = 2;
        } else if (c < 0xF0) {
            cp = c & 0x0F;
            n = 3;
        } else {
            cp = c & 0x07;
            n = 4;
        }
        for (int k = 1; k < n; ++k)
            cp = (cp << 6) | (utf8[i + size_t(k)] & 0x3F);
        i += size_t(n);
        if (cp >= 0x10000) {
            // Splits the remaining 20 bits into a surrogate pair: U+1F600 leaves 0xF600, giving
            // 0xD83D and 0xDE00.
            cp -= 0x10000;
            u += char16_t(0xD800 + (cp >> 10));
            u += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            u += char16_t(cp);
        }
    }
    return Str(u);
}

std::string Utf8(GXLString s)
{
    int64_t n = 0;
    EXPECT_EQ(GXLGetStringUTF8Count(s, &n), GXL_OK);
    // One byte more than the count leaves room for the terminator, which the resize then drops.
    std::string out(size_t(n) + 1, '\0');
    EXPECT_EQ(GXLGetStringUTF8(s, out.data(), n + 1), GXL_OK);
    out.resize(size_t(n));
    return out;
}

// Without err, a failure to open fails the test; with it, the code is only handed back, so a test
// can expect an error.
GXLImage Open(const std::string& path, GXLErr* err)
{
    GXLString p = Str(path);
    GXLImage image = nullptr;
    GXLErr e = GXLCreateImageFromFile(&image, p);
    GXLRelease(p);
    if (err)
        *err = e;
    else
        EXPECT_EQ(e, GXL_OK) << path;
    return image;
}

namespace {

// Converts px itself to RGB at the given depth, so the caller's handle is changed, then reads one
// plane per channel and weaves them into R, G, B, A order.
std::string Interleave(GXLPixels px, int depth)
{
    GXLColorSpace rgb = nullptr;
    EXPECT_EQ(GXLCreateColorSpace(&rgb, GXL_MODE_RGB, 0, 0, 0), GXL_OK);
    EXPECT_EQ(GXLConvertPixels(px, rgb, depth), GXL_OK);
    GXLRelease(rgb);
    GXLRect r{};
    EXPECT_EQ(GXLGetPixelsBounds(px, &r), GXL_OK);
    int32_t n = 0, t = -1;
    GXLGetPixelsChannelCount(px, &n);
    GXLGetPixelsTransparencyIndex(px, &t);
    int64_t w = r.right - r.left, h = r.bottom - r.top;
    int sb = depth / 8;
    std::vector<std::string> planes(size_t(n), std::string(size_t(w * h * sb), '\0'));
    std::vector<void*> ptrs;
    ptrs.reserve(planes.size());
    for (auto& p : planes)
        ptrs.push_back(p.data());
    EXPECT_EQ(GXLGetPixels(px, &r, w * sb, ptrs.data()), GXL_OK);
    std::string out;
    out.reserve(size_t(w * h * 4 * sb));
    for (int64_t i = 0; i < w * h; ++i) {
        for (int c = 0; c < 4; ++c) {
            if (c < 3 || t >= 0) {
                const std::string& p = planes[size_t(c < 3 ? c : t)];
                if (sb == 1) {
                    out += p[size_t(i)];
                } else {
                    uint16_t v;
                    std::memcpy(&v, p.data() + i * 2, 2);
                    // Shifting writes the high byte first whatever the host's byte order, matching
                    // Scale16.
                    out += char(v >> 8);
                    out += char(v & 0xFF);
                }
            } else if (sb == 1) {
                out += char(0xFF);
            } else {
                // Without a transparency channel the pixel counts as opaque, which is 0x8000 at 16
                // bits because full scale is 32768.
                out += char(0x80);
                out += char(0x00);
            }
        }
    }
    return out;
}

} // namespace

std::string Rgba8(GXLPixels px) { return Interleave(px, 8); }
std::string Rgba16(GXLPixels px) { return Interleave(px, 16); }

int MaxDiff8(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return 1000;
    int m = 0;
    // The uint8_t casts matter where char is signed: 0xFF would read as -1 and seem one step from
    // 0.
    for (size_t i = 0; i < a.size(); ++i)
        m = std::max(m, std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i]))));
    return m;
}

void GXLTest::SetUp()
{
    GXLShortRecord rec{};
    rec.version = 1;
    ASSERT_EQ(GXLInit(GXL_INIT_SHORT_RECORD, &rec), GXL_OK);
    dir = TempDir();
    ASSERT_FALSE(dir.empty());
}

void GXLTest::TearDown()
{
    EXPECT_EQ(GXLTestLiveHandles(GXL_KIND_ANY), 0) << "handles left alive";
    GXLShutdown();
    // TearDown also runs after a failed SetUp, when dir may still be empty.
    if (!dir.empty())
        RunTool({"/bin/rm", "-rf", dir});
}

} // namespace gxltest

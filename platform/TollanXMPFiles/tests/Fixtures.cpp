/*
 * Makes the media files the tests work on and inspects the results. MakeFixture produces files in
 * a ScratchDir, mostly by running external tools through RunTool, while the WAV layout and the
 * two-form AVI are assembled byte by byte from Chunk and the little-endian writers. The inspecting
 * side reads bytes, times, decoded hashes and tag values, and RiffChunks walks the chunk
 * structure. Tool failures come back as return values, not exceptions, so callers have to look at
 * them.
 */
#include "Fixtures.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace filestest {

ScratchDir::ScratchDir()
{
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        mDir = base / ("tollanxmpfiles-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        // create_directories returns false when the directory already exists, so a name that is
        // taken leads to another random number; a real failure throws and ends the loop.
        if (std::filesystem::create_directories(mDir))
            break;
    }
}

ScratchDir::~ScratchDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(mDir, ec);
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string ReadHead(const std::string& path, size_t bytes)
{
    std::ifstream in(path, std::ios::binary);
    std::string out(bytes, '\0');
    in.read(out.data(), std::streamsize(bytes));
    // A file shorter than the request gives a string of the bytes actually read, without zero
    // filling.
    out.resize(size_t(in.gcount()));
    return out;
}

int64_t ModifiedNs(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    // The seconds are widened before the multiplication so the product is computed in 64 bits.
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Runs argv[0] and returns its exit code, or -1 if it could not be started or did not exit
// normally. No PATH search is done, so argv[0] has to be a usable path, and argv must not be
// empty. Output goes to files instead of pipes, so a talkative child cannot block on a full pipe
// while the parent waits.
int RunTool(const std::vector<std::string>& argv, std::string* out, std::string* err)
{
    ScratchDir dir;
    const std::string outPath = dir.Path("out"), errPath = dir.Path("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    args.reserve(argv.size());
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // posix_spawn finds the end of the arguments by this null; the other pointers borrow from
    // argv, which outlives the call.
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Read only after waitpid, when the child has finished writing.
    if (out)
        *out = ReadFile(outPath);
    if (err)
        *err = ReadFile(errPath);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {
bool Have(const char* path) { return path && *path && ::access(path, X_OK) == 0; }

bool Run(const std::vector<std::string>& argv)
{
    std::string err;
    return RunTool(argv, nullptr, &err) == 0;
}

void LE32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(char((v >> (8 * i)) & 0xFF));
}
void LE16(std::string& s, uint32_t v)
{
    s.push_back(char(v & 0xFF));
    s.push_back(char((v >> 8) & 0xFF));
}
// Lays out id, little-endian size, data and a pad byte for odd data. The size field leaves the pad
// out: 33 bytes of data store 33 but take 8 + 33 + 1 = 42 bytes. The id needs at least four
// characters.
std::string Chunk(const char* id, const std::string& data)
{
    std::string s(id, 4);
    LE32(s, uint32_t(data.size()));
    s += data;
    if (data.size() & 1)
        s.push_back('\0');
    return s;
}

// PCM WAV as the system's WAV writer lays it out: an 18-byte format block,
// then data; odd audio gets its pad byte unless padLast is false.
std::string WavLayout(uint32_t audioBytes, bool padLast)
{
    std::string fmt;
    LE16(fmt, 1);    // PCM
    LE16(fmt, 1);    // mono
    LE32(fmt, 8000); // rate
    LE32(fmt, 8000); // bytes per second
    LE16(fmt, 1);    // block align
    LE16(fmt, 8);    // bits
    LE16(fmt, 0);    // cbSize
    std::string audio(audioBytes, '\0');
    // A square wave in unsigned 8-bit samples around the midpoint 128: ten samples of 68, then ten
    // of 188, and so on.
    for (uint32_t i = 0; i < audioBytes; ++i)
        audio[i] = char(128 + int(60 * ((i / 10) % 2 ? 1 : -1)));
    std::string body = "WAVE" + Chunk("fmt ", fmt) + Chunk("data", audio);
    // data is the last chunk, so the last byte of body is its pad. It is dropped before the RIFF
    // size is taken, so the size matches the bytes present: for 4001 audio bytes, 4039 instead of
    // 4040.
    if (!padLast && (audioBytes & 1))
        body.pop_back();
    std::string file = "RIFF";
    LE32(file, uint32_t(body.size()));
    return file + body;
}
} // namespace

bool HaveMediaTools()
{
    return Have(TOLLANXMPFILES_FFMPEG) && Have(TOLLANXMPFILES_SOX) && Have(TOLLANXMPFILES_EXIFTOOL);
}

// Returns the path of the new file, or an empty string when a tool fails; an unknown kind throws.
// The file is named after its kind, so asking twice for one kind in the same directory reuses the
// path.
std::string MakeFixture(const std::string& kind, const ScratchDir& dir)
{
    const std::string ff = TOLLANXMPFILES_FFMPEG;
    const std::vector<std::string> quiet = {ff, "-nostdin", "-v", "error", "-y"};
    auto ffmpeg = [&](std::vector<std::string> args) {
        std::vector<std::string> argv = quiet;
        argv.insert(argv.end(), args.begin(), args.end());
        return Run(argv);
    };
    const std::string sine = "sine=frequency=440:duration=0.5:sample_rate=8000";
    if (kind == "jpeg" || kind == "jpeg-exif") {
        std::string path = dir.Path(kind + ".jpg");
        if (!ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", path}))
            return {};
        if (kind == "jpeg-exif" && !Run({TOLLANXMPFILES_EXIFTOOL, "-q", "-overwrite_original",
                                         "-EXIF:Artist=Exif Keeper", "-EXIF:Make=Maker", path}))
            return {};
        return path;
    }
    if (kind == "wav-sox") {
        std::string path = dir.Path(kind + ".wav");
        if (!Run({TOLLANXMPFILES_SOX, "-n", "-r", "8000", "-c", "1", "-b", "16", path, "synth", "0.5", "sine", "440"}))
            return {};
        // sox writes no INFO list: one is added after data, as tagging tools do.
        std::string bytes = ReadFile(path);
        const std::string info = Chunk("LIST", "INFO" + Chunk("INAM", std::string("Info Keeper\0", 12)));
        bytes += info;
        // The RIFF size counts everything after its own 8-byte header. It has to be rewritten in
        // bytes 4 to 7, or the 32 bytes just appended would lie outside the form.
        const uint32_t size = uint32_t(bytes.size() - 8);
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = char((size >> (8 * i)) & 0xFF);
        WriteFile(path, bytes);
        return path;
    }
    if (kind == "wav-layout" || kind == "wav-odd-nopad") {
        std::string path = dir.Path(kind + ".wav");
        // The audio length is odd on purpose: only then is there a pad byte to keep or leave out.
        WriteFile(path, WavLayout(4001, kind == "wav-layout"));
        return path;
    }
    if (kind == "avi") {
        std::string path = dir.Path(kind + ".avi");
        if (!ffmpeg({"-f", "lavfi", "-i", "testsrc=size=32x24:rate=5", "-f", "lavfi", "-i", sine, "-t", "1", "-c:v",
                     "mjpeg", "-c:a", "pcm_s16le", "-metadata", "title=Info Keeper", path}))
            return {};
        return path;
    }
    if (kind == "mp3-id3v24" || kind == "mp3-notag" || kind == "mp3-id3v1") {
        std::string path = dir.Path(kind + ".mp3");
        std::vector<std::string> args = {"-f", "lavfi", "-i", sine, "-c:a", "libmp3lame", "-b:a", "32k"};
        if (kind == "mp3-notag")
            args.insert(args.end(), {"-write_id3v2", "0", "-write_xing", "0"});
        else
            args.insert(args.end(), {"-metadata", "title=ID3 Keeper", "-metadata", "artist=Frame Keeper"});
        // This kind has also taken the else branch above, so it carries the title and artist as
        // well as the ID3v1 tag.
        if (kind == "mp3-id3v1")
            args.insert(args.end(), {"-write_id3v1", "1"});
        // ffmpeg applies options to the output that follows them, so the path goes last.
        args.push_back(path);
        if (!ffmpeg(args))
            return {};
        return path;
    }
    throw std::runtime_error("unknown fixture " + kind);
}

// Hashes the decoded streams rather than the file bytes, so a metadata change that leaves the
// media intact gives the same value. A failure is returned as text starting with "failed: ".
std::string DecodedMD5(const std::string& path)
{
    std::string out, err;
    if (RunTool({TOLLANXMPFILES_FFMPEG, "-nostdin", "-v", "error", "-i", path, "-map", "0", "-f", "md5", "-"}, &out,
                &err) != 0)
        return "failed: " + err;
    return out;
}

std::string ExifValues(const std::string& path, const std::vector<std::string>& tags)
{
    std::vector<std::string> argv = {TOLLANXMPFILES_EXIFTOOL, "-s3", "-m"};
    for (const std::string& t : tags)
        argv.push_back("-" + t);
    argv.push_back(path);
    std::string out;
    RunTool(argv, &out);
    return out;
}

Meta SampleMeta(const std::string& title, size_t descriptionBytes)
{
    Meta meta;
    meta.SetProperty(kXMP_NS_DC, "title", title.c_str(), 0);
    meta.SetProperty(kXMP_NS_XMP, "CreatorTool", "File handler tests", 0);
    if (descriptionBytes) {
        std::string text;
        // Whole words are added until the length is reached, so the text may run slightly over: 10
        // gives "word0 word1", which is 11 bytes.
        for (size_t i = 0; text.size() < descriptionBytes; ++i)
            text += (i ? " word" : "word") + std::to_string(i);
        meta.SetProperty(kXMP_NS_DC, "description", text.c_str(), 0);
    }
    return meta;
}

std::string Title(const Meta& meta)
{
    std::string value;
    meta.GetProperty(kXMP_NS_DC, "title", &value, nullptr);
    return value;
}

// Writes an AVI form followed by an AVIX form. The sizes are 32-bit and the outer one adds 16, so
// continuationBytes must not exceed 4294967279.
void WriteOpenDMLAvi(const std::string& path, uint64_t continuationBytes)
{
    std::string avih(56, '\0');
    std::string strl = "strl" + Chunk("strh", std::string(56, '\0')) + Chunk("strf", std::string(40, '\0'));
    std::string odml = "odml" + Chunk("dmlh", std::string(248, '\0'));
    std::string hdrl = "hdrl" + Chunk("avih", avih) + Chunk("LIST", strl) + Chunk("LIST", odml);
    const size_t headerArea = 8192; // the header list fills it, closed by a JUNK
    // Takes off the RIFF header with form type (12), the LIST header (8), the lists so far and the
    // JUNK header (8). With hdrl at 460 bytes this leaves 7704, and the header list ends exactly
    // at offset 8192.
    const size_t junk = headerArea - 12 - 8 - hdrl.size() - 8;
    hdrl += Chunk("JUNK", std::string(junk, '\0'));
    std::string first = "AVI " + Chunk("LIST", hdrl);
    // The 28 bytes are the JUNK header (8), the movi list header with its type (12) and the frame
    // header (8), so the frame data starts at 8192 + 512 = 8704.
    first += Chunk("JUNK", std::string(512 - 28, '\0'));
    first += Chunk("LIST", "movi" + Chunk("00db", std::string(64, 'v')));
    std::string idx1(16, '\0');
    first += Chunk("idx1", idx1);
    std::string file = "RIFF";
    LE32(file, uint32_t(first.size()));
    file += first;
    // The continuation form's movie list is a hole of the given size.
    std::string avix = "RIFF";
    LE32(avix, uint32_t(4 + 12 + continuationBytes));
    avix += "AVIX";
    avix += "LIST";
    LE32(avix, uint32_t(4 + continuationBytes));
    avix += "movi";
    file += avix;
    WriteFile(path, file);
    // Extending the file supplies the movie data as zeros without writing them, which keeps even a
    // huge continuation cheap where the file system supports holes.
    std::filesystem::resize_file(path, file.size() + continuationBytes);
}

// Lists each chunk visited as its id and the file offset of its header, parents before their
// children, across all top-level forms.
std::vector<std::pair<std::string, uint64_t>> RiffChunks(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const uint64_t size = std::filesystem::file_size(path);
    std::vector<std::pair<std::string, uint64_t>> out;
    auto header = [&](uint64_t at, std::string& id, uint32_t& len) {
        char h[8];
        in.seekg(std::streamoff(at));
        in.read(h, 8);
        id.assign(h, 4);
        // The bytes go through uint8_t first, since a signed char of 0x80 or more would otherwise
        // spread its sign into the upper bits.
        len = uint32_t(uint8_t(h[4])) | uint32_t(uint8_t(h[5])) << 8 | uint32_t(uint8_t(h[6])) << 16 |
              uint32_t(uint8_t(h[7])) << 24;
    };
    std::function<void(uint64_t, uint64_t)> walk = [&](uint64_t at, uint64_t end) {
        while (at + 8 <= end) {
            std::string id;
            uint32_t len = 0;
            header(at, id, len);
            out.emplace_back(id, at);
            if (id == "LIST" && len >= 4) {
                // header() has left the stream just past the 8 header bytes, so the list type is
                // read without another seek.
                char type[4];
                in.read(type, 4);
                // Movie lists are not entered: in a hole of zeros, every 8 bytes would be listed
                // as an empty chunk.
                if (std::string(type, 4) != "movi")
                    walk(at + 12, at + 8 + len);
            }
            // Skips header, data and pad in 64 bits, so a size near 4 GiB cannot wrap, and each
            // step advances by at least 8.
            at += 8 + uint64_t(len) + (len & 1);
        }
    };
    uint64_t at = 0;
    while (at + 12 <= size) {
        std::string id;
        uint32_t len = 0;
        header(at, id, len);
        out.emplace_back(id, at);
        // Children begin after the 12 bytes of header and form type; a form size that passes the
        // end of the file is cut to the file size.
        walk(at + 12, std::min<uint64_t>(size, at + 8 + len));
        at += 8 + uint64_t(len) + (len & 1);
    }
    return out;
}

} // namespace filestest

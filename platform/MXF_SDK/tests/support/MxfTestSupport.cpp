/*
 * Helpers for the MXF tests: they run ffmpeg and ffprobe through a shell, keep the files these
 * make, and load the dictionary and header metadata with the SDK. Commands go through one popen
 * wrapper, whose exit status tells its callers whether a tool is there or an ffmpeg run worked.
 * Fixtures outlive the process and are found again by name, while scratch files go when the
 * process ends. The metadata walk needs a dictionary loaded beforehand and a reader whose source
 * it may move.
 */
#include "MxfTestSupport.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace MxfTest {

namespace fs = std::filesystem;
using namespace MXF::SDK;

std::string DictionaryFolder() { return MXF_TEST_DICTIONARY_DIR; }

// Reads the file anew on each call, so callers get separate dictionaries. The file name is
// appended as it is, which works because the folder ends in a separator.
Templates::SharedPtr<MetaMetadata::Dictionary> LoadDictionary()
{
    Templates::SharedPtr<MetaMetadata::Dictionary> d(new MetaMetadata::Dictionary);
    MetaMetadata::Loading::BinaryLoader::load(zereviz::utility::UTF8to16(DictionaryFolder() + "mxf_file.bin"), *d);
    return d;
}

namespace {
struct Scratch {
    std::string path;
    Scratch()
    {
        // The process id keeps test processes that run side by side out of each other's folder.
        path = (fs::temp_directory_path() / ("mxf_sdk_test_" + std::to_string(getpid()))).string() + "/";
        fs::create_directories(path);
    }
    ~Scratch()
    {
        // The error code overload does not throw on a failed removal; an exception leaving this
        // destructor would end the process.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};
} // namespace

std::string ScratchFolder()
{
    // Built on the first call and destroyed at normal exit, so later calls share one folder and a
    // test that does not ask makes none.
    static Scratch scratch;
    return scratch.path;
}

std::string Run(const std::string& command, int* status)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status)
            *status = -1;
        return out;
    }
    std::array<char, 4096> buffer;
    size_t n;
    // Reads until the pipe closes, before pclose waits for the command; a command with much output
    // would otherwise block on a full pipe.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    // A command ended by a signal has no exit code and reports -1, as a failed popen does.
    int rc = pclose(pipe);
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

bool HaveTool(const std::string& name)
{
    int status = 0;
    Run("command -v " + name + " >/dev/null 2>&1", &status);
    return status == 0;
}

std::string Fixture(const std::string& name, const std::string& args)
{
    // The first parent_path only drops the trailing separator: "/b/dictionaries/" becomes
    // "/b/dictionaries", then "/b", which gives "/b/mxf_fixtures".
    fs::path folder = fs::path(MXF_TEST_DICTIONARY_DIR).parent_path().parent_path() / "mxf_fixtures";
    fs::create_directories(folder);
    fs::path target = folder / name;
    // The name alone is the key: other arguments under a name already made return the old file, so
    // changed arguments need a new name.
    if (fs::exists(target))
        return target.string();
    // Made under a name of this process and renamed, so processes that make
    // the same fixture at once do not see a half-written file.
    std::string tmp = target.string() + ".tmp" + std::to_string(getpid()) + fs::path(name).extension().string();
    int status = 0;
    Run("ffmpeg -hide_banner -loglevel error -nostdin -y " + args + " '" + tmp + "' 2>&1", &status);
    if (status != 0 || !fs::exists(tmp)) {
        std::error_code ec;
        fs::remove(tmp, ec);
        return {};
    }
    fs::rename(tmp, target);
    return target.string();
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string Probe(const std::string& path, const std::string& key, bool format)
{
    std::string out =
        Run("ffprobe -v error " + std::string(format ? "-show_format" : "-show_streams -select_streams 0") +
            " -show_entries " + (format ? "format_tags" : "stream") + " '" + path + "' 2>/dev/null");
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // Section lines such as [STREAM] hold no equals sign and are passed over. Format tags are
        // printed with a prefix, so their key reads like "TAG:title".
        auto eq = line.find('=');
        if (eq != std::string::npos && line.substr(0, eq) == key)
            return line.substr(eq + 1);
    }
    return {};
}

Templates::SharedPtr<Metadata::PartitionMetadata>
ReadMetadata(const Templates::SharedPtr<MXFIO::Reader>& reader,
             const Templates::SharedPtr<MetaMetadata::Dictionary>& dictionary)
{
    using Templates::SharedPtr;
    SharedPtr<Metadata::PartitionMetadata> metadata;
    auto partition = reader->firstPartitionWithFinalMetadata();
    if (!partition)
        return metadata;
    DataIO::DataSource& src = *reader->source();
    src.seek(partition->partitionAbsoluteOffset());
    uint64_t end = partition->indexTableAbsoluteOffset();
    auto klv = reader->klvReader();
    // No real offset equals this start value, so the first round passes the check for a
    // standstill.
    uint64_t last = ~uint64_t(0);
    while (!src.endOfStream() && src.absoluteOffset() < end) {
        if (src.absoluteOffset() == last)
            break;
        last = src.absoluteOffset();
        KLV::Packet packet;
        uint64_t reserved = 0;
        try {
            if (!klv->nextKLV(packet, reserved, 16384))
                break;
            if (!KLV::isMetadataSet(packet.key()))
                continue;
            // The primer pack creates the metadata object that later sets load into; sets met
            // before it are skipped.
            if (Packs::isPrimerPack(packet.key())) {
                SharedPtr<Metadata::PartitionDictionary> pd(
                    new Metadata::PartitionDictionary(dictionary, Packs::PrimerPack(packet)));
                metadata = SharedPtr<Metadata::PartitionMetadata>(new Metadata::PartitionMetadata(pd));
            } else if (metadata) {
                metadata->load(packet);
            }
        } catch (const Exceptions::NotEnoughData&) {
        }
    }
    return metadata;
}

} // namespace MxfTest

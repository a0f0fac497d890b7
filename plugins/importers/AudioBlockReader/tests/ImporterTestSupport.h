// What the importer plug-ins' tests share: a temporary home and folder,
// outside tools run at test time (a missing one fails naming its package),
// and one importer driven through IngestHost's module and its guarded
// entry with the host's own standard record.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "IngestHost/ImporterModule.h"
#include "IngestHost/IngestHost.h"
#include "sdk/Importer.h"

namespace importertest {

inline std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/importer-test-XXXXXX";
        mPath = ::mkdtemp(tmpl);
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    std::string File(const std::string& name) const { return mPath + "/" + name; }
    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
};

// Runs a shell command of the test (tool names and temporary paths only);
// its standard output, or fails the test naming the package.
inline bool RunTool(const std::string& command, const std::string& package, std::string* out = nullptr)
{
    std::FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) {
        ADD_FAILURE() << "cannot run " << command;
        return false;
    }
    std::string text;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        text.append(buf, n);
    const int rc = ::pclose(p);
    if (rc != 0) {
        ADD_FAILURE() << "'" << command << "' failed (" << rc << "); is the package " << package << " installed?";
        return false;
    }
    if (out)
        *out = std::move(text);
    return true;
}

// The interleaved float samples sox decodes from a file.
inline std::vector<float> SoxFloats(const std::string& path)
{
    std::string bytes;
    if (!RunTool("sox '" + path + "' -t f32 -", "sox", &bytes))
        return {};
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

// The interleaved float samples ffmpeg decodes from a file (the decoders
// behind the audio compression stand-in).
inline std::vector<float> FfmpegFloats(const std::string& path)
{
    std::string bytes;
    if (!RunTool("ffmpeg -loglevel error -i '" + path + "' -f f32le -c:a pcm_f32le -", "ffmpeg", &bytes))
        return {};
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The host's folders under one temporary home.
struct Environment {
    Environment()
    {
        char tmpl[] = "/tmp/importer-home-XXXXXX";
        home = ::mkdtemp(tmpl);
        ::setenv("QVT_HOME", home.c_str(), 1);
        ::setenv("QVT_PREFS_DIR", (home + "/prefs").c_str(), 1);
        ::setenv("QVT_PLUGINS_DIR", (home + "/plugins").c_str(), 1);
        ::setenv("QVT_USER_PLUGINS_DIR", (home + "/userplugins").c_str(), 1);
    }
    ~Environment()
    {
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    std::string home;
};

// One file of one importer: the records the host keeps for it.
class ImporterFile {
public:
    explicit ImporterFile(Ingest::ImporterModule::Ptr module) : mModule(std::move(module)) {}
    ~ImporterFile()
    {
        if (access.privateData) {
            Call(kImportSelCloseFile, Slot(), access.privateData);
            Call(kImportSelDispose, Slot(), access.privateData);
        }
    }
    int32_t Call(int32_t selector, void* p1, void* p2) { return mModule->CallEntry(selector, p1, p2); }
    void* Slot() { return reinterpret_cast<uint8_t*>(&access) + offsetof(ImportFileAccessRecord, fileRef); }
    int64_t SlotValue()
    {
        int64_t v;
        std::memcpy(&v, Slot(), sizeof v);
        return v;
    }

    int32_t Open(const std::string& file)
    {
        mPath = U16(file);
        access.path = mPath.c_str();
        // The host gives every file its own key (the frame cache's key).
        static int32_t sNextKey = 1000;
        if (access.fileKey == 0)
            access.fileKey = ++sNextKey;
        return Call(kImportSelOpenFile, Slot(), &access);
    }
    int32_t Info(int32_t streamIndex = 0)
    {
        info = ImportFileInfoRecord{};
        info.privateData = access.privateData;
        info.audioStreamIndex = streamIndex;
        const int32_t r = Call(kImportSelGetFileInfo, &access, &info);
        if (!access.privateData)
            access.privateData = info.privateData;
        return r;
    }
    // Planar float, one vector per channel of the file information.
    int32_t Read(int64_t position, uint32_t count, std::vector<std::vector<float>>& out,
                 int32_t selector = kImportSelReadAudio)
    {
        const int32_t channels = info.audioChannels;
        out.assign(size_t(channels > 0 ? channels : 0), std::vector<float>(count, 123.0f));
        std::vector<float*> ptrs;
        ptrs.reserve(out.size());
        for (auto& c : out)
            ptrs.push_back(c.data());
        ImportAudioRequest req{};
        req.position = position;
        req.frameCount = count;
        req.buffers = ptrs.data();
        req.privateData = access.privateData;
        return Call(selector, nullptr, &req);
    }

    ImportFileAccessRecord access{};
    ImportFileInfoRecord info{};

private:
    Ingest::ImporterModule::Ptr mModule;
    std::u16string mPath;
};

// Planar reads against sox's interleaved floats: equal within `tolerance`.
inline void ExpectSamplesEqual(const std::vector<std::vector<float>>& planar, const std::vector<float>& interleaved,
                               size_t sourceChannels, float tolerance, const std::string& what)
{
    ASSERT_FALSE(planar.empty()) << what;
    const size_t frames = planar[0].size();
    ASSERT_EQ(interleaved.size(), frames * sourceChannels) << what;
    size_t bad = 0;
    for (size_t c = 0; c < planar.size(); ++c)
        for (size_t f = 0; f < frames; ++f)
            if (!(std::abs(planar[c][f] - interleaved[f * sourceChannels + c]) <= tolerance) && bad++ < 5)
                ADD_FAILURE() << what << ": channel " << c << " frame " << f << ": " << planar[c][f] << " vs "
                              << interleaved[f * sourceChannels + c];
}

} // namespace importertest

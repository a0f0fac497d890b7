// One fuzz input is one file handed to an importer plug-in (named by
// IMPORTER_PLUGIN) through IngestHost: open, describe, read a little audio
// or a frame, close and dispose. Covers the AIFF description, the WAV
// chunk walk and description, the TIFF parse, the AVI and MPEG opens and the
// still importer's description and frames. IMPORTER_SUFFIX names the file
// as the importer expects it to be named.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "FrameKit/Vovi.h"
#include "IngestHost/ImporterModule.h"
#include "IngestHost/IngestHost.h"
#include "sdk/Importer.h"

#ifndef IMPORTER_SUFFIX
#define IMPORTER_SUFFIX ".bin"
#endif

namespace {

// Loaded once and kept for the process (never unloaded mid-run).
Ingest::ImporterModule::Ptr& Module()
{
    static auto* module = [] {
        IngestHost::Initialize();
        auto* m = new Ingest::ImporterModule::Ptr();
        const std::string path = IMPORTER_PLUGIN;
        Ingest::ImporterModule::Load(std::u16string(path.begin(), path.end()), *m);
        return m;
    }();
    return *module;
}

// The input goes through a real file; it is removed when the process ends.
struct ScratchFile {
    std::string path = "/tmp/importer-fuzz-" + std::to_string(::getpid()) + IMPORTER_SUFFIX;
    ~ScratchFile() { std::remove(path.c_str()); }
};

std::string TempFile()
{
    static const ScratchFile file;
    return file.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Ingest::ImporterModule::Ptr& module = Module();
    if (!module)
        return 0;
    const std::string path = TempFile();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    const std::u16string path16(path.begin(), path.end());
    static int32_t key = 1;
    ImportFileAccessRecord access{};
    access.path = path16.c_str();
    access.fileKey = ++key;
    void* slot = reinterpret_cast<uint8_t*>(&access) + offsetof(ImportFileAccessRecord, fileRef);
    if (module->CallEntry(kImportSelOpenFile, slot, &access) == 0) {
        ImportFileInfoRecord info{};
        info.privateData = access.privateData;
        const int32_t r = module->CallEntry(kImportSelGetFileInfo, &access, &info);
        if (!access.privateData)
            access.privateData = info.privateData;
        if (r == 0 || r == 18 || r == 19) {
            const int32_t channels = info.audioChannels;
            if (info.hasAudio && channels > 0 && channels <= 6) {
                std::vector<std::vector<float>> buffers(size_t(channels), std::vector<float>(4096));
                std::vector<float*> ptrs;
                ptrs.reserve(buffers.size());
                for (auto& b : buffers)
                    ptrs.push_back(b.data());
                for (int64_t position : {int64_t(0), info.audioDuration / 2, info.audioDuration - 100}) {
                    ImportAudioRequest req{};
                    req.position = position < 0 ? 0 : position;
                    req.frameCount = 4096;
                    req.buffers = ptrs.data();
                    req.privateData = access.privateData;
                    module->CallEntry(kImportSelReadAudio, nullptr, &req);
                }
            }
            if (info.hasVideo && int64_t(info.width) * info.height <= 4096 * 4096) {
                ImportGetFrameRequest req{};
                req.privateData = access.privateData;
                void* frame = nullptr;
                req.outFrame = &frame;
                if (module->CallEntry(kImportSelGetFrame, slot, &req) == 0 && frame)
                    voviDispose(static_cast<VOviHandle>(frame));
            }
        }
    }
    if (access.privateData || size) {
        module->CallEntry(kImportSelCloseFile, slot, access.privateData);
        module->CallEntry(kImportSelDispose, slot, access.privateData);
    }
    return 0;
}

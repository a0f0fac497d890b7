// One input is a preset file read as the preset lists read one: a file
// that holds a value of the wrong kind, too old an object or a damaged list
// is skipped by its reader's error; nothing else may escape.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "BE/Backend.h"
#include "BE/Serialization.h"
#include "transcodecore/FileBasedPresetHandler.h"
#include "transcodecore/Preset.h"
#include "transcodecore/TranscodeCore.h"
#include "writerhost/ExporterParams.h"

namespace {

// The input goes through a real file; it is removed when the process ends.
struct ScratchFile {
    std::string path = "/tmp/preset-fuzz-" + std::to_string(::getpid()) + ".epr";
    ~ScratchFile() { std::remove(path.c_str()); }
};

bool Started()
{
    static const bool started = [] {
        if (BE::Initialize() < 0)
            return false;
        Zq::RegisterExporterParamClasses();
        TranscodeCore::Initialize();
        return true;
    }();
    return started;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!Started())
        return 0;
    static const ScratchFile file;
    if (std::FILE* f = std::fopen(file.path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    try {
        auto preset = TranscodeCore::FileBasedPresetHandler::ReadPresetFromFile(
            zereviz::UTF16String(file.path.begin(), file.path.end()));
        if (preset) {
            preset->GetPresetName();
            preset->GetPresetComments();
            preset->GetPresetID();
        }
    } catch (const BE::exSerializeableTypeMismatch&) {
    } catch (const BE::exIncomingObjectVersionTooOld&) {
    } catch (const BE::exMapInsertionFailure&) {
    }
    return 0;
}

// The sound-document importer: a ".vyrl" document is a zip package whose
// entry "Mixdown.wav" holds the rendered mix; the importer offers it as an
// audio-only clip and delivers its samples as float, one buffer per channel.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "importers/CwlImportModule.h"
#include "importers/SampleConverter.h"
#include "pkg/Pkg.h"

namespace VyrlIn {

// What one open document holds.
struct SoundDocumentState {
    bool valid = false;
    std::u16string path;
    int32_t channels = 0;
    float sampleRate = 0;
    int32_t bytesPerSample = 0;
    int64_t frameCount = 0;
    pkg::PackagePtr package;
    std::shared_ptr<pkg::PkgFile> mixdownFile;
    std::shared_ptr<pkg::PkgStream> mixdownStream;
    std::streampos dataStart = 0;
};

class VyrlIn : public importers::CwlImportModule<VyrlIn> {
public:
    VyrlIn();
    ~VyrlIn() override;

    static int32_t Initialize(void* info);
    static int32_t Shutdown();
    static int32_t DescribeFormat(QDR::Module* module, importStdParms* stdParms, void* index, void* record);
    int32_t CloseFile(void* fileRef);
    int32_t DisposeFile(void* fileRef);
    int32_t GetFileInfo(void* access, void* info);
    int32_t OpenFile(void* fileRef, void* access);
    int32_t ReadAudio(void* fileRef, void* request);

    const SoundDocumentState& State() const { return *mState; }

private:
    // Reads the RIFF/WAVE header of the mix-down: false when it is not one.
    bool ReadMixdownFormat(std::istream& in, SoundDocumentState& state);
    static int32_t ReadFrames(void* context, importers::SampleConverter& converter, int64_t position,
                              uint32_t framesWanted, uint8_t* destination, uint32_t* framesDelivered);
    void Close();

    std::unique_ptr<SoundDocumentState> mState;
    importers::SampleConverter mAudio{6};
    bool mConfigured = false;
    // The conversion code of the last get-info (14: none).
    int32_t mCode = 0;
};

} // namespace VyrlIn

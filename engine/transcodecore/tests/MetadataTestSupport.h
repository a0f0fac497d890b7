// Shared pieces of the metadata tests: packets from and to text, the
// toolkit's own checks on a packet, an exporter module double and a
// sequence with content.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Kvx/BinaryData.h"
#include "QDR/ObjectImpl.h"
#include "TestSupport.h"
#include "XMPInternal.h"
#include "writerhost/ExporterModule.h"

namespace mdtest {

Kvx::BinaryData Packet(const std::string& text);
std::string Text(const Kvx::BinaryData& packet);
TranscodeCore::XMPMeta Parse(const Kvx::BinaryData& packet);

// An rdf:Description body wrapped into a full packet, with the namespaces
// the tests use declared.
std::string Wrap(const std::string& body);

// xmllint accepts the packet and the toolkit parses it back.
::testing::AssertionResult IsWellFormed(const Kvx::BinaryData& packet);
// The output of "exiftool -struct -j" for the packet saved as a .xmp file.
std::string ExifToolStruct(const tctest::TempDir& dir, const Kvx::BinaryData& packet);

std::string Property(const TranscodeCore::XMPMeta& xmp, const char* ns, const char* path);

constexpr uint32_t FourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint32_t(uint8_t(code[3]));
}

class FakeModule : public QDR::ObjectImpl<FakeModule, Zq::IExporterModule> {
public:
    FakeModule(uint32_t classID, uint32_t fileType) : mClassID(classID), mFileType(fileType) {}
    static Zq::IExporterModuleRef Make(uint32_t classID, uint32_t fileType)
    {
        return Zq::IExporterModuleRef(new FakeModule(classID, fileType));
    }
    bool IsAvailable() override { return true; }
    uint32_t GetClassID() override { return mClassID; }
    uint32_t GetFileType() override { return mFileType; }
    zereviz::UTF16String GetName() override { return u"Fake"; }
    bool DoesVideo() override { return true; }
    bool DoesAudio() override { return true; }
    bool SingleFrame() override { return false; }
    bool WantsNoProgressBar() override { return false; }
    bool GetReservedFlag() override { return false; }
    bool HideInUI() override { return false; }
    bool DoesNotSupportAudioOnly() override { return false; }
    uint32_t MaxAudiences() override { return 1; }
    bool HasImporterForFileType() override { return false; }
    zereviz::UTF16String GetDefaultExtension() override { return u"bin"; }
    Zq::IExporterModuleRef GetSelfReference() override { return Zq::IExporterModuleRef(this); }
    void SetPlugin(QDR::InterfaceRef<QDR::QDRUnknown>) override {}
    QDR::InterfaceRef<Kvx::IExporterParamContainer> GetSystemPresetParams(uint32_t, int32_t) override { return {}; }
    int32_t CallEntry(int32_t, void*, void*) override { return 0; }
    int32_t Startup(uint32_t, bool) override { return 0; }

private:
    uint32_t mClassID;
    uint32_t mFileType;
};

} // namespace mdtest

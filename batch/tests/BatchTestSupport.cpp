#include "BatchTestSupport.h"

#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "plugloader/Plugin.h"
#include "writerhost/ExporterModule.h"

namespace batchtest {

namespace {
// Every folder the libraries look at lives under one temporary home.
struct Environment {
    Environment()
    {
        char tmpl[] = "/tmp/batch-home-XXXXXX";
        home = ::mkdtemp(tmpl);
        for (const auto& [name, sub] : std::vector<std::pair<const char*, const char*>>{
                 {"QVT_HOME", ""},
                 {"QVT_PREFS_DIR", "/prefs"},
                 {"QVT_GLOBAL_PREFS_DIR", "/globalprefs"},
                 {"QVT_APP_DIR", "/app"},
                 {"QVT_COMMON_FILES_DIR", "/common"},
                 {"QVT_PLUGINS_DIR", "/plugins"},
                 {"QVT_USER_PLUGINS_DIR", "/userplugins"},
                 {"QVT_MEDIA_CACHE_DIR", "/mediacache"},
                 {"QVT_REGISTRY_DIR", "/registry"}})
            ::setenv(name, (home + sub).c_str(), 1);
        std::filesystem::create_directories(home + "/prefs");
        ::setenv("QVT_HEADLESS", "1", 1);
    }
    ~Environment()
    {
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    std::string home;
};
const Environment sEnvironment;

void Put16(std::string& b, uint16_t v) { b.append({char(v & 0xFF), char(v >> 8)}); }
void Put32(std::string& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(char((v >> (8 * i)) & 0xFF));
}
} // namespace

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TempDir::TempDir()
{
    char tmpl[] = "/tmp/batch-test-XXXXXX";
    mPath = ::mkdtemp(tmpl);
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(mPath, ec);
}

void WriteToneWav(const std::string& path, double seconds)
{
    const uint32_t rate = 48000, channels = 2;
    const uint32_t frames = uint32_t(seconds * rate);
    const uint32_t dataBytes = frames * channels * 2;
    std::string b = "RIFF";
    Put32(b, 36 + dataBytes);
    b += "WAVEfmt ";
    Put32(b, 16);
    Put16(b, 1);
    Put16(b, uint16_t(channels));
    Put32(b, rate);
    Put32(b, rate * channels * 2);
    Put16(b, uint16_t(channels * 2));
    Put16(b, 16);
    b += "data";
    Put32(b, dataBytes);
    for (uint32_t i = 0; i < frames; ++i) {
        const auto s = int16_t(std::lround(16000.0 * std::sin(2.0 * M_PI * 1000.0 * i / rate)));
        for (uint32_t c = 0; c < channels; ++c)
            Put16(b, uint16_t(s));
    }
    std::ofstream(path, std::ios::binary) << b;
}

void WriteBarsTiff(const std::string& path, int width, int height)
{
    std::string pixels;
    static const uint8_t kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                        {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* c = kBars[x * 8 / width];
            pixels.append({char(c[0]), char(c[1]), char(c[2])});
        }
    const uint32_t entries = 10, ifd = 8, bits = ifd + 2 + entries * 12 + 4, data = bits + 6;
    std::string b = "II";
    Put16(b, 42);
    Put32(b, ifd);
    Put16(b, uint16_t(entries));
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        Put16(b, tag);
        Put16(b, type);
        Put32(b, count);
        if (type == 3 && count == 1) {
            Put16(b, uint16_t(value));
            Put16(b, 0);
        } else {
            Put32(b, value);
        }
    };
    entry(256, 4, 1, uint32_t(width));
    entry(257, 4, 1, uint32_t(height));
    entry(258, 3, 3, bits);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 2);
    entry(273, 4, 1, data);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, uint32_t(height));
    entry(279, 4, 1, uint32_t(pixels.size()));
    entry(284, 3, 1, 1);
    Put32(b, 0);
    Put16(b, 8);
    Put16(b, 8);
    Put16(b, 8);
    b += pixels;
    std::ofstream(path, std::ios::binary) << b;
}

std::string WriteClip(const TempDir& dir, const std::string& name, const std::string& settings)
{
    const std::string path = dir.File(name);
    std::ofstream(path) << "QVTTESTCLIP\n" << settings;
    return path;
}

QDR::InterfaceRef<Zq::IPluginModuleFactory> LoadFakeExporters()
{
    auto plugin = Zq::CreatePluginForFile(U16(QVT_FAKE_EXPORTER_PATH));
    EXPECT_TRUE(plugin);
    auto factory = Zq::CreateExporterModuleFactory();
    for (uint32_t index = 0; plugin; ++index) {
        QDR::InterfaceRef<Zq::IPluginModule> module;
        uint32_t result = 0;
        factory->LoadModule(module, QDR::InterfaceRef<Zq::IPlugin>(plugin.Get()), index, &result);
        if (module)
            factory->ModuleLoaded(module);
        if (result != Zq::kPluginRecognizedAskAgain)
            break;
    }
    return factory;
}

} // namespace batchtest

#include "writerhost/ExporterParamContainer.h"
#include "writerhost/ExporterParams.h"

namespace batchtest {

TranscodeCore::IPresetRef MakePreset(const std::u16string& name, uint32_t classID, uint32_t fileType)
{
    QDR::InterfaceRef<Kvx::IExporterParamContainer> container;
    Zq::GetExporterParamContainerFactory()->CreateContainer(container);
    auto param = Zq::CreateExporterParamOfType(Kvx::IExporterParam::Type_int);
    auto editor = QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(param);
    editor->SetIdentifier(u"P");
    Kvx::ParamValue<int32_t> v(1);
    editor->SetValue(&v);
    container->AddParam(param);
    auto preset = TranscodeCore::CreatePreset();
    auto own = QDR::QueryInterfaceRef<TranscodeCore::IPresetClass>(preset);
    preset->SetPresetName(name);
    own->SetExporterClassID(classID);
    own->SetExporterFileType(fileType);
    own->SetExportParamContainer(container);
    return preset;
}

} // namespace batchtest

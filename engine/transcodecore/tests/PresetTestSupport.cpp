/*
 * Gives the preset tests a running engine, presets with known contents, plain file access and a
 * record of trace lines. SetUp registers the parameter classes before it initialises the engine,
 * and TearDown terminates the engine before it delivers what is still posted. MakePreset fills the
 * export container through MakeContainer with the value 7, which tests read back with ValueOfP
 * after a file round trip or a clone. A TraceRecorder raises the trace level and collects lines
 * from its construction to its destruction.
 */
#include "PresetTestSupport.h"

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>

#include "QDR/UILoop.h"
#include "qelcore/Debug.h"
#include "transcodecore/TranscodeCore.h"
#include "writerhost/ExporterParamContainer.h"
#include "writerhost/ExporterParams.h"

namespace tctest {

namespace {
// Lets the sink append a line on one thread while Count walks the same vector on another.
std::mutex sTraceMutex;
}

TraceRecorder::TraceRecorder()
{
    zereviz::debug::SetTraceLevel("TranscodeCore", 6);
    zereviz::debug::SetTraceSink([this](std::string_view line) {
        std::lock_guard<std::mutex> lock(sTraceMutex);
        lines.emplace_back(line);
    });
}

TraceRecorder::~TraceRecorder()
{
    // The sink holds a pointer to this object, so it is taken off before the lines are destroyed.
    zereviz::debug::SetTraceSink({});
    zereviz::debug::SetTraceLevel("TranscodeCore", 0);
}

bool TraceRecorder::Contains(const std::string& text) const { return Count(text) > 0; }

size_t TraceRecorder::Count(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(sTraceMutex);
    size_t n = 0;
    // A line counts once, however often the text occurs in it.
    for (const auto& line : lines)
        n += line.find(text) != std::string::npos;
    return n;
}

TranscodeCore::ExporterParamContainerRef MakeContainer(int32_t value)
{
    TranscodeCore::ExporterParamContainerRef container;
    Zq::GetExporterParamContainerFactory()->CreateContainer(container);
    auto param = Zq::CreateExporterParamOfType(Kvx::IExporterParam::Type_int);
    auto editor = QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(param);
    editor->SetIdentifier(u"P");
    Kvx::ParamValue<int32_t> v(value);
    editor->SetValue(&v);
    container->AddParam(param);
    return container;
}

int32_t ValueOfP(const TranscodeCore::ExporterParamContainerRef& container)
{
    QDR::InterfaceRef<Kvx::IExporterParam> param;
    container->FindParam(param, u"P", false);
    // A missing parameter answers -999, so a comparison fails plainly instead of dereferencing
    // null.
    if (!param)
        return -999;
    Kvx::ParamValue<int32_t> v;
    param->GetValue(&v);
    return v.GetValue();
}

TranscodeCore::IPresetRef MakePreset(const std::u16string& name, uint32_t classID, uint32_t fileType)
{
    auto preset = TranscodeCore::CreatePreset();
    auto own = QDR::QueryInterfaceRef<TranscodeCore::IPresetClass>(preset);
    preset->SetPresetName(name);
    own->SetExporterClassID(classID);
    own->SetExporterFileType(fileType);
    own->SetExportParamContainer(MakeContainer(7));
    return preset;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::u16string W(const std::string& path) { return zereviz::utility::UTF8to16(path); }

void PresetTest::SetUp()
{
    EngineTest::SetUp();
    // The preferences folder exists once the application has run.
    const auto prefs = zereviz::filesupport::Dir::PrefDir();
    if (!prefs.Exists())
        prefs.Create();
    Zq::RegisterExporterParamClasses();
    TranscodeCore::Initialize();
}

void PresetTest::TearDown()
{
    TranscodeCore::Terminate();
    // Runs what is still queued for the UI thread, so that it does not reach into the next test.
    QDR::UILoop::DeliverPosted();
    EngineTest::TearDown();
}

// The condition is tested before the first pump, so one that already holds returns at once;
// otherwise the loop pumps 10 ms at a time for about 30 seconds.
bool PresetTest::PumpUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QDR::UILoop::RunFor(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace tctest

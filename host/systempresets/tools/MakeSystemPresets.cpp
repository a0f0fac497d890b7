// Writes the system presets of host/systempresets from the exporters' own
// parameters: each row starts from the exporter's settings for a frame and
// rate, changes the parameters it names and is saved as a preset file in the
// folder of its exporter (class ID and file type, as the host configuration
// names it). Run it again when an exporter's parameters change:
//   qvt_make_system_presets OUTPUT_FOLDER
#include <cstdio>
#include <cstdint>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../../qvthost/Plugins.h"
#include "../../qvthost/Startup.h"
#include "BE/Sequence.h"
#include "KLX/KLX.h"
#include "Kvx/ExporterParam.h"
#include "QDR/ClassFactory.h"
#include "qelcore/FileSupport.h"
#include "qelcore/String.h"
#include "transcodecore/EncoderFactory.h"
#include "transcodecore/EngineConstants.h"
#include "transcodecore/FileBasedPresetHandler.h"
#include "transcodecore/Preset.h"
#include "transcodecore/StandardFilters.h"
#include "writerhost/ExporterModule.h"

namespace {

using zereviz::UTF16String;
using zereviz::utility::UTF16to8;
using zereviz::utility::UTF8to16;
using ParamRef = QDR::InterfaceRef<Kvx::IExporterParam>;
using ContainerRef = QDR::InterfaceRef<Kvx::IExporterParamContainer>;

// The defaults serve rows without a frame: Make then builds its sequence with an empty 0 x 0 frame
// at the NTSC rate.
struct Frame {
    int32_t width = 0, height = 0;
    qelmediatypes::FrameRate rate = qelmediatypes::kFrameRate_VideoNTSC;
};

// An empty optional means that the exporter's own value stays in the preset. Rows() fills the
// fields by position, with {} for those it passes over, so a new field belongs at the end and a
// moved one changes what the rows mean.
struct Row {
    const char* exporter; // the module's name
    // Serves twice, as it stands for the name and with "Comments" appended for the comments, so
    // two rows must not share one.
    const char* key;      // the name's localisation key
    // Also becomes part of the file name, so it can hold only characters that a file name allows.
    const char* name;     // its default text: the name a user types
    const char* comments; // its default text
    std::optional<Frame> frame = {};
    std::optional<int32_t> sampleRate = {}, channels = {}, bitRate = {};
    std::optional<TranscodeCore::FilterRect> crop = {};
    std::optional<double> blur = {};
};

// FindModule compares these with the modules' own names character for character; a different
// spelling ends in "no exporter".
constexpr const char* kWav = "Windows Waveform";
constexpr const char* kAiff = "Audio Interchange File Format";
constexpr const char* kMp3 = "MP3";
constexpr const char* kJpeg = "JPEG";
constexpr const char* kBmp = "Windows Bitmap";
constexpr const char* kTga = "Targa";
constexpr const char* kGif = "Animated GIF";
constexpr const char* kAvi = "Uncompressed Microsoft AVI";

const Frame kSD{720, 480, qelmediatypes::kFrameRate_VideoNTSC};
const Frame kHalf{360, 240, qelmediatypes::kFrameRate_VideoNTSC};
const Frame kSmallGif{320, 240, qelmediatypes::kFrameRate_Video10};

const std::vector<Row>& Rows()
{
    // Order matters within an exporter: main numbers its rows from 1 in this sequence, so the
    // three MP3 rows get 1, 2 and 3. A row inserted before others shifts their numbers and with
    // them their file names.
    static const std::vector<Row> rows = {
        {kWav, "Wav48Stereo", "WAV 48 kHz 16-bit Stereo", "Uncompressed PCM, 48000 Hz, 16-bit, stereo.", {}, 48000, 2},
        {kWav, "Wav48Mono", "WAV 48 kHz 16-bit Mono", "Uncompressed PCM, 48000 Hz, 16-bit, mono.", {}, 48000, 1},
        {kAiff,
         "Aiff48Stereo",
         "AIFF 48 kHz 16-bit Stereo",
         "Uncompressed AIFF, 48000 Hz, 16-bit, stereo.",
         {},
         48000,
         2},
        {kMp3, "Mp3128", "MP3 128 kbps Stereo", "MPEG-1 Layer III, 44100 Hz stereo at 128 kbps.", {}, 44100, 2, 128},
        {kMp3, "Mp3192", "MP3 192 kbps Stereo", "MPEG-1 Layer III, 44100 Hz stereo at 192 kbps.", {}, 44100, 2, 192},
        {kMp3, "Mp3320", "MP3 320 kbps Stereo", "MPEG-1 Layer III, 44100 Hz stereo at 320 kbps.", {}, 44100, 2, 320},
        {kJpeg, "Jpeg720x480", "JPEG 720 x 480", "A JPEG still of the first frame, 720 x 480, quality 90.", kSD},
        {kJpeg, "Jpeg360x240", "JPEG 360 x 240 Scaled", "The first frame scaled to 360 x 240 as a JPEG still.", kHalf},
        {kJpeg,
         "Jpeg720x480Crop",
         "JPEG 720 x 480 Cropped",
         "40 pixels cropped from each edge, the rest scaled to fit 720 x 480.",
         kSD,
         {},
         {},
         {},
         TranscodeCore::FilterRect{40, 40, 40, 40}},
        {kJpeg,
         "Jpeg720x480Blur",
         "JPEG 720 x 480 Blurred",
         "A JPEG still through the Gaussian blur (blurriness 10).",
         kSD,
         {},
         {},
         {},
         {},
         10.0},
        {kBmp, "Bmp720x480", "BMP 720 x 480", "A Windows bitmap of the first frame, 720 x 480.", kSD},
        {kTga, "Tga720x480", "Targa 720 x 480", "A Targa still of the first frame, 720 x 480.", kSD},
        {kGif, "Gif320x240", "Animated GIF 320 x 240 10 fps",
         "A small animated GIF: 320 x 240 at 10 frames per second.", kSmallGif},
        {kAvi, "Avi720x480", "Uncompressed AVI 720 x 480 29.97 fps",
         "Uncompressed video, 720 x 480 at 29.97 frames per second, with 48000 Hz stereo PCM.", kSD, 48000, 2},
    };
    return rows;
}

// The first module with exactly this name wins, and empty entries in the list are passed over. No
// match gives an empty reference, which Make reports.
Zq::IExporterModuleRef FindModule(const char* name)
{
    for (const auto& module : Zq::GetExporterModuleList())
        if (module && UTF16to8(module->GetName()) == name)
            return module;
    return {};
}

// T picks the ParamValue type handed to the editor, which is why callers spell it out: int32_t for
// sizes, int64_t for the frame rate, double for the blur. False means that no editor was reached
// for the identifier, so nothing was changed.
template <class T>
bool Set(const ContainerRef& container, const UTF16String& identifier, const T& value)
{
    ParamRef param;
    if (container)
        container->FindParam(param, identifier, true);
    auto editor = QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(param.Get_NoThrow());
    if (!editor)
        return false;
    Kvx::ParamValue<T> holder(value);
    editor->SetValue(&holder);
    return true;
}

// Builds an encoder on a temporary sequence, takes a preset from its settings, edits that preset
// and writes it. The order is fixed: the crop is an encoder setting and must be in place before
// the preset is taken, while the parameters are changed on the preset itself. A false return comes
// with a message on cerr.
bool Make(const Row& row, int order, const std::string& folder)
{
    Zq::IExporterModuleRef module = FindModule(row.exporter);
    if (!module) {
        std::cerr << "no exporter " << row.exporter << "\n";
        return false;
    }
    const Frame frame = row.frame.value_or(Frame{});
    auto sources = QDR::CreateClassInstanceRef<BE::ISourceFactory>(BE::kSourceFactoryClassID);
    BE::ISequenceRef sequence = BE::SequenceFactory::CreateSequence(
        u"Preset Sequence", frame.rate, BE::FrameRect{0, 0, frame.width, frame.height},
        qelmediatypes::PixelAspectRatio(), 0, qelmediatypes::kFrameRate_Audio48000, Kvx::AudioChannelType(1), sources,
        {}, false);
    auto encoders = QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
    uint32_t flags = 0;
    TranscodeCore::IEncoderRef encoder = encoders->CreateEncoder(sequence, {}, module, u"", flags);
    if (!encoder) {
        std::cerr << "no encoder for " << row.exporter << "\n";
        return false;
    }
    if (row.crop) {
        auto filters = encoder->GetStandardFilters();
        filters->SetCropState(true);
        filters->SetCropType(TranscodeCore::kCropType_ScaleToFit);
        filters->SetCropRect(*row.crop);
    }
    TranscodeCore::IPresetRef preset;
    encoder->CreatePresetFromSettings(preset);
    if (auto setters = QDR::QueryInterfaceRef<TranscodeCore::IPresetClass>(preset.Get_NoThrow()))
        setters->SetExporterName(module->GetName());
    ContainerRef params = preset->GetExportParamContainer();
    // With &= each Set still runs after an earlier one has failed; the single test further down
    // decides for the whole row.
    bool ok = true;
    // Tests row.frame, not frame: the latter always has a value, and for an audio row it would
    // write a width and height of 0.
    if (row.frame) {
        ok &= Set<int32_t>(params, u"KSTVVideoWidth", frame.width);
        ok &= Set<int32_t>(params, u"KSTVVideoHeight", frame.height);
        // The parameter takes ticks per frame, a 64-bit count, not frames per second; the rate of
        // kSmallGif goes in as the length of one frame.
        ok &= Set<int64_t>(params, u"KSTVVideoFPS", frame.rate.GetTicksPerFrame());
    }
    if (row.sampleRate)
        ok &= Set<int32_t>(params, u"KSTVAudioRatePerSecond", *row.sampleRate);
    if (row.channels)
        ok &= Set<int32_t>(params, u"KSTVAudioNumChannels", *row.channels);
    if (row.bitRate)
        ok &= Set<int32_t>(params, u"BitRate", *row.bitRate);
    // Blur takes two edits: the filter group is switched on by clearing its disabled flag, then
    // the blurriness is set. If either parameter cannot be reached, the row fails.
    if (row.blur) {
        ContainerRef filterParams = preset->GetFilterParamContainer();
        ParamRef group;
        if (filterParams)
            filterParams->FindParam(group, TranscodeCore::kGuasianBlurFilterGroup, true);
        auto editor = QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(group.Get_NoThrow());
        ok &= bool(editor);
        if (editor)
            editor->SetIsDisabled(false);
        ok &= Set<double>(filterParams, TranscodeCore::kGuasianBlurFilterGroupBlurriness, *row.blur);
    }
    // Comes before the folder and file are made, so a row that lacks a parameter leaves nothing on
    // disk.
    if (!ok) {
        std::cerr << row.name << ": a parameter is missing\n";
        return false;
    }
    const std::string prefix = "$$$/QVT/SystemPresets/";
    // The name is a localisation string in parentheses, the comments one without. The key
    // Wav48Stereo gives the name ($$$/QVT/SystemPresets/Wav48Stereo=WAV 48 kHz 16-bit Stereo).
    preset->SetPresetName(UTF8to16("(" + prefix + row.key + "=" + row.name + ")"));
    preset->SetPresetComments(UTF8to16(prefix + row.key + "Comments=" + row.comments));
    const UTF16String sub = zereviz::utility::NumberToHexString(module->GetClassID()) + u"_" +
                            zereviz::utility::NumberToHexString(module->GetFileType());
    const zereviz::filesupport::Dir dir = zereviz::filesupport::Dir(UTF8to16(folder)).Child(sub);
    if (!dir.Exists())
        dir.Create();
    // The folder's order is the order of the lists and of the item's first
    // choice: numbered as the rows of each exporter.
    char number[16];
    // Two digits keep a sort by file name equal to the row order up to 99: the second MP3 row
    // becomes "02 MP3 192 kbps Stereo.epr".
    std::snprintf(number, sizeof number, "%02d ", order);
    const UTF16String path = dir.ChildFile(UTF8to16(number + std::string(row.name) + ".epr")).FullPath();
    if (TranscodeCore::FileBasedPresetHandler::WritePresetToFile(preset, path) < 0) {
        std::cerr << "cannot write " << UTF16to8(path) << "\n";
        return false;
    }
    std::cout << UTF16to8(path) << "\n";
    return true;
}

} // namespace

// Exit code 0 means that each row was written and the shutdown succeeded, 1 that something failed,
// 2 that the argument count was wrong.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qvt_make_system_presets OUTPUT_FOLDER\n");
        return 2;
    }
    KLX::SetIsHeadless(true);
    const qvthost::PluginFolder plugins = qvthost::ChoosePluginFolder(std::nullopt);
    qvthost::UsePluginFolder(plugins);
    std::ostringstream report;
    bool ok = false;
    {
        // The inner block ends the life of startup before the report is read; report is declared
        // outside it because its text is still needed afterwards.
        qvthost::Startup startup(report);
        if (startup.Start(qvthost::LibrarySteps(report))) {
            // Has to come before the rows: Make looks up its exporters among the loaded modules.
            qvthost::LoadPlugins();
            ok = true;
            std::map<std::string, int> counts;
            // A failed row does not stop the rest, and it uses up its number: if the first JPEG
            // row failed, the second would still be written as 02.
            for (const Row& row : Rows())
                ok &= Make(row, ++counts[row.exporter], argv[1]);
        }
        // Runs after a failed Start as well, and a failure here is enough to make the exit code 1.
        ok &= startup.Stop();
    }
    if (!ok)
        std::cerr << report.str();
    return ok ? 0 : 1;
}

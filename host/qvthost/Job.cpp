#include "Job.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <vector>

#include "batch/FileMediaCreator.h"
#include "QDR/ClassFactory.h"
#include "qelcore/FileSupport.h"
#include "qelcore/SafeSave.h"
#include "qelcore/String.h"
#include "transcodecore/FileTypes.h"
#include "writerhost/ExporterModule.h"

namespace qvthost {

namespace {

using zereviz::utility::UTF16to8;
using zereviz::utility::UTF8to16;
namespace fs = zereviz::filesupport;

void Put16(std::string& b, uint16_t v)
{
    b.push_back(char(v & 0xFF));
    b.push_back(char(v >> 8));
}
void Put32(std::string& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(char((v >> (8 * i)) & 0xFF));
}

// A four-character code as text where it is printable, else in hex.
std::string FourCC(uint32_t code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xFF);
        if (c < 0x20 || c > 0x7E)
            return UTF16to8(zereviz::utility::NumberToHexString(code));
        text.push_back(c);
    }
    return "'" + text + "'";
}

// "Job 1", "Job 2", ...: the first that does not exist yet.
fs::Dir NewJobFolder()
{
    const fs::Dir jobs = fs::Dir::UserDocsDir().Child(u"QVT Jobs");
    for (uint32_t n = 1;; ++n) {
        const fs::Dir folder = jobs.Child(u"Job " + UTF8to16(std::to_string(n)));
        if (!folder.Exists()) {
            folder.Create();
            return folder;
        }
    }
}

void ReportSource(const zereviz::UTF16String& path, std::ostream& report)
{
    auto made = QDR::CreateClassInstanceRef<QVTBatch::IMediaCreator>(QVTBatch::kFileMediaCreatorClassID);
    auto creator = QDR::QueryInterfaceRef<QVTBatch::IMediaCreator>(made.Get_NoThrow());
    void* impl = nullptr;
    if (!creator || creator->QueryInterface(QVTBatch::kIID_FileMediaCreatorImpl, &impl) != QDR::kSuccess) {
        report << "qvthost: source " << UTF16to8(path) << ": no file media creator\n";
        return;
    }
    // The implementation ID answers the creator itself.
    auto* file = static_cast<QVTBatch::FileMediaCreator*>(static_cast<QVTBatch::IMediaCreator*>(impl));
    const QDR::Result result = file->SetSourceFilePath(path);
    file->Release();
    if (result < 0) {
        report << "qvthost: source " << UTF16to8(path) << ": not opened ("
               << UTF16to8(zereviz::utility::NumberToHexString(uint32_t(result))) << ")\n";
        return;
    }
    zereviz::UTF16String summary1, summary2;
    creator->GetSummaries(summary1, summary2);
    report << "qvthost: source " << UTF16to8(path) << "\n"
           << "qvthost:   " << UTF16to8(summary1) << "\n"
           << "qvthost:   " << UTF16to8(summary2) << "\n";
    creator->ReleaseMedia();
}

} // namespace

std::string MakeToneWav(double seconds)
{
    const uint32_t rate = 48000, channels = 2;
    const uint32_t frames = uint32_t(seconds * rate);
    const uint32_t dataBytes = frames * channels * 2;
    std::string b = "RIFF";
    Put32(b, 36 + dataBytes);
    b += "WAVEfmt ";
    Put32(b, 16);
    Put16(b, 1); // PCM
    Put16(b, uint16_t(channels));
    Put32(b, rate);
    Put32(b, rate * channels * 2);
    Put16(b, uint16_t(channels * 2));
    Put16(b, 16);
    b += "data";
    Put32(b, dataBytes);
    for (uint32_t i = 0; i < frames; ++i) {
        const auto sample = int16_t(std::lround(16000.0 * std::sin(2.0 * M_PI * 1000.0 * double(i) / rate)));
        for (uint32_t c = 0; c < channels; ++c)
            Put16(b, uint16_t(sample));
    }
    return b;
}

std::string MakeBarsTiff(int width, int height)
{
    static const uint8_t kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                        {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    std::string pixels;
    pixels.reserve(size_t(width) * size_t(height) * 3);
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
    auto entry = [&b](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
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
    entry(256, 4, 1, uint32_t(width));        // ImageWidth
    entry(257, 4, 1, uint32_t(height));       // ImageLength
    entry(258, 3, 3, bits);                   // BitsPerSample 8, 8, 8
    entry(259, 3, 1, 1);                      // no compression
    entry(262, 3, 1, 2);                      // RGB
    entry(273, 4, 1, data);                   // StripOffsets
    entry(277, 3, 1, 3);                      // SamplesPerPixel
    entry(278, 4, 1, uint32_t(height));       // RowsPerStrip
    entry(279, 4, 1, uint32_t(pixels.size())); // StripByteCounts
    entry(284, 3, 1, 1);                      // chunky
    Put32(b, 0);
    Put16(b, 8);
    Put16(b, 8);
    Put16(b, 8);
    b += pixels;
    return b;
}

bool RunDefaultJob(std::ostream& report)
{
    std::vector<zereviz::UTF16String> sources;
    try {
        const fs::Dir folder = NewJobFolder();
        const zereviz::UTF16String wav = folder.ChildFile(u"tone-1kHz.wav").FullPath();
        const zereviz::UTF16String tiff = folder.ChildFile(u"colour-bars.tif").FullPath();
        fs::SafeSaveBytes(wav, MakeToneWav(2.0));
        fs::SafeSaveBytes(tiff, MakeBarsTiff(320, 240));
        sources = {wav, tiff};
        report << "qvthost: job folder " << UTF16to8(folder.FullPath()) << "\n";
    } catch (const std::exception& e) {
        report << "qvthost: the job's sources could not be written: " << e.what() << "\n";
        return false;
    }

    for (const auto& module : Zq::GetExporterModuleList())
        if (module)
            report << "qvthost: exporter " << UTF16to8(module->GetName()) << ", class "
                   << FourCC(module->GetClassID()) << ", file type " << FourCC(module->GetFileType()) << "\n";

    TranscodeCore::FileTypeList types;
    TranscodeCore::GetSupportedImportFileTypes(types);
    for (const auto& type : types) {
        std::string extensions;
        for (const auto& ext : type.mExtensions)
            extensions += (extensions.empty() ? "" : " ") + UTF16to8(ext);
        report << "qvthost: importable " << UTF16to8(type.mName) << " (" << extensions << ")\n";
    }

    for (const auto& path : sources)
        ReportSource(path, report);
    return true;
}

} // namespace qvthost

// The seam: a sound document loaded from disk by IngestHost through VyrlIn
// and exported through WriterHost's export session with WavOut.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../AudioBlockReader/tests/ImporterTestSupport.h"
#include "ImporterSession.h"

namespace {

using namespace importertest;

class VyrlSeamTest : public whrest::ImporterSessionTest {
protected:
    std::string ExporterPath() const override { return WAVOUT_PLUGIN; }
    std::string ImporterPath() const override { return VYRLIN_PLUGIN; }
};

// The exported float WAV holds the mix-down's samples.
TEST_F(VyrlSeamTest, ExportedSamplesEqualTheMixdown)
{
    TempDir dir;
    const std::string wav = dir.File("Mixdown.wav");
    // One and a half seconds at 48000 Hz give 72000 frames, so 144000 floats in `ref`. A 16-bit
    // sample fits a float exactly, which is why the comparison below allows no tolerance.
    ASSERT_TRUE(
        RunTool("sox -n -r 48000 -c 2 -b 16 -e signed '" + wav + "' synth 1.5 sine 440 square 110 vol 0.6", "sox"));
    const std::string doc = dir.File("song.vyrl");
    // Changing into the folder first stores the mix-down under its bare name, without a path, at
    // the top of the archive.
    ASSERT_TRUE(RunTool("cd '" + dir.Path() + "' && zip -q -X song.vyrl Mixdown.wav", "zip"));
    std::filesystem::create_directories(PathOf("out"));
    const std::string printed = Run("Zq.ExportToWave " + doc + " " + PathOf("out/seam.wav").string());
    // The exported file's name is not the requested one: `seam.wav` comes out as
    // `seamS48k32f.wav`.
    const std::string out = PathOf("out/seamS48k32f.wav").string();
    ASSERT_TRUE(std::filesystem::exists(out)) << printed.substr(0, 2000);
    const std::vector<float> ref = SoxFloats(wav);
    const std::vector<float> got = SoxFloats(out);
    ASSERT_EQ(got.size(), ref.size());
    size_t bad = 0;
    // `bad` counts only differing samples, so at most the first three are reported, however many
    // differ.
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != ref[i] && bad++ < 3)
            ADD_FAILURE() << "sample " << i << ": " << got[i] << " vs " << ref[i];
}

} // namespace

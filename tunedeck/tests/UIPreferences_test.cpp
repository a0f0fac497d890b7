/*
 * Checks the stored settings of the dialog in three states: nothing stored, a single stored zero,
 * and a full set read back from disk. Each test starts with an empty home folder from the shared
 * fixture, so no value comes from an earlier test. The settings objects work over one preferences
 * singleton, which has to be destroyed before a second object can prove that its values come from
 * the file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "TuneDeckTest.h"
#include "appground/Preferences.h"
#include "tunedeck/UIPreferences.h"

namespace {

using QVT::UIPreferences;

class UIPreferencesTest : public tdtest::TuneDeckTest {};

// Nothing stored: summary expanded, zoom levels fit, aspect missing, the
// window's default rectangle with -1.
TEST_F(UIPreferencesTest, DefaultsOfAnEmptyTree)
{
    UIPreferences prefs;
    EXPECT_TRUE(prefs.GetSummaryExpanded());
    // The outputs start at nonzero values, so a 0 afterwards proves that the getter wrote it.
    int32_t source = 7, output = 7;
    prefs.GetSourceViewPercent(source);
    prefs.GetOutputViewPercent(output);
    EXPECT_EQ(source, 0);
    EXPECT_EQ(output, 0);
    int32_t aspect = 5;
    // The output is 0 for a missing aspect as well, so only the result tells it from a stored 0,
    // which answers 0.
    EXPECT_EQ(prefs.GetPreviewAspect(aspect), int32_t(0x80000000));
    EXPECT_EQ(aspect, 0);
    int32_t l = 9, t = 9, r = 9, b = 9;
    EXPECT_EQ(prefs.GetSettingsWindowPos(l, t, r, b), -1);
    EXPECT_EQ((std::array{l, t, r, b}), (std::array{0, 0, 1151, 686}));
}

// A stored aspect of 0 is found, unlike a missing one.
TEST_F(UIPreferencesTest, StoredZeroAspectIsFound)
{
    UIPreferences prefs;
    EXPECT_EQ(prefs.SetPreviewAspect(0), 1);
    int32_t aspect = 5;
    EXPECT_EQ(prefs.GetPreviewAspect(aspect), 0);
    EXPECT_EQ(aspect, 0);
}

// Every value written reaches "QVTPrefs.xml" in the section "QVT" and is read
// back by a new preferences object.
TEST_F(UIPreferencesTest, ValuesSurviveTheFile)
{
    {
        UIPreferences prefs;
        EXPECT_EQ(prefs.SetSummaryExpanded(false), 1);
        EXPECT_EQ(prefs.SetPreviewAspect(-255), 1);
        EXPECT_EQ(prefs.SetSourceViewPercent(5), 1);
        EXPECT_EQ(prefs.SetOutputViewPercent(8), 1);
        prefs.SetSource(u"clip.avi");
        // Success is 0 here, while the setters checked above answer 1.
        EXPECT_EQ(prefs.SetSettingsWindowPos(10, 20, 1110, 820), 0);
    }
    QVT::foundation::CPreferences::DestroyInstance();
    ASSERT_TRUE(std::filesystem::exists(PrefsFile()));
    std::ifstream in(PrefsFile());
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* key : {"SummaryExpanded", "Aspect", "SourceViewPercent", "OutputViewPercent", "Source",
                            "SettingsWindowPos", "Left", "Top", "Right", "Bottom"})
        EXPECT_NE(xml.find(key), std::string::npos) << key;
    // The well-formedness check is skipped when the build found no xmllint: the path is then empty
    // or contains NOTFOUND.
    const std::string xmllint = QVT_XMLLINT;
    if (!xmllint.empty() && xmllint.find("NOTFOUND") == std::string::npos) {
        EXPECT_EQ(std::system((xmllint + " --noout '" + PrefsFile().string() + "'").c_str()), 0);
    }

    UIPreferences prefs;
    EXPECT_FALSE(prefs.GetSummaryExpanded());
    int32_t aspect = 0, source = 0, output = 0;
    EXPECT_EQ(prefs.GetPreviewAspect(aspect), 0);
    EXPECT_EQ(aspect, -255);
    prefs.GetSourceViewPercent(source);
    prefs.GetOutputViewPercent(output);
    EXPECT_EQ(source, 5);
    EXPECT_EQ(output, 8);
    zereviz::UTF16String name;
    // The source name is read from the singleton directly, by its key.
    EXPECT_TRUE(QVT::foundation::CPreferences::GetInstance().GetStringValue("Source", name));
    EXPECT_EQ(name, u"clip.avi");
    int32_t l = 0, t = 0, r = 0, b = 0;
    EXPECT_EQ(prefs.GetSettingsWindowPos(l, t, r, b), 0);
    EXPECT_EQ((std::array{l, t, r, b}), (std::array{10, 20, 1110, 820}));
}

} // namespace

// The file-open and preset-select dialogs: the filters, the folders they
// open in and remember, and what a cancel leaves alone.
#include "FrontendTestSupport.h"

#include "FrontendConstants.h"
#include "queueshell/Dialogs.h"

namespace qstest {
namespace {

namespace D = QVT::Frontend::Dialogs;
namespace FE = QVT::Frontend;
using qelui::dialogs::FileDialogFilterInfo;

std::vector<LogEntry> FileDialogs()
{
    std::vector<LogEntry> out;
    for (const LogEntry& e : UIDriver::GetLog())
        if (e.kind == LogEntry::Kind::FileDialog)
            out.push_back(e);
    return out;
}

// The example of two types: capitals lowered in the first entry's text
// only; and the two entries an empty type list still gives.
TEST(FileOpenFilters, FromImportableTypes)
{
    TranscodeCore::FileTypeList types{{u"MPEG Movie", {u"MPG", u"m2v"}}, {u"Waveform Audio", {u"wav"}}};
    const std::vector<FileDialogFilterInfo> expected{
        {u"Video Files (*.mpg;*.m2v;*.wav;)", u"MPG;m2v;wav;", u""},
        {u"MPEG Movie", u"MPG;m2v;", u""},
        {u"Waveform Audio", u"wav;", u""},
        {u"All Files(*.*)", u"*", u""},
    };
    EXPECT_EQ(D::BuildFileOpenFilters(types), expected);
    const std::vector<FileDialogFilterInfo> empty{{u"Video Files ()", u"", u""}, {u"All Files(*.*)", u"*", u""}};
    EXPECT_EQ(D::BuildFileOpenFilters({}), empty);
}

// The first dialog opens in the documents folder, the next in the folder of
// the first file picked; several files come back in the toolkit's order; a
// cancel leaves the caller's files and the folder alone.
TEST_F(FrontendTest, FileOpenDialog)
{
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    const std::u16string a = U16(mDir.File("picked/a.wav")), b = U16(mDir.File("other/b.wav"));
    UIDriver::QueueFileDialogAnswer(1, {a, b});
    std::vector<zereviz::filesupport::File> files;
    D::DisplayFileOpenDialog(mSlots->Window(), files);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].FullPath(), a);
    EXPECT_EQ(files[1].FullPath(), b);
    auto dialogs = FileDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, u"Open");
    EXPECT_EQ(dialogs[0].flags, 5u);
    EXPECT_EQ(dialogs[0].selectedFilter, 0);
    ASSERT_EQ(dialogs[0].texts.size(), 2u);
    EXPECT_EQ(dialogs[0].texts.back(), FE::GetUserDocumentsFolder());
    EXPECT_EQ(dialogs[0].filters.back(), (FileDialogFilterInfo{u"All Files(*.*)", u"*", u""}));

    UIDriver::Reset();
    UIDriver::QueueFileDialogAnswer(0, {});
    const auto before = files;
    D::DisplayFileOpenDialog(mSlots->Window(), files);
    EXPECT_EQ(files, before);
    dialogs = FileDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].texts.back(), U16(mDir.File("picked/")));
    zereviz::UTF16String remembered;
    ASSERT_TRUE(prefs.GetStringValue("Add File Directory", remembered));
    EXPECT_EQ(remembered, U16(mDir.File("picked/")));
}

// The preset dialog picks one ".xml" file and keeps its own folder.
TEST_F(FrontendTest, PresetSelectDialog)
{
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    prefs.SetStringValue("Add File Directory", U16(mDir.File("media/")));
    const std::u16string chosen = U16(mDir.File("presets/mine.xml"));
    UIDriver::QueueFileDialogAnswer(1, {chosen, U16(mDir.File("presets/second.xml"))});
    std::u16string path = u"unchanged";
    D::DisplayPresetSelectDialog(mSlots->Window(), path);
    EXPECT_EQ(path, chosen);
    auto dialogs = FileDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].flags, 4u);
    EXPECT_EQ(dialogs[0].selectedFilter, 1);
    EXPECT_EQ(dialogs[0].title, u"Glimmer Standalone Preset Select Dialog");
    EXPECT_EQ(dialogs[0].filters, (std::vector<FileDialogFilterInfo>{{u"Preset Files(*.xml)", u"xml", u"xml"}}));
    EXPECT_EQ(dialogs[0].texts.back(), FE::GetUserDocumentsFolder());

    UIDriver::Reset();
    UIDriver::QueueFileDialogAnswer(0, {});
    path = u"kept";
    D::DisplayPresetSelectDialog(mSlots->Window(), path);
    EXPECT_EQ(path, u"kept");
    dialogs = FileDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].texts.back(), U16(mDir.File("presets/")));
    zereviz::UTF16String media;
    ASSERT_TRUE(prefs.GetStringValue("Add File Directory", media));
    EXPECT_EQ(media, U16(mDir.File("media/")));
}

} // namespace
} // namespace qstest

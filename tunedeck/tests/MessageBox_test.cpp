/*
 * Checks the message box wrapper and the save dialog with no user present. A test queues an answer
 * in the UI driver, makes the call, then compares the returned response or output arguments with
 * the expected ones and reads the entry the call left in the driver's log. The queue and the log
 * are reached through static driver calls, so an answer has to be queued before the call it is
 * meant for. A file dialog with nothing queued counts as cancelled.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "TuneDeckTest.h"
#include "qelui/dialogs/Dialogs.h"
#include "tunedeck/MessageBox.h"

namespace {

using qelui::testing::LogEntry;
using qelui::testing::UIDriver;
using tdtest::FakeModule;
namespace dlg = qelui::dialogs;

class MessageBoxTest : public tdtest::TuneDeckTest {
protected:
    // Searches from the newest entry back, so earlier rows of the same test don't get in the way.
    // The result refers to the log entry and is no copy; the tests read it before they open the
    // next dialog.
    const LogEntry& Last(LogEntry::Kind kind)
    {
        const auto& log = UIDriver::GetLog();
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->kind == kind)
                return *it;
        // A reference has no empty value to return, so a missing entry ends the test with an
        // exception.
        throw std::runtime_error("nothing logged");
    }
    paintrig::Ref<paintrig::Supplier> mSupplier = qelui::paintrig::NewOSSupplier();
};

// The library's types become the toolkit's button sets and defaults; a
// type outside the table is passed as it is.
TEST_F(MessageBoxTest, TypesGiveButtonSetsAndDefaults)
{
    struct Case {
        uint32_t type, buttons, defaultButton;
    };
    tdtest::Window w;
    // Types 1 and 3 are the sets of 0 and 2 with 0x800 added (0x1 to 0x801, 0x50 to 0x850), and
    // the default stays the same. Type 7 is the one outside the table.
    for (Case c : {Case{0, 0x1, 0x1}, Case{1, 0x801, 0x1}, Case{2, 0x50, 0x10}, Case{3, 0x850, 0x10}, Case{7, 7, 7}}) {
        SCOPED_TRACE(c.type);
        QVTUI::QVTMessageBox(mSupplier.Get(), w.window.get(), u"Title", u"Message",
                             static_cast<QVTUI::MessageBoxType>(c.type), QVTUI::kIcon_Warning);
        const LogEntry& e = Last(LogEntry::Kind::MessageBox);
        EXPECT_EQ(e.buttons, c.buttons);
        // Passes when the logged default has no bit outside the expected one. For type 7 a default
        // of 1 or 4 would pass and 8 would fail; types 0 to 3 must also match exactly below.
        EXPECT_EQ(e.defaultButton & c.defaultButton, e.defaultButton);
        if (c.type <= 3) {
            EXPECT_EQ(e.defaultButton, c.defaultButton);
        }
        EXPECT_EQ(e.title, u"Title");
        EXPECT_EQ(e.texts, std::vector<std::u16string>{u"Message"});
        EXPECT_EQ(e.parent, w.window.get());
        EXPECT_EQ(e.icon, dlg::kIconWarning);
    }
}

// The answers: OK 3, Yes 0, No 1, Cancel and anything else 2.
TEST_F(MessageBoxTest, AnswersMapToResponses)
{
    struct Case {
        QVTUI::MessageBoxType type;
        uint32_t answer;
        QVTUI::Response response;
    };
    for (Case c : {Case{QVTUI::kMessageBoxType_OK, dlg::kButtonOK, QVTUI::kResponse_OK},
                   Case{QVTUI::kMessageBoxType_YesNo, dlg::kButtonYes, QVTUI::kResponse_Yes},
                   Case{QVTUI::kMessageBoxType_YesNo, dlg::kButtonNo, QVTUI::kResponse_No},
                   Case{QVTUI::kMessageBoxType_YesNoCancel, dlg::kButtonCancel, QVTUI::kResponse_Cancel},
                   Case{QVTUI::kMessageBoxType_OKCancel, 0, QVTUI::kResponse_Cancel}}) {
        // Queued anew for each row, just before the box that takes it.
        UIDriver::QueueMessageBoxAnswer(c.answer);
        EXPECT_EQ(QVTUI::QVTMessageBox(mSupplier.Get(), nullptr, u"t", u"m", c.type, QVTUI::kIcon_None), c.response)
            << c.answer;
    }
}

// Icons 0 to 3 and any other value reach the toolkit unchanged.
TEST_F(MessageBoxTest, IconsPassUnchanged)
{
    for (uint32_t icon : {0u, 1u, 2u, 3u, 9u}) {
        QVTUI::QVTMessageBox(mSupplier.Get(), nullptr, u"t", u"m", QVTUI::kMessageBoxType_OK,
                             static_cast<QVTUI::Icon>(icon));
        EXPECT_EQ(Last(LogEntry::Kind::MessageBox).icon, static_cast<int32_t>(icon));
    }
}

// The filter from the exporter's kind and the extension, a leading "."
// or not; the dialog's settings as logged.
TEST_F(MessageBoxTest, SaveAsFilterFromTheExporter)
{
    struct Case {
        const char* what;
        bool module, video, audio, single;
        std::u16string extension, filter, bare;
    };
    // The single-frame flag wins over audio only: the jpg row has audio without video, yet expects
    // "Still Files". Without a module the filter is the video one.
    const Case cases[] = {
        {"audio and video", true, true, true, false, u"mp4", u"Video Files(*.mp4)", u"mp4"},
        {"audio only", true, false, true, false, u"wav", u"Audio Files(*.wav)", u"wav"},
        {"single frame, audio only", true, false, true, true, u"jpg", u"Still Files(*.jpg)", u"jpg"},
        {"no module", false, false, false, false, u"mp4", u"Video Files(*.mp4)", u"mp4"},
        {"leading dot", true, true, true, false, u".mp4", u"Video Files(*.mp4)", u"mp4"},
    };
    tdtest::Window w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDR::InterfaceRef<Zq::IExporterModule> module;
        if (c.module)
            module = QDR::MakeObject<FakeModule>(c.video, c.audio, c.single);
        // Both start with values that reveal a wrong result: the path must survive the cancel,
        // while the flag must be changed from true to false.
        std::u16string path = u"/kept";
        bool exists = true;
        QVTUI::Dialogs::DisplaySaveAsDialog(w.window.get(), path, u"/out/folder", u"clip", c.extension, module,
                                            &exists);
        const LogEntry& e = Last(LogEntry::Kind::FileDialog);
        ASSERT_EQ(e.filters.size(), 1u);
        EXPECT_EQ(e.filters[0], (dlg::FileDialogFilterInfo{c.filter, c.bare, c.bare}));
        EXPECT_EQ(e.identifier, "save");
        EXPECT_EQ(e.title, u"Save As");
        // The log holds the name first and the folder second, the reverse of the argument order in
        // the call.
        EXPECT_EQ(e.texts, (std::vector<std::u16string>{u"clip", u"/out/folder"}));
        EXPECT_EQ(e.flags, 6u);
        EXPECT_EQ(e.parent, w.window.get());
        // Cancelled (nothing queued): the path stays, the flag is false.
        EXPECT_EQ(path, u"/kept");
        EXPECT_FALSE(exists);
    }
}

// A chosen file gives its path and whether it was there; a null flag
// pointer is accepted; the module's count comes back.
TEST_F(MessageBoxTest, SaveAsChoiceAndExistence)
{
    const std::filesystem::path there = mHome / "there.mp4";
    // The stream is a temporary, so the file is written and closed before the dialog runs.
    // "new.mp4" is never created.
    std::ofstream(there) << "x";
    const std::u16string therePath = zereviz::utility::UTF8to16(there.string());
    const std::u16string newPath = zereviz::utility::UTF8to16((mHome / "new.mp4").string());
    auto module = QDR::MakeObject<FakeModule>(true, true, false);
    // Taken while `module` holds its reference, as the baseline for the check after all four
    // dialog calls.
    const uint32_t count = static_cast<FakeModule*>(module.Get())->GetRefCount();

    struct Case {
        std::u16string chosen;
        bool exists;
    };
    for (const Case& c : {Case{therePath, true}, Case{newPath, false}}) {
        UIDriver::QueueFileDialogAnswer(1, {c.chosen});
        std::u16string path = u"/before";
        // Starts as the opposite of the expected answer, so a flag left unwritten fails the row.
        bool exists = !c.exists;
        QVTUI::Dialogs::DisplaySaveAsDialog(nullptr, path, u"", u"clip", u"mp4", module, &exists);
        EXPECT_EQ(path, c.chosen);
        EXPECT_EQ(exists, c.exists);
    }
    UIDriver::QueueFileDialogAnswer(1, {newPath});
    std::u16string path;
    QVTUI::Dialogs::DisplaySaveAsDialog(nullptr, path, u"", u"clip", u"mp4", module, nullptr);
    EXPECT_EQ(path, newPath);
    // A cancel with a null flag pointer must also leave the path from the previous call in place.
    UIDriver::QueueFileDialogAnswer(0);
    QVTUI::Dialogs::DisplaySaveAsDialog(nullptr, path, u"", u"clip", u"mp4", module, nullptr);
    EXPECT_EQ(path, newPath);
    // A reference kept by any of the calls, the cancelled one included, would make this count
    // higher.
    EXPECT_EQ(static_cast<FakeModule*>(module.Get())->GetRefCount(), count);
}

} // namespace

// The template editor through its entry point: the name checks, saving,
// the selection rules of the two kinds, and its seam with the editor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "DialogTestSupport.h"
#include "qelcore/SafeSave.h"

using namespace mdtest;
using tdtest::Narrow;
namespace dlg = qelui::dialogs;
using qelmetadataui::testing::MetadataViewDriver;

namespace {

const char* const kName = "UI_TextEditTemplateName";

// The dialogs here are modal, so nothing can be checked from outside while one is open. Each case
// passes a script that runs inside the dialog, does its checks there and closes the dialog; what
// is asserted after the call is the response, the out path, the recorded message boxes and the
// files.
class TemplateEditorTest : public DialogTest {
protected:
    // Runs the editor with the script; answers the response and the out path.
    std::pair<int32_t, std::u16string>
    RunTemplateEditor(bool exportTemplate, const std::u16string& path,
                      const std::function<void(QVTUI::MetadataTemplateExportDialog&)>& script)
    {
        // Queued before the entry point is called, because that call returns only once the dialog
        // has closed. The cast is to a reference, so a dialog of another type throws std::bad_cast
        // instead of passing a null on to the script.
        UIDriver::QueueModalScript(
            [script](qelui::ui::OS_Dialog& d) { script(dynamic_cast<QVTUI::MetadataTemplateExportDialog&>(d)); },
            "MetadataTemplateExportDialog");
        // Preset to a non-empty text so that the cases expecting an empty path prove the entry
        // point cleared it, not merely that it left it alone.
        std::u16string out = u"stale";
        const int32_t response =
            QVTUI::Dialogs::DisplayMetadataTemplateExportDialog(mWindow.window.get(), exportTemplate, path, out);
        return {response, out};
    }
    static std::u16string NameText(qelui::ui::UI_Node& d)
    {
        return UIDriver::FindAs<qelui::controls::UI_TextEdit>(d, kName).GetValue();
    }
    static bool Open(QVTUI::MetadataTemplateExportDialog& d) { return !d.IsClosed(); }
};

// Answers what the command wrote to standard output. The exit status is dropped, and a pipe that
// can't be opened gives the same empty string as a command that prints nothing, so callers can
// only read empty as "no result".
std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        // The buffer is not null-terminated, so exactly the n bytes read are appended; a count of
        // 0 means end of output or a read error and ends the loop.
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

} // namespace

// The close check, one case per rule.
TEST_F(TemplateEditorTest, CheckTemplateNameTable)
{
    MakeFolders();
    // The file that the two overwrite rows collide with. The "yes" row saves over it under the
    // same name, so it is still there when the "no" row asks again.
    Template(true, "Taken.xmp", Serialize([] {
                 QVTUI::XMPObject o;
                 o.SetProperty(kDC, "coverage", "old");
                 return o;
             }()));
    const std::u16string hundred(100, u'n');
    struct Case {
        const char* what;
        std::u16string name;
        // Also picks the expected title further down: non-zero means the box is the overwrite
        // question, zero with a message means a refused name. This relies on both button constants
        // being non-zero.
        uint32_t answer; // queued for a question; 0 none
        bool staysOpen;
        // Empty means that no box at all may have been shown.
        std::u16string message;
        // Compared only in rows where the dialog stays open.
        std::u16string fieldAfter;
        // After a refusal for length or blanks the text is unchanged and wholly selected. Where
        // the check itself rewrites the text, "a/b" to "a_b" or "Taken" to "Taken1", it is not.
        bool allSelected;
    } cases[] = {
        {"100 characters", hundred, 0, false, u"", hundred, false},
        {"101 characters", hundred + u"n", 0, true,
         u"The export template name should not be more than 100 characters long.", hundred + u"n", true},
        {"blanks only", u"   ", 0, true, u"You must type a name for the export template.", u"   ", true},
        {"leading blank", u" Lead", 0, false, u"", u" Lead", false},
        {"slash", u"a/b", 0, true,
         u"The export template name contains one of the following characters: \\ / : * ? ^Q < > |", u"a_b", false},
        {"overwrite yes", u"Taken", dlg::kButtonYes, false,
         u"The export template 'Taken' already exists. Do you want to overwrite it?", u"Taken", false},
        {"overwrite no", u"Taken", dlg::kButtonNo, true,
         u"The export template 'Taken' already exists. Do you want to overwrite it?", u"Taken1", false},
    };
    for (const Case& c : cases) {
        // All rows share one test body. A box recorded by an earlier row would otherwise be found
        // by LastMessageBox() and break the rows that expect none.
        UIDriver::Reset();
        auto [response, out] = RunTemplateEditor(true, u"", [&](QVTUI::MetadataTemplateExportDialog& d) {
            EXPECT_EQ(NameText(d), u"Untitled");
            UIDriver::TypeAndCommit(d, kName, c.name);
            // The question comes up during the click on OK, so its answer has to be waiting before
            // that click.
            if (c.answer)
                UIDriver::QueueMessageBoxAnswer(c.answer);
            auto& edit = UIDriver::FindAs<qelui::controls::UI_TextEdit>(d, kName);
            // The check on OK must meet exactly the name of the row, slash and blanks included,
            // whatever the commit above made of it.
            edit.SetValue(c.name); // the typed text as it stands
            UIDriver::Click(d, "UI_TextButtonOK");
            EXPECT_EQ(Open(d), c.staysOpen) << c.what;
            if (c.staysOpen) {
                EXPECT_EQ(NameText(d), c.fieldAfter) << c.what;
                EXPECT_EQ(edit.IsAllSelected(), c.allSelected) << c.what;
                // A refused dialog is still modal, so the script has to end it. Closing with 0 is
                // also what gives these rows the response 0 and the empty path expected below.
                UIDriver::CloseDialog(d, 0);
            }
        });
        const auto* box = LastMessageBox();
        if (c.message.empty()) {
            EXPECT_EQ(box, nullptr) << c.what;
        } else {
            // An ASSERT, because the pointer is dereferenced next. It leaves the test body, so the
            // remaining rows are not run after such a failure.
            ASSERT_NE(box, nullptr) << c.what;
            EXPECT_EQ(box->texts[0], c.message) << c.what;
            EXPECT_EQ(box->title, c.answer ? u"Export Template Already Exists" : u"Invalid Export Template Name")
                << c.what;
        }
        if (c.staysOpen) {
            EXPECT_EQ(response, 0) << c.what;
            EXPECT_EQ(out, u"") << c.what;
        } else {
            EXPECT_EQ(response, 1) << c.what;
            // The name goes into the file name unchanged: " Lead" is saved as " Lead.xmp", with
            // its blank.
            EXPECT_EQ(out, zereviz::utility::UTF8to16((Templates(true) / (Narrow(c.name) + ".xmp")).string()))
                << c.what;
            EXPECT_TRUE(std::filesystem::exists(Templates(true) / (Narrow(c.name) + ".xmp"))) << c.what;
        }
    }
}

// Cancel checks nothing and answers 0 with an empty path.
TEST_F(TemplateEditorTest, CancelNeverChecks)
{
    auto [response, out] = RunTemplateEditor(true, u"", [](QVTUI::MetadataTemplateExportDialog& d) {
        // A name that OK would refuse with a message, as the slash row of the table shows; the
        // count of 0 boxes below therefore proves that Cancel skips the check.
        UIDriver::TypeAndCommit(d, kName, u"a/b");
        UIDriver::Click(d, "UI_TextButtonCancel");
    });
    EXPECT_EQ(response, 0);
    EXPECT_EQ(out, u"");
    EXPECT_EQ(AllMessageBoxes(), 0u);
}

// A failed save at any step keeps the earlier file, is shown once and answers 0 with an empty path.
TEST_F(TemplateEditorTest, FailedSaveIsReported)
{
    MakeFolders();
    const std::string old = Serialize([] {
        QVTUI::XMPObject o;
        o.SetProperty(kDC, "coverage", "old");
        return o;
    }());
    // Written once, before the loop. Each pass relies on the failed save before it having left the
    // file as it was.
    const auto path = Template(true, "Kept.xmp", old);
    using Step = zereviz::filesupport::testing::SafeSaveStep;
    for (Step step : {Step::Write, Step::Flush, Step::Rename}) {
        UIDriver::Reset();
        auto [response, out] = RunTemplateEditor(true, path, [&](QVTUI::MetadataTemplateExportDialog& d) {
            // Makes the content to be saved differ from the old file, so the comparison after the
            // call would notice if any of it got through.
            MetadataViewDriver::EditValue(d.GetMetadataView(), PathOf(kDC, "coverage"), u"new");
            // Set as late as possible, just before the close that triggers the save, so that
            // opening and editing run normally.
            zereviz::filesupport::testing::SetSafeSaveFailure(step);
            UIDriver::CloseDialog(d, 1);
        });
        // Cleared before anything else is done, so that no later save inherits the failure.
        zereviz::filesupport::testing::SetSafeSaveFailure(Step::None);
        EXPECT_EQ(response, 0) << int(step);
        EXPECT_EQ(out, u"") << int(step);
        EXPECT_EQ(ReadFile(Templates(true) / "Kept.xmp"), old) << int(step);
        // Exactly one box per pass; the count depends on the Reset at the top of the loop.
        EXPECT_EQ(MessageBoxes(u"The export template 'Kept' could not be saved."), 1u) << int(step);
        EXPECT_EQ(LastMessageBox()->title, u"Tollan Reelmill");
    }
}

// The metadata editor's list is unchanged after a save that failed.
TEST_F(TemplateEditorTest, FailedSaveLeavesTheEditorListAlone)
{
    MakeFolders();
    // Waits for the dialog that the click on "UI_TextButtonNewTemplate" opens, so this script runs
    // nested inside the editor's own script below.
    UIDriver::QueueModalScript(
        [](qelui::ui::OS_Dialog& d) {
            UIDriver::TypeAndCommit(d, kName, u"Fresh");
            zereviz::filesupport::testing::SetSafeSaveFailure(zereviz::filesupport::testing::SafeSaveStep::Write);
            UIDriver::CloseDialog(d, 1);
        },
        "MetadataTemplateExportDialog");
    Kvx::BinaryData packet = Packet(SamplePacket());
    RunEditor(packet, Settings(10), [](QVTUI::MetadataDialog& d) {
        UIDriver::Click(d, "UI_TextButtonNewTemplate");
        // The click returns only after the nested dialog has closed, so the failure covers that
        // one save and is gone before the editor itself closes.
        zereviz::filesupport::testing::SetSafeSaveFailure(zereviz::filesupport::testing::SafeSaveStep::None);
        EXPECT_EQ(Items(d, "UI_PopupTemplateList"), (std::vector<std::u16string>{u"All Metadata"}));
        // The path list has an entry for "All Metadata" too, so a list without templates has size
        // 1, not 0.
        EXPECT_EQ(d.GetTemplatePaths().size(), 1u);
        UIDriver::CloseDialog(d, 0);
    });
    EXPECT_FALSE(std::filesystem::exists(Templates(true) / "Fresh.xmp"));
}

// An edited template keeps its own folder, and a new name keeps the old file.
TEST_F(TemplateEditorTest, EditedTemplateKeepsItsFolderAndOldFile)
{
    // Lies outside the folder Templates(true) names, so the out path shows whether the save
    // followed the opened file or went to the default folder.
    const auto elsewhere = mHome / "Elsewhere" / "Mine.xmp";
    WriteFile(elsewhere, Serialize([] {
                  QVTUI::XMPObject o;
                  o.SetProperty(kDC, "coverage", "v");
                  return o;
              }()));
    const std::u16string path = zereviz::utility::UTF8to16(elsewhere.string());
    auto [response, out] = RunTemplateEditor(true, path, [](QVTUI::MetadataTemplateExportDialog& d) {
        EXPECT_EQ(NameText(d), u"Mine");
        EXPECT_TRUE(d.GetMetadataView().GetSelectedPaths().count(PathOf(kDC, "coverage")));
        UIDriver::TypeAndCommit(d, kName, u"Renamed");
        UIDriver::Click(d, "UI_TextButtonOK");
    });
    EXPECT_EQ(response, 1);
    EXPECT_EQ(out, zereviz::utility::UTF8to16((mHome / "Elsewhere" / "Renamed.xmp").string()));
    EXPECT_TRUE(std::filesystem::exists(elsewhere));
    // The value "v" was only in the old file, so finding it here shows that the new file was built
    // from the loaded template.
    EXPECT_EQ(Value(Parse(ReadFile(mHome / "Elsewhere" / "Renamed.xmp")), PathOf(kDC, "coverage")), "v");
    // A missing or broken file opens as a new "Untitled" template without a message.
    for (const std::u16string& bad : {path + u".gone", path}) {
        // The first pass uses a path where no file exists. The second breaks the real file, which
        // must happen only now, after the checks on the renamed copy.
        if (bad == path)
            WriteFile(elsewhere, "<<<");
        auto [r, o] = RunTemplateEditor(true, bad, [](QVTUI::MetadataTemplateExportDialog& d) {
            EXPECT_EQ(NameText(d), u"Untitled");
            EXPECT_TRUE(d.GetMetadataView().GetSelectedPaths().empty());
            UIDriver::CloseDialog(d, 0);
        });
        EXPECT_EQ(r, 0);
    }
    // Nothing resets the driver within this test, so this covers the rename as well as both bad
    // files.
    EXPECT_EQ(AllMessageBoxes(), 0u);
}

// The document identifier paths: forced on in the rule editor, and all that "Disable All" leaves in either.
TEST_F(TemplateEditorTest, DocumentIdentifierPathsAndSelectAll)
{
    const QVTUI::PathSet ids{PathOf(kMM, "DocumentID"), PathOf(kMM, "InstanceID")};
    for (bool exportTemplate : {false, true}) {
        RunTemplateEditor(exportTemplate, u"", [&](QVTUI::MetadataTemplateExportDialog& d) {
            auto& view = d.GetMetadataView();
            EXPECT_EQ(d.GetFocusedNode(), UIDriver::Find(d, "UI_SearchBox")); // the initial focus
            EXPECT_EQ(view.GetDisplayPropertyValue(), exportTemplate);
            if (!exportTemplate) {
                EXPECT_EQ(view.GetSelectedPaths(), ids);
                // Tries to clear a forced path; the set must still contain it afterwards.
                MetadataViewDriver::SetChecked(view, PathOf(kMM, "DocumentID"), false);
                EXPECT_TRUE(view.GetSelectedPaths().count(PathOf(kMM, "DocumentID")));
            } else {
                EXPECT_EQ(view.FindRow(PathOf(kMM, "DocumentID")), nullptr); // not in the export list
            }
            UIDriver::Click(d, "UI_TextButtonEnableAll");
            // Every shown path (and the members of their equivalence groups).
            const auto selected = view.GetSelectedPaths(), included = view.GetIncludedPaths();
            // std::includes needs both ranges sorted by the same order, which the iteration order
            // of PathSet has to provide. A subset test is used instead of equality because the
            // selection may hold more than the shown paths.
            EXPECT_TRUE(std::includes(selected.begin(), selected.end(), included.begin(), included.end()));
            UIDriver::Click(d, "UI_TextButtonDisableAll");
            // Holds for the export editor too, although DocumentID has no row there: the selection
            // can contain paths that the view doesn't show.
            EXPECT_EQ(view.GetSelectedPaths(), ids);
            // The provider is made once; the same object both times.
            EXPECT_EQ(d.AccessMetadata(), d.AccessMetadata());
            UIDriver::CloseDialog(d, 0);
        });
    }
}

// A saved export template: well-formed, exactly the selected properties with values or placeholders, no History.
TEST_F(TemplateEditorTest, SavedTemplateFile)
{
    MakeFolders();
    auto [response, out] = RunTemplateEditor(true, u"", [](QVTUI::MetadataTemplateExportDialog& d) {
        auto& view = d.GetMetadataView();
        UIDriver::TypeAndCommit(d, kName, u"Mine");
        // Three kinds of result are set up: "coverage" without a value is saved as an empty
        // string, "subject" without a value as the array placeholder ";", and "scene" with its
        // typed text.
        MetadataViewDriver::SetChecked(view, PathOf(kDC, "coverage"), true);
        MetadataViewDriver::SetChecked(view, PathOf(kDC, "subject"), true);
        MetadataViewDriver::SetChecked(view, PathOf(kDM, "scene"), true);
        MetadataViewDriver::EditValue(view, PathOf(kDM, "scene"), u"Typed scene");
        UIDriver::Click(d, "UI_TextButtonOK");
    });
    // An ASSERT, since after a failed save the out path is empty and there would be no file to
    // read.
    ASSERT_EQ(response, 1);
    const std::string file = Narrow(out);
    QVTUI::XMPObject saved = Parse(ReadFile(file));
    EXPECT_EQ(Prop(saved, kDM, "scene"), "Typed scene");
    EXPECT_EQ(Prop(saved, kDC, "coverage"), "");
    EXPECT_EQ(Value(saved, PathOf(kDC, "subject")), ";");
    EXPECT_FALSE(saved.DoesPropertyExist(kMM, "History"));
    QVTUI::PathSet paths;
    QVTUI::GetTemplatePaths(saved, paths);
    // Equality, not containment: a property saved without having been selected fails here.
    EXPECT_EQ(paths, (QVTUI::PathSet{PathOf(kDC, "coverage"), PathOf(kDC, "subject"), PathOf(kDM, "scene")}));
    if (std::string(QVT_XMLLINT).size()) {
        // The single quotes keep a path with blanks in one piece for the shell. The result is 0
        // only if the command ran and accepted the file.
        EXPECT_EQ(std::system((std::string(QVT_XMLLINT) + " --noout '" + file + "' > /dev/null 2>&1").c_str()), 0);
    }
    // An optional cross-check by a second reader. Without the tool, the output is empty and the
    // block below is skipped, not failed.
    const std::string exif = RunCommand("exiftool -X '" + file + "' 2>/dev/null");
    if (!exif.empty()) {
        EXPECT_NE(exif.find("Typed scene"), std::string::npos) << exif;
        EXPECT_NE(exif.find("Coverage"), std::string::npos) << exif;
        EXPECT_EQ(exif.find("History"), std::string::npos) << exif;
        EXPECT_EQ(exif.find("Title"), std::string::npos) << exif;
    }
}

// A template saved anew from the editor replaces its cache slot; a name already listed selects that item.
TEST_F(TemplateEditorTest, SavingFromTheEditorRefreshesTheList)
{
    MakeFolders();
    const auto tpl = Template(true, "T.xmp", Serialize([] {
                                  QVTUI::XMPObject o;
                                  o.SetProperty(kDC, "coverage", "first");
                                  return o;
                              }()));
    // Both scripts wait for the same dialog type and are used in the order queued: this one for
    // the edit click, the next one for the new-template click. Swapping either pair would run the
    // wrong script.
    UIDriver::QueueModalScript(
        [](qelui::ui::OS_Dialog& d) {
            auto& e = dynamic_cast<QVTUI::MetadataTemplateExportDialog&>(d);
            MetadataViewDriver::EditValue(e.GetMetadataView(), PathOf(kDC, "coverage"), u"second");
            UIDriver::Click(d, "UI_TextButtonOK");
        },
        "MetadataTemplateExportDialog");
    UIDriver::QueueModalScript(
        [](qelui::ui::OS_Dialog& d) {
            UIDriver::TypeAndCommit(d, kName, u"T");
            // "T.xmp" already exists, so OK asks the overwrite question.
            UIDriver::QueueMessageBoxAnswer(dlg::kButtonYes);
            UIDriver::Click(d, "UI_TextButtonOK");
        },
        "MetadataTemplateExportDialog");
    Kvx::BinaryData packet = Packet(SamplePacket());
    RunEditor(packet, Settings(10, 0, tpl), [&](QVTUI::MetadataDialog& d) {
        ASSERT_EQ(Selected(d, "UI_PopupTemplateList"), 1);
        // Reads the value once before the edit, so that a copy of the template kept from this
        // first use would still show "first" after it.
        EXPECT_EQ(d.GetMetadataView().FindRow(PathOf(kDC, "coverage"))->GetValue(), u"first");
        UIDriver::Click(d, "UI_TextButtonEditTemplate");
        EXPECT_EQ(d.GetMetadataView().FindRow(PathOf(kDC, "coverage"))->GetValue(), u"second");
        UIDriver::Click(d, "UI_TextButtonNewTemplate"); // saved over "T": the item is reused
        // Saving over "T" must not add a second item of that name.
        EXPECT_EQ(Items(d, "UI_PopupTemplateList"), (std::vector<std::u16string>{u"All Metadata", u"T"}));
        EXPECT_EQ(Selected(d, "UI_PopupTemplateList"), 1);
        UIDriver::CloseDialog(d, 0);
    });
}

// Editing and saving the selected export template keeps the output's own
// values of the properties the template names without a value.
TEST_F(TemplateEditorTest, EditingTheSelectedTemplateKeepsThePacketsValues)
{
    MakeFolders();
    // Names the property but gives it no value, so applying the template should include "coverage"
    // without supplying a text for it.
    const auto tpl = Template(true, "Blank.xmp", Serialize([] {
                                  QVTUI::XMPObject o;
                                  o.SetProperty(kDC, "coverage", "");
                                  return o;
                              }()));
    QVTUI::XMPObject source = Parse(SamplePacket());
    source.SetProperty(kDC, "coverage", "Mine");
    Kvx::BinaryData packet = Packet(Serialize(source));
    // Saves the template again without a change, so any difference in the editor comes from the
    // reload after the save.
    UIDriver::QueueModalScript([](qelui::ui::OS_Dialog& d) { UIDriver::Click(d, "UI_TextButtonOK"); },
                               "MetadataTemplateExportDialog");
    RunEditor(packet, Settings(10, 0, tpl), [](QVTUI::MetadataDialog& d) {
        ASSERT_EQ(Selected(d, "UI_PopupTemplateList"), 1);
        UIDriver::Click(d, "UI_TextButtonEditTemplate");
        EXPECT_EQ(Selected(d, "UI_PopupTemplateList"), 1);
        // An empty text here would mean that the template's blank had replaced the packet's own
        // value.
        EXPECT_EQ(d.GetMetadataView().FindRow(PathOf(kDC, "coverage"))->GetValue(), u"Mine");
        // Closes with 1 so that the result is written back to the packet, which is parsed again
        // below; the row alone would not show what is output.
        UIDriver::CloseDialog(d, 1);
    });
    EXPECT_EQ(Prop(Parse(Text(packet)), kDC, "coverage"), "Mine");
}

// The metadata dialogs under a toolkit window, driven through their entry
// points with a temporary preferences tree.
#pragma once

#include <functional>
#include <utility>

#include "MetadataTestSupport.h"
#include "qelmetadataui/testing/MetadataViewDriver.h"
#include "qelui/dialogs/Dialogs.h"
#include "qelui/testing/UIDriver.h"
#include "tunedeck/metadata/MetadataDialogs.h"

namespace mdtest {

using qelui::testing::UIDriver;
using LogKind = qelui::testing::LogEntry::Kind;

// Gives the dialog tests a parent window, template files on disk and a way to act inside a dialog
// while it is modal. A test writes its templates under the temporary home, queues a script with
// the driver and then opens the dialog; the script works on the open dialog, and the response
// comes back once it has closed. Message boxes are read from the driver's log, while the state of
// a control is looked up by identifier under a given root node.
class DialogTest : public MetadataTest {
protected:
    std::filesystem::path Templates(bool exportTemplates) const
    {
        return mHome / "GlobalPreferences" / "Tollan" / "Common" / "QVT" / "5.0" /
               (exportTemplates ? "Export Templates" : "Preservation Rules");
    }
    // Writes a template file of the kind's folder and answers its full path.
    std::u16string Template(bool exportTemplates, const std::string& name, const std::string& bytes)
    {
        const auto path = Templates(exportTemplates) / name;
        WriteFile(path, bytes);
        return zereviz::utility::UTF8to16(path.string());
    }
    void MakeFolders()
    {
        std::filesystem::create_directories(Templates(true));
        std::filesystem::create_directories(Templates(false));
    }

    // Runs the metadata editor with the script; answers the response.
    int32_t RunEditor(Kvx::BinaryData& packet, boost::shared_ptr<QVTUI::MetadataDialogSettings> settings,
                      const std::function<void(QVTUI::MetadataDialog&)>& script)
    {
        // Queued before the call below, which is modal and returns only when the dialog has
        // closed, so the script has to close it. The cast to a reference throws std::bad_cast if
        // the dialog is of another class.
        UIDriver::QueueModalScript(
            [script](qelui::ui::OS_Dialog& d) { script(dynamic_cast<QVTUI::MetadataDialog&>(d)); },
            "MetadataEditorDialog");
        return QVTUI::Dialogs::DisplayMetadataDialog(mWindow.window.get(), packet, std::move(settings));
    }

    static size_t MessageBoxes(const std::u16string& text)
    {
        // Only an entry's first text is compared, and the test for no texts comes first so that
        // index 0 exists.
        size_t n = 0;
        for (const auto& e : UIDriver::GetLog())
            if (e.kind == LogKind::MessageBox && !e.texts.empty() && e.texts[0] == text)
                ++n;
        return n;
    }
    static size_t AllMessageBoxes()
    {
        size_t n = 0;
        for (const auto& e : UIDriver::GetLog())
            n += e.kind == LogKind::MessageBox;
        return n;
    }
    static const qelui::testing::LogEntry* LastMessageBox()
    {
        // The loop runs to the end of the log, so a later box replaces an earlier one; null means
        // that no box was logged.
        const qelui::testing::LogEntry* last = nullptr;
        for (const auto& e : UIDriver::GetLog())
            if (e.kind == LogKind::MessageBox)
                last = &e;
        return last;
    }

    static std::vector<std::u16string> Items(qelui::ui::UI_Node& root, const char* id)
    {
        std::vector<std::u16string> out;
        for (const auto& item : UIDriver::FindAs<qelui::controls::UI_Popup>(root, id).GetItems())
            out.push_back(item.text);
        return out;
    }
    static int32_t Selected(qelui::ui::UI_Node& root, const char* id)
    {
        return UIDriver::FindAs<qelui::controls::UI_Popup>(root, id).GetSelectedIndex();
    }
    static bool Disabled(qelui::ui::UI_Node& root, const char* id) { return UIDriver::Find(root, id)->IsDisabled(); }

    static Kvx::BinaryData Packet(const std::string& text) { return Kvx::BinaryData(text.data(), text.size()); }
    static std::string Text(const Kvx::BinaryData& packet)
    {
        return std::string(reinterpret_cast<const char*>(packet.data()), packet.size());
    }
    // Nothing is locked and both template names are empty by default, so a test spells out only
    // what it varies. The rule ends up in thinningTemplateName.
    static boost::shared_ptr<QVTUI::MetadataDialogSettings> Settings(uint32_t options, uint32_t locked = 0,
                                                                     std::u16string name = {}, std::u16string rule = {})
    {
        auto s = boost::shared_ptr<QVTUI::MetadataDialogSettings>(new QVTUI::MetadataDialogSettings());
        s->exportOptions = options;
        s->lockedOptions = locked;
        s->templateName = std::move(name);
        s->thinningTemplateName = std::move(rule);
        return s;
    }

    tdtest::Window mWindow{1200, 900};
};

} // namespace mdtest

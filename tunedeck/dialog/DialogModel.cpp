// The process-wide model and root node of the settings dialog window.
#include "tunedeck/QVTDialog.h"

#include "qelui/dialogs/Dialogs.h"
#include "qelui/ui/Node.h"

namespace QVT {

namespace {
// UI thread only; plain globals, as every caller runs there.
boost::shared_ptr<Transcoder> gModel;
// The window whose registration is current: only its own drop empties the
// model (an earlier window released after a later one registered leaves it).
const void* gModelWindow = nullptr;
// Held counted and dropped with the registration, so a stop alert never
// reaches a root that is gone.
qelui::ui::UI_NodeRef gRoot;
} // namespace

boost::shared_ptr<Transcoder> QVTDialog::GetTranscoder() { return gModel; }

void QVTDialog::ShowStopAlert(const zereviz::UTF16String& text1, const zereviz::UTF16String& text2)
{
    if (!gRoot)
        return;
    const qelui::ui::UI_NodeRef root = gRoot;
    qelui::dialogs::messagebox::ShowStop(root->UI_GetDrawSupplier(), text1, text2, root.get());
}

void QVTDialog::RegisterWindow(const void* window, boost::shared_ptr<Transcoder> model, qelui::ui::UI_Node* root)
{
    gModel = std::move(model);
    gModelWindow = window;
    gRoot = qelui::ui::KeepAlive(root);
}

void QVTDialog::DropWindowRegistration(const void* window)
{
    if (window != gModelWindow)
        return;
    gModel.reset();
    gModelWindow = nullptr;
    gRoot = nullptr;
}

} // namespace QVT

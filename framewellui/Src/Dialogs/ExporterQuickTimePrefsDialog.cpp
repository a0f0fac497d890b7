// The movie exporter's modal wait while the movie server shows its own
// codec dialog: it closes when the exporter posts its finish message, and
// its one button asks the server to bring that dialog to the front.
#include <string>

#include "Dialogs/Runners.h"
#include "QDR/Station.h"
#include "framewellui/FramewellUI.h"
#include "framewellui/RequesterDataExchanges.h"
#include "qelui/controls/Controls.h"
#include "qt32link/QT32Link.h"

namespace Frw::UI {
namespace {

// Keeps a modal dialog open until the exporter reports that the codec dialog is finished.
// SetupView registers the dialog as a listener on the exporter's station, HandleMessage closes the
// view on the matching message, and the destructor unregisters it. The button asks the link client
// to raise the codec dialog and leaves this one open.
constexpr const char* kSource = "Src/Dialogs/ExporterQuickTimePrefsDialog";

using qelui::controls::ChangedMessage;
using qelui::controls::UI_Button;

// The finish message's ID, computed once.
uint32_t FinishedMessageID()
{
    // The hash comes from the C++ type name, so a sender must use the ID of this same message
    // type. A function-local static is initialised once, even with several threads.
    static const uint32_t sID = QDR::HashMessageTypeNameToMessageID(typeid(QuickTimeDialogFinishedMessage).name());
    return sID;
}

} // namespace

class ExporterQuickTimePrefsDialogImpl : public qeleve::UI_Eve, public QDR::Listener {
public:
    ExporterQuickTimePrefsDialogImpl(std::string viewName, paintrig::Ref<paintrig::Supplier> supplier,
                                     qelui::ui::UI_Node* parent,
                                     QDR::InterfaceRef<IExporterQuickTimePrefsDialogDataExchange> exchange)
        : UI_Eve(std::move(viewName), std::move(supplier), ParentFor(parent)), mDataExchange(std::move(exchange))
    {
    }
    ~ExporterQuickTimePrefsDialogImpl() override
    {
        // Tests the pointer instead of calling Use, because an exception leaving a destructor
        // would end the process. The same Listener base pointer as in AddListener is passed; with
        // two base classes its address can differ from that of the dialog.
        if (IExporterQuickTimePrefsDialogDataExchange* exporter = mDataExchange.Get_NoThrow())
            QDR::StationUtils::RemoveListener(exporter->GetStationID(), static_cast<QDR::Listener*>(this));
    }

    void SetupView() override
    {
        // Registered before the controls are looked up, so a finish message is already listened
        // for during the rest of the set-up.
        QDR::StationUtils::AddListener(Use(mDataExchange).GetStationID(), static_cast<QDR::Listener*>(this));
        auto view = GetView();
        CheckInputContract(view.get() != nullptr, "dialog != NULL", kSource, __LINE__);
        mBringToFrontButton =
            RequireControl<UI_Button>(*this, "bringToFront", "mBringToFrontButton", kSource, __LINE__);
        mBringToFrontButton->NotifyWhenChanged([](const ChangedMessage&) { BringToFront(); });
    }

    void HandleMessage(const QDR::Message& message) override
    {
        // Other messages on the station are ignored and must not close the dialog.
        if (message.GetMessageID() != FinishedMessageID())
            return;
        // Without a view there is nothing to close, and the message is dropped.
        if (auto view = GetView())
            view->PostClose();
    }

    // Uses no state of the dialog: the link client is the process's.
    static void BringToFront()
    {
        QDR::InterfaceRef<QT32Link::IQT32Link> link = QT32Link::Create();
        // Throws QDR::NullInterfaceException when no link client could be created.
        Use(link).BringVideoCodecDialogToForeground();
    }

private:
    QDR::InterfaceRef<IExporterQuickTimePrefsDialogDataExchange> mDataExchange;
    qelui::ui::NodeRef<UI_Button> mBringToFrontButton;
};

FRW_DIALOG_RUNNER(RunExporterQuickTimePrefsDialog)
{
    CheckInputContract(dialogID == kExporterQuickTimePrefsDialogID, "inDialogID == kExporterQuickTimePrefsDialogID",
                       kSource, __LINE__);
    auto exchange = QueryDataExchange<IExporterQuickTimePrefsDialogDataExchange>(
        dataExchange, IExporterQuickTimePrefsDialogDataExchange::kIID);
    // SetupView and the destructor need the exporter's station, so a missing interface stops the
    // run here.
    CheckInputContract(exchange.Get_NoThrow() != nullptr, "dataExchange != NULL", kSource, __LINE__);
    RunScriptedDialog<ExporterQuickTimePrefsDialogImpl>(
        u"ExporterQuickTimePrefsDialog.eve", "ExporterQuickTimePrefsDialog", SupplierFor(supplier), parent, exchange);
}

} // namespace Frw::UI

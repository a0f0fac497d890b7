/*
 * Offers the host's dialogs to plug-ins as a suite holding one function pointer. A call is
 * checked, passed to the dialog dispatcher together with the current supplier and main window, and
 * its outcome is turned into a result code. The host sets supplier and window separately, and each
 * call reads them afresh.
 */
#include "framewellui/HostDialogSuite.h"

#include <atomic>
#include <string>

#include "HoneybellSupport/HoneybellSupport.h"
#include "framewellui/FramewellUI.h"
#include "qelcore/Debug.h"
#include "qelcore/Error.h"
#include "qelui/paintrig/Paintrig.h"
#include "qelui/ui/Node.h"

namespace Frw::HostDialogSuite {
namespace {

// Neither pointer is owned here: the objects must live as long as a dialog may use them, or be
// replaced by null first.
std::atomic<const paintrig::SupplierInterface*> sSupplier{nullptr};
std::atomic<qelui::ui::UI_Node*> sMainWindow{nullptr};

// Falls back to an OS supplier when the host has set none. It is created on first need and kept by
// the static, so the returned pointer is borrowed.
const paintrig::SupplierInterface* HostSupplier()
{
    if (const paintrig::SupplierInterface* s = sSupplier.load())
        return s;
    static const paintrig::Ref<paintrig::Supplier> own = qelui::paintrig::NewOSSupplier();
    return own.Get();
}

void ReportFailure(const std::string& identifier, const std::string& what)
{
    zereviz::debug::Trace("FramewellUI: the dialog \"" + identifier + "\" failed: " + what + "\n");
}

// Called from plug-in code: no exception may leave it.
int32_t RunDialog(const char* dialogIdentifier, QDR::QDRUnknown* dataExchange) noexcept
{
    // Checked before the string is built, since constructing std::string from null is undefined.
    if (!dialogIdentifier || !dataExchange)
        return kPrivateDialogBadArgument;
    const std::string identifier(dialogIdentifier);
    try {
        const bool dispatched = Frw::UI::DispatchDialog(zereviz::utility::UTF8to16(identifier),
                                                        QDR::InterfaceRef<QDR::QDRUnknown>(dataExchange),
                                                        HostSupplier(), sMainWindow.load());
        return dispatched ? kPrivateDialogNoError : kPrivateDialogUnknownID;
    } catch (const zereviz::config::Exception& e) {
        ReportFailure(identifier, e.what());
        // Reporting may itself throw, and an exception leaving this noexcept function would end
        // the process.
        try {
            // As the host reports its UI errors: to the error manager,
            // without raising.
            zereviz::config::ThrowError(e.Key(), e.Level(), e.Package(), e.ID(), false);
        } catch (...) {
        }
    } catch (const std::exception& e) {
        ReportFailure(identifier, e.what());
    } catch (...) {
        ReportFailure(identifier, "an unknown error");
    }
    return kPrivateDialogFailed;
}

// Registration passes on this object's address, so it has static lifetime.
const PrivateDialogSuite1 kSuite{&RunDialog};

} // namespace

const PrivateDialogSuite1& GetSuite() { return kSuite; }

int Register()
{
    return Zq::HoneybellSupport::RegisterSuite(kPrivateDialogSuiteName, kPrivateDialogSuiteVersion, &kSuite);
}

void SetSupplier(const paintrig::SupplierInterface* supplier) { sSupplier.store(supplier); }
void SetMainWindow(qelui::ui::UI_Node* window) { sMainWindow.store(window); }

} // namespace Frw::HostDialogSuite

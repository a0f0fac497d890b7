/*
 * Default answers for a settings dialog's callbacks, meant to be overridden where a caller wants a
 * say. Most approve or return a fixed value and ignore their arguments; only
 * OnListNextEncodingFormat looks at what it is given. Interface arguments arrive by value, so
 * setting them to nullptr clears the local reference and not the caller's.
 */
#include "tunedeck/TuneDeckCallbacks.h"

#include "QDR/Exceptions.h"
#include "tunedeck/IQVTSettingsDlg.h"

namespace QVT {

TuneDeckCallbacks::TuneDeckCallbacks() = default;
TuneDeckCallbacks::~TuneDeckCallbacks() = default;

uint32_t TuneDeckCallbacks::OnInit(QDR::InterfaceRef<IQVTSettingsDlg> dialog)
{
    dialog = nullptr;
    return 0;
}

bool TuneDeckCallbacks::OnOK() { return true; }

void TuneDeckCallbacks::OnDialogClosing() {}

bool TuneDeckCallbacks::OnSelectFormat(uint32_t, zereviz::UTF16String) { return true; }

bool TuneDeckCallbacks::AllowListNextPreset(uint32_t, bool, zereviz::UTF16String) { return true; }

bool TuneDeckCallbacks::AllowImportPreset(QDR::InterfaceRef<TranscodeCore::IPreset> preset)
{
    preset = nullptr;
    return true;
}

int32_t TuneDeckCallbacks::OnDeletePreset(uint32_t, zereviz::UTF16String) { return 1; }

// Lists a module unless it asks to be hidden, and throws on a null one. The answer is read before
// the reference is cleared, and the bool argument keeps the caller's value.
bool TuneDeckCallbacks::OnListNextEncodingFormat(QDR::InterfaceRef<Zq::IExporterModule> module, bool&)
{
    if (!module)
        throw QDR::NullInterfaceException();
    const bool listed = !module->HideInUI();
    module = nullptr;
    return listed;
}

bool TuneDeckCallbacks::OnListNextProperty(zereviz::UTF16String, QDR::InterfaceRef<Kvx::IExporterParam> param)
{
    param = nullptr;
    return true;
}

bool TuneDeckCallbacks::OnListNextCodec(MediaType, zereviz::UTF16String, bool&) { return false; }

int32_t TuneDeckCallbacks::OnCreateNewWriter() { return 1; }

uint32_t TuneDeckCallbacks::GetActiveCategories() { return 0xFFFFFFFFu; }

uint32_t TuneDeckCallbacks::GetSelectedActiveCategory(uint32_t) { return 0xFFFFFFFFu; }

zereviz::UTF16String TuneDeckCallbacks::OnFetchErrorOrWarningMessage(const char*) { return {}; }

Kvx::BinaryData TuneDeckCallbacks::OnGetSourceXMP(qelmediatypes::TickTime, qelmediatypes::TickTime) { return {}; }

} // namespace QVT

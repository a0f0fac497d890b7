#include "LanguagePreference.h"

#include <algorithm>

#include "FrontendConstants.h"
#include "appground/Preferences.h"
#include "qelcore/Localizer.h"
#include "queueshell/Frontend.h"
#include "queueshell/Language.h"

namespace QVT::Frontend {

namespace {
bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
constexpr size_t kFirstLanguageItem = 2;
} // namespace

const std::vector<std::string>& GetInstalledLanguageCodes()
{
    // The tree's texts are the English defaults its keys carry; a language
    // is offered once texts of its own are installed.
    static const std::vector<std::string> codes{"en_us"};
    return codes;
}

bool HasInstalledTexts(uint16_t languageID)
{
    const auto& codes = GetLanguageCodes();
    const auto& ids = GetLanguageIDTable();
    const auto& installed = GetInstalledLanguageCodes();
    for (size_t i = 0; i < codes.size() && i < ids.size(); ++i)
        if (ids[i] == languageID)
            return std::find(installed.begin(), installed.end(), codes[i]) != installed.end();
    return false;
}

const std::vector<std::string>& GetLanguageCodes()
{
    static const std::vector<std::string> codes{"en_us", "cs_cz", "de_de", "es_es", "fr_fr", "it_it", "ja_jp", "ko_kr",
                                                "nl_nl", "pl_pl", "pt_br", "ru_ru", "sv_se", "tr_tr", "zh_cn", "zh_tw"};
    return codes;
}

std::map<std::string, std::string> ReadLanguageNames(const std::vector<uint8_t>& bytes)
{
    std::map<std::string, std::string> names;
    if (bytes.size() < 3)
        return names;
    size_t at = 3;
    while (at < bytes.size()) {
        while (at < bytes.size() && IsBlank(bytes[at]))
            ++at;
        const size_t start = at;
        // The text ends at a zero byte as well as at its end.
        while (at < bytes.size() && bytes[at] != 0 && !IsBlank(bytes[at]))
            ++at;
        if (at == start)
            break;
        const std::string token(bytes.begin() + long(start), bytes.begin() + long(at));
        const size_t colon = token.find(':');
        if (colon == std::string::npos)
            names[token] = token;
        else
            names[token.substr(0, colon)] = token.substr(colon + 1);
    }
    return names;
}

std::map<std::string, std::string> ReadLanguageNames()
{
    std::vector<uint8_t> bytes;
    if (qelui::utility::OS_ResourceManager* resources = GetModuleResourceManager())
        resources->GetBinary("txt", "Languages", bytes);
    return ReadLanguageNames(bytes);
}

void FillLanguagePopup(qelui::controls::UI_Popup& popup, const std::map<std::string, std::string>& names)
{
    // Each item's value is its place in the full list, which is what the
    // preference stores; only languages with texts are offered, and a line
    // (not an empty item) parts them from Default.
    popup.AddItem(zereviz::config::Localize("$$$/QVT/Frontend/Prefs/Language/SameAsOSLang=Default"), 0);
    popup.AddSeparator();
    const auto& codes = GetLanguageCodes();
    const auto& installed = GetInstalledLanguageCodes();
    for (size_t i = 0; i < codes.size(); ++i) {
        if (std::find(installed.begin(), installed.end(), codes[i]) == installed.end())
            continue;
        auto it = names.find(codes[i]);
        popup.AddItem(it == names.end() ? zereviz::UTF16String() : zereviz::utility::UTF8to16(it->second),
                      int32_t(kFirstLanguageItem + i));
    }
    // A stored language without texts shows as Default (its texts are the
    // ones shown) and stays stored until the user chooses.
    int32_t stored = 0;
    foundation::CPreferences::GetInstance().GetIntValue(sLanguagePrefKey.c_str(), stored);
    if (stored < 0 || stored == 1 || !popup.SetValue(stored))
        popup.SetSelectedIndex(0);
    popup.NotifyWhenChanged([&popup](const qelui::controls::ChangedMessage&) {
        if (popup.GetValue() >= 0)
            foundation::CPreferences::GetInstance().SetIntValue(sLanguagePrefKey.c_str(), popup.GetValue());
    });
}

uint16_t GetLanguageIDFromPref()
{
    int32_t stored = 0;
    if (!foundation::CPreferences::GetInstance().GetIntValue(sLanguagePrefKey.c_str(), stored))
        return 0;
    const auto& table = GetLanguageIDTable();
    if (stored < int32_t(kFirstLanguageItem) || stored >= int32_t(kFirstLanguageItem + table.size()))
        return 0;
    return table[size_t(stored) - kFirstLanguageItem];
}

} // namespace QVT::Frontend

// The language pop-up of the General page: the names read from the
// library's "Languages" text, the pop-up's items in the language table's
// order, and the choice stored as soon as the user makes it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "qelui/controls/Controls.h"

namespace QVT::Frontend {

// The codes of the full list's items 2 to 17, in order.
const std::vector<std::string>& GetLanguageCodes();
// The codes of the languages whose texts are installed (English only).
const std::vector<std::string>& GetInstalledLanguageCodes();
// Whether the language of that Windows language ID has texts installed.
bool HasInstalledTexts(uint16_t languageID);

// Code to name from "code:name" tokens separated by white space, after a
// three-byte mark; fewer than three bytes give none.
std::map<std::string, std::string> ReadLanguageNames(const std::vector<uint8_t>& bytes);
// The same over the library's resource "Languages" of type "txt".
std::map<std::string, std::string> ReadLanguageNames();

// Default, a separator, then the installed languages named by `names`, in
// the table's order, each valued by its place in the full list; the stored
// choice selected (Default for a language without texts); a choice of the
// user is stored at once.
void FillLanguagePopup(qelui::controls::UI_Popup& popup, const std::map<std::string, std::string>& names);

} // namespace QVT::Frontend

// The localiser: turns a "$$$/area/key=Default text" key into the text shown
// to the user. The built-in one has no translations and answers the default
// text; a host may install its own.
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "qelcore/String.h"

namespace zereviz::config {

class Localizer {
public:
    virtual ~Localizer();
    // "$$$/area/key=Default text" gives "Default text"; a "$$$/" key without
    // "=" gives an empty text; any other text is returned as it stands.
    virtual UTF16String Localize(std::string_view key) const;
    virtual void Reserved();

    // The installed localiser, or the built-in one.
    static Localizer& Get();
    // Installs a localiser (not owned; it must outlive its use); nullptr
    // puts the built-in one back.
    static void Set(Localizer* localizer);
};

// The text of a key through the installed localiser, with "@0" .. "@9"
// replaced by the arguments. A placeholder without an argument stays; the
// arguments themselves are never searched for placeholders.
UTF16String Localize(std::string_view key, std::initializer_list<UTF16String> args = {});
UTF16String Localize(std::string_view key, const std::vector<UTF16String>& args);
// Replaces "@0" .. "@9" in a text that is already localised.
UTF16String ReplacePlaceholders(std::u16string_view text, const std::vector<UTF16String>& args);

} // namespace zereviz::config

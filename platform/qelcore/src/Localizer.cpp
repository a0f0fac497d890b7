#include "qelcore/Localizer.h"

#include <atomic>

namespace zereviz::config {

namespace {
Localizer sBuiltIn;
std::atomic<Localizer*> sInstalled{nullptr};
} // namespace

Localizer::~Localizer() = default;

UTF16String Localizer::Localize(std::string_view key) const
{
    if (key.substr(0, 4) != "$$$/")
        return utility::UTF8to16(key);
    size_t equals = key.find('=');
    if (equals == std::string_view::npos)
        return UTF16String();
    return utility::UTF8to16(key.substr(equals + 1));
}

void Localizer::Reserved() {}

Localizer& Localizer::Get()
{
    Localizer* installed = sInstalled.load(std::memory_order_acquire);
    return installed ? *installed : sBuiltIn;
}

void Localizer::Set(Localizer* localizer) { sInstalled.store(localizer, std::memory_order_release); }

UTF16String ReplacePlaceholders(std::u16string_view text, const std::vector<UTF16String>& args)
{
    UTF16String out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'@' && i + 1 < text.size() && text[i + 1] >= u'0' && text[i + 1] <= u'9') {
            size_t index = static_cast<size_t>(text[i + 1] - u'0');
            if (index < args.size()) {
                out += args[index];
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

UTF16String Localize(std::string_view key, const std::vector<UTF16String>& args)
{
    UTF16String text = Localizer::Get().Localize(key);
    return args.empty() ? text : ReplacePlaceholders(text, args);
}

UTF16String Localize(std::string_view key, std::initializer_list<UTF16String> args)
{
    return Localize(key, std::vector<UTF16String>(args));
}

} // namespace zereviz::config

// An application specifier: name [_instance] [-version] [-locale] [#tag],
// lower case, at most 255 bytes. A loose specifier ("gadgetry") resolves to
// the best matching installed application.
#pragma once

#include "transcodecore/relaytalk/Relaytalk.h"
#include "transcodecore/relaytalk/SoObjects.h"

namespace ZjqObjects {

class Relaytalk::Specifier : public SoString {
public:
    static constexpr int32_t kMaxLength = 255;

    Specifier() = default;
    // Lowered; with `resolve` the resolved form. Empty for none or > 255 bytes.
    Specifier(const char* text, bool resolve = false);
    Specifier(const SoString& text, bool resolve = false) : Specifier(text.text(), resolve) {}

    SoString name() const;
    SoString instance() const;
    SoString version() const;
    SoString locale() const;
    SoString tag() const;

    bool setName(const char* name);
    bool setInstance(const char* instance);
    bool setTag(const char* tag);
    // The installed application of this name with that version (a negative
    // number: the highest not above it); true when found.
    bool setVersion(const char* version);
    bool resolveVersion(const char* version);
    // Empty or none: the user's locale.
    bool setLocale(const char* locale = nullptr);

    bool isValid() const;
    bool isRunning() const;
    SoString group(SoString& version) const;

    // Resolution steps 1-5; without `useGroup` the suite member is not asked.
    void resolve(bool useGroup);

    static uint32_t installedCount();
    static SoString installedAt(uint32_t index);

    // Rebuilds the text from its parts in order, leaving out empty ones.
    static SoString compose(const SoString& name, const SoString& instance, const SoString& version,
                            const SoString& locale, const SoString& tag);

private:
    void setText(const SoString& text);
};

} // namespace ZjqObjects

namespace RelaytalkData {
// Whether a main context exists; the suite-member step of resolution and
// `group` need one.
bool mainContextPresent();
void setMainContextPresent(bool present);
} // namespace RelaytalkData

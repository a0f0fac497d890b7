#include "transcodecore/relaytalk/Specifier.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "transcodecore/relaytalk/Connector.h"
#include "transcodecore/relaytalk/Context.h"
#include "transcodecore/relaytalk/Identity.h"
#include "transcodecore/relaytalk/Launch.h"

namespace RelaytalkData {
namespace {
std::atomic<bool> gMainContext{false};
}
bool mainContextPresent() { return gMainContext.load(); }
void setMainContextPresent(bool present) { gMainContext.store(present); }
} // namespace RelaytalkData

namespace ZjqObjects {

namespace {

struct Parts {
    SoString name, instance, version, locale, tag;
};

int32_t findFrom(const char* t, int32_t n, int32_t from, const char* set)
{
    for (int32_t i = from; i < n; ++i)
        if (std::strchr(set, t[i]))
            return i;
    return -1;
}

Parts split(const SoString& s)
{
    Parts p;
    const char* t = s.text();
    int32_t n = s.length();
    int32_t hash = findFrom(t, n, 0, "#");
    int32_t dash = findFrom(t, n, 0, "-");
    int32_t under = findFrom(t, n, 0, "_");
    int32_t nameEnd = findFrom(t, n, 0, "-#_");
    p.name.assign(t, nameEnd < 0 ? n : nameEnd);
    if (hash >= 0)
        p.tag.assign(t + hash + 1, n - hash - 1);
    int32_t firstStop = findFrom(t, n, 0, "-#");
    if (under >= 0 && (firstStop < 0 || firstStop > under)) {
        int32_t end = findFrom(t, n, under + 1, "-#");
        p.instance.assign(t + under + 1, (end < 0 ? n : end) - under - 1);
    }
    if (dash < 0 || (hash >= 0 && hash < dash))
        return p;
    int32_t vEnd = findFrom(t, n, dash + 1, "-#");
    SoString version(t + dash + 1, (vEnd < 0 ? n : vEnd) - dash - 1);
    int32_t localeStart;
    if (!version.isEmpty() && std::isdigit(static_cast<unsigned char>(version.text()[0]))) {
        p.version = version;
        if (vEnd < 0 || t[vEnd] == '#')
            return p;
        localeStart = vEnd + 1;
    } else {
        localeStart = dash + 1;
    }
    int32_t lEnd = findFrom(t, n, localeStart, "#");
    p.locale.assign(t + localeStart, (lEnd < 0 ? n : lEnd) - localeStart);
    return p;
}

double number(const SoString& s) { return std::atof(s.text()); }

} // namespace

SoString Relaytalk::Specifier::compose(const SoString& name, const SoString& instance, const SoString& version,
                                       const SoString& locale, const SoString& tag)
{
    SoString s(name);
    if (!instance.isEmpty()) {
        s.append('_');
        s.append(instance);
    }
    if (!version.isEmpty()) {
        s.append('-');
        s.append(version);
    }
    if (!locale.isEmpty()) {
        s.append('-');
        s.append(locale);
    }
    if (!tag.isEmpty()) {
        s.append('#');
        s.append(tag);
    }
    return s;
}

void Relaytalk::Specifier::setText(const SoString& text)
{
    if (text.length() > kMaxLength)
        assign("");
    else
        assign(text.text(), text.length());
}

Relaytalk::Specifier::Specifier(const char* text, bool resolveIt)
{
    if (!text || std::strlen(text) > size_t(kMaxLength))
        return;
    assign(SoString(text).lowered().text());
    if (resolveIt)
        resolve(true);
}

SoString Relaytalk::Specifier::name() const { return split(*this).name; }
SoString Relaytalk::Specifier::instance() const { return split(*this).instance; }
SoString Relaytalk::Specifier::version() const { return split(*this).version; }
SoString Relaytalk::Specifier::locale() const { return split(*this).locale; }
SoString Relaytalk::Specifier::tag() const { return split(*this).tag; }

bool Relaytalk::Specifier::setName(const char* name)
{
    Parts p = split(*this);
    setText(compose(SoString(name), p.instance, p.version, p.locale, p.tag));
    return true;
}

bool Relaytalk::Specifier::setInstance(const char* instance)
{
    Parts p = split(*this);
    setText(compose(p.name, SoString(instance), p.version, p.locale, p.tag));
    return true;
}

bool Relaytalk::Specifier::setTag(const char* tag)
{
    Parts p = split(*this);
    setText(compose(p.name, p.instance, p.version, p.locale, SoString(tag)));
    return true;
}

uint32_t Relaytalk::Specifier::installedCount()
{
    RelaytalkConnector* c = RelaytalkConnector::connector();
    return c ? c->count() : 0;
}

SoString Relaytalk::Specifier::installedAt(uint32_t index)
{
    RelaytalkConnector* c = RelaytalkConnector::connector();
    return c ? c->specifierAt(index) : SoString();
}

bool Relaytalk::Specifier::setVersion(const char* version)
{
    Parts p = split(*this);
    double wanted = std::atof(version ? version : "");
    SoString wantedLocale = p.locale.isEmpty() ? RelaytalkUtils::userLocale() : p.locale;
    bool found = false;
    double best = 0;
    Parts hit;
    uint32_t n = installedCount();
    for (uint32_t i = 0; i < n; ++i) {
        Parts a = split(Specifier(installedAt(i).text()));
        if (a.name != p.name)
            continue;
        if (!a.locale.isEmpty() && a.locale != wantedLocale)
            continue;
        double v = number(a.version);
        if (v == wanted) {
            hit = a;
            found = true;
            break;
        }
        if (wanted < 0 && v <= -wanted && (!found || v > best)) {
            hit = a;
            best = v;
            found = true;
        }
    }
    if (!found)
        return false;
    setText(compose(p.name, p.instance, hit.version, hit.locale, p.tag));
    return true;
}

bool Relaytalk::Specifier::resolveVersion(const char* version)
{
    SoString text(split(*this).name);
    text.append('-');
    text.append(version);
    Specifier resolved(text.text(), true);
    assign(resolved.text(), resolved.length());
    return !isEmpty();
}

bool Relaytalk::Specifier::setLocale(const char* locale)
{
    Parts p = split(*this);
    SoString wanted = (locale && *locale) ? SoString(locale).lowered() : RelaytalkUtils::userLocale();
    uint32_t n = installedCount();
    for (uint32_t i = 0; i < n; ++i) {
        Parts a = split(Specifier(installedAt(i).text()));
        if (a.name != p.name || a.version != p.version)
            continue;
        if (a.locale.isEmpty() || a.locale == wanted) {
            setText(compose(p.name, p.instance, p.version, a.locale, p.tag));
            return true;
        }
    }
    return false;
}

bool Relaytalk::Specifier::isValid() const
{
    RelaytalkConnector* c = RelaytalkConnector::connector();
    return !isEmpty() && c && !c->pathOf(*this).isEmpty();
}

SoString Relaytalk::Specifier::group(SoString& version) const
{
    version = "";
    RelaytalkConnector* c = RelaytalkConnector::connector();
    if (!c || !RelaytalkData::mainContextPresent())
        return SoString();
    return c->groupOf(*this, version);
}

void Relaytalk::Specifier::resolve(bool useGroup)
{
    // 1. Lowered and split; the tag is put back at the end.
    assign(lowered().text());
    Parts given = split(*this);
    SoString work = compose(given.name, given.instance, given.version, given.locale, SoString());
    RelaytalkConnector* c = RelaytalkConnector::connector();
    bool done = false;

    if (!given.name.isEmpty() && given.version.isEmpty()) {
        // 2a. The member of this process's suite group.
        if (useGroup && c && RelaytalkData::mainContextPresent()) {
            Specifier own(c->specifierAt(0xFFFFFFFFu).text());
            SoString groupVersion;
            SoString groupName = c->groupOf(own, groupVersion);
            SoString member = c->resolveWithinGroup(own, Specifier(work.text()), groupName);
            if (!member.isEmpty() && member != work) {
                Parts m = split(Specifier(member.text()));
                work = compose(m.name, given.instance.isEmpty() ? m.instance : given.instance, m.version, m.locale,
                               SoString());
                done = true;
            }
        }
        // 2b. A running application of this name.
        if (!done) {
            uint32_t n = installedCount();
            for (uint32_t i = 0; i < n && !done; ++i) {
                Parts a = split(Specifier(installedAt(i).text()));
                if (a.name != given.name)
                    continue;
                Specifier probe(compose(a.name, given.instance, a.version, a.locale, given.tag).text());
                if (probe.isRunning()) {
                    work = compose(a.name, given.instance, a.version, a.locale, SoString());
                    done = true;
                }
            }
        }
    }

    // 3. Version and locale among the installed applications of this name.
    if (!done && given.locale.isEmpty()) {
        SoString userLocale = RelaytalkUtils::userLocale();
        bool haveBest = false, haveFallback = false;
        Parts best, fallback;
        uint32_t n = installedCount();
        if (std::strchr(given.version.text(), '.')) {
            double wanted = number(given.version);
            for (uint32_t i = 0; i < n; ++i) {
                Parts a = split(Specifier(installedAt(i).text()));
                if (a.name != given.name || number(a.version) != wanted)
                    continue;
                if (a.locale.isEmpty() || a.locale == userLocale) {
                    best = a;
                    haveBest = true;
                    break;
                }
                fallback = a;
                haveFallback = true;
            }
        } else {
            double low = given.version.isEmpty() ? 0 : number(given.version);
            double high = given.version.isEmpty() ? 99 : low + 1;
            double highest = low;
            for (uint32_t i = 0; i < n; ++i) {
                Parts a = split(Specifier(installedAt(i).text()));
                if (a.name != given.name)
                    continue;
                double v = number(a.version);
                if (v < low || v >= high || v < highest)
                    continue;
                if (a.locale == userLocale) {
                    best = a;
                    haveBest = true;
                } else {
                    fallback = a;
                    haveFallback = true;
                }
                highest = v;
            }
        }
        // 4. A newer fallback beats an older best.
        const Parts* chosen = nullptr;
        if (haveBest && haveFallback)
            chosen = number(fallback.version) > number(best.version) ? &fallback : &best;
        else if (haveBest)
            chosen = &best;
        else if (haveFallback)
            chosen = &fallback;
        if (chosen) {
            SoString inst =
                (!given.instance.isEmpty() && given.instance != chosen->instance) ? given.instance : chosen->instance;
            work = compose(chosen->name, inst, chosen->version, chosen->locale, SoString());
        }
    }

    // 5. The tag given.
    if (!work.isEmpty() && !given.tag.isEmpty()) {
        work.append('#');
        work.append(given.tag);
    }
    setText(work);
}

} // namespace ZjqObjects

#include "Win32/Process.h"

namespace ZjqObjects {

bool Relaytalk::Specifier::isRunning() const
{
    if (isEmpty())
        return false;
    SoString own;
    uint32_t serial = 0;
    RelaytalkContext* main = RelaytalkUtils::setupBusy() ? nullptr : RelaytalkContext::mainContext();
    if (main) {
        own = main->specifier();
        serial = main->nextSerial();
    } else {
        own = "Unknown";
        char now[32];
        std::snprintf(now, sizeof now, "%.0f", RelaytalkUtils::nowMilliseconds());
        own.append(now);
    }
    if (own == *this)
        return true;
    if (tag().isEmpty()) {
        // The process the connector recorded for it is still there.
        if (RelaytalkConnector* c = RelaytalkConnector::connector()) {
            const uint32_t pid = c->processIdOf(*this);
            if (pid != 0 && Win32::IsProcessAlive(pid))
                return true;
        }
        const SoString thread = compose(name(), instance(), version(), locale(), "thread");
        if (RelaytalkUtils::ping(own.text(), thread.text(), "ping", serial))
            return true;
    }
    return RelaytalkUtils::ping(own.text(), text(), "Quillscript", serial);
}

} // namespace ZjqObjects

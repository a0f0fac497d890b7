// Language, processor information, the hash mix, the automation collector
// and the counted start-up.
#include <sched.h>
#include <time.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "QDR/AutomationDataCollector.h"
#include "QDR/Foundation.h"
#include "QDR/Language.h"
#include "QDR/MixHash.h"
#include "QDR/SystemInfo.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace QDR {

using zereviz::UTF16String;

namespace {

// The mutex and the string are function-local statics, built on first use, so static initialisers
// in other source files can already call the language functions.
std::mutex& LanguageMutex()
{
    static std::mutex m;
    return m;
}
UTF16String& FixedLanguage()
{
    static UTF16String language;
    return language;
}

struct LanguageCode {
    const char* code;
    uint16_t primary;
    uint16_t sub;
};
constexpr LanguageCode kLanguages[] = {
    {"en_US", kLanguage_English, kSubLanguage_English_US},
    {"en_GB", kLanguage_English, kSubLanguage_English_UK},
    {"cs_CZ", kLanguage_Czech, kSubLanguage_Default},
    {"de_DE", kLanguage_German, kSubLanguage_German},
    {"es_ES", kLanguage_Spanish, kSubLanguage_Spanish},
    {"fr_FR", kLanguage_French, kSubLanguage_French},
    {"it_IT", kLanguage_Italian, kSubLanguage_Italian},
    {"ja_JP", kLanguage_Japanese, kSubLanguage_Japanese},
    {"ko_KR", kLanguage_Korean, kSubLanguage_Korean},
    {"nl_NL", kLanguage_Dutch, kSubLanguage_Dutch},
    {"pl_PL", kLanguage_Polish, kSubLanguage_Default},
    {"pt_BR", kLanguage_Portuguese, kSubLanguage_Portuguese_Brazil},
    {"pt_PT", kLanguage_Portuguese, kSubLanguage_Portuguese},
    {"ru_RU", kLanguage_Russian, kSubLanguage_Default},
    {"sv_SE", kLanguage_Swedish, kSubLanguage_Swedish},
    {"tr_TR", kLanguage_Turkish, kSubLanguage_Default},
    {"zh_TW", kLanguage_Chinese, kSubLanguage_Chinese_Traditional},
    {"zh_CN", kLanguage_Chinese, kSubLanguage_Chinese_Simplified},
};

// "fr_FR.UTF-8@euro" → "fr_FR"; "C" and "POSIX" say nothing.
std::string_view LocaleLanguage(const char* value)
{
    // getenv answers null for an unset variable; that and an empty value both count as no
    // language.
    if (!value || !*value)
        return {};
    std::string_view s(value, std::strcspn(value, ".@"));
    if (s == "C" || s == "POSIX")
        return {};
    return s;
}

} // namespace

// A language set by SetLanguageString wins, then the first variable with a usable value, then
// en_US. A variable holding "C" does not end the search: LC_ALL=C with LANG=de_DE.UTF-8 gives
// de_DE.
UTF16String GetLanguageString()
{
    {
        std::lock_guard lock(LanguageMutex());
        if (!FixedLanguage().empty())
            return FixedLanguage();
    }
    for (const char* var : {"QVT_LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string_view lang = LocaleLanguage(std::getenv(var));
        if (!lang.empty())
            return zereviz::utility::UTF8to16(lang);
    }
    return u"en_US";
}

// An empty string removes the fixed language, and GetLanguageString goes back to the environment.
void SetLanguageString(const UTF16String& language)
{
    std::lock_guard lock(LanguageMutex());
    FixedLanguage() = language;
}

// Tries the full code first, ignoring case, and then just the two-letter language. "fr_CA" has no
// row, but "fr" matches the fr_FR row and gives French with the default region. A language without
// a row ends as US English.
uint16_t GetLanguageID()
{
    std::string lang = zereviz::utility::UTF16to8(GetLanguageString());
    for (const LanguageCode& l : kLanguages)
        if (strcasecmp(l.code, lang.c_str()) == 0)
            return MakeLanguageID(l.primary, l.sub);
    // A known language in another region: its primary language, default region.
    std::string primary(lang, 0, 2);
    for (const LanguageCode& l : kLanguages)
        if (strncasecmp(l.code, primary.c_str(), 2) == 0 && primary.size() == 2)
            return MakeLanguageID(l.primary, kSubLanguage_Default);
    return MakeLanguageID(kLanguage_English, kSubLanguage_English_US);
}

// The mask 0x3FF keeps the low ten bits, which hold the primary language in a Windows-style
// language identifier; the region sits above them.
uint16_t GetPrimaryLanguageID() { return uint16_t(GetLanguageID() & 0x3FF); }

namespace SystemInfo {

namespace {
struct Features {
    bool mmx = false, sse = false, sse2 = false, sse3 = false;
};
// Reads CPUID leaf 1: EDX bits 23, 25 and 26 report MMX, SSE and SSE2, and ECX bit 0 reports SSE3.
// If the leaf is unavailable the registers are not looked at, and on other processor families
// everything stays false.
Features ReadFeatures()
{
    Features f;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        f.mmx = d & (1u << 23);
        f.sse = d & (1u << 25);
        f.sse2 = d & (1u << 26);
        f.sse3 = c & 1u;
    }
#endif
    return f;
}
// The static is initialised once, even with several threads arriving together, so CPUID is not
// executed again for later questions.
const Features& TheFeatures()
{
    static const Features f = ReadFeatures();
    return f;
}
} // namespace

bool ProcessorSupportsMMX() { return TheFeatures().mmx; }
bool ProcessorSupportsSSE() { return TheFeatures().sse; }
bool ProcessorSupportsSSE2() { return TheFeatures().sse2; }
bool ProcessorSupportsSSE3() { return TheFeatures().sse3; }

// Counts the processors this thread may run on, not those installed: on a 16-processor machine
// with an affinity mask of 4, the answer is 4. If the mask cannot be read, the online count is
// used, and the result is at least 1.
uint32_t GetCPUCount()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0)
            return uint32_t(n);
    }
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? uint32_t(n) : 1u;
}

uint32_t GetCurrentProcessId() { return uint32_t(::getpid()); }

// Converts by the process's time zone. When localtime_r fails, out is left untouched and false is
// returned.
bool ToLocalTime(int64_t secondsSince1970, LocalTime& out)
{
    const time_t t = time_t(secondsSince1970);
    struct tm local;
    if (!::localtime_r(&t, &local))
        return false;
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become year 2024 and month 1.
    out.year = local.tm_year + 1900;
    out.month = local.tm_mon + 1;
    out.day = local.tm_mday;
    out.hour = local.tm_hour;
    out.minute = local.tm_min;
    out.second = local.tm_sec;
    return true;
}

} // namespace SystemInfo

namespace MixHash {

// Words 0 to 2 are updated, while word 3 is read and not written back. The salt restarts from word
// 3 on each call, so where the data is split into calls is part of the result; changing the split
// can change the hash. A size of 0 leaves the state as it was.
void MixInData(HashValue& state, const void* data, size_t size)
{
    // Three 32-bit lanes, each byte stirred into all of them with different
    // odd multipliers; the caller's byte count in word 3 seeds the stir.
    const unsigned char* p = static_cast<const unsigned char*>(data);
    uint32_t a = state.words[0], b = state.words[1], c = state.words[2];
    uint32_t salt = state.words[3];
    for (size_t i = 0; i < size; ++i) {
        // The salt differs from step to step, so equal bytes at different positions are stirred
        // differently. Unsigned arithmetic wraps at 32 bits, which the mix relies on.
        uint32_t v = p[i] + 0x9E3779B9u + salt;
        a = (a ^ v) * 0x01000193u;
        // The order of these lines is part of the hash: b uses the new a, c uses the new b, and a
        // then takes bits from the new c. The shift pair rotates v left by 8.
        b = (b + (v << 8 | v >> 24) + (a >> 13)) * 0x85EBCA6Bu;
        c = (c ^ (b >> 16) ^ v) * 0xC2B2AE35u;
        a ^= c >> 11;
        salt = salt * 0x27D4EB2Fu + 1u;
    }
    state.words[0] = a;
    state.words[1] = b;
    state.words[2] = c;
}

} // namespace MixHash

AutomationDataCollector& AutomationDataCollector::Instance()
{
    // The collector is deliberately never deleted, so code running during static destruction can
    // still add or read results.
    static AutomationDataCollector* collector = new AutomationDataCollector;
    return *collector;
}

// Entries are appended to one list for all tags, so repeated tags and equal entries are kept in
// order of arrival.
void AutomationDataCollector::AddResult(const UTF16String& tag, const Entry& entry)
{
    std::lock_guard lock(mMutex);
    mEntries.emplace_back(tag, entry);
}

// Returns copies in the order they were added, so the caller can use them without the lock. An
// unknown tag gives an empty vector.
std::vector<AutomationDataCollector::Entry> AutomationDataCollector::GetResults(const UTF16String& tag) const
{
    std::lock_guard lock(mMutex);
    std::vector<Entry> out;
    for (const auto& [t, e] : mEntries)
        if (t == tag)
            out.push_back(e);
    return out;
}

// Lists each tag once, in order of first appearance: entries tagged x, y, x give x, y. The search
// through out is linear, so the cost grows with entries times distinct tags.
std::vector<UTF16String> AutomationDataCollector::GetTags() const
{
    std::lock_guard lock(mMutex);
    std::vector<UTF16String> out;
    for (const auto& [t, e] : mEntries) {
        bool seen = false;
        for (const UTF16String& s : out)
            seen = seen || s == t;
        if (!seen)
            out.push_back(t);
    }
    return out;
}

void AutomationDataCollector::Clear()
{
    std::lock_guard lock(mMutex);
    mEntries.clear();
}

namespace Foundation {

namespace {
std::mutex& StartMutex()
{
    static std::mutex m;
    return m;
}
int gStartCount = 0;
} // namespace

// Calls are counted: after two Initialize calls and one Terminate, IsInitialized still answers
// true.
Result Initialize()
{
    std::lock_guard lock(StartMutex());
    ++gStartCount;
    return kSuccess;
}

Result Terminate()
{
    std::lock_guard lock(StartMutex());
    // The count stops at zero, so a surplus Terminate succeeds and does not cancel a later
    // Initialize.
    if (gStartCount > 0)
        --gStartCount;
    return kSuccess;
}

bool IsInitialized()
{
    std::lock_guard lock(StartMutex());
    return gStartCount > 0;
}

} // namespace Foundation

} // namespace QDR

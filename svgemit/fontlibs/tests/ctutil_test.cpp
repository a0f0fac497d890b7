// Sort, search, locale-independent numbers and sfnt dates.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <random>
#include <vector>

#include "fontlibs/ctutil.h"
#include "test_support.h"

namespace {

// Checks the ctutil helpers by comparing their results with known answers. The comparators at the
// top serve the sort and search tests, and one of them can count its calls through the context
// pointer. The number test runs its checks first in the starting locale and then again under a
// comma locale that a scoped object installs and later undoes. The date test goes through the
// eight-byte sfnt form in both directions.
int CmpInt(const void* a, const void* b, void* ctx)
{
    // The sort test passes a counter here, while the search test passes null, so the count is
    // optional.
    if (ctx)
        ++*static_cast<int*>(ctx);
    int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
    // Comparing instead of subtracting avoids signed overflow for keys far apart; x > y supplies
    // the 0 or 1.
    return x < y ? -1 : x > y;
}

// The filler makes an element over 300 bytes long, so sorting has to move far more than one
// machine word per element.
struct Big {
    int key;
    char fill[300];
};
int CmpBig(const void* a, const void* b, void*)
{
    int x = static_cast<const Big*>(a)->key, y = static_cast<const Big*>(b)->key;
    return x < y ? -1 : x > y;
}

// Switches to a locale whose decimal separator is ",", when one exists.
struct CommaLocale {
    bool ok = false;
    CommaLocale()
    {
        Try();
        if (!ok) {
            // No such locale installed: compile one into a private folder.
            std::string dir = fontlibs_test::TempDir();
            if (fontlibs_test::RunCommand("localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 2>/dev/null", nullptr) ==
                0) {
                // This must come before the second Try(), because setlocale looks in LOCPATH for
                // the folder just compiled.
                setenv("LOCPATH", dir.c_str(), 1);
                Try();
            }
        }
    }
    void Try()
    {
        for (const char* n : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR", "nl_NL.UTF-8"})
            if (std::setlocale(LC_NUMERIC, n)) {
                // A locale that loads is not enough: its separator must really be a comma,
                // otherwise the loop goes on to the next name.
                ok = std::strcmp(std::localeconv()->decimal_point, ",") == 0;
                if (ok)
                    break;
            }
    }
    ~CommaLocale() { std::setlocale(LC_NUMERIC, "C"); }
};

} // namespace

// Random arrays, duplicates, sorted and reversed input all come out ordered.
TEST(CtutilSort, SortsAllShapes)
{
    std::mt19937 rng(15);
    for (int n : {0, 1, 2, 3, 10, 257, 1000}) {
        for (int shape = 0; shape < 4; ++shape) {
            std::vector<int> v(n);
            // Shape 0 is random below 1000, 1 ascending, 2 descending from n to 1, and 3 all
            // fives.
            for (int i = 0; i < n; ++i)
                v[i] = shape == 0 ? (int)(rng() % 1000) : shape == 1 ? i : shape == 2 ? n - i : 5;
            std::vector<int> want = v;
            std::sort(want.begin(), want.end());
            int calls = 0;
            ctutil_sort(v.data(), v.size(), sizeof(int), CmpInt, &calls);
            EXPECT_EQ(v, want) << "n " << n << " shape " << shape;
            if (n < 2) {
                EXPECT_EQ(calls, 0);
            }
        }
    }
    std::vector<Big> big(40);
    for (int i = 0; i < 40; ++i) {
        // 17 and 40 share no factor, so the keys 0, 17, 34, 11 and so on hit each value from 0 to
        // 39 exactly once.
        big[i].key = (i * 17) % 40;
        // Stamping the key through the filler lets the check on its last byte reveal an element
        // that was moved only in part.
        std::memset(big[i].fill, big[i].key, sizeof big[i].fill);
    }
    ctutil_sort(big.data(), big.size(), sizeof(Big), CmpBig, nullptr);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(big[i].key, i);
        EXPECT_EQ(big[i].fill[299], (char)i);
    }
}

// Found keys give their index; missing keys the insertion point.
TEST(CtutilSearch, FoundAndInsertionIndex)
{
    const int a[] = {10, 20, 30, 40};
    struct Case {
        int key, found;
        size_t index;
    } cases[] = {{10, 1, 0}, {40, 1, 3}, {25, 0, 2}, {5, 0, 0}, {50, 0, 4}};
    for (auto& c : cases) {
        // 99 is no valid result, so an index that was never written shows up.
        size_t idx = 99;
        EXPECT_EQ(ctutil_search(&c.key, a, 4, sizeof(int), CmpInt, &idx, nullptr), c.found);
        EXPECT_EQ(idx, c.index) << c.key;
    }
    size_t idx = 99;
    int key = 1;
    EXPECT_EQ(ctutil_search(&key, a, 0, sizeof(int), CmpInt, &idx, nullptr), 0);
    EXPECT_EQ(idx, 0u);
}

// Numbers parse and print with "." whatever the locale says.
TEST(CtutilNumbers, IndependentOfLocale)
{
    char buf[64];
    char* end = nullptr;
    const char* t = "12.5 rest";
    EXPECT_EQ(ctutil_text_to_double(t, &end), 12.5);
    EXPECT_EQ(end, t + 4);
    ctutil_double_to_text(buf, 12.5, 0, 0);
    EXPECT_STREQ(buf, "12.5");
    ctutil_double_to_text(buf, 0.0000001, 0, 0);
    EXPECT_STREQ(buf, "1e-07");
    // The last argument limits significant digits, not decimals: 3 turns 3.14159 into "3.14". The
    // one before it is a minimum width, padded with spaces on the left.
    ctutil_double_to_text(buf, 3.14159, 0, 3);
    EXPECT_STREQ(buf, "3.14");
    ctutil_double_to_text(buf, 2.5, 6, 0);
    EXPECT_STREQ(buf, "   2.5");

    // Declared after the first round of checks so those run in the starting locale; its destructor
    // sets "C" again even when the test skips.
    CommaLocale loc;
    if (!loc.ok)
        GTEST_SKIP() << "no locale with a comma separator installed";
    end = nullptr;
    EXPECT_EQ(ctutil_text_to_double(t, &end), 12.5);
    EXPECT_EQ(end, t + 4);
    ctutil_double_to_text(buf, 12.5, 0, 0);
    EXPECT_STREQ(buf, "12.5");
    std::string longNum = "1." + std::string(60, '5');
    EXPECT_EQ(ctutil_text_to_double(longNum.c_str(), &end), 1.0);
}

// The sfnt epoch, a day count after February, a round trip and a bit count.
TEST(CtutilDates, SfntEpochAndRoundTrip)
{
    struct tm d {};
    d.tm_year = 4;
    d.tm_mday = 1;
    unsigned char out[8];
    ctutil_date_to_sfnt(&d, out);
    for (unsigned char b : out)
        EXPECT_EQ(b, 0);
    // January's 31 days plus 29 in leap year 1904 give 60.
    d.tm_mon = 2; // 1904-03-01 is day 60
    ctutil_date_to_sfnt(&d, out);
    // The bytes are big-endian, and 60 days is 5184000 seconds, which fits in the low four.
    uint32_t secs = ((uint32_t)out[4] << 24) | (out[5] << 16) | (out[6] << 8) | out[7];
    EXPECT_EQ(secs, 60u * 86400u);

    // This is 2010-07-14 13:05:09, as tm counts years from 1900 and months from 0.
    struct tm in {};
    in.tm_year = 110;
    in.tm_mon = 6;
    in.tm_mday = 14;
    in.tm_hour = 13;
    in.tm_min = 5;
    in.tm_sec = 9;
    ctutil_date_to_sfnt(&in, out);
    struct tm back {};
    ctutil_sfnt_to_date(&back, out);
    EXPECT_EQ(back.tm_year, 110);
    EXPECT_EQ(back.tm_mon, 6);
    EXPECT_EQ(back.tm_mday, 14);
    EXPECT_EQ(back.tm_hour, 13);
    EXPECT_EQ(back.tm_min, 5);
    EXPECT_EQ(back.tm_sec, 9);
    EXPECT_EQ(ctutil_count_bits(0xF0F0u), 8);
    EXPECT_EQ(ctutil_count_bits(0), 0);
}

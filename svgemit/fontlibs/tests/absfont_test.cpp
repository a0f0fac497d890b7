// Defaults and the dictionary check with its repairs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fontlibs/absfont.h"

namespace {

// Collects what the check reports, as pairs in the order they arrive. The callback record holds a
// pointer to this very object, so a Reports must stay where it was built: a copy would still write
// into the original.
struct Reports {
    DictCheckCallbacks cb;
    std::vector<std::pair<int, int>> got; // code, fd
    Reports()
    {
        cb.ctx = this;
        // The lambda captures nothing and finds its object again through ctx, which is why ctx has
        // to be set before the check runs.
        cb.report = [](DictCheckCallbacks* c, int code, int fd) {
            static_cast<Reports*>(c->ctx)->got.push_back({code, fd});
        };
    }
};

// Works for any table with a count and a values array. The list has to fit in values, and entries
// past the new count keep their old contents.
template <class A>
void Set(A& a, std::initializer_list<float> v)
{
    a.count = (int32_t)v.size();
    int i = 0;
    for (float f : v)
        a.values[i++] = f;
}

// One font record with its dictionaries stored inline, so n may be 1 or 2. FDArray points into the
// object itself, so a copied Font would still refer to the dictionaries of its source.
struct Font {
    FontDictInfo fd[2];
    AbstractFontInfo info;
    explicit Font(int n = 1)
    {
        // The dictionaries are attached before absfont_init_all, which sets their defaults through
        // this array and leaves the pointer as it is.
        info.FDArray.count = n;
        info.FDArray.array = fd;
        absfont_init_all(&info);
        // A clean baseline: one sensible zone so the blue checks are quiet.
        for (int i = 0; i < n; ++i)
            Set(fd[i].Private.BlueValues, {-15, 0});
    }
};

} // namespace

// The defaults of the tables.
TEST(AbsfontDefaults, MatchTheRecord)
{
    Font f;
    EXPECT_EQ(f.info.UnderlinePosition, -100);
    EXPECT_EQ(f.info.UnderlineThickness, 50);
    EXPECT_EQ(f.info.CIDCount, 8720);
    EXPECT_EQ(f.info.UnitsPerEm, 1000);
    // The -1 stands for a value that was not given; the "clean" case below shows that it draws no
    // report.
    EXPECT_EQ(f.info.FSType, -1);
    EXPECT_EQ(f.info.FullName.text, nullptr);
    EXPECT_EQ(f.info.FullName.index, -1);
    EXPECT_EQ(f.info.FDArray.array, f.fd);
    EXPECT_FLOAT_EQ(f.fd[0].Private.BlueScale, 0.039625f);
    EXPECT_EQ(f.fd[0].Private.StdHW, -1);
    EXPECT_TRUE(absfont_is_default_matrix(&f.fd[0].FontMatrix));
    // Spelling out 0.001 0 0 0.001 0 0 counts as default just like the freshly initialized matrix,
    // while one changed scale entry is enough to lose that.
    Set(f.fd[0].FontMatrix, {0.001f, 0, 0, 0.001f, 0, 0});
    EXPECT_TRUE(absfont_is_default_matrix(&f.fd[0].FontMatrix));
    f.fd[0].FontMatrix.values[3] = 0.002f;
    EXPECT_FALSE(absfont_is_default_matrix(&f.fd[0].FontMatrix));
    GlyphInfo g;
    absfont_init_glyph_info(&g);
    EXPECT_EQ(g.encoding.code, -1);
    EXPECT_EQ(g.charstringBegin, -1);
    // Codes 36 and -1 lie just outside the two ends of the text table, whose last entry is 35. The
    // std::string makes the comparison go by content, since two char pointers would compare by
    // address.
    EXPECT_EQ(absfont_error_text(36), std::string("unknown error"));
    EXPECT_EQ(absfont_error_text(-1), std::string("unknown error"));
    EXPECT_EQ(absfont_error_text(35), std::string("/LanguageGroup invalid"));
}

// One case per check rule: the setup, the reports and the repair.
TEST(AbsfontCheck, TableOfCases)
{
    struct Case {
        const char* what;
        int fdCount;
        std::function<void(Font&)> setup;
        // The whole list must match, order and repeats included. With a single dictionary the fd
        // half is -1; with two it is the index of the dictionary at fault.
        std::vector<std::pair<int, int>> want;
        std::function<void(Font&)> verify;
    };
    auto nothing = [](Font&) {};
    std::vector<Case> cases = {
        {"clean", 1, nothing, {}, nothing},
        {"StdHW missing",
         1,
         [](Font& f) {
             // StdHW is still -1 from the defaults, so the repair takes the first snap entry, 50.
             Set(f.fd[0].Private.StemSnapH, {50, 60});
         },
         {{9, -1}},
         [](Font& f) { EXPECT_EQ(f.fd[0].Private.StdHW, 50); }},
        {"StdVW not in snap",
         1,
         [](Font& f) {
             // 80 is neither 70 nor 90, so it is replaced by the first snap entry, 70.
             f.fd[0].Private.StdVW = 80;
             Set(f.fd[0].Private.StemSnapV, {70, 90});
         },
         {{12, -1}},
         [](Font& f) { EXPECT_EQ(f.fd[0].Private.StdVW, 70); }},
        {"snap not rising",
         1,
         [](Font& f) {
             f.fd[0].Private.StdHW = 60;
             // Equal neighbours already break the rising order. The list is emptied, and since
             // StdHW has a value of its own it survives as 60.
             Set(f.fd[0].Private.StemSnapH, {60, 60});
         },
         {{13, -1}},
         [](Font& f) {
             EXPECT_EQ(f.fd[0].Private.StemSnapH.count, 0);
             EXPECT_EQ(f.fd[0].Private.StdHW, 60);
         }},
        {"StdHW over half em",
         1,
         [](Font& f) { f.fd[0].Private.StdHW = 600; },
         {{11, -1}},
         [](Font& f) { EXPECT_EQ(f.fd[0].Private.StdHW, 0); }},
        {"odd BlueValues kept",
         1,
         [](Font& f) {
             // Three values leave 5 without a partner. This is reported only: the array keeps all
             // three, unlike the inverted pair in the next case, which is emptied.
             Set(f.fd[0].Private.BlueValues, {-15, 0, 5});
         },
         {{15, -1}},
         [](Font& f) { EXPECT_EQ(f.fd[0].Private.BlueValues.count, 3); }},
        {"inverted OtherBlues emptied",
         1,
         [](Font& f) {
             Set(f.fd[0].Private.OtherBlues, {-200, -220});
         },
         {{16, -1}},
         [](Font& f) { EXPECT_EQ(f.fd[0].Private.OtherBlues.count, 0); }},
        {"zone 30 high",
         1,
         [](Font& f) {
             // This zone and the next one bracket the height limit: 30 units are reported, 20 are
             // not. Times the default BlueScale of 0.039625 that is about 1.19 against 0.79.
             Set(f.fd[0].Private.BlueValues, {-30, 0});
         },
         {{19, -1}},
         nothing},
        {"zone 20 high",
         1,
         [](Font& f) {
             Set(f.fd[0].Private.BlueValues, {-20, 0});
         },
         {},
         nothing},
        {"overlapping top zones",
         1,
         [](Font& f) {
             // 500..510 and 511..520 share no value, but a gap of one unit is already too small
             // and counts as an overlap.
             Set(f.fd[0].Private.BlueValues, {-15, 0, 500, 510, 511, 520});
         },
         {{20, -1}},
         nothing},
        {"value too large",
         1,
         [](Font& f) {
             // The limit is tested per value, so 4500 and 4510 give two reports with the same
             // code.
             Set(f.fd[0].Private.BlueValues, {-15, 0, 4500, 4510});
         },
         {{27, -1}, {27, -1}},
         nothing},
        {"BlueShift useless",
         1,
         [](Font& f) {
             // Removing the baseline zone is what makes BlueShift pointless. The empty BlueValues
             // draw no report of their own.
             f.fd[0].Private.BlueValues.count = 0;
             f.fd[0].Private.BlueShift = 8;
         },
         {{23, -1}},
         nothing},
        {"FSType 8 passes", 1, [](Font& f) { f.info.FSType = 8; }, {}, nothing},
        {"FSType 1 reserved", 1, [](Font& f) { f.info.FSType = 1; }, {{8, -1}}, nothing},
        {"UniqueID range", 1, [](Font& f) { f.info.UniqueID = 16777216; }, {{25, -1}}, nothing},
        {"underline",
         1,
         [](Font& f) {
             f.info.UnderlinePosition = 5;
             f.info.UnderlineThickness = 0;
         },
         {{31, -1}, {32, -1}},
         nothing},
        {"ForceBold repaired",
         1,
         [](Font& f) { f.fd[0].Private.ForceBold = 2; },
         {{34, -1}},
         [](Font& f) { EXPECT_EQ(f.fd[0].Private.ForceBold, 0); }},
        {"two dicts report their index", 2, [](Font& f) { f.fd[1].Private.LanguageGroup = 3; }, {{35, 1}}, nothing},
    };
    // Each case gets a new Font and a new Reports, so no repair or report leaks into the next one.
    // verify has to run after the check, because it looks at the repaired fields.
    for (auto& c : cases) {
        Font f(c.fdCount);
        c.setup(f);
        Reports r;
        absfont_check_font_info(&r.cb, &f.info);
        EXPECT_EQ(r.got, c.want) << c.what;
        c.verify(f);
    }
}

// Without a record only the boolean repairs happen, silently.
TEST(AbsfontCheck, NoRecordRepairsBooleansOnly)
{
    Font f;
    f.fd[0].Private.ForceBold = 2;
    f.info.isFixedPitch = 5;
    // The same setup as "StdHW missing" above, where StdHW becomes 50. Without callbacks it must
    // stay at -1, while the bad booleans 2 and 5 both turn into 0, not 1.
    Set(f.fd[0].Private.StemSnapH, {50, 60});
    absfont_check_font_info(nullptr, &f.info);
    EXPECT_EQ(f.fd[0].Private.ForceBold, 0);
    EXPECT_EQ(f.info.isFixedPitch, 0);
    EXPECT_EQ(f.fd[0].Private.StdHW, -1);
}

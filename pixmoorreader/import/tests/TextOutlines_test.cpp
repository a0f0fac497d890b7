// Text layers imported as outlines: whole imports of the text-layer
// fixtures with outlines asked, the host shapes against FreeType's own
// outlines of the fixture fonts.
#include "Kux/Kux.h"
#include "PixmoorReader/ImportOptions.h"
#include "PixmoorReader/PixmoorReader.h"
#include "PixmoorReader/StringTable.h"
#include "PmrFixtures.h"
#include "TextImportKit.h"
#include "Typewell/Typewell.h"
#include "Zplg/Zplg.h"
#include "Typewell/TypewellTesting.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace PixmoorReader;

namespace {

struct TwipsPoint {
    long x, y;
};

// A glyph's contours as their on-curve end points, in twips at a pen
// position (y down, as the host's), rounded half away from zero.
struct Contours {
    std::vector<std::vector<TwipsPoint>> ends;
};

class FreeTypeFont {
public:
    explicit FreeTypeFont(const std::string& path)
    {
        if (FT_Init_FreeType(&library_) == 0)
            FT_New_Face(library_, path.c_str(), 0, &face_);
    }
    ~FreeTypeFont()
    {
        if (face_)
            FT_Done_Face(face_);
        if (library_)
            FT_Done_FreeType(library_);
    }
    bool Ok() const { return face_ != nullptr; }
    // Unscaled units to points at a size.
    double Scale(double size) const { return size / face_->units_per_EM; }
    double Advance(char32_t c, double size)
    {
        Load(c);
        return face_->glyph->advance.x * Scale(size);
    }
    Contours At(char32_t c, double size, double penX, double penY)
    {
        Load(c);
        struct Walk {
            Contours out;
            double scale, x, y;
            void Add(const FT_Vector* v)
            {
                out.ends.back().push_back(
                    TwipsPoint{std::lround((x + v->x * scale) * 20), std::lround((y - v->y * scale) * 20)});
            }
        } walk{{}, Scale(size), penX, penY};
        FT_Outline_Funcs funcs{};
        funcs.move_to = [](const FT_Vector* to, void* u) {
            auto* w = static_cast<Walk*>(u);
            w->out.ends.emplace_back();
            w->Add(to);
            return 0;
        };
        funcs.line_to = [](const FT_Vector* to, void* u) {
            static_cast<Walk*>(u)->Add(to);
            return 0;
        };
        funcs.conic_to = [](const FT_Vector*, const FT_Vector* to, void* u) {
            static_cast<Walk*>(u)->Add(to);
            return 0;
        };
        funcs.cubic_to = [](const FT_Vector*, const FT_Vector*, const FT_Vector* to, void* u) {
            static_cast<Walk*>(u)->Add(to);
            return 0;
        };
        FT_Outline_Decompose(&face_->glyph->outline, &funcs, &walk);
        return walk.out;
    }

private:
    void Load(char32_t c) { FT_Load_Glyph(face_, FT_Get_Char_Index(face_, c), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING); }
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// A host subpath's segment end points.
std::vector<TwipsPoint> Ends(const std::vector<QRI::HostObjectRecord::Segment>& subpath)
{
    std::vector<TwipsPoint> out;
    for (const auto& s : subpath)
        if (s.op != 'Z' && !s.points.empty())
            out.push_back(TwipsPoint{s.points.back().x, s.points.back().y});
    return out;
}

class TextOutlineImportTest : public pmrtest::TextImportFixture {
protected:
    TextOutlineImportTest() : TextImportFixture(true) {}
    const pmrtest::TextFixtureCase& Case(const std::string& name) const
    {
        for (const pmrtest::TextFixtureCase& c : pmrtest::kTextFixtureCases)
            if (name == c.name)
                return c;
        return pmrtest::kTextFixtureCases[0];
    }
    // Imports a fixture with outlines asked.
    void ImportAsOutlines(const pmrtest::TextFixtureCase& c)
    {
        host.Preferences()[{kPreferenceSection, "TextOptions"}] = 2;
        ASSERT_EQ(reader->Import(pmrtest::Win32Path(pmrtest::TextLayerFixture(dir, c)).c_str(), nullptr), 0);
    }
};

// The symbol whose timeline holds a frame's element.
bool InsideASymbol(const QRI::HostStandIn& host, const QRI::HostObjectRecord& item)
{
    const QRI::HostObjectRecord* frame = host.Find(item.parent);
    const QRI::HostObjectRecord* layer = frame ? host.Find(frame->parent) : nullptr;
    if (!layer)
        return false;
    for (const QRI::HostObjectRecord* symbol : host.OfKind(QRI::ObjectKind::Symbol))
        if (symbol->timeline == layer->parent)
            return true;
    return false;
}

// Every layer whose fonts are present arrives as one host shape inside its
// symbol, with the layer's opacity and blend mode; a fixture of one font
// has exactly FreeType's contours of its characters.
TEST_F(TextOutlineImportTest, OutlinedLayersArriveAsShapesInTheirSymbols)
{
    if (!ok)
        GTEST_SKIP() << "ImageMagick or python3 missing";
    const struct Row {
        const char* name;
        const char* font;
        const char* fill; // null: several colours
    } rows[] = {
        {"point", "FixtureSans-Regular.ttf", "bytes 51 102 153 255"},
        {"vertical", "FixtureMincho-Regular.ttf", nullptr},
        {"colours", "FixtureSans-Regular.ttf", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const pmrtest::TextFixtureCase& c = Case(row.name);
        const size_t before = host.OfKind(QRI::ObjectKind::Shape).size();
        const size_t messages = host.Messages().size();
        ASSERT_NO_FATAL_FAILURE(ImportAsOutlines(c));
        EXPECT_EQ(host.Messages().size(), messages);
        const auto shapes = host.OfKind(QRI::ObjectKind::Shape);
        ASSERT_EQ(shapes.size(), before + 1);
        const QRI::HostObjectRecord& shape = *shapes.back();
        EXPECT_TRUE(InsideASymbol(host, shape));
        EXPECT_EQ(shape.opacity, 100);
        EXPECT_EQ(shape.blendMode, "Normal");
        EXPECT_FALSE(shape.subpaths.empty());
        if (row.fill) {
            EXPECT_EQ(shape.fill, row.fill);
        }
        FreeTypeFont font(std::string(PMR_FIXTURE_FONTS) + "/" + row.font);
        ASSERT_TRUE(font.Ok());
        size_t contours = 0;
        for (char16_t u : QRI::ToUtf16(c.text))
            if (u != u'\r')
                contours += font.At(u, 12, 0, 0).ends.size();
        EXPECT_EQ(shape.subpaths.size(), contours);
    }
}

// The point text's shape holds the fixture font's outlines at the composed
// glyph positions: the frame's anchor (10, 50) is the first baseline's
// origin, each glyph follows at the one before's advance (no kerning pair
// in "Hello"), in twips rounded half away from zero.
TEST_F(TextOutlineImportTest, PointTextOutlinesAreTheFontsGlyphsAtTheirPositions)
{
    if (!ok)
        GTEST_SKIP() << "ImageMagick or python3 missing";
    ASSERT_NO_FATAL_FAILURE(ImportAsOutlines(Case("point")));
    const auto shapes = host.OfKind(QRI::ObjectKind::Shape);
    ASSERT_EQ(shapes.size(), 1u);
    FreeTypeFont font(std::string(PMR_FIXTURE_FONTS) + "/FixtureSans-Regular.ttf");
    ASSERT_TRUE(font.Ok());
    const double size = 24;
    std::vector<std::vector<TwipsPoint>> want;
    double pen = 10;
    for (char32_t ch : std::u32string(U"Hello")) {
        for (auto& contour : font.At(ch, size, pen, 50).ends)
            want.push_back(contour);
        pen += font.Advance(ch, size);
    }
    const auto& got = shapes[0]->subpaths;
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        const std::vector<TwipsPoint> ends = Ends(got[k]);
        ASSERT_EQ(ends.size(), want[k].size()) << "contour " << k;
        for (size_t i = 0; i < ends.size(); ++i) {
            // Single-precision placement may land a half twip either way.
            EXPECT_LE(std::labs(ends[i].x - want[k][i].x), 1) << "contour " << k << " point " << i;
            EXPECT_LE(std::labs(ends[i].y - want[k][i].y), 1) << "contour " << k << " point " << i;
        }
    }
}

// A layer with a font that cannot be outlined (missing, or the area
// fixture's bold face, whose embedding is restricted) shows string 108 once
// and arrives as a bitmap inside its movie clip, no shape made.
TEST_F(TextOutlineImportTest, UnoutlinableFontsFallBackToABitmapMovieClip)
{
    if (!ok)
        GTEST_SKIP() << "ImageMagick or python3 missing";
    for (const char* name : {"missing_font", "area"}) {
        SCOPED_TRACE(name);
        const size_t bitmaps = host.OfKind(QRI::ObjectKind::PlacedBitmap).size();
        const size_t messages = host.Messages().size();
        ASSERT_NO_FATAL_FAILURE(ImportAsOutlines(Case(name)));
        EXPECT_TRUE(host.OfKind(QRI::ObjectKind::Shape).empty());
        ASSERT_EQ(host.Messages().size(), messages + 1);
        EXPECT_EQ(host.Messages().back(), LoadString(108));
        const auto placed = host.OfKind(QRI::ObjectKind::PlacedBitmap);
        // The background and the text layer, each inside its symbol.
        ASSERT_EQ(placed.size(), bitmaps + 2);
        EXPECT_TRUE(InsideASymbol(host, *placed.back()));
    }
}

} // namespace

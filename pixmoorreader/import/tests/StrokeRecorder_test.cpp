#include "PmrFixtures.h"
#include "StrokeRecorder.h"
#include "TXKFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using PixmoorReader::QRIStrokeRecorder;
using P = TXK::Point<TXK::Real>;

namespace {

class StrokeRecorderTest : public pmrtest::ImportTest {
protected:
    void SetUp() override
    {
        ImportTest::SetUp();
        ASSERT_EQ(PixmoorReader::Host().shape->CreateShape(&item, host.ImportInfo().compositeFrame), 0);
        host.ClearTrace();
    }
    // Records the bytes it was given; RGB values become bytes × 255.
    PixmoorReader::HostColorConversion Converter()
    {
        return [this](const TXK::Color& c, QRI::ColourBytes& rgba) {
            given.push_back(rgba);
            if (c.Type() != 1)
                return;
            rgba.red = static_cast<uint8_t>(std::lround(c.Values()[1] * 255.0f));
            rgba.green = static_cast<uint8_t>(std::lround(c.Values()[2] * 255.0f));
            rgba.blue = static_cast<uint8_t>(std::lround(c.Values()[3] * 255.0f));
        };
    }
    static TXK::OutlinePaintRecord Painted(bool fill, std::int32_t type, TXK::Real r, TXK::Real g, TXK::Real b)
    {
        const TXK::Real values[5] = {1, r, g, b, 0};
        TXK::OutlinePaintRecord record;
        record.fill = fill;
        record.fillPaint = TXK::AutoPtr<TXK::VirtualPaint>(new TXK::SimplePaint(TXK::Color(type, values)));
        return record;
    }
    static TXK::OutlinePaintRecord Paint(bool fill)
    {
        TXK::OutlinePaintRecord record;
        record.fill = fill;
        return record;
    }
    std::vector<std::string> TraceLines() const
    {
        std::vector<std::string> lines;
        for (const auto& e : host.Trace())
            lines.push_back(e.Text());
        return lines;
    }
    // The points of the item's subpaths, each as "op x y ...".
    std::vector<std::string> Segments() const
    {
        std::vector<std::string> out;
        for (const auto& sub : host.Find(item)->subpaths)
            for (const auto& s : sub) {
                std::string text(1, s.op);
                for (const auto& p : s.points)
                    text += " " + std::to_string(p.x) + " " + std::to_string(p.y);
                out.push_back(text);
            }
        return out;
    }
    QRI::Handle item = 0;
    std::vector<QRI::ColourBytes> given;
};

} // namespace

// Points go through the matrix into twips, rounded half away from zero:
// the construction matrix scales by 20; SetMatrix puts the given matrix
// before the twips scale.
TEST_F(StrokeRecorderTest, PointsBecomeTwips)
{
    struct Case {
        const char* what;
        bool setMatrix;
        TXK::Matrix m;
        P point;
        QRI::Point twips;
    };
    const Case cases[] = {
        {"construction matrix", false, {}, {1.5f, -0.025f}, {30, -1}},
        {"a quarter twip rounds to 0", false, {}, {0.0124f, -0.0124f}, {0, 0}},
        {"half twips away from zero", false, {}, {0.025f, -0.075f}, {1, -2}},
        {"translation of (10, 5) points", true, {1, 0, 0, 1, 10, 5}, {0, 0}, {200, 100}},
        {"the given matrix applies first", true, {2, 0, 0, 2, 1, 1}, {1, 1}, {60, 60}},
        {"rotation", true, {0, 1, -1, 0, 0, 0}, {1, 2}, {-40, 20}},
    };
    for (const Case& c : cases) {
        QRIStrokeRecorder recorder(item, Converter());
        if (c.setMatrix)
            recorder.SetMatrix(c.m);
        recorder.MoveTo(c.point);
        const auto& trace = host.Trace();
        ASSERT_FALSE(trace.empty()) << c.what;
        EXPECT_EQ(trace.back().Text(),
                  "PathBuilder.1((" + std::to_string(c.twips.x) + " " + std::to_string(c.twips.y) + "))")
            << c.what;
        host.ClearTrace();
    }
    EXPECT_EQ(host.LiveHelpers(), 0);
}

// One glyph played as the engine plays it: the shape edit begins on the
// item, a move without a path starts one, the cubic gets the current point
// first, the close adds the path with the path style, the end sets the fill
// style on the shape; a fill without a paint colour is opaque black. The
// recorder leaves no host helper behind.
TEST_F(StrokeRecorderTest, AGlyphBecomesOneFilledSubpath)
{
    QRI::Handle pathStyle = 0;
    {
        QRIStrokeRecorder recorder(item, Converter());
        EXPECT_FALSE(recorder.Query1());
        EXPECT_TRUE(recorder.Query2(0));
        recorder.SetStyle(Paint(true));
        pathStyle = static_cast<QRI::Handle>(host.OfKind(QRI::ObjectKind::LineStyle).back()->id);
        recorder.BeginPath();
        recorder.MoveTo({0, 0});
        recorder.LineTo({10, 0});
        recorder.CurveTo({10, 5}, {5, 10}, {0, 10});
        recorder.ClosePath();
        recorder.MoveTo({2, 2}); // a second contour: a new path
        recorder.LineTo({3, 2});
        recorder.ClosePath();
        recorder.EndPath();
    }
    EXPECT_EQ(host.LiveHelpers(), 0);
    EXPECT_TRUE(given.empty());
    const std::string i = "#" + std::to_string(item), s = "#" + std::to_string(pathStyle);
    const std::vector<std::string> expected = {"Shape.0()",
                                               "Shape.2()",
                                               "Fill.1(0, 0, 0, 255)",
                                               "Shape.13(" + i + ", 0)",
                                               "Shape.6()",
                                               "PathBuilder.1((0 0))",
                                               "PathBuilder.2((200 0))",
                                               "PathBuilder.4((200 0), (200 100), (100 200), (0 200))",
                                               "PathBuilder.5()",
                                               "Shape.14(" + i + ", " + s + ")",
                                               "Shape.7()",
                                               "Shape.6()",
                                               "PathBuilder.1((40 40))",
                                               "PathBuilder.2((60 40))",
                                               "PathBuilder.5()",
                                               "Shape.14(" + i + ", " + s + ")",
                                               "Shape.7()",
                                               "Shape.15(" + i + ", 1)",
                                               "Shape.1(" + s + ")",
                                               "Shape.3()"};
    EXPECT_EQ(TraceLines(), expected);
    EXPECT_EQ(Segments(), (std::vector<std::string>{"M 0 0", "L 200 0", "C 200 0 200 100 100 200 0 200", "Z", "M 40 40",
                                                    "L 60 40", "Z"}));
    EXPECT_EQ(host.Find(item)->fill, "bytes 0 0 0 255");
    EXPECT_EQ(host.OfKind(QRI::ObjectKind::Shape).size(), 1u);
}

// Styles: a clear fill flag leaves the new fill style without a colour; a
// second SetStyle disposes of the first path and fill styles before making
// new ones; the destructor disposes of the last.
TEST_F(StrokeRecorderTest, StylesReplaceTheirPredecessors)
{
    {
        QRIStrokeRecorder recorder(item, Converter());
        recorder.SetStyle(Paint(false));
        const QRI::Handle first = host.OfKind(QRI::ObjectKind::LineStyle).back()->id;
        recorder.SetStyle(Paint(true));
        const QRI::Handle second = host.OfKind(QRI::ObjectKind::LineStyle).back()->id;
        EXPECT_NE(first, second);
        EXPECT_EQ(host.LiveHelpers(), 1);
        recorder.BeginPath();
        recorder.EndPath();
        const std::vector<std::string> expected = {"Shape.0()",
                                                   "Shape.2()",
                                                   "Shape.1(#" + std::to_string(first) + ")",
                                                   "Shape.3()",
                                                   "Shape.0()",
                                                   "Shape.2()",
                                                   "Fill.1(0, 0, 0, 255)",
                                                   "Shape.13(#" + std::to_string(item) + ", 0)",
                                                   "Shape.6()",
                                                   "Shape.15(#" + std::to_string(item) + ", 1)"};
        EXPECT_EQ(TraceLines(), expected);
        EXPECT_TRUE(given.empty());
        host.ClearTrace();
    }
    // The open path goes with the styles.
    EXPECT_EQ(host.LiveHelpers(), 0);
    EXPECT_EQ(TraceLines().size(), 3u) << host.TraceText();
    EXPECT_EQ(TraceLines().back(), "Shape.7()");
    EXPECT_EQ(host.Find(item)->fill, "bytes 0 0 0 255");

    // The fill flag clear and nothing else: the fill style set on the shape
    // holds no colour.
    host.ClearTrace();
    {
        QRIStrokeRecorder recorder(item, Converter());
        recorder.SetStyle(Paint(false));
        recorder.BeginPath();
        recorder.EndPath();
    }
    EXPECT_EQ(host.Find(item)->fill, "");
    for (const auto& line : TraceLines())
        EXPECT_EQ(line.rfind("Fill.", 0), std::string::npos) << line;
}

// Line widths and strokes draw nothing: the recorder names them through
// the Utils module's operation 2.
TEST_F(StrokeRecorderTest, LineWidthAndStrokeAreReportedNotDrawn)
{
    {
        QRIStrokeRecorder recorder(item, Converter());
        recorder.SetLineWidth(2.5f);
        recorder.Stroke();
    }
    EXPECT_EQ(host.UnsupportedReports(),
              (std::vector<std::string>{"QRIGraphicsPort::SetLineWidth", "QRIGraphicsPort::Stroke"}));
    EXPECT_EQ(TraceLines(), (std::vector<std::string>{"Utils.2(\"QRIGraphicsPort::SetLineWidth\")",
                                                      "Utils.2(\"QRIGraphicsPort::Stroke\")"}));
    EXPECT_TRUE(host.Find(item)->subpaths.empty());
}

// Lines, curves and closes with no current path have nowhere to go and
// make no host call.
TEST_F(StrokeRecorderTest, ElementsWithoutAPathAreDropped)
{
    {
        QRIStrokeRecorder recorder(item, Converter());
        recorder.LineTo({1, 1});
        recorder.CurveTo({1, 1}, {2, 2}, {3, 3});
        recorder.ClosePath();
    }
    EXPECT_TRUE(host.Trace().empty()) << host.TraceText();
}

// The fill paint's colour goes through the conversion, which starts from
// opaque black; a colour the conversion does not know stays black; a clear
// fill flag converts nothing and sets no colour.
TEST_F(StrokeRecorderTest, TheFillColourGoesThroughTheConversion)
{
    struct Case {
        const char* what;
        TXK::OutlinePaintRecord record;
        std::size_t conversions;
        const char* fillCall; // the Fill.1 call, or none
    };
    const Case cases[] = {
        {"RGB", Painted(true, 1, 1, 0.5f, 0), 1, "Fill.1(255, 128, 0, 255)"},
        {"a type the conversion leaves", Painted(true, 7, 1, 1, 1), 1, "Fill.1(0, 0, 0, 255)"},
        {"fill flag clear", Painted(false, 1, 1, 1, 1), 0, nullptr},
    };
    for (const Case& c : cases) {
        given.clear();
        host.ClearTrace();
        {
            QRIStrokeRecorder recorder(item, Converter());
            recorder.SetStyle(c.record);
        }
        ASSERT_EQ(given.size(), c.conversions) << c.what;
        for (const QRI::ColourBytes& start : given) {
            EXPECT_EQ(start.red + start.green + start.blue, 0) << c.what;
            EXPECT_EQ(start.alpha, 255) << c.what;
        }
        std::vector<std::string> fills;
        for (const auto& line : TraceLines())
            if (line.rfind("Fill.", 0) == 0)
                fills.push_back(line);
        EXPECT_EQ(fills, c.fillCall ? std::vector<std::string>{c.fillCall} : std::vector<std::string>{}) << c.what;
        EXPECT_EQ(host.LiveHelpers(), 0) << c.what;
    }
}

/*
 * Drives the host's shape and utility modules as an importer would and checks both the resulting
 * records and the logged trace. Each test has its own host, so handles, counts and traces start
 * afresh. Some calls go through CallSlot with a bare slot number and others through the named
 * method; the numbers are part of what is tested, since a method moved in its interface would be
 * reached under the wrong slot. The tests cover a full edit of one shape, the refused calls, and
 * the reports of unsupported operations.
 */
#include "QRILoaderLibrary_v3/HostStandIn.h"

#include "HostTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace QRI;
using qritest::Bind;
using qritest::CallSlot;

// A shape item made under a frame and edited through the context its item
// gives: the paths (moves, lines, cubics, closes), the fill, the opacity and
// the blend mode land on the item, every call reached by its slot number.
TEST(HostShapeRecording, AShapeItemIsEditedThroughItsContext)
{
    HostStandIn host;
    auto* shape = Bind<QRIShapeModule>(host, "QRIShapeModule");
    const Handle frame = host.ImportInfo().compositeFrame;
    Handle item = 0;
    ASSERT_EQ((CallSlot<int32_t, Handle*, Handle>(shape, 16, &item, frame)), 0);
    ASSERT_NE(item, 0u);
    // The new item must be listed by its frame, not merely exist in the host.
    const auto& children = host.Find(frame)->children;
    EXPECT_NE(std::find(children.begin(), children.end(), item), children.end());
    EXPECT_EQ(host.Find(item)->kind, ObjectKind::Shape);

    Handle context = 0;
    ASSERT_EQ((CallSlot<int32_t, Handle*, Handle, int32_t>(shape, 13, &context, item, 0)), 0);
    // The editing context is the item's own handle, so edits through it land directly on the
    // item's record.
    EXPECT_EQ(context, item);
    // Counted before the edit so that the later comparison shows whether editing made another
    // shape object.
    const size_t shapes = host.OfKind(ObjectKind::Shape).size();
    Handle style = shape->NewLineStyle();
    QRIFill* fill = shape->NewFill();
    EXPECT_EQ((CallSlot<int32_t, ColourBytes>(fill, 1, ColourBytes{10, 20, 30, 255})), 0);
    QRIPathBuilder* path = shape->NewPathBuilder();
    EXPECT_EQ((CallSlot<int32_t, Point>(path, 1, Point{0, 0})), 0);
    EXPECT_EQ((CallSlot<int32_t, Point>(path, 2, Point{200, 0})), 0);
    // The first of the four points repeats the place where the line ended, (200, 0); the curve
    // then runs to (0, 200).
    EXPECT_EQ((CallSlot<int32_t, Point, Point, Point, Point>(path, 4, Point{200, 0}, Point{200, 100}, Point{100, 200},
                                                             Point{0, 200})),
              0);
    EXPECT_EQ((CallSlot<int32_t>(path, 5)), 0);
    EXPECT_EQ((CallSlot<int32_t, Handle, QRIPathBuilder*, Handle>(shape, 14, context, path, style)), 0);
    EXPECT_EQ((CallSlot<int32_t, Handle, QRIFill*, int32_t>(shape, 15, context, fill, 1)), 0);
    EXPECT_EQ((CallSlot<int32_t, Handle, int32_t>(shape, 18, item, 60)), 0);
    EXPECT_EQ((CallSlot<int32_t, Handle, const char*>(shape, 19, item, "Multiply")), 0);
    shape->ReleasePathBuilder(path);
    shape->ReleaseFill(fill);
    shape->ReleaseLineStyle(style);
    // The path builder, the fill and the line style have all been released by now, so none may
    // still be counted as live.
    EXPECT_EQ(host.LiveHelpers(), 0);
    EXPECT_EQ(host.OfKind(ObjectKind::Shape).size(), shapes) << "editing made no second shape";

    const HostObjectRecord* rec = host.Find(item);
    ASSERT_EQ(rec->subpaths.size(), 1u);
    const auto& segments = rec->subpaths[0];
    // One letter for each segment makes the order easy to compare: move, line, cubic and close
    // give MLCZ.
    std::string ops;
    for (const auto& s : segments)
        ops += s.op;
    EXPECT_EQ(ops, "MLCZ");
    EXPECT_EQ(segments[1].points[0].x, 200);
    // Index 3 is the cubic's end point, which shows that all four points were kept in order.
    EXPECT_EQ(segments[2].points[3].y, 200);
    EXPECT_EQ(rec->fill, "bytes 10 20 30 255");
    EXPECT_EQ(rec->opacity, 60);
    EXPECT_EQ(rec->blendMode, "Multiply");

    std::vector<std::string> trace;
    // Entries of the Host module are left out, so the expected list holds only the shape, fill and
    // path calls made here.
    for (const auto& e : host.Trace())
        if (e.module != "Host")
            trace.push_back(e.Text());
    const std::string f = "#" + std::to_string(frame), i = "#" + std::to_string(item);
    // The order follows the calls above exactly, releases included. Handles appear as numbers, but
    // the path and fill pointers are not printed: Shape.14 shows only the context and the style,
    // and Shape.15 only the context and the 1.
    const std::vector<std::string> expected = {"Shape.16(" + f + ")",
                                               "Shape.13(" + i + ", 0)",
                                               "Shape.0()",
                                               "Shape.2()",
                                               "Fill.1(10, 20, 30, 255)",
                                               "Shape.6()",
                                               "PathBuilder.1((0 0))",
                                               "PathBuilder.2((200 0))",
                                               "PathBuilder.4((200 0), (200 100), (100 200), (0 200))",
                                               "PathBuilder.5()",
                                               "Shape.14(" + i + ", #" + std::to_string(style) + ")",
                                               "Shape.15(" + i + ", 1)",
                                               "Shape.18(" + i + ", 60)",
                                               "Shape.19(" + i + ", \"Multiply\")",
                                               "Shape.7()",
                                               "Shape.3()",
                                               "Shape.1(#" + std::to_string(style) + ")"};
    EXPECT_EQ(trace, expected);
}

// What is refused answers nonzero and changes nothing: a shape item under
// anything but a frame, a line before any move, opacity and blend mode of
// something that is not a shape, a null name or report.
TEST(HostShapeRecording, RefusalsChangeNothing)
{
    HostStandIn host;
    auto* shape = Bind<QRIShapeModule>(host, "QRIShapeModule");
    const Handle frame = host.ImportInfo().compositeFrame;
    const Handle timeline = host.MainTimeline();
    Handle item = 0;
    // A valid shape is made first, so that the null blend mode below is refused for the null and
    // not for a missing item.
    ASSERT_EQ(shape->CreateShape(&item, frame), 0);
    QRIPathBuilder* path = shape->NewPathBuilder();
    struct Case {
        const char* what;
        int32_t answer;
    };
    Handle none = 0;
    // The calls run while this array is being initialised, and a braced list is evaluated from
    // left to right, so all of them are done before the loop compares the answers.
    const Case cases[] = {
        {"shape under a timeline", shape->CreateShape(&none, timeline)},
        {"shape without an output", shape->CreateShape(nullptr, frame)},
        {"line before a move", path->LineTo({5, 5})},
        {"opacity of a frame", shape->SetShapeOpacity(frame, 50)},
        {"blend mode of a frame", shape->SetShapeBlendMode(frame, "Screen")},
        {"null blend mode", shape->SetShapeBlendMode(item, nullptr)},
        {"edit without a context", shape->NewShape(nullptr, item, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.answer, 1) << c.what;
    // The refused creation must leave the caller's handle as it was.
    EXPECT_EQ(none, 0u);
    shape->ReleasePathBuilder(path);
    const HostObjectRecord* rec = host.Find(item);
    // An opacity of -1 and an empty blend mode are what an item holds before either is set, so the
    // refused calls left no mark on it.
    EXPECT_EQ(rec->opacity, -1);
    EXPECT_EQ(rec->blendMode, "");
    // Only the valid shape from the start exists; neither refused creation left one behind.
    EXPECT_EQ(host.OfKind(ObjectKind::Shape).size(), 1u);
}

// Utils operation 2 keeps each named operation in order; a null text is
// refused and kept out.
TEST(HostShapeRecording, UnsupportedOperationsAreReportedInOrder)
{
    HostStandIn host;
    auto* utils = Bind<QRIUtilsModule>(host, "QRIUtilsModule");
    EXPECT_EQ((CallSlot<int32_t, const char*>(utils, 2, "QRIGraphicsPort::SetLineWidth")), 0);
    // The null report sits between two valid ones, so the list below shows that it leaves no empty
    // entry and does not disturb the order.
    EXPECT_EQ(utils->ReportUnsupported(nullptr), 1);
    EXPECT_EQ(utils->ReportUnsupported("QRIGraphicsPort::Stroke"), 0);
    EXPECT_EQ(host.UnsupportedReports(),
              (std::vector<std::string>{"QRIGraphicsPort::SetLineWidth", "QRIGraphicsPort::Stroke"}));
    // The report is logged as an ordinary call as well, with its text in quotes.
    EXPECT_EQ(host.Trace().back().Text(), "Utils.2(\"QRIGraphicsPort::Stroke\")");
    // Reports have their own list and must not turn up among the host's messages.
    EXPECT_TRUE(host.Messages().empty());
}

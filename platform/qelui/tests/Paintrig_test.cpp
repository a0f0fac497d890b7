#include "qelui/paintrig/Paintrig.h"
#include "qelui/paintrig/RecordingSurface.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace paintrig;

// The last release destroys an object; its address is then no longer live.
TEST(PaintrigObjects, CountedLifetime)
{
    const size_t before = Object::LiveCount();
    Ref<Pen> pen = Make<Pen>(Color{1, 0, 0, 1}, 2.0f);
    const void* address = static_cast<Object*>(pen.Get());
    EXPECT_EQ(Object::LiveCount(), before + 1);
    {
        Ref<Pen> again = RetainLiveAs<Pen>(address);
        ASSERT_TRUE(again);
        EXPECT_EQ(pen->GetRefCount(), 2);
        EXPECT_FALSE(RetainLiveAs<Path>(address)) << "a pen is not a path";
        EXPECT_EQ(pen->GetRefCount(), 2);
    }
    pen.Reset();
    EXPECT_EQ(Object::LiveCount(), before);
    EXPECT_EQ(Object::RetainLive(address), nullptr);
    int local = 0;
    EXPECT_EQ(Object::RetainLive(&local), nullptr);
    EXPECT_EQ(Object::RetainLive(nullptr), nullptr);
}

// Paths keep their figures in order; bounds cover points, rectangles and
// whole arcs.
TEST(PaintrigObjects, PathFiguresAndBounds)
{
    Ref<Path> path = Make<Path>();
    path->MoveTo({10, 20});
    path->LineTo({30, 5});
    path->AddArc({0, 0}, 4, 0, 360);
    path->AddRect({50, 50, 10, 5});
    path->Close();
    ASSERT_EQ(path->GetElements().size(), 5u);
    EXPECT_EQ(path->GetElements()[1].kind, PathElement::Kind::LineTo);
    EXPECT_EQ(path->GetElements()[1].points[0], (Point{30, 5}));
    EXPECT_EQ(path->GetElements()[2].radius, 4);
    EXPECT_EQ(path->GetBounds(), (Rect{-4, -4, 64, 59}));
    EXPECT_EQ(Make<Path>()->GetBounds(), (Rect{0, 0, 0, 0}));
}

// States nest: the clip narrows inside a pushed state and comes back when it
// is popped; popping more than was pushed is an error.
TEST(RecordingSurface, StateStackAndClip)
{
    Ref<RecordingSurface> surface = Make<RecordingSurface>(IntRect{0, 0, 200, 100});
    EXPECT_EQ(surface->GetClipBounds(), (IntRect{0, 0, 200, 100}));
    surface->PushState();
    Ref<Path> clip = Make<Path>();
    clip->AddRect({10.5f, 20, 30, 40});
    surface->ClipPath(*clip, 1);
    EXPECT_EQ(surface->GetClipBounds(), (IntRect{10, 20, 31, 40}));
    struct Case {
        IntRect rect;
        bool within;
    } cases[] = {
        {{10, 20, 31, 40}, true},  {{11, 21, 5, 5}, true},  {{9, 20, 5, 5}, false},
        {{30, 50, 20, 20}, false}, {{15, 25, 0, 5}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(surface->IsWithinClipBounds(c.rect), c.within) << c.rect.left << "," << c.rect.top;
    surface->SetAntiAliasPolicy(3);
    surface->PopState();
    EXPECT_EQ(surface->GetClipBounds(), (IntRect{0, 0, 200, 100}));
    EXPECT_EQ(surface->GetAntiAliasPolicy(), 0);
    EXPECT_THROW(surface->PopState(), std::logic_error);
    ASSERT_EQ(surface->GetCalls().size(), 3u);
    EXPECT_EQ(surface->GetCalls()[1].kind, DrawCall::Kind::ClipPath);
    EXPECT_EQ(surface->GetCalls()[1].depth, 1u);
}

// Transforms compose onto the current state's matrix (the newest applies first).
TEST(RecordingSurface, TransformsCompose)
{
    Ref<RecordingSurface> surface = Make<RecordingSurface>();
    surface->Transform(Matrix{2, 0, 0, 2, 10, 0}); // scale then move
    surface->Transform(Matrix{1, 0, 0, 1, 1, 1});  // move first
    EXPECT_EQ(surface->GetMatrix(), (Matrix{2, 0, 0, 2, 12, 2}));
}

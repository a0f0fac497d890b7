/*
 * Checks the type codes, defaults and cloning of keyframes, then the cache that finds a keyframe
 * by time. The cache is built from an unsorted list and queried in both directions, and the
 * half-open time range is checked beside it.
 */
#include <gtest/gtest.h>

#include "Kvx/Keyframe.h"

using namespace Kvx;
using qelmediatypes::TickTime;

TEST(Keyframe, TypeCodesAndDefaults)
{
    // The codes are written as plain numbers, so a renumbering fails here instead of passing
    // unnoticed.
    EXPECT_EQ(Keyframe<char>().GetKeyframeType(), 1);
    EXPECT_EQ(Keyframe<unsigned char>().GetKeyframeType(), 2);
    EXPECT_EQ(Keyframe<int16_t>().GetKeyframeType(), 3);
    EXPECT_EQ(Keyframe<uint16_t>().GetKeyframeType(), 4);
    EXPECT_EQ(Keyframe<int32_t>().GetKeyframeType(), 5);
    EXPECT_EQ(Keyframe<uint32_t>().GetKeyframeType(), 6);
    EXPECT_EQ(Keyframe<int64_t>().GetKeyframeType(), 7);
    EXPECT_EQ(Keyframe<uint64_t>().GetKeyframeType(), 8);
    EXPECT_EQ(Keyframe<float>().GetKeyframeType(), 9);
    EXPECT_EQ(Keyframe<double>().GetKeyframeType(), 10);
    EXPECT_EQ(Keyframe<bool>().GetKeyframeType(), 12);
    EXPECT_EQ(ArbKeyframe().GetKeyframeType(), 14);
    EXPECT_EQ(PointKeyframe().GetKeyframeType(), 15);

    const Keyframe<double> k;
    EXPECT_EQ(k.GetTime(), qelmediatypes::kTime_Zero);
    EXPECT_EQ(k.GetValue(), 0.0);
    EXPECT_EQ(k.GetTemporalInterpolation(), 0);
    EXPECT_EQ(k.GetFlags(), 0u);
    const PointKeyframe p;
    EXPECT_EQ(p.GetValue(), KeyframePoint{});
    EXPECT_EQ(p.GetSpatialInterpolation(), 0);

    // Clone returns a raw pointer that the caller owns. Its source is a temporary, gone after this
    // statement, so the clone must hold its own value and time.
    std::unique_ptr<KeyframeBase> clone(Keyframe<int32_t>(TickTime(1.0), 7).Clone());
    EXPECT_EQ(static_cast<Keyframe<int32_t>*>(clone.get())->GetValue(), 7);
    EXPECT_EQ(clone->GetTime(), TickTime(1.0));
}

// Lookups give the keyframe at or before a time, whichever way the queries
// move.
TEST(KeyframeCache, FindsTheKeyframeAtOrBefore)
{
    std::vector<PointKeyframe> keys;
    // Unsorted on purpose, with 2.0 twice: the cache orders the times as 1, 2, 2, 3, which gives
    // the indexes used below.
    for (double s : {3.0, 1.0, 2.0, 2.0})
        keys.emplace_back(TickTime(s), KeyframePoint{s, 0});
    KeyframeCache<PointKeyframe> cache(keys);
    ASSERT_EQ(cache.GetKeyframes().size(), 4u);
    EXPECT_EQ(cache.GetKeyframes()[0].GetTime(), TickTime(1.0));

    struct Q {
        double t;
        int64_t index;
    };
    // Time 2.0 expects 2, not 1: of equal times the last one wins. Times before the first key give
    // -1.
    const Q queries[] = {{0.5, -1}, {1.0, 0}, {1.5, 0}, {2.0, 2}, {2.5, 2}, {9.0, 3}, {1.2, 0}, {0.0, -1}, {3.0, 3}};
    for (const Q& q : queries)
        EXPECT_EQ(cache.FindIndexAtOrBefore(TickTime(q.t)), q.index) << q.t;

    KeyframeCache<PointKeyframe> empty;
    EXPECT_EQ(empty.FindIndexAtOrBefore(TickTime(1.0)), -1);

    // The start belongs to the range and the end does not.
    const KeyframeRange range{TickTime(1.0), TickTime(2.0)};
    EXPECT_TRUE(range.Contains(TickTime(1.0)));
    EXPECT_FALSE(range.Contains(TickTime(2.0)));
    EXPECT_TRUE(KeyframeRange{}.IsEmpty());
}

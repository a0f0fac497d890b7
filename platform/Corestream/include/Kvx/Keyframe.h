// Keyframes: a value at a time with its interpolation, the per-type
// keyframe classes, time ranges of keyframes and a lookup cache.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Kvx/BinaryData.h"
#include "Kvx/ValueTypes.h"
#include "qelmediatypes/TickTime.h"

namespace Kvx {

// Temporal interpolation between a keyframe and the next.
inline constexpr int32_t kKeyframeInterpolation_Linear = 0;
inline constexpr int32_t kKeyframeInterpolation_Hold = 1;
inline constexpr int32_t kKeyframeInterpolation_Bezier = 5;

// Point keyframe flags.
inline constexpr uint32_t kPointKeyframeFlag_ContinuousTangents = 2;
inline constexpr uint32_t kPointKeyframeFlag_HostMadeBezier = 4;

class KeyframeBase {
public:
    virtual ~KeyframeBase() = default;
    // The keyframe type code (the value type codes, 14 for arbitrary data,
    // 15 for points).
    virtual ValueTypeCode GetKeyframeType() const = 0;
    virtual KeyframeBase* Clone() const = 0;

    qelmediatypes::TickTime GetTime() const { return mTime; }
    void SetTime(qelmediatypes::TickTime t) { mTime = t; }
    int32_t GetTemporalInterpolation() const { return mTemporalInterpolation; }
    void SetTemporalInterpolation(int32_t mode) { mTemporalInterpolation = mode; }
    uint32_t GetFlags() const { return mFlags; }
    void SetFlags(uint32_t flags) { mFlags = flags; }

protected:
    KeyframeBase() = default;
    KeyframeBase(const KeyframeBase&) = default;
    KeyframeBase& operator=(const KeyframeBase&) = default;

private:
    qelmediatypes::TickTime mTime = qelmediatypes::kTime_Zero;
    int32_t mTemporalInterpolation = 0;
    uint32_t mFlags = 0;
};

// One keyframe of a scalar type: char to double, bool (codes 1 to 12).
template <class T>
class Keyframe : public KeyframeBase {
    static_assert(HasValueTraits<T>);

public:
    Keyframe() : mValue() {}
    Keyframe(qelmediatypes::TickTime time, const T& value) : mValue(value) { SetTime(time); }

    ValueTypeCode GetKeyframeType() const override { return ValueTraits<T>::kCode; }
    Keyframe* Clone() const override { return new Keyframe(*this); }

    const T& GetValue() const { return mValue; }
    void SetValue(const T& v) { mValue = v; }

private:
    T mValue;
};

// A position in fractions of the frame, with its spatial tangents.
struct KeyframePoint {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const KeyframePoint&, const KeyframePoint&) = default;
};

class PointKeyframe : public KeyframeBase {
public:
    PointKeyframe() = default;
    PointKeyframe(qelmediatypes::TickTime time, KeyframePoint value) : mValue(value) { SetTime(time); }

    ValueTypeCode GetKeyframeType() const override { return kValueType_Point; }
    PointKeyframe* Clone() const override { return new PointKeyframe(*this); }

    const KeyframePoint& GetValue() const { return mValue; }
    void SetValue(KeyframePoint v) { mValue = v; }
    // 0 linear, 5 Bezier.
    int32_t GetSpatialInterpolation() const { return mSpatialInterpolation; }
    void SetSpatialInterpolation(int32_t mode) { mSpatialInterpolation = mode; }
    // Tangents are relative to the value.
    const KeyframePoint& GetInTangent() const { return mInTangent; }
    void SetInTangent(KeyframePoint t) { mInTangent = t; }
    const KeyframePoint& GetOutTangent() const { return mOutTangent; }
    void SetOutTangent(KeyframePoint t) { mOutTangent = t; }

private:
    KeyframePoint mValue;
    int32_t mSpatialInterpolation = 0;
    KeyframePoint mInTangent;
    KeyframePoint mOutTangent;
};

// Arbitrary data, held and handed out as bytes (code 14).
class ArbKeyframe : public KeyframeBase {
public:
    ArbKeyframe() = default;
    ArbKeyframe(qelmediatypes::TickTime time, BinaryData value) : mValue(std::move(value)) { SetTime(time); }

    ValueTypeCode GetKeyframeType() const override { return kValueType_Arbitrary; }
    ArbKeyframe* Clone() const override { return new ArbKeyframe(*this); }

    const BinaryData& GetValue() const { return mValue; }
    void SetValue(BinaryData v) { mValue = std::move(v); }

private:
    BinaryData mValue;
};

// A span of time [start, end) over which keyframes are looked at.
struct KeyframeRange {
    qelmediatypes::TickTime start = qelmediatypes::kTime_Zero;
    qelmediatypes::TickTime end = qelmediatypes::kTime_Zero;

    bool IsEmpty() const { return !(start < end); }
    bool Contains(qelmediatypes::TickTime t) const { return !(t < start) && t < end; }
};

// The keyframes of one parameter in time order, for repeated queries during
// one pass (a drawing, a render): finding the keyframes around a time
// starts from the last answer, so a pass that moves forward is linear.
template <class K>
class KeyframeCache {
public:
    KeyframeCache() = default;
    // Takes the keyframes and sorts them by time (stable, so equal times
    // keep their order).
    explicit KeyframeCache(std::vector<K> keyframes) { Set(std::move(keyframes)); }

    void Set(std::vector<K> keyframes)
    {
        mKeyframes = std::move(keyframes);
        std::stable_sort(mKeyframes.begin(), mKeyframes.end(),
                         [](const K& a, const K& b) { return a.GetTime() < b.GetTime(); });
        mLast = 0;
    }
    void Clear() { Set({}); }
    const std::vector<K>& GetKeyframes() const { return mKeyframes; }
    bool IsEmpty() const { return mKeyframes.empty(); }

    // The index of the last keyframe at or before `t`; -1 when `t` lies
    // before the first (or there is none).
    int64_t FindIndexAtOrBefore(qelmediatypes::TickTime t) const
    {
        const int64_t n = int64_t(mKeyframes.size());
        if (n == 0 || t < mKeyframes[0].GetTime())
            return -1;
        int64_t i = std::min<int64_t>(mLast, n - 1);
        if (t < mKeyframes[size_t(i)].GetTime()) {
            // Moving back: search instead of walking from the start.
            auto it = std::upper_bound(mKeyframes.begin(), mKeyframes.end(), t,
                                       [](qelmediatypes::TickTime v, const K& k) { return v < k.GetTime(); });
            i = int64_t(it - mKeyframes.begin()) - 1;
        }
        while (i + 1 < n && !(t < mKeyframes[size_t(i + 1)].GetTime()))
            ++i;
        mLast = i;
        return i;
    }

private:
    std::vector<K> mKeyframes;
    mutable int64_t mLast = 0;
};

} // namespace Kvx

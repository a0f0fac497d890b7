// Progress and cancellation callbacks that long operations ask, and the
// filter used when the strike tree is searched.
#pragma once

#include <cmath>
#include <cstdint>

#include "TXKAutoPtr.h"
#include "TXKVirtualStrike.h"

namespace TXK {

class MContinueCallback {
public:
  virtual ~MContinueCallback() {}
  virtual bool Continue(std::int32_t percentage) = 0;
};

class AlwaysContinueCallback : public MContinueCallback {
public:
  bool Continue(std::int32_t) override { return true; }
};

class MNoPercentageCallback {
public:
  virtual ~MNoPercentageCallback() {}
  virtual bool Continue() = 0;
};

// Asks the wrapped callback (not owned) with one fixed percentage.
class SinglePercentageCallbackWrapper : public MNoPercentageCallback {
public:
  SinglePercentageCallbackWrapper(MContinueCallback* wrapped, std::int32_t percentage)
      : wrapped_(wrapped), percentage_(percentage) {}
  bool Continue() override { return wrapped_->Continue(percentage_); }
  std::int32_t Percentage() const { return percentage_; }
  void SetPercentage(std::int32_t percentage) { percentage_ = percentage; }

private:
  MContinueCallback* wrapped_;
  std::int32_t percentage_;
};

class CallbackForParagraph : public SinglePercentageCallbackWrapper {
public:
  using SinglePercentageCallbackWrapper::SinglePercentageCallbackWrapper;
};

inline AutoPtr<MContinueCallback> MakeAlwaysContinueCallback() {
  return AutoPtr<MContinueCallback>(AutoPtr<AlwaysContinueCallback>(new AlwaysContinueCallback));
}

// What the views of a text receive about a change.
struct DamageRecord {
  std::int32_t start = 0;
  std::int32_t end = 0;
  bool range = false;
  std::int32_t oldEnd = 0;
  std::int32_t newEnd = 0;
  bool trailing = false;
};

// The record that stands for the whole text.
inline void SetWholeTextDamage(DamageRecord& record) {
  record.start = 0;
  record.end = 2147483647;
  record.range = false;
  record.oldEnd = -1;
  record.newEnd = -1;
  record.trailing = false;
}

// The standard functions in double precision, stored as float.
inline void Sqrt(float& out, float x) { out = static_cast<float>(std::sqrt(static_cast<double>(x))); }
inline void Sin(float& out, float x) { out = static_cast<float>(std::sin(static_cast<double>(x))); }
inline void Cos(float& out, float x) { out = static_cast<float>(std::cos(static_cast<double>(x))); }
inline void Tan(float& out, float x) { out = static_cast<float>(std::tan(static_cast<double>(x))); }
inline void Atan2(float& out, float y, float x) {
  out = static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}
inline void AddTo(float& value, float x) { value += x; }
// value := x + (value - (full when useFull, else extent / 2)).
inline void Recentre(float& value, float x, float full, float extent, bool useFull) {
  value = x + (value - (useFull ? full : extent / 2));
}

class ChildMatcher {
public:
  virtual ~ChildMatcher() {}
  virtual bool Matches(const AutoPtr<VirtualStrike>& child) = 0;
};

class AlwaysMatcher : public ChildMatcher {
public:
  bool Matches(const AutoPtr<VirtualStrike>&) override { return true; }
};

}  // namespace TXK

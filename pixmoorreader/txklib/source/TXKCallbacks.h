// Progress and cancellation callbacks that long operations ask, and the
// filter used when the strike tree is searched.
#pragma once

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

#include <gtest/gtest.h>

#include <string>

#include "TXKRecords.h"

namespace {

int gStarts = 0;
bool gAnswer = false;
bool CountingStartup() {
  ++gStarts;
  return gAnswer;
}

TEST(TextServicesStart, StartsOncePerProcessUntilCleared) {
  TXK::ClearTextServicesStarted();
  TXK::SetTextServicesStartup(&CountingStartup);
  gStarts = 0;
  gAnswer = false;
  EXPECT_FALSE(TXK::EnsureTextServicesStarted());  // the failed first start
  EXPECT_TRUE(TXK::EnsureTextServicesStarted());   // answered at once
  EXPECT_EQ(gStarts, 1);
  TXK::ClearTextServicesStarted();
  gAnswer = true;
  EXPECT_TRUE(TXK::EnsureTextServicesStarted());
  EXPECT_EQ(gStarts, 2);
  TXK::ClearTextServicesStarted();
  TXK::SetTextServicesStartup(nullptr);
}

class Recorder : public TXK::PathReceiver {
public:
  void BeginPath() override { log += "B"; }
  void FirstPoint(const TXK::Point<TXK::Real>& p) override { log += "F" + std::to_string(static_cast<int>(p.x)); }
  void NextPoint(const TXK::Point<TXK::Real>& p) override { log += "N" + std::to_string(static_cast<int>(p.x)); }
  std::int32_t EndPath() override {
    log += "E";
    return 7;
  }
  std::string log;
};

TEST(PointPath, PointsGoFirstThenNext) {
  struct Case {
    int count;
    const char* log;
  };
  const Case cases[] = {{0, "BE"}, {1, "BF0E"}, {3, "BF0N1N2E"}};
  for (const Case& c : cases) {
    TXK::Array<TXK::Point<TXK::Real>> points;
    for (int i = 0; i < c.count; ++i)
      points.Append(TXK::Point<TXK::Real>{static_cast<TXK::Real>(i), 0});
    Recorder r;
    EXPECT_EQ(TXK::PlayPointPath(r, points), 7);
    EXPECT_EQ(r.log, c.log);
  }
}

}  // namespace

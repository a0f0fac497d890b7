// The animation elements the writer writes in one go. Through the interface
// only an item's kind and transform type can be chosen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct svgAnimationTiming {
  std::string begin, dur, end, end_active;
  int32_t restart = 0;  // 0 always, 1 never, 2 whenNotActive
  std::string repeat_count, repeat_dur;
  int32_t fill = 1;      // 0 freeze, 1 not written, other remove
  int32_t pause = 1;     // 1 not written, 2 dependents, other all
  int32_t timeline = 1;  // 1 not written, other independent
};

struct svgAnimationValues {
  std::string from, to, by;
  std::vector<std::string> value_list;
  int32_t calc_mode = 2;  // 0 discrete, 1 linear, 2 paced, 3 spline
  std::string onbegin, onend, onrepeat;
  int32_t values_flag = 1;
  std::vector<std::string> key_times, key_splines;
};

class svgAnimationItem {
public:
  std::string id, attribute_name, attribute_ns;
  int32_t attribute_type = 2;  // 0 CSS, 1 XML, 2 auto
  std::string href;
  svgAnimationTiming timing;
  svgAnimationValues values;
  int32_t accumulate = 0;
  int32_t additive = 0;
  float position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
  float volume = 0;
  int32_t kind = 0;  // 0 animate, 1 set, 2 animateTransform, 4 clock, 5 audio
  int32_t transform_type = 0;
};

class svgAnimation {
public:
  svgAnimation() = default;
  svgAnimation(const svgAnimation&) = delete;
  svgAnimation& operator=(const svgAnimation&) = delete;
  virtual ~svgAnimation() = default;
  std::vector<std::unique_ptr<svgAnimationItem>> items;
};

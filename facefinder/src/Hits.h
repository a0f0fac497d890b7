// Detected objects and the per-image sets in which overlapping detections
// suppress each other.
#pragma once

#include "Core.h"
#include <list>
#include <map>

namespace FaceFinder {

struct Hit {
    std::int32_t imageId = 0;
    IntRect box;
    double angle = 0.0;
    float score = 0.0f;
    float skinScore = 0.0f;
    float eyesOpenScore = 0.0f;
    std::int32_t classifierIndex = 0;
    std::int32_t id = -1;
};

// True when the two boxes count as one object: centres closer than 0.75 of
// the larger width and of the larger height.
bool boxesOverlap(const IntRect& a, const IntRect& b);

class HitSet {
public:
    using List = std::list<Hit>;
    void reset();
    // Empty when the image has no objects; no entry is made.
    const List& objectsOf(std::int32_t imageId) const;
    List& objectsOf(std::int32_t imageId);
    // Null when an overlapping object scores higher.
    Hit* insert(const Hit& hit);
    std::int32_t lastId() const { return _idCounter; }

private:
    std::map<std::int32_t, List> _images;
    std::int32_t _idCounter = 0;
    List _none;
};

} // namespace FaceFinder

/*
 * Keeps a list of detections per image and thins it as hits arrive. A new hit is tested against
 * the stored boxes of its image with boxesOverlap, and is then either dropped or put in place of
 * those it beats. Ids count up across images until reset starts them again.
 */
#include "Hits.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace FaceFinder {

bool boxesOverlap(const IntRect& a, const IntRect& b)
{
    // Twice the distance between the centres, so no halves are lost. At width 100, centres 70
    // apart give 140, under the limit of 150; 75 apart give 150 and do not overlap.
    const std::int64_t dx =
        std::llabs(static_cast<std::int64_t>(a.xMin) + a.xMax - (static_cast<std::int64_t>(b.xMin) + b.xMax));
    const std::int64_t wmax = std::max(a.width(), b.width());
    if (static_cast<double>(dx) >= wmax * 1.5)
        return false;
    const std::int64_t dy =
        std::llabs(static_cast<std::int64_t>(a.yMin) + a.yMax - (static_cast<std::int64_t>(b.yMin) + b.yMax));
    const std::int64_t hmax = std::max(a.height(), b.height());
    if (static_cast<double>(dy) >= hmax * 1.5)
        return false;
    return true;
}

void HitSet::reset()
{
    _images.clear();
    _idCounter = 0;
}

const HitSet::List& HitSet::objectsOf(std::int32_t imageId) const
{
    auto it = _images.find(imageId);
    return it == _images.end() ? _none : it->second;
}

HitSet::List& HitSet::objectsOf(std::int32_t imageId)
{
    auto it = _images.find(imageId);
    if (it == _images.end()) {
        // Callers can write to the shared list, so anything left in it is dropped first.
        _none.clear();
        return _none;
    }
    return it->second;
}

Hit* HitSet::insert(const Hit& hit)
{
    auto it = _images.find(hit.imageId);
    List* list;
    if (it == _images.end()) {
        list = &_images[hit.imageId];
    } else {
        list = &it->second;
        // Erasing waits until the scan ends: a hit that loses to a later entry must leave the list
        // unchanged. On equal scores the newcomer wins.
        std::vector<List::iterator> doomed;
        for (auto o = list->begin(); o != list->end(); ++o) {
            if (!boxesOverlap(o->box, hit.box))
                continue;
            if (hit.score >= o->score)
                doomed.push_back(o);
            else
                return nullptr;
        }
        for (auto& o : doomed)
            list->erase(o);
    }
    list->push_back(hit);
    Hit& stored = list->back();
    stored.id = ++_idCounter;
    return &stored;
}

} // namespace FaceFinder

// Streams of entries that the image-list search walks.
#pragma once

#include "Core.h"
#include "FaceFinder/FaceFinder.h"
#include <cstddef>
#include <utility>

namespace FaceFinder {

template <class T>
class CDataStream : public AFRefCounted {
public:
    virtual void reset() = 0;
    virtual bool next() = 0;
    virtual std::size_t count()
    {
        reset();
        std::size_t n = 0;
        if (next()) {
            n = 1;
            while (next())
                ++n;
        }
        reset();
        return n;
    }
    T current{};
};

using ImageEntry = std::pair<InputImageView, int>;
using ImageStream = CDataStream<ImageEntry>;

} // namespace FaceFinder

// Reading a detector model from an XML or binary archive.
#pragma once

#include <stdexcept>
#include <string>

namespace FaceFinder {

// A model whose content is out of range; the message names the bad value.
struct ModelError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// UTF-16 to the multibyte (UTF-8) form used to open the file; a path that
// does not fit in 255 bytes or is not valid UTF-16 is refused, never cut.
std::string modelPathBytes(const std::u16string& path);

} // namespace FaceFinder

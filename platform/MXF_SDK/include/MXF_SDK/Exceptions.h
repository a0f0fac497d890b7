// What the kit throws: a base exception with a text, and the one raised when
// a file or buffer ends before what it announces.
#pragma once

#include <stdexcept>
#include <string>

namespace MXF::SDK::Exceptions {

class BaseException : public std::runtime_error {
public:
    explicit BaseException(const std::string& text) : std::runtime_error(text) {}
    const std::string text() const { return what(); }
};

class NotEnoughData : public BaseException {
public:
    explicit NotEnoughData(const std::string& text) : BaseException(text) {}
};

} // namespace MXF::SDK::Exceptions

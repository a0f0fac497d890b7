// The host's own exceptions for failures that are not failures of the
// component model. Caught at AfterJobHost's boundary and answered as codes.
#pragma once

#include <pelorinprops/Types.h>

#include <exception>

namespace QVT {

class QVTException : public std::exception {
public:
    QVTException() = default;
    ~QVTException() override = default;
    const char* what() const noexcept override { return "class QVT::QVTException"; }
};

class QVTVRException : public QVTException {
public:
    explicit QVTVRException(Pelorin::VUInt32 code) : code(code) {}
    ~QVTVRException() override = default;
    const char* what() const noexcept override { return "class QVT::QVTVRException"; }

    Pelorin::VUInt32 code;
};

class QVTNullArgumentException : public QVTVRException {
public:
    QVTNullArgumentException() : QVTVRException(0xC0080001) {}
    ~QVTNullArgumentException() override = default;
    const char* what() const noexcept override { return "NULL Argument error"; }
};

} // namespace QVT

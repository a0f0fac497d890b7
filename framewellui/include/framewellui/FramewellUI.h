// FramewellUI: the plug-in settings dialogs run by identifier, and the four
// drawing suites it registers for plug-ins.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "sdk/HBBasicSuite.h"

// A drawing-suite registration or acquisition that failed, with its code.
class PAINTRIG_Exception : public std::exception {
public:
    explicit PAINTRIG_Exception(int32_t code) : mCode(code) {}
    int32_t GetCode() const noexcept { return mCode; }

private:
    int32_t mCode;
};

namespace tollansdk {

// Registers the four drawing suites with a registry, and acquires and
// releases them for a client through its basic suite.
class PaintrigSuiteHelper {
public:
    // (suite name, version, table); raises PAINTRIG_Exception on refusal.
    using RegisterFunction = std::function<void(const char* name, int32_t version, const void* table)>;

    // Registers on the dialog library's own suite kernel by default.
    PaintrigSuiteHelper();
    virtual ~PaintrigSuiteHelper();
    virtual void SetRegisterFunction(std::shared_ptr<RegisterFunction> function);
    // Draw, Supplier, Surface, Path at version 1; a refusal ends it.
    virtual void RegisterSuites();
    // `outSuites` receives the four tables in the same order.
    virtual void AcquireSuites(HBBasicSuite* basic, const void* (*outSuites)[4]);
    virtual void ReleaseSuites(HBBasicSuite* basic);

private:
    std::shared_ptr<RegisterFunction> mRegister;
};

} // namespace tollansdk

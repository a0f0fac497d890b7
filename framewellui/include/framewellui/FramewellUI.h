// FramewellUI: the plug-in settings dialogs run by identifier, and the four
// drawing suites it registers for plug-ins.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "QDR/InterfaceRef.h"
#include "QDR/QDRUnknown.h"
#include "qelcore/String.h"
#include "sdk/HBBasicSuite.h"

namespace paintrig {
class SupplierInterface;
}
namespace qelui::ui {
class UI_Node;
}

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

namespace Frw::UI {

// The dialog identifiers, in dispatch order. Comparison is exact.
extern const zereviz::UTF16String kREDImporterSetupDialogID;
extern const zereviz::UTF16String kPixmoorImporterPrefsDialogID;
extern const zereviz::UTF16String kImporterDPXPrefsDialogID;
extern const zereviz::UTF16String kPlayerFramewellSettingsDialogID;
extern const zereviz::UTF16String kFWDeviceControlDialogID;
extern const zereviz::UTF16String kAsioOverWaveSettingsDialogID;
extern const zereviz::UTF16String kTestDialogID;
extern const zereviz::UTF16String kExporterQuickTimePrefsDialogID;
extern const zereviz::UTF16String kKFFilterImageMatteNameDialogID;

// The interface IDs of the dialogs' data-exchange interfaces (the test
// dialog has none).
inline constexpr QDR::IID kREDImporterSetupDataExchangeIID{
    0x1F20EBBF, 0xD8EC, 0x49E3, {0x88, 0xF1, 0x1F, 0xA9, 0x40, 0xE1, 0x9E, 0x45}};
inline constexpr QDR::IID kPixmoorImporterPrefsDataExchangeIID{
    0x15BF95B1, 0x9AFB, 0x424E, {0x95, 0x95, 0x3E, 0x1A, 0x8C, 0x5A, 0xC6, 0xC2}};
inline constexpr QDR::IID kImporterDPXPrefsDataExchangeIID{
    0x2E84DF12, 0xE143, 0x45AB, {0x96, 0x18, 0xEB, 0x7E, 0x3C, 0x30, 0x7B, 0x38}};
inline constexpr QDR::IID kPlayerFramewellSettingsDataExchangeIID{
    0x27FF238E, 0x9F1E, 0x4743, {0x8B, 0x96, 0x9B, 0x2E, 0x51, 0x46, 0xB8, 0x57}};
inline constexpr QDR::IID kFWDeviceControlDataExchangeIID{
    0x336DD16D, 0x185E, 0x11DB, {0xAF, 0x03, 0x00, 0x16, 0xCB, 0x85, 0xB4, 0x66}};
inline constexpr QDR::IID kAsioOverWaveSettingsDataExchangeIID{
    0x9E43C287, 0x6C6F, 0x477F, {0x80, 0x48, 0xA6, 0x3B, 0x65, 0x33, 0x69, 0xBC}};
inline constexpr QDR::IID kExporterQuickTimePrefsDataExchangeIID{
    0x4D11E270, 0xA834, 0x402B, {0xB5, 0x98, 0xA1, 0x29, 0x76, 0xE5, 0xEE, 0x6E}};
inline constexpr QDR::IID kKFFilterImageMatteNameDataExchangeIID{
    0x0E774309, 0x0516, 0x457F, {0xB9, 0x3C, 0x54, 0x9D, 0xB0, 0x65, 0x07, 0x6C}};

// Registers the four drawing suites with the host when the use count goes
// from 0 to 1; raises PAINTRIG_Exception with the registry's code on a
// refusal (the count is then left as it was). Answers 0.
int32_t Initialize();
// Counts down (never below 0); nothing is unregistered. Answers 0.
int32_t Shutdown();
// Runs the dialog of the identifier modally on the caller's object; true
// when the identifier is known. Errors of the dialog reach the caller.
bool DispatchDialog(const zereviz::UTF16String& dialogID, const QDR::InterfaceRef<QDR::QDRUnknown>& dataExchange,
                    const paintrig::SupplierInterface* supplier, qelui::ui::UI_Node* parent);

} // namespace Frw::UI

// A process-wide registry of platform windows that several components
// share: each registered window has a dependency count, and its owner can
// have it unregistered (and destroyed) once the last dependency is gone.
// Every change is posted to the UI thread on the manager's station.
#pragma once

#include <cstdint>

#include "QDR/Message.h"
#include "QDR/Station.h"
#include "zq/PlatformWindow.h"

namespace Zq::PlatformWindowManager {

template <class T>
class WindowMessage : public QDR::MessageImpl<T> {
public:
    explicit WindowMessage(HWND window) noexcept : mWindow(window) {}
    HWND GetWindow() const noexcept { return mWindow; }

private:
    HWND mWindow;
};

class WindowIsRegisteredMessage : public WindowMessage<WindowIsRegisteredMessage> {
    using WindowMessage::WindowMessage;
};
class WindowHasDependenciesMessage : public WindowMessage<WindowHasDependenciesMessage> {
    using WindowMessage::WindowMessage;
};
class WindowHasNoDependenciesMessage : public WindowMessage<WindowHasNoDependenciesMessage> {
    using WindowMessage::WindowMessage;
};
class WindowIsUnregisteredMessage : public WindowMessage<WindowIsUnregisteredMessage> {
    using WindowMessage::WindowMessage;
};
class WindowWillNowBeDestroyedMessage : public WindowMessage<WindowWillNowBeDestroyedMessage> {
    using WindowMessage::WindowMessage;
};
// Received on the dependency station.
class AddWindowDependencyMessage : public WindowMessage<AddWindowDependencyMessage> {
    using WindowMessage::WindowMessage;
};
class RemoveWindowDependencyMessage : public WindowMessage<RemoveWindowDependencyMessage> {
    using WindowMessage::WindowMessage;
};

// Every contract failure raises the contract-violation error.
void Startup();
void Shutdown();
void Register(HWND window);
uint16_t GetDependencyCount(HWND window);
void UnregisterImmediately(HWND window);
// True when unregistered now; otherwise marked for the last dependency.
bool UnregisterAfterLastDependency(HWND window);
bool UnregisterAndDestroyAfterLastDependency(HWND window);
void AddDependency(HWND window);
void RemoveDependency(HWND window);
QDR::StationID GetStationID();
QDR::StationID GetStationIDForDependencyMessages();

} // namespace Zq::PlatformWindowManager

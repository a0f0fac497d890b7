/*
 * Tracks registered windows and how many dependencies each has, so that unregistering or
 * destroying one can wait until the last is gone. Each window has one word in a map: the low 16
 * bits count, and two bits above them mark what to do at zero. The count changes by direct calls
 * or by messages to a second station, which DependencyListener turns into the same calls. Changes
 * are posted to the UI thread on the manager's own station. Startup must come before the other
 * calls, and nothing here takes a lock.
 */
#include "zq/PlatformWindowManager.h"

#include <map>
#include <memory>

#include "qelcore/Error.h"

namespace Zq::PlatformWindowManager {

namespace {

constexpr char kSourceFile[] = "Src/PlatformWindowManager/PlatformWindowManager";
constexpr uint32_t kCountMask = 0xFFFF;
// The marks lie above the 16-bit count, so counting up or down leaves them alone: 0x10002 means
// two dependencies and an unregister waiting.
constexpr uint32_t kUnregisterMark = 0x10000;
constexpr uint32_t kDestroyMark = 0x20000;

class WindowManager {
public:
    WindowManager() : mStationID(QDR::StationRegistry::RegisterUniqueStation()) {}
    ~WindowManager() { QDR::StationRegistry::DisposeStation(mStationID); }

    bool IsValidPlatformWindow(HWND window) const { return PlatformWindow::IsWindow(window); }
    bool WindowIsRegistered(HWND window) const { return mWindows.count(window) > 0; }

    // Marks are set only while dependencies remain, so a marked word has a count above 0 and word
    // == 0 is a full test for no dependencies.
    std::map<HWND, uint32_t> mWindows;
    QDR::StationID mStationID;
};

// Lets a sender change a window's count with only the dependency station's ID; other messages are
// ignored.
class DependencyListener : public QDR::Listener {
public:
    void HandleMessage(const QDR::Message& message) override;
};

std::unique_ptr<WindowManager> sWindowManager;
std::unique_ptr<DependencyListener> sDependencyListener;
QDR::StationID sDependencyStationID;

void In(bool ok, const char* condition) { zereviz::config::CheckInputContract(ok, condition, kSourceFile, 0); }

void Out(bool ok, const char* condition) { zereviz::config::CheckOutputContract(ok, condition, kSourceFile, 0); }

template <class M>
void Post(HWND window)
{
    QDR::StationUtils::PostMessageToUIThread(sWindowManager->mStationID, M(window), false);
}

// The manager is checked first, because the next two checks go through the pointer. For a window
// that passes, mWindows[window] finds the existing word and inserts none.
void CheckRegistered(HWND window)
{
    In(sWindowManager != nullptr, "sWindowManager != NULL");
    In(sWindowManager->IsValidPlatformWindow(window), "sWindowManager->IsValidPlatformWindow(inPlatformWindow)");
    In(sWindowManager->WindowIsRegistered(window), "sWindowManager->WindowIsRegistered(inPlatformWindow)");
}

// Erasing invalidates references into the map, so a caller must not read the window's word through
// one after this call.
void DoUnregister(HWND window)
{
    sWindowManager->mWindows.erase(window);
    Post<WindowIsUnregisteredMessage>(window);
}

// Both callers unregister first, so the window is already out of the map here.
void DoDestroy(HWND window)
{
    Post<WindowWillNowBeDestroyedMessage>(window);
    PlatformWindow::DestroyWindow(window);
}

void DependencyListener::HandleMessage(const QDR::Message& message)
{
    if (AddWindowDependencyMessage::Matches(message))
        AddDependency(static_cast<const AddWindowDependencyMessage&>(message).GetWindow());
    else if (RemoveWindowDependencyMessage::Matches(message))
        RemoveDependency(static_cast<const RemoveWindowDependencyMessage&>(message).GetWindow());
}

} // namespace

void Startup()
{
    In(sWindowManager == nullptr, "sWindowManager == NULL");
    sWindowManager = std::make_unique<WindowManager>();
    sDependencyStationID = QDR::StationRegistry::RegisterUniqueStation();
    sDependencyListener = std::make_unique<DependencyListener>();
    QDR::StationUtils::AddListener(sDependencyStationID, sDependencyListener.get());
    Out(sWindowManager != nullptr, "sWindowManager != NULL");
    Out(sDependencyListener != nullptr, "sDependencyListener != NULL");
}

// The listener is removed from its station before it is deleted, so no message can reach a dead
// object. Windows still registered are dropped without a message and are not destroyed.
void Shutdown()
{
    In(sWindowManager != nullptr, "sWindowManager != NULL");
    QDR::StationUtils::RemoveListener(sDependencyStationID, sDependencyListener.get());
    QDR::StationRegistry::DisposeStation(sDependencyStationID);
    sWindowManager.reset();
    sDependencyListener.reset();
    Out(sWindowManager == nullptr, "sWindowManager == NULL");
    Out(sDependencyListener == nullptr, "sDependencyListener == NULL");
}

void Register(HWND window)
{
    In(sWindowManager != nullptr, "sWindowManager != NULL");
    In(sWindowManager->IsValidPlatformWindow(window), "sWindowManager->IsValidPlatformWindow(inPlatformWindow)");
    In(!sWindowManager->WindowIsRegistered(window), "!sWindowManager->WindowIsRegistered(inPlatformWindow)");
    sWindowManager->mWindows[window] = 0;
    Post<WindowIsRegisteredMessage>(window);
    Out(sWindowManager->WindowIsRegistered(window), "sWindowManager->WindowIsRegistered(inPlatformWindow)");
}

uint16_t GetDependencyCount(HWND window)
{
    CheckRegistered(window);
    return uint16_t(sWindowManager->mWindows[window] & kCountMask);
}

// Does not wait, unlike the two calls below: the count must already be 0.
void UnregisterImmediately(HWND window)
{
    CheckRegistered(window);
    In(GetDependencyCount(window) == 0, "GetDependencyCount(inPlatformWindow) == 0");
    DoUnregister(window);
    Out(!sWindowManager->WindowIsRegistered(window), "!sWindowManager->WindowIsRegistered(inPlatformWindow)");
}

// Returns true if the window was unregistered now, and false if that is left to the last
// RemoveDependency.
bool UnregisterAfterLastDependency(HWND window)
{
    CheckRegistered(window);
    // A reference, so that the mark reaches the stored word.
    uint32_t& word = sWindowManager->mWindows[window];
    bool ret = false;
    if (word == 0) {
        DoUnregister(window);
        ret = true;
    } else {
        word |= kUnregisterMark;
    }
    Out(!ret || !sWindowManager->WindowIsRegistered(window),
        "!ret || !sWindowManager->WindowIsRegistered(inPlatformWindow)");
    return ret;
}

bool UnregisterAndDestroyAfterLastDependency(HWND window)
{
    CheckRegistered(window);
    uint32_t& word = sWindowManager->mWindows[window];
    bool ret = false;
    if (word == 0) {
        DoUnregister(window);
        DoDestroy(window);
        ret = true;
    } else {
        // Both marks are set together, so a waiting destroy has its unregister waiting too.
        word |= kUnregisterMark | kDestroyMark;
    }
    Out(!ret || !sWindowManager->WindowIsRegistered(window),
        "!ret || !sWindowManager->WindowIsRegistered(inPlatformWindow)");
    return ret;
}

void AddDependency(HWND window)
{
    CheckRegistered(window);
    uint32_t& word = sWindowManager->mWindows[window];
    // The count keeps to its 16 bits: at 65535 further dependencies are refused.
    In((word & kCountMask) != kCountMask, "dependencyCount != 0xFFFF");
    ++word;
    // Only the step from 0 to 1 is announced; the mask keeps waiting marks out of the test.
    if ((word & kCountMask) == 1)
        Post<WindowHasDependenciesMessage>(window);
}

void RemoveDependency(HWND window)
{
    In(sWindowManager != nullptr, "sWindowManager != NULL");
    auto it = sWindowManager->mWindows.find(window);
    // Must hold before the decrement: taking 1 from a count of 0 would borrow from the marks above
    // it.
    In(it != sWindowManager->mWindows.end() && (it->second & kCountMask) != 0, "dependencyCount != 0");
    In(sWindowManager->WindowIsRegistered(window), "sWindowManager->WindowIsRegistered(inPlatformWindow)");
    // A copy, because DoUnregister erases the stored word before the destroy mark is tested.
    // 0x30001 becomes 0x30000: the count is 0, so the window is unregistered and then destroyed.
    // 0x10002 becomes 0x10001 and the function returns early.
    const uint32_t word = --it->second;
    if ((word & kCountMask) != 0)
        return;
    Post<WindowHasNoDependenciesMessage>(window);
    if (word & kUnregisterMark)
        DoUnregister(window);
    if (word & kDestroyMark)
        DoDestroy(window);
}

QDR::StationID GetStationID()
{
    In(sWindowManager != nullptr, "sWindowManager != NULL");
    return sWindowManager->mStationID;
}

// The station that takes add and remove requests; the manager's own announcements go out on the
// one from GetStationID.
QDR::StationID GetStationIDForDependencyMessages()
{
    In(sWindowManager != nullptr, "sWindowManager != NULL");
    return sDependencyStationID;
}

} // namespace Zq::PlatformWindowManager

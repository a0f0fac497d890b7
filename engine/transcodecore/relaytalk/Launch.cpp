#include "transcodecore/relaytalk/Launch.h"

#include <cstring>
#include <string>

#include "Win32/Process.h"
#include "Win32/Window.h"
#include "transcodecore/relaytalk/Context.h"

namespace RelaytalkUtils {

using ZjqObjects::SoString;

bool startProgram(const char* path, const char* arguments, bool minimized, uint32_t& processId)
{
    processId = 0;
    if (!path || !*path)
        return false;
    if (std::strncmp(path, "https://", 8) == 0) {
        std::string url(path);
        url += "?sender=";
        if (ZjqObjects::RelaytalkContext* main = ZjqObjects::RelaytalkContext::mainContext())
            if (ZjqObjects::Relaytalk* endpoint = main->mainEndpoint())
                url += endpoint->name().text();
        return Win32::OpenUrl(url);
    }
    return Win32::StartProcess(path, arguments ? arguments : "", minimized, processId);
}

SoString resolveShortcut(const char* path) { return SoString(Win32::ResolveLink(path ? path : "").c_str()); }

bool isProcessAlive(uint32_t processId) { return Win32::IsProcessAlive(processId); }

void bringWindowToFront(const char* windowClass, int32_t mode)
{
    if (mode < 0 || mode > 2 || !windowClass || !*windowClass)
        return;
    Win32::WindowFace& face = Win32::GetWindowFace();
    const uint32_t lockTimeout = face.foregroundLockTimeout();
    face.setForegroundLockTimeout(0);
    Win32::WindowHandle window = face.findWindow(windowClass);
    if (window && mode != 0) {
        Win32::WindowHandle chosen = 0;
        for (Win32::WindowHandle w : face.threadWindows(window))
            if (face.isEnabled(w) && face.hasChildWindow(w) && face.hasSystemMenu(w)) {
                const Win32::WindowHandle owner = face.owner(w);
                chosen = owner ? owner : w;
                break;
            }
        window = chosen;
    }
    if (window) {
        const uint32_t foreground = face.foregroundThread();
        const uint32_t own = face.threadOf(window);
        if (face.belongsToThisProcess(window) && face.hasWindowProcedure(window) && foreground != own &&
            face.attachInput(foreground, own, true)) {
            face.show(window, face.isMinimized(window));
            face.setForeground(window);
            face.repaint(window);
            face.attachInput(foreground, own, false);
        } else {
            face.setForegroundLockTimeout(0);
            face.setForeground(window);
        }
    }
    face.setForegroundLockTimeout(lockTimeout);
}

}  // namespace RelaytalkUtils

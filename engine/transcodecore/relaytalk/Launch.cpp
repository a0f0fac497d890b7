#include "transcodecore/relaytalk/Launch.h"

#include <cstring>
#include <string>

#include "Win32/Crypto.h"
#include "Win32/Process.h"
#include "Win32/Window.h"
#include "transcodecore/relaytalk/Context.h"
#include "transcodecore/relaytalk/Message.h"
#include "transcodecore/relaytalk/Stream.h"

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

bool ping(const char* own, const char* target, const char* type, uint32_t serial)
{
    const SoString from(own ? own : ""), to(target ? target : "");
    if (from == to)
        return true;
    ZjqObjects::InterAppStream* stream = ZjqObjects::processStream();
    if (!stream || to.isEmpty())
        return false;
    // A name that could be taken has nobody listening under it.
    if (stream->canCreate(to.text(), false))
        return false;
    ZjqObjects::Relaytalk::Message message;
    message.setTarget(to.text());
    message.setType(type ? type : "ping");
    message.setSerialNumber(serial);
    SoString sender(from);
    sender.append("#");
    sender.append(message.type());
    for (int tries = 0; tries < 10 && !stream->canCreate(sender.text(), false); ++tries) {
        uint8_t bytes[4] = {};
        Win32::RandomBytes(bytes, sizeof bytes);
        sender = from;
        sender.append("_");
        sender.appendNumber(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                            uint32_t(bytes[3]) << 24);
        sender.append("#");
        sender.append(message.type());
    }
    message.setSender(sender.text());
    SoString text;
    if (!stream->isOpen() || !message.toWireText(text))
        return false;
    return stream->send(to.text(), text);
}

} // namespace RelaytalkUtils

/*
 * Prints the video-out components that the client reports, each with its display modes beneath it,
 * as text on a console stream. Registration hands the console registry a name, a help text and a
 * factory function. The factory makes the command object, whose Execute obtains the client, asks
 * it for the list and writes it out, passing each number through Number on the way.
 */
#include "QTVOutGetAllComponents.h"

#include <sstream>

#include "QDR/Exceptions.h"
#include "qt32link/QT32Link.h"

namespace QT32Link {

namespace {

using zereviz::UTF16OutputStream;
using zereviz::UTF16String;
using zereviz::utility::AsciiToUTF16;

// Never destroyed: a manager may be made, and register the command, while
// the process ends (a session closing on the communication thread).
const UTF16String& Name()
{
    static const UTF16String* name = new UTF16String(AsciiToUTF16("QT.VOutGetAllComponents"));
    return *name;
}
const UTF16String& Help()
{
    static const UTF16String* help = new UTF16String(AsciiToUTF16(
        "QT.VOutGetAllComponents - List the available QT VOut components. Can be used before calling other commands "
        "which needs to know which component you want to work with."));
    return *help;
}

// Numbers go through a narrow stream with the wide stream's formatting: a
// wide stream of char16_t has no number formatting of its own.
template <class T>
UTF16String Number(const UTF16OutputStream& out, T value)
{
    std::ostringstream text;
    // Only flags and precision carry over, not width or fill. With the default precision of 6,
    // 29.970029 comes out as 29.97.
    text.flags(out.flags());
    text.precision(out.precision());
    text << value;
    return AsciiToUTF16(text.str());
}

zereviz::console::Command* CreateQTVOutGetAllComponents(const UTF16String& name, const UTF16String& help)
{
    // Each call makes a new command object and returns it as a raw pointer.
    return new QTVOutGetAllComponents(name, help);
}

} // namespace

void QTVOutGetAllComponents::Execute(const UTF16String&, UTF16OutputStream& out)
{
    QDR::InterfaceRef<IQT32Link> link = Create();
    // Checked before any output, so a missing client leaves the stream untouched.
    if (!link)
        throw QDR::NullInterfaceException();
    // If the call leaves this empty, the heading reports 0 and no component blocks follow.
    std::vector<QT32Service::QTVOutComponent> components;
    link->GetQTVOutComponents(components);
    out << u"QT32Link->GetQTVOutComponents returned a container of " << Number(out, components.size()) << u" components"
        << u'\n';
    // Flushing after each block lets finished lines reach the reader before the next block is
    // built.
    out.flush();
    for (size_t i = 0; i < components.size(); ++i) {
        const QT32Service::QTVOutComponent& component = components[i];
        // Names are held as UTF-8 in the records and converted for the UTF-16 stream.
        out << u"Component [" << Number(out, i) << u"] - " << zereviz::utility::UTF8to16(component.mVOutComponentName)
            << u'\n';
        out.flush();
        out << u"Display Modes Total [" << Number(out, component.mDisplayModes.size()) << u"] - " << u'\n';
        out.flush();
        for (size_t j = 0; j < component.mDisplayModes.size(); ++j) {
            const QT32Service::QTVOutDisplayModeInfo& mode = component.mDisplayModes[j];
            out << u"---------------------------------------------------" << u'\n';
            out << u"Display Mode " << zereviz::utility::UTF8to16(mode.mDisplayModeName) << u" - [ " << Number(out, j)
                << u" ]" << u'\n';
            out << u"Display Width - " << Number(out, mode.mWidth) << u'\n';
            out << u"Display Height - " << Number(out, mode.mHeight) << u'\n';
            out << u"Display Resolution X (float) - " << Number(out, mode.mResolution_XFloat) << u'\n';
            out << u"Display Resolution Y (float) - " << Number(out, mode.mResolution_YFloat) << u'\n';
            out << u"Display Refresh (float) - " << Number(out, mode.mRefresh_Float) << u'\n';
            out << u"Display PixelType (QT) - " << Number(out, mode.mQTPixelType) << u'\n';
            out.flush();
        }
    }
    out << u'\n';
    out.flush();
}

void RegisterQTVOutGetAllComponents()
{
    // Name and Help build their strings on the first call; later calls pass the same two objects.
    zereviz::console::CommandRegistry::RegisterCommand(Name(), Help(), CreateQTVOutGetAllComponents);
}

} // namespace QT32Link

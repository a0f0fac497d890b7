/*
 * Starts and stops the sound library for any number of users, with a start count under one lock.
 * The first start registers the classes with their creation functions, tries to bring up an audio
 * driver in interactive applications, and publishes the error station and the sequence audio
 * suite. Later starts only raise the count, apart from the plug-in loader, which is called for
 * each one. The stop that brings the count back to 0 disposes of the station, detaches the monitor
 * mixer and lets go of the current host.
 */
#include "soundkit/SoundKit.h"

#include "AsioHost.h"
#include "KLX/KLX.h"
#include "QDR/ClassFactory.h"
#include "QDR/CriticalSection.h"
#include "QDR/Station.h"
#include "SoundKitInternal.h"
#include "qelcore/Debug.h"
#include "qelcore/Error.h"
#include "soundkit/ChannelMap.h"

#if SOUNDKIT_HAVE_PLUGLOADER
#include "plugloader/PlugLoader.h"
#endif

namespace Zq {

const QDR::ImmutableString kPlayerErrorStation{"Zq.Player.Error"};

// May build the host, and then throws QDR::StartupException when no driver starts.
IAsioHostRef GetAsioHost() { return AsioHost::Instance(); }

namespace {

QDR::CriticalSection& ModuleLock()
{
    // A function-local static is built on first use and safely so across threads, so the lock does
    // not depend on the order of static initialisation.
    static QDR::CriticalSection lock;
    return lock;
}
// Read and written only under ModuleLock.
int32_t sStartCount = 0;

// Gates both setting the current host at the first start and clearing it at the last stop.
bool IsInteractive() { return !KLX::GetIsHeadless() && KLX::GetApplicationType() != 8; }

void CategoriesOf(std::vector<QDR::GUID>& out) { QDR::QDRGetClassCategories(out); }

template <class Face>
void Hand(QDR::InterfaceRef<Face> object, QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    QDR::InterfaceRef<QDR::QDRUnknown> unknown = QDR::QueryInterfaceRef<QDR::QDRUnknown>(object.Get_NoThrow());
    if (!unknown)
        throw QDR::InterfaceNotFoundException(QDR::QDRUnknown::kIID);
    // Assigned only after the check, so a failed creation leaves the caller's reference as it was.
    out = std::move(unknown);
}

void CreateAsioHost(QDR::InterfaceRef<QDR::QDRUnknown>& out) { Hand(AsioHost::Instance(), out); }
void CreateChannelMapInput(QDR::InterfaceRef<QDR::QDRUnknown>& out) { Hand(QDR::MakeObject<ChannelMapInput>(), out); }
void CreateChannelMapOutput(QDR::InterfaceRef<QDR::QDRUnknown>& out) { Hand(QDR::MakeObject<ChannelMapOutput>(), out); }
void CreateMonitorMixer(QDR::InterfaceRef<QDR::QDRUnknown>& out) { Hand(detail::GetMonitorMixer(), out); }
void CreatePluginSoundRender(QDR::InterfaceRef<QDR::QDRUnknown>& out) { Hand(detail::CreatePluginSoundRender(), out); }

} // namespace

namespace SoundKit {

int32_t Initialize()
{
#if SOUNDKIT_HAVE_PLUGLOADER
    // Runs on every call and before the lock is taken; Shutdown pairs it with one loader stop for
    // each counted start.
    Zq::PlugLoader::Initialize();
#endif
    QDR::CriticalSectionLock lock(ModuleLock());
    if (sStartCount == 0) {
        QDR::ClassFactory::RegisterQDRClass(kAsioHostClassID, "kAsioHostClassID", "AsioHost", &CreateAsioHost,
                                            &CategoriesOf);
        QDR::ClassFactory::RegisterQDRClass(kChannelMapInputClassID, "kChannelMapInputClassID", "ChannelMapInput",
                                            &CreateChannelMapInput, &CategoriesOf);
        QDR::ClassFactory::RegisterQDRClass(kChannelMapOutputClassID, "kChannelMapOutputClassID", "ChannelMapOutput",
                                            &CreateChannelMapOutput, &CategoriesOf);
        QDR::ClassFactory::RegisterQDRClass(kMonitorMixerClassID, "kMonitorMixerClassID", "MonitorMixer",
                                            &CreateMonitorMixer, &CategoriesOf);
        if (IsInteractive()) {
            // A machine without a working driver still starts; the host is
            // tried again when somebody asks for it.
            try {
                detail::SetCurrentAsioHost(AsioHost::Instance());
            } catch (const QDR::StartupException&) {
                zereviz::debug::Trace(zereviz::debug::FormatTraceLine("QVT", 1, "no audio driver could be started"));
            } catch (int32_t) {
                // Driver failures can also arrive as a bare int32_t result code. Other exception
                // types pass through to the caller, before the count is raised.
                zereviz::debug::Trace(zereviz::debug::FormatTraceLine("QVT", 1, "no audio driver could be started"));
            }
        }
        QDR::ClassFactory::RegisterQDRClass(kPluginSoundRenderClassID, "kPluginSoundRenderClassID", "PluginSoundRender",
                                            &CreatePluginSoundRender, &CategoriesOf);
        QDR::StationRegistry::RegisterStation(kPlayerErrorStation);
        const int sperr = detail::RegisterSequenceAudioSuite();
        zereviz::config::CheckOutputContract(sperr == kQJNoErrorValue, "sperr == kQJNoError", "Src/SoundKit", __LINE__);
    }
    // Raised last, so only a start that got through is counted.
    ++sStartCount;
    return 0;
}

int32_t Shutdown()
{
    QDR::CriticalSectionLock lock(ModuleLock());
    // A stop without a start changes nothing, so the count stays balanced.
    if (sStartCount == 0)
        return 0;
    // After two starts the first stop goes from 2 to 1 and tears nothing down; the second reaches
    // 0 and does.
    if (--sStartCount == 0) {
        QDR::StationRegistry::DisposeStation(kPlayerErrorStation);
        // Ends playback before the current host is let go below.
        detail::DetachMonitorMixer();
        if (IsInteractive())
            detail::SetCurrentAsioHost(IAsioHostRef());
    }
#if SOUNDKIT_HAVE_PLUGLOADER
    Zq::PlugLoader::Shutdown();
#endif
    return 0;
}

int32_t GetStartCount()
{
    // The value is exact only while the lock is held; another thread may change it once this
    // returns.
    QDR::CriticalSectionLock lock(ModuleLock());
    return sStartCount;
}

} // namespace SoundKit
} // namespace Zq

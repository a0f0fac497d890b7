// Without the plug-in loader there are no callback IDs, so the sequence
// audio suite is not published; the renderer class still is.
#include "SoundKitInternal.h"
#include "soundkit/PluginSoundRender.h"

namespace Zq::detail {

int RegisterSequenceAudioSuite() { return 0; }
const SequenceAudioSuite* GetSequenceAudioSuite() { return nullptr; }
QDR::InterfaceRef<QDR::QDRUnknown> CreatePluginSoundRender()
{
    return QDR::QueryInterfaceRef<QDR::QDRUnknown>(QDR::MakeObject<PluginSoundRender>());
}

} // namespace Zq::detail

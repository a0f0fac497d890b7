// What the library's start-up needs of its other parts.
#pragma once

#include "QDR/InterfaceRef.h"
#include "sdk/SequenceAudioSuite.h"

namespace Zq {

inline constexpr int kQJNoErrorValue = 0;

namespace detail {
// Publishes "Framewell Sequence Audio Suite" version 1; the registry's
// answer (0 on success).
int RegisterSequenceAudioSuite();
// Hands the monitor mixer an empty renderable (ending any playback), when
// the mixer is part of this build.
void DetachMonitorMixer();
QDR::InterfaceRef<QDR::QDRUnknown> GetMonitorMixer();
QDR::InterfaceRef<QDR::QDRUnknown> CreatePluginSoundRender();
// The suite table (null without the plug-in loader).
const SequenceAudioSuite* GetSequenceAudioSuite();
} // namespace detail

} // namespace Zq

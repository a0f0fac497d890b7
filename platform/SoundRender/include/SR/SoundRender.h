// Everything SoundRender offers, for callers that use most of it.
#pragma once

#include "SR/AudioBuffer.h"
#include "SR/AudioChannelMix.h"
#include "SR/AudioPrefetch.h"
#include "SR/AudioRenderContext.h"
#include "SR/AudioResampler.h"
#include "SR/Catalogue.h"

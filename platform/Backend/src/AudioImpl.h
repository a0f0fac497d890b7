// What the sequence renderer reads of a sequence: the spans of audio on its
// tracks and where each comes from.
#pragma once

#include <functional>
#include <vector>

#include "BE/Audio.h"
#include "BE/Component.h"
#include "BE/Sequence.h"

namespace BE::detail {

struct AudioSegment {
    qelmediatypes::TickTime start, end; // in the sequence
    qelmediatypes::TickTime in;         // media time at start
    IAudioSourceRef source;             // or
    ISequenceRef nested;                // a sequence played as a clip
    IComponentParamRef volume;          // the track's, when it has one
    bool writesAutomation = false;      // the track records its volume while playing
};

// What a renderer mixes: the segments (read when it starts) in a layout
// and at a rate.
struct AudioProgram {
    Kvx::AudioChannelType channelType = Kvx::kAudioChannelType_Stereo;
    FrameRate rate;
    std::function<void(std::vector<AudioSegment>&)> collect;
};

// Every audio clip item of the sequence's audio tracks.
void CollectAudioSegments(ISequence* sequence, std::vector<AudioSegment>& out);
// The mix of a sequence's audio tracks in its own channel type and rate.
IAudioRenderableRef CreateSequenceRenderable(const ISequenceRef& sequence);
// The audio of one source, from its start.
IAudioRenderableRef CreateSourceRenderable(const IAudioSourceRef& source);

} // namespace BE::detail

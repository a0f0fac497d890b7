// The sequence audio suite: plug-ins name their export and their renderer
// by callback instance ID; every entry point catches what it calls.
#include "HoneybellSupport/HoneybellSupport.h"
#include "SoundKitInternal.h"
#include "plugloader/CallbackInstanceID.h"
#include "plugloader/SDKConversions.h"
#include "sdk/SequenceAudioSuite.h"
#include "soundkit/PluginSoundRender.h"

namespace Zq {

namespace {

// Turns a plug-in's ID into the container that makes and takes back its renderers. The result can
// be empty, so callers test it before use.
QDR::InterfaceRef<IAudioRenderContainer> ContainerOf(int32_t pluginID)
{
    return QDR::QueryInterfaceRef<IAudioRenderContainer>(GetRefFromCallbackInstanceID(pluginID));
}

// Finds the renderer behind an ID that MakeAudioRenderer gave out. An ID with no object, or an
// object that refuses the interface, gives an empty reference instead of an error.
IPluginSoundRenderRef RendererOf(int32_t renderID)
{
    QDR::InterfaceRef<QDR::QDRUnknown> object = GetRefFromCallbackInstanceID(renderID);
    void* out = nullptr;
    IPluginSoundRenderRef ref;
    // The query hands over a counted reference in a raw pointer; Attach takes that count over, so
    // it is given back once, when the last holder goes.
    if (object && object->QueryInterface(kIID_IPluginSoundRenderAlias, &out) == QDR::kSuccess && out)
        ref.Attach(static_cast<IPluginSoundRender*>(out));
    return ref;
}

// Renderers of another making count as ready: only ours can say.
bool IsReady(const IPluginSoundRenderRef& renderer)
{
    void* out = nullptr;
    if (renderer->QueryInterface(kIID_PluginSoundRenderObject, &out) != QDR::kSuccess || !out)
        return true;
    // Held so that the reference gained by the query is dropped on return.
    IPluginSoundRenderRef held;
    held.Attach(static_cast<IPluginSoundRender*>(out));
    // The downcast rests on the query above: only an object that answers
    // kIID_PluginSoundRenderObject gets this far.
    return static_cast<PluginSoundRender*>(held.Get())->IsReady();
}

// Asks the plug-in's container for a renderer, checks that it can deliver, then files it under a
// new ID for the other entry points.
int32_t MakeAudioRenderer(int32_t pluginID, int64_t startTicks, CwlAudioChannelType channelType,
                          CwlAudioSampleType sampleType, float sampleRate, int32_t* outRenderID)
{
    try {
        // Cleared before anything can fail, so the early return and the exception path both leave
        // 0 behind.
        if (outRenderID)
            *outRenderID = 0;
        QDR::InterfaceRef<IAudioRenderContainer> container = ContainerOf(pluginID);
        // No export behind the ID: the suite's own failure value, which the
        // exporters already handle.
        if (!container)
            return kSequenceAudioFailure;
        const qelmediatypes::FrameRate rate{static_cast<double>(sampleRate)};
        const qelmediatypes::TickTime start = qelmediatypes::TickTime::TicksToTime(startTicks);
        IPluginSoundRenderRef renderer;
        const int32_t r = container->CreatePluginSoundRender(start, SDKToBEAudioSampleType(sampleType),
                                                             SDKToBEAudioChannelType(channelType), rate, renderer);
        int32_t result = kSequenceAudioNoError;
        // Only negative results are errors: kResultTooManyChannels becomes the channel type
        // refusal, other negative values the general failure, and 0 or a positive value stays
        // kSequenceAudioNoError.
        if (r < 0)
            result = r == kResultTooManyChannels ? kSequenceAudioChannelTypeRefused : kSequenceAudioFailure;
        // A renderer whose mixer did not start would deliver nothing: hand it
        // back and answer failure, so the plug-in does not export silence.
        if (renderer && result == kSequenceAudioNoError && !IsReady(renderer)) {
            container->ReleasePluginSoundRender(renderer);
            // Emptying the reference also skips the block below, so a renderer handed back never
            // gets an ID.
            renderer.Reset();
            result = kSequenceAudioFailure;
        }
        if (renderer) {
            const int32_t id = CreateUniqueCallbackInstanceID(QDR::QueryInterfaceRef<QDR::QDRUnknown>(renderer));
            if (outRenderID)
                *outRenderID = id;
        }
        return result;
    } catch (...) {
        return kSequenceAudioException;
    }
}

// Answers 0 even when the container or the renderer is not found; only an exception gives another
// value.
int32_t ReleaseAudioRenderer(int32_t pluginID, int32_t renderID)
{
    try {
        QDR::InterfaceRef<IAudioRenderContainer> container = ContainerOf(pluginID);
        if (!container)
            return 0;
        IPluginSoundRenderRef renderer = RendererOf(renderID);
        if (renderer) {
            // The container goes first: if it throws, the ID is still in the map.
            container->ReleasePluginSoundRender(renderer);
            RemoveIDFromInstanceIDMap(renderID);
        }
        return 0;
    } catch (...) {
        return kSequenceAudioException;
    }
}

// An ID without a renderer answers 0 and leaves the channel arrays unwritten. Any non-zero clip
// value turns clipping on.
int32_t GetAudio(int32_t renderID, uint32_t frameCount, float** channelArrays, char clip)
{
    try {
        IPluginSoundRenderRef renderer = RendererOf(renderID);
        return renderer ? renderer->GetAudio(frameCount, channelArrays, clip != 0) : 0;
    } catch (...) {
        return kSequenceAudioException;
    }
}

// The answer is 0 whether the renderer was reset, was not found or threw.
int32_t ResetAudioToStart(int32_t renderID)
{
    try {
        if (IPluginSoundRenderRef renderer = RendererOf(renderID))
            renderer->ResetToStart();
    } catch (...) {
    }
    return 0;
}

// Only bad arguments give a failure. With an unknown ID or an exception inside, the answer is
// still 0 and outFrames may hold what the caller put there.
int32_t GetMaxBlip(int32_t renderID, int64_t ticksPerFrame, int32_t* outFrames)
{
    try {
        // A frame of no length has no sample count.
        if (ticksPerFrame <= 0 || !outFrames)
            return kSequenceAudioFailure;
        if (IPluginSoundRenderRef renderer = RendererOf(renderID))
            renderer->GetMaxFramesPerFrame(qelmediatypes::FrameRate::Create(ticksPerFrame), *outFrames);
    } catch (...) {
    }
    return 0;
}

// Filled by position, so the entries must keep the order of the SequenceAudioSuite fields.
const SequenceAudioSuite sSuite = {&MakeAudioRenderer, &ReleaseAudioRenderer, &GetAudio, &ResetAudioToStart,
                                   &GetMaxBlip};

} // namespace

namespace detail {

int RegisterSequenceAudioSuite()
{
    // The registry gets the table's address, which stays good because the table has static
    // storage.
    return Zq::HoneybellSupport::RegisterSuite(kSequenceAudioSuiteName, kSequenceAudioSuiteVersion, &sSuite);
}

const SequenceAudioSuite* GetSequenceAudioSuite() { return &sSuite; }

// Makes a new renderer for each call; the class factory reaches it through SoundKit.cpp.
QDR::InterfaceRef<QDR::QDRUnknown> CreatePluginSoundRender()
{
    return QDR::QueryInterfaceRef<QDR::QDRUnknown>(QDR::MakeObject<PluginSoundRender>());
}

} // namespace detail
} // namespace Zq

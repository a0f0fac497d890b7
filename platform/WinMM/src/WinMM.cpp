// Wave devices over ALSA PCMs: each open device has one thread that moves
// the queued buffers through the PCM in order, keeps the device's pace and
// returns every buffer done through the caller's function.
#include "WinMM/WinMM.h"

#include <alsa/asoundlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "WinMM/DeviceList.h"

using Clock = std::chrono::steady_clock;

namespace {

// ---- test hooks ---------------------------------------------------------

struct Hooks {
    // Guards the other fields. The one condition variable serves both the hung calls and the tests
    // that wait for calls to hang.
    std::mutex m;
    std::condition_variable cv;
    std::set<std::tuple<bool, uint32_t, WinMM::Call>> armed;
    // Counts releases instead of holding a flag, so a release frees the calls hanging at that
    // moment and leaves nothing set for later ones.
    uint64_t releases = 0;
    int hung = 0;
};
// A function-local static is built on first use, and its initialisation is thread-safe by the
// language's rules.
Hooks& TheHooks()
{
    static Hooks h;
    return h;
}

// Blocks the calling thread if the entry lists this call or a test has armed it. Callers must not
// hold a stream or registry lock here, since the wait lasts until ReleaseHungCalls.
void MaybeHang(const WinMM::DeviceEntry& entry, uint32_t id, WinMM::Call call)
{
    Hooks& h = TheHooks();
    std::unique_lock l(h.m);
    bool hang = std::find(entry.hangs.begin(), entry.hangs.end(), call) != entry.hangs.end();
    // Erasing uses up the armed hang, so it works once, whereas the entry's own list is left as it
    // is.
    if (h.armed.erase({entry.input, id, call}) > 0)
        hang = true;
    if (!hang)
        return;
    // Taken under the lock before waiting: with 4 releases so far, the call waits until the count
    // is no longer 4, and spurious wake-ups change nothing.
    const uint64_t generation = h.releases;
    ++h.hung;
    // Wakes WaitForHungCalls, which watches the count just raised.
    h.cv.notify_all();
    h.cv.wait(l, [&] { return h.releases != generation; });
    --h.hung;
    h.cv.notify_all();
}

// The first match in the entry's list decides when a call is listed more than once.
uint32_t Failure(const WinMM::DeviceEntry& entry, WinMM::Call call)
{
    for (auto& [c, code] : entry.failures)
        if (c == call)
            return code;
    return MMSYSERR_NOERROR;
}

// ---- open devices -------------------------------------------------------

struct Stream {
    // The fields down to instance are set before the thread starts and not changed afterwards, so
    // they are read without the lock.
    bool input = false;
    uint32_t id = 0;
    WinMM::DeviceEntry entry;
    snd_pcm_t* pcm = nullptr;
    uint32_t rate = 0;
    uint32_t frameBytes = 0;
    DWORD_PTR callback = 0;
    DWORD_PTR instance = 0;

    // Guards the queue and the state below it. It is released around PCM transfers and the
    // caller's function.
    std::mutex m;
    std::condition_variable cv;
    std::deque<WAVEHDR*> queue;
    // The buffer taken off the queue but not yet returned. Without it, Close and Reset would take
    // an empty queue for an idle device while a transfer is running.
    WAVEHDR* current = nullptr;
    bool running = false;
    bool closing = false;
    bool resetPending = false;
    // The moment at which the buffers handled so far will have played out at the nominal rate.
    Clock::time_point due;
    int64_t returned = 0;
    std::thread thread;

    void Loop();
    void Return(WAVEHDR* h);
};

// Holds the open streams, which doubles as the check on handles, and the count of opens in
// progress. Its condition variable signals changes to both.
struct Registry {
    std::mutex m;
    std::condition_variable cv;
    std::set<Stream*> open;
    int opening = 0; // opens under way, a hung one included
};
Registry& TheRegistry()
{
    static Registry r;
    return r;
}

// Looks the pointer up by value without following it, so a null or already closed handle gives
// null instead of a read through it.
Stream* Find(void* handle)
{
    Registry& r = TheRegistry();
    std::lock_guard l(r.m);
    auto* s = static_cast<Stream*>(handle);
    return r.open.count(s) ? s : nullptr;
}

// Must be called without the stream's lock, because the caller's function may queue buffers or
// reset the device, and both take that lock. With no function given, the header's flags are the
// sole notice.
void Stream::Return(WAVEHDR* h)
{
    if (callback) {
        if (input)
            reinterpret_cast<WaveInCallback>(callback)(reinterpret_cast<HWAVEIN>(this), WIM_DATA, instance,
                                                       DWORD_PTR(h), 0);
        else
            reinterpret_cast<WaveOutCallback>(callback)(reinterpret_cast<HWAVEOUT>(this), WOM_DONE, instance,
                                                        DWORD_PTR(h), 0);
    }
}

// Moves frames until none are left, going on after partial transfers. Errors and empty transfers
// share a budget of 8 tries for the whole buffer, and success does not renew it. Giving up is not
// reported, so the callers return the buffer as done either way.
void Transfer(snd_pcm_t* pcm, bool input, char* data, snd_pcm_uframes_t frames, uint32_t frameBytes)
{
    int tries = 0;
    while (frames > 0 && tries < 8) {
        snd_pcm_sframes_t n = input ? snd_pcm_readi(pcm, data, frames) : snd_pcm_writei(pcm, data, frames);
        if (n < 0) {
            ++tries;
            if (snd_pcm_recover(pcm, int(n), 1) < 0)
                return;
            continue;
        }
        if (n == 0) {
            ++tries;
            continue;
        }
        data += size_t(n) * frameBytes;
        frames -= snd_pcm_uframes_t(n);
    }
}

// The body of the device's thread. A pass either hands back the queue for a reset, ends for a
// close, or takes one buffer through transfer, pacing and return. The lock is held except during
// transfers and callbacks.
void Stream::Loop()
{
    std::unique_lock l(m);
    for (;;) {
        cv.wait(l, [&] { return closing || resetPending || (running && !queue.empty()); });
        // Reset comes before closing and playing, so queued buffers go back before the thread can
        // end or start another one.
        if (resetPending) {
            std::deque<WAVEHDR*> back;
            // The queue is moved aside so that a callback can add buffers while this list is being
            // walked.
            back.swap(queue);
            for (WAVEHDR* h : back) {
                // The flags change before the callback, because Queue refuses a header still
                // marked WHDR_INQUEUE and the callback may want to queue it again.
                h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
                ++returned;
                l.unlock();
                Return(h);
                l.lock();
            }
            // Buffers queued by the callbacks meanwhile go back too.
            if (queue.empty())
                resetPending = false;
            // Reset waits for resetPending to clear, so it has to be woken here.
            cv.notify_all();
            continue;
        }
        if (closing)
            return;
        WAVEHDR* h = queue.front();
        queue.pop_front();
        current = h;
        // Counts whole frames: 1003 bytes at 4 bytes a frame give 250 frames, and the last 3 bytes
        // are not transferred.
        const uint32_t frames = frameBytes ? h->dwBufferLength / frameBytes : 0;
        l.unlock();
        if (input)
            std::memset(h->lpData, 0, h->dwBufferLength);
        Transfer(pcm, input, h->lpData, frames, frameBytes);
        // This is the amount asked for in whole frames, 1000 bytes for a buffer of 1003, with any
        // part not captured left as silence.
        if (input)
            h->dwBytesRecorded = frames * frameBytes;
        l.lock();
        if (entry.pacing == WinMM::Pacing::Nominal && rate > 0) {
            // A buffer is done when its time has passed since the device
            // started (or since the queue last ran dry).
            const Clock::time_point now = Clock::now();
            // After a gap the pace starts again from now, so time spent idle is not made up by
            // returning later buffers too early.
            if (due < now)
                due = now;
            // Adding to the previous due time stops small delays from piling up. Two buffers of
            // 4800 frames at 48000 Hz, taken up at time 0, are due at 100 ms and 200 ms even if
            // the first wakes a little late.
            due += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(frames) / rate));
            // A reset or close ends the wait early, and the buffer is then returned at once.
            cv.wait_until(l, due, [&] { return closing || resetPending; });
        }
        // Cleared before the callback, but a waiting Reset still holds on: resetPending is cleared
        // by this same thread after the callback has returned.
        current = nullptr;
        h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        ++returned;
        l.unlock();
        Return(h);
        l.lock();
        cv.notify_all();
    }
}

// ---- formats ------------------------------------------------------------

bool AlsaFormat(const WAVEFORMATEX* f, snd_pcm_format_t& out)
{
    bool isFloat = f->wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    uint16_t valid = f->wBitsPerSample;
    if (f->wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        // The extended record is 40 bytes and the basic one 18, so the extra part must be at least
        // 22 bytes before the larger copy below may read it.
        if (f->cbSize < 22)
            return false;
        // The record is packed: its fields are read by copy, never bound.
        WAVEFORMATEXTENSIBLE x;
        std::memcpy(&x, f, sizeof(x));
        WinGuid sub;
        std::memcpy(&sub, reinterpret_cast<const char*>(f) + offsetof(WAVEFORMATEXTENSIBLE, SubFormat), sizeof(sub));
        if (sub == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT)
            isFloat = true;
        else if (!(sub == KSDATAFORMAT_SUBTYPE_PCM))
            return false;
        // Zero means not stated, so the container size stands.
        if (x.Samples.wValidBitsPerSample)
            valid = x.Samples.wValidBitsPerSample;
    } else if (f->wFormatTag != WAVE_FORMAT_PCM && f->wFormatTag != WAVE_FORMAT_IEEE_FLOAT) {
        return false;
    }
    if (isFloat) {
        if (f->wBitsPerSample != 32)
            return false;
        out = SND_PCM_FORMAT_FLOAT_LE;
        return true;
    }
    switch (f->wBitsPerSample) {
    case 8: out = SND_PCM_FORMAT_U8; return true;
    case 16: out = SND_PCM_FORMAT_S16_LE; return true;
    // Packed samples of three bytes each, unlike 24 bits held in a 32-bit container.
    case 24: out = SND_PCM_FORMAT_S24_3LE; return true;
    case 32: out = valid == 24 ? SND_PCM_FORMAT_S24_LE : SND_PCM_FORMAT_S32_LE; return true;
    default: return false;
    }
}

// Opens by name in ALSA's global configuration, or inside the entry's own text when there is one.
// That text is loaded into a private tree, so its names do not reach other devices. As in ALSA, a
// negative result is an error.
int OpenPcm(const WinMM::DeviceEntry& e, snd_pcm_t** pcm)
{
    const snd_pcm_stream_t stream = e.input ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
    if (e.config.empty())
        return snd_pcm_open(pcm, e.pcm.c_str(), stream, 0);
    snd_config_t* config = nullptr;
    if (int r = snd_config_top(&config); r < 0)
        return r;
    snd_input_t* in = nullptr;
    int r = snd_input_buffer_open(&in, e.config.data(), ssize_t(e.config.size()));
    if (r >= 0) {
        r = snd_config_load(config, in);
        snd_input_close(in);
    }
    if (r >= 0)
        r = snd_pcm_open_lconf(pcm, e.pcm.c_str(), stream, 0, config);
    // The tree is freed on both the success and the failure path once the open has been tried.
    snd_config_delete(config);
    return r;
}

// Shared by both directions. The checks run in a fixed order of device, format, handle and flags,
// which decides the code reported when several are wrong. A query goes through the same PCM open
// and parameter setup, then closes the PCM without making a stream.
template <class Handle, class Callback>
MMRESULT Open(bool input, Handle* handle, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
              DWORD_PTR instance, DWORD flags)
{
    const std::vector<WinMM::DeviceEntry> devices = WinMM::Devices(input);
    // The mapper means the first device here; the preferred flag plays no part in opening.
    if (deviceId == WAVE_MAPPER)
        deviceId = 0;
    if (deviceId >= devices.size())
        return MMSYSERR_BADDEVICEID;
    if (!format)
        return MMSYSERR_INVALPARAM;
    const bool query = (flags & WAVE_FORMAT_QUERY) != 0;
    if (!query && !handle)
        return MMSYSERR_INVALPARAM;
    const uint32_t kind = flags & CALLBACK_TYPEMASK;
    if (kind != CALLBACK_FUNCTION && kind != CALLBACK_NULL)
        return MMSYSERR_INVALFLAG;
    const WinMM::DeviceEntry& entry = devices[deviceId];
    // An open counts as under way until it has answered, so that waiting
    // for every device to close also waits for an open still coming.
    struct Opening {
        // The destructor lowers the count on each way out, including the early returns. On success
        // that happens after the stream has joined the open set, so WaitUntilAllClosed has no
        // moment in between where it would see nothing.
        Opening()
        {
            Registry& r = TheRegistry();
            std::lock_guard l(r.m);
            ++r.opening;
        }
        ~Opening()
        {
            Registry& r = TheRegistry();
            std::lock_guard l(r.m);
            --r.opening;
            r.cv.notify_all();
        }
    } opening;
    // Hooks act on real opens, so a query neither hangs nor uses up an armed hang.
    if (!query) {
        MaybeHang(entry, deviceId, WinMM::Call::Open);
        if (uint32_t code = Failure(entry, WinMM::Call::Open))
            return code;
    }
    snd_pcm_format_t alsaFormat;
    // Block alignment must match the layout exactly: 2 channels of 16 bits require 2 * (16 / 8) =
    // 4 bytes.
    if (!AlsaFormat(format, alsaFormat) || format->nChannels == 0 || format->nChannels > entry.channels ||
        format->nSamplesPerSec == 0 || format->nBlockAlign != format->nChannels * (format->wBitsPerSample / 8))
        return WAVERR_BADFORMAT;
    snd_pcm_t* pcm = nullptr;
    if (OpenPcm(entry, &pcm) < 0)
        return MMSYSERR_ALLOCATED;
    // The 0 forbids ALSA's software resampling, so a rate the PCM cannot take is refused as a bad
    // format. The latency asked for is 200000 microseconds.
    if (snd_pcm_set_params(pcm, alsaFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format->nChannels, format->nSamplesPerSec, 0,
                           200000) < 0) {
        snd_pcm_close(pcm);
        return WAVERR_BADFORMAT;
    }
    if (query) {
        snd_pcm_close(pcm);
        return MMSYSERR_NOERROR;
    }
    auto* s = new Stream;
    s->input = input;
    s->id = deviceId;
    // A copy, because the device list is local to this call. Hooks and pacing therefore stay as
    // they were at opening, even if the file changes later.
    s->entry = entry;
    s->pcm = pcm;
    s->rate = format->nSamplesPerSec;
    s->frameBytes = format->nBlockAlign;
    s->callback = kind == CALLBACK_FUNCTION ? callback : 0;
    s->instance = instance;
    // A new output device plays as soon as buffers arrive; input waits for
    // its start.
    s->running = !input;
    s->due = Clock::now();
    {
        Registry& r = TheRegistry();
        std::lock_guard l(r.m);
        // The stream is registered before its thread starts and before the caller has the handle,
        // so calls made with that handle can find it.
        r.open.insert(s);
    }
    s->thread = std::thread([s] { s->Loop(); });
    *handle = reinterpret_cast<Handle>(s);
    return MMSYSERR_NOERROR;
}

// Ends the thread and frees the stream, but refuses while buffers are queued, in hand or being
// reset. A caller with buffers outstanding resets first. After a refusal or a configured failure
// the handle stays open and valid.
MMRESULT Close(void* handle)
{
    Stream* s = Find(handle);
    if (!s)
        return MMSYSERR_INVALHANDLE;
    MaybeHang(s->entry, s->id, WinMM::Call::Close);
    if (uint32_t code = Failure(s->entry, WinMM::Call::Close))
        return code;
    {
        std::lock_guard l(s->m);
        if (!s->queue.empty() || s->current || s->resetPending)
            return WAVERR_STILLPLAYING;
        // Set under the same lock as the check above, so no buffer can slip in between the two.
        s->closing = true;
        s->cv.notify_all();
    }
    if (s->thread.get_id() == std::this_thread::get_id())
        s->thread.detach();
    else
        s->thread.join();
    {
        Registry& r = TheRegistry();
        std::lock_guard l(r.m);
        r.open.erase(s);
        r.cv.notify_all();
    }
    snd_pcm_close(s->pcm);
    delete s;
    return MMSYSERR_NOERROR;
}

// The handle is only checked for being open; the state is kept in the header's flags. Preparing
// twice changes nothing, and neither does unpreparing a header that was not prepared.
MMRESULT Prepare(void* handle, WAVEHDR* h, UINT size, bool prepare)
{
    if (!Find(handle))
        return MMSYSERR_INVALHANDLE;
    if (!h || size < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    if (prepare) {
        if (!h->lpData)
            return MMSYSERR_INVALPARAM;
        h->dwFlags |= WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }
    // The stream still holds a pointer to a queued header, so the caller must not be told it is
    // free to release it.
    if (h->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    h->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

// Accepts a buffer for playing or recording. The header has to be prepared and not already queued,
// and it must stay valid until it is returned, since the queue keeps the pointer and not a copy.
MMRESULT Queue(void* handle, WAVEHDR* h, UINT size, bool input)
{
    Stream* s = Find(handle);
    if (!s)
        return MMSYSERR_INVALHANDLE;
    if (!h || size < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    if (!(h->dwFlags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    if (h->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    if (!input) {
        MaybeHang(s->entry, s->id, WinMM::Call::Write);
        if (uint32_t code = Failure(s->entry, WinMM::Call::Write))
            return code;
    }
    std::unique_lock l(s->m);
    // WHDR_DONE is cleared so that a reused header does not look finished while it waits.
    h->dwFlags = (h->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    if (input)
        h->dwBytesRecorded = 0;
    // An immediate output with nothing ahead of the buffer plays it here
    // and returns it before the write answers: a device with no clock is
    // then always faster than real time, whatever the threads' timing.
    if (!input && s->entry.pacing == WinMM::Pacing::Immediate && s->running && s->queue.empty() && !s->current &&
        !s->resetPending) {
        // While the lock is off for the transfer, this makes Close answer that the device is still
        // playing and makes Reset wait.
        s->current = h;
        const uint32_t frames = s->frameBytes ? h->dwBufferLength / s->frameBytes : 0;
        l.unlock();
        Transfer(s->pcm, false, h->lpData, frames, s->frameBytes);
        l.lock();
        s->current = nullptr;
        h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        ++s->returned;
        s->cv.notify_all();
        l.unlock();
        // The callback runs on the writer's own thread before the write returns, so the writer
        // must not hold a plain mutex that its callback also takes.
        s->Return(h);
        return MMSYSERR_NOERROR;
    }
    s->queue.push_back(h);
    s->cv.notify_all();
    return MMSYSERR_NOERROR;
}

// Serves start, restart, pause and stop. Hooks apply when starting and not when stopping. Stopping
// keeps the thread from taking the next buffer, while one already in hand runs to its end.
MMRESULT SetRunning(void* handle, bool running, WinMM::Call hook)
{
    Stream* s = Find(handle);
    if (!s)
        return MMSYSERR_INVALHANDLE;
    if (running) {
        MaybeHang(s->entry, s->id, hook);
        if (uint32_t code = Failure(s->entry, hook))
            return code;
    }
    std::lock_guard l(s->m);
    // Only a change from stopped to running restarts the pace; starting a running device again
    // leaves the due time alone.
    if (running && !s->running)
        s->due = Clock::now();
    s->running = running;
    s->cv.notify_all();
    return MMSYSERR_NOERROR;
}

// Asks the device's thread to hand back the queued buffers and waits until it has. The buffer in
// hand comes back too, its pacing wait cut short.
MMRESULT Reset(void* handle)
{
    Stream* s = Find(handle);
    if (!s)
        return MMSYSERR_INVALHANDLE;
    MaybeHang(s->entry, s->id, WinMM::Call::Reset);
    if (uint32_t code = Failure(s->entry, WinMM::Call::Reset))
        return code;
    std::unique_lock l(s->m);
    // Input needs a new start after a reset, while output keeps its state, so a running output
    // plays the next buffer written.
    if (s->input)
        s->running = false;
    s->resetPending = true;
    s->due = Clock::now();
    s->cv.notify_all();
    // Every queued buffer is back when reset returns (unless the device's
    // own callback asks, which must not wait for itself).
    if (s->thread.get_id() != std::this_thread::get_id())
        s->cv.wait(l, [&] { return !s->resetPending && !s->current; });
    return MMSYSERR_NOERROR;
}

// Answers which device is preferred. The handle must be the mapper's identifier; real device
// handles and other messages are not supported.
MMRESULT MapperMessage(bool input, void* handle, UINT message, DWORD_PTR param1, DWORD_PTR param2)
{
    // The identifier may arrive widened to 64 bits in two ways, as 0x00000000FFFFFFFF or with all
    // bits set, and both are accepted.
    if (reinterpret_cast<uintptr_t>(handle) != uintptr_t(WAVE_MAPPER) &&
        reinterpret_cast<uintptr_t>(handle) != ~uintptr_t(0))
        return MMSYSERR_NOTSUPPORTED;
    if (message != DRVM_MAPPER_PREFERRED_GET)
        return MMSYSERR_NOTSUPPORTED;
    if (!param1 || !param2)
        return MMSYSERR_INVALPARAM;
    const auto devices = WinMM::Devices(input);
    if (devices.empty())
        return MMSYSERR_NODRIVER;
    // The first entry marked preferred wins, and device 0 is the answer when none is marked. The
    // status word is set to 0, so the preferred-only bit stays clear.
    uint32_t preferred = 0;
    for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i].preferred) {
            preferred = uint32_t(i);
            break;
        }
    *reinterpret_cast<uint32_t*>(param1) = preferred;
    *reinterpret_cast<uint32_t*>(param2) = 0;
    return MMSYSERR_NOERROR;
}

// Builds the complete record locally and then copies as much as the caller has room for. One
// template serves both directions because the fields it sets have the same names in both records.
template <class Caps>
MMRESULT GetCaps(bool input, UINT deviceId, Caps* caps, UINT size)
{
    if (!caps || size == 0)
        return MMSYSERR_INVALPARAM;
    const auto devices = WinMM::Devices(input);
    if (deviceId == WAVE_MAPPER)
        deviceId = 0;
    if (deviceId >= devices.size())
        return MMSYSERR_BADDEVICEID;
    const WinMM::DeviceEntry& e = devices[deviceId];
    // Zeroing leaves the name terminated, since at most 31 of its 32 units are written, and leaves
    // the unset fields and GUIDs at zero.
    Caps full{};
    full.wMid = 1;
    full.wPid = uint16_t(deviceId + 1);
    full.vDriverVersion = 0x0100;
    for (size_t i = 0; i < e.name.size() && i < 31; ++i)
        full.szPname[i] = e.name[i];
    full.dwFormats = WAVE_FORMAT_4S16 | WAVE_FORMAT_48S16 | WAVE_FORMAT_96S16;
    full.wChannels = e.channels;
    // A size of 8 copies just the two ids and the driver version, and a size beyond the record is
    // cut to the record's own.
    std::memcpy(caps, &full, std::min<size_t>(size, sizeof(Caps)));
    return MMSYSERR_NOERROR;
}

} // namespace

// Each count reads the device list again, so it can change between calls when the file does.
UINT waveOutGetNumDevs() { return UINT(WinMM::Devices(false).size()); }
UINT waveInGetNumDevs() { return UINT(WinMM::Devices(true).size()); }
MMRESULT waveOutGetDevCapsW(UINT id, WAVEOUTCAPS2W* caps, UINT size) { return GetCaps(false, id, caps, size); }
MMRESULT waveInGetDevCapsW(UINT id, WAVEINCAPS2W* caps, UINT size) { return GetCaps(true, id, caps, size); }

MMRESULT waveOutOpen(HWAVEOUT* handle, UINT id, const WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR instance,
                     DWORD flags)
{
    return Open<HWAVEOUT, WaveOutCallback>(false, handle, id, format, callback, instance, flags);
}
MMRESULT waveOutClose(HWAVEOUT h) { return Close(h); }
MMRESULT waveOutPrepareHeader(HWAVEOUT h, WAVEHDR* hdr, UINT size) { return Prepare(h, hdr, size, true); }
MMRESULT waveOutUnprepareHeader(HWAVEOUT h, WAVEHDR* hdr, UINT size) { return Prepare(h, hdr, size, false); }
MMRESULT waveOutWrite(HWAVEOUT h, WAVEHDR* hdr, UINT size) { return Queue(h, hdr, size, false); }
// The hook argument has no effect here, because SetRunning consults it when starting only.
MMRESULT waveOutPause(HWAVEOUT h) { return SetRunning(h, false, WinMM::Call::Start); }
MMRESULT waveOutRestart(HWAVEOUT h) { return SetRunning(h, true, WinMM::Call::Start); }
MMRESULT waveOutReset(HWAVEOUT h) { return Reset(h); }
MMRESULT waveOutMessage(HWAVEOUT h, UINT message, DWORD_PTR p1, DWORD_PTR p2)
{
    return MapperMessage(false, h, message, p1, p2);
}

MMRESULT waveInOpen(HWAVEIN* handle, UINT id, const WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR instance,
                    DWORD flags)
{
    return Open<HWAVEIN, WaveInCallback>(true, handle, id, format, callback, instance, flags);
}
MMRESULT waveInClose(HWAVEIN h) { return Close(h); }
MMRESULT waveInPrepareHeader(HWAVEIN h, WAVEHDR* hdr, UINT size) { return Prepare(h, hdr, size, true); }
MMRESULT waveInUnprepareHeader(HWAVEIN h, WAVEHDR* hdr, UINT size) { return Prepare(h, hdr, size, false); }
MMRESULT waveInAddBuffer(HWAVEIN h, WAVEHDR* hdr, UINT size) { return Queue(h, hdr, size, true); }
MMRESULT waveInStart(HWAVEIN h) { return SetRunning(h, true, WinMM::Call::Start); }
MMRESULT waveInStop(HWAVEIN h) { return SetRunning(h, false, WinMM::Call::Start); }
MMRESULT waveInReset(HWAVEIN h) { return Reset(h); }
MMRESULT waveInMessage(HWAVEIN h, UINT message, DWORD_PTR p1, DWORD_PTR p2)
{
    return MapperMessage(true, h, message, p1, p2);
}

// Without MMIO_EXIST the answer is null. A folder gives null as well, since the path must lead to
// a regular file. The non-null result is a mere marker and must not be followed as a pointer.
HMMIO mmioOpenA(char* fileName, void*, DWORD flags)
{
    if (!fileName || !(flags & MMIO_EXIST))
        return nullptr;
    struct stat st {};
    return ::stat(fileName, &st) == 0 && S_ISREG(st.st_mode) ? HMMIO(1) : nullptr;
}

namespace WinMM::testing {

void HangNextCall(bool input, uint32_t deviceId, Call call)
{
    Hooks& h = TheHooks();
    std::lock_guard l(h.m);
    // The armed calls form a set, so arming the same call twice still makes it hang once.
    h.armed.insert({input, deviceId, call});
}

void ReleaseHungCalls()
{
    Hooks& h = TheHooks();
    std::lock_guard l(h.m);
    h.armed.clear();
    // Changing the count is what frees the waiting calls; the notification merely makes them look
    // at it.
    ++h.releases;
    h.cv.notify_all();
}

int HungCallCount()
{
    Hooks& h = TheHooks();
    std::lock_guard l(h.m);
    return h.hung;
}

bool WaitForHungCalls(int count, int milliseconds)
{
    Hooks& h = TheHooks();
    std::unique_lock l(h.m);
    // More hung calls than asked for also satisfy the wait, and it returns at once if enough hang
    // already.
    return h.cv.wait_for(l, std::chrono::milliseconds(milliseconds), [&] { return h.hung >= count; });
}

int OpenDeviceCount()
{
    Registry& r = TheRegistry();
    std::lock_guard l(r.m);
    return int(r.open.size());
}

bool WaitUntilAllClosed(int milliseconds)
{
    Registry& r = TheRegistry();
    std::unique_lock l(r.m);
    // Both conditions are needed: an open that is still hanging has no stream in the set yet.
    return r.cv.wait_for(l, std::chrono::milliseconds(milliseconds), [&] { return r.open.empty() && r.opening == 0; });
}

int64_t ReturnedBufferCount(bool input, uint32_t deviceId)
{
    Registry& r = TheRegistry();
    std::lock_guard l(r.m);
    for (Stream* s : r.open)
        if (s->input == input && s->id == deviceId) {
            // The stream's lock is taken inside the registry's. Code that takes both must keep
            // this order, or two threads could block each other.
            std::lock_guard sl(s->m);
            return s->returned;
        }
    return -1;
}

} // namespace WinMM::testing

/*
 * Keeps the driver's output and input devices, buffer size and sample types, and turns them into
 * the byte record the host stores. LoadStored fetches a record and ApplyRecord spreads it over the
 * fields; SaveStored goes the other way through BuildRecord. Devices are matched to the record by
 * name, shortened by FitText on both paths, so the name sets link the device lists to the stored
 * bytes. Devices and buffer limits have to be set before LoadStored, because a record only
 * switches devices already listed and its buffer size is clamped at once.
 */
#include "WdmSettingsData.h"

#include <algorithm>
#include <cstring>

#include "QDR/Exceptions.h"
#include "qelcore/Localizer.h"

namespace asiooverwave {

namespace {

constexpr const char* kEllipsis = "$$$/Framewell/AudioDrivers/AsioOverWave/Ellipsis=...";

// Puts the value together low byte first, whatever the machine's byte order: 00 02 00 00 gives
// 512. Widening each byte before the shift keeps the top one from overflowing a signed int.
uint32_t Read32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The inverse of Read32; the two must keep the same byte order or stored records stop reading
// back.
void Write32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        out.push_back(uint8_t(v >> (8 * k)));
}

// A stored name: the bytes up to its zero, at most 255 of them.
std::string StoredName(const uint8_t* p)
{
    size_t n = 0;
    // The bound is tested before the byte, so a slot with no zero in it still ends after 255 bytes
    // and the next slot is not read.
    while (n < kStoredNameSize - 1 && p[n])
        ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

} // namespace

std::string FitText(size_t size, const UTF16String& text)
{
    if (size == 0)
        return {};
    // One byte is held back for the closing zero, so a 256-byte slot takes 255 bytes of text.
    const size_t limit = size - 1;
    UTF16String t = text;
    if (t.size() > limit) {
        const UTF16String e = zereviz::config::Localize(kEllipsis);
        const size_t d = e.size();
        // The ellipsis is used only when it fits whole beside the closing zero; in a smaller space
        // the text is simply cut.
        if (size >= d + 1) {
            // With size 256 and an ellipsis of three units, n is 252 / 3 = 84 and the tail is 255
            // - 84 - 3 = 168, so the parts add up to exactly 255.
            const size_t n = (size - d - 1) / 3;
            const size_t tail = limit > n + d ? limit - n - d : 0;
            t = text.substr(0, n) + e + text.substr(text.size() - std::min(tail, text.size()));
        } else {
            t.resize(limit);
        }
    }
    std::string utf8 = zereviz::utility::UTF16to8(t);
    // The lengths above count UTF-16 units, and one unit can take up to three bytes in UTF-8, so
    // the byte limit has to be enforced again after the conversion.
    if (utf8.size() > limit)
        utf8.resize(limit);
    return utf8;
}

IAsioOverWaveSettingsDialogDataExchangeRef WdmSettingsData::Create()
{
    auto* p = new WdmSettingsData;
    IAsioOverWaveSettingsDialogDataExchangeRef ref(p); // count 1
    return ref;
}

WdmSettingsData* WdmSettingsData::From(IAsioOverWaveSettingsDialogDataExchange* p)
{
    return dynamic_cast<WdmSettingsData*>(p);
}

// The new count is held in a local because no member may be read once the object has deleted
// itself.
uint32_t WdmSettingsData::Release()
{
    const uint32_t n = --mCount;
    if (n == 0)
        delete this;
    return n;
}

// A successful call hands the caller a counted reference, which it must give back with Release.
// Both accepted identifiers yield the same pointer; for any other, the output is set to null.
QDR::Result WdmSettingsData::QueryInterface(const QDR::IID& iid, void** out)
{
    if (!out)
        return kSettingsNoInterface;
    if (iid == IAsioOverWaveSettingsDialogDataExchange::kIID || iid == QDR::QDRUnknown::kIID) {
        AddRef();
        *out = static_cast<IAsioOverWaveSettingsDialogDataExchange*>(this);
        return QDR::kSuccess;
    }
    *out = nullptr;
    return kSettingsNoInterface;
}

// Switching the mode on trims each direction once. If two or more devices are enabled, only the
// current one stays on, even if it was off before: with 0 and 2 enabled and 1 current, just 1
// remains. A direction with one or no enabled device is left alone.
void WdmSettingsData::SetSingleDevicePerDirection(bool single)
{
    mSingle = single;
    if (!single)
        return;
    auto keepCurrent = [](Devices& d, int32_t current) {
        if (std::count_if(d.begin(), d.end(), [](const DeviceEntry& e) { return e.enabled; }) > 1)
            for (size_t i = 0; i < d.size(); ++i)
                d[i].enabled = int32_t(i) == current;
    };
    keepCurrent(mOutputs, GetCurrentOutputDevice());
    keepCurrent(mInputs, GetCurrentInputDevice());
}

int32_t WdmSettingsData::Add(Devices& d, const UTF16String& name, bool enabled)
{
    DeviceEntry e;
    e.name = name;
    e.enabled = enabled;
    d.push_back(std::move(e));
    return int32_t(d.size() - 1);
}

void WdmSettingsData::SetText(Devices& d, int32_t i, const UTF16String& t, int which)
{
    if (!In(d, i))
        return;
    (which == 1 ? d[size_t(i)].text1 : d[size_t(i)].text2) = t;
}

// An index out of range leaves the present choice as it is. The result is the number of devices,
// not the index chosen.
int32_t WdmSettingsData::SetCurrent(Devices& d, int32_t i)
{
    if (i >= 0 && size_t(i) < d.size())
        for (size_t k = 0; k < d.size(); ++k)
            d[k].current = int32_t(k) == i;
    return int32_t(d.size());
}

// Falls back to 0 when no device is marked, and also when the list is empty, so the result still
// has to be checked against the list before it is used as a subscript.
int32_t WdmSettingsData::GetCurrent(const Devices& d)
{
    for (size_t k = 0; k < d.size(); ++k)
        if (d[k].current)
            return int32_t(k);
    return 0;
}

// Returns the new channel's index within its device, or -1 for an unknown device. Channels are not
// part of the stored record, so they must be added anew for each settings object.
int32_t WdmSettingsData::AddChannel(Devices& d, int32_t device, const UTF16String& name, bool enabled)
{
    if (!In(d, device))
        return -1;
    auto& channels = d[size_t(device)].channels;
    channels.push_back({name, enabled});
    return int32_t(channels.size() - 1);
}

UTF16String WdmSettingsData::ChannelName(const Devices& d, int32_t device, int32_t channel)
{
    if (!In(d, device) || channel < 0 || size_t(channel) >= d[size_t(device)].channels.size())
        return {};
    return d[size_t(device)].channels[size_t(channel)].name;
}

bool WdmSettingsData::ChannelEnabled(const Devices& d, int32_t device, int32_t channel)
{
    if (!In(d, device) || channel < 0 || size_t(channel) >= d[size_t(device)].channels.size())
        return false;
    return d[size_t(device)].channels[size_t(channel)].enabled;
}

// An unknown device or channel is ignored, just as the two readers above answer it with an empty
// name or false.
void WdmSettingsData::SetChannelEnabled(Devices& d, int32_t device, int32_t channel, bool enabled)
{
    if (!In(d, device) || channel < 0 || size_t(channel) >= d[size_t(device)].channels.size())
        return;
    d[size_t(device)].channels[size_t(channel)].enabled = enabled;
}

// Only records the limits; a buffer size already set is not adjusted until ClampBufferSize is
// called again.
void WdmSettingsData::SetBufferSizeLimits(int32_t minimum, int32_t maximum, int32_t def, int32_t granularity)
{
    mMinimum = minimum;
    mMaximum = maximum;
    mDefault = def;
    mGranularity = granularity;
}

void WdmSettingsData::GetBufferSizeLimits(int32_t& minimum, int32_t& maximum, int32_t& def, int32_t& granularity)
{
    minimum = mMinimum;
    maximum = mMaximum;
    def = mDefault;
    granularity = mGranularity;
}

// With limits 64 and 1024, a request for 2048 becomes 1024 and one for -5 becomes 64. While the
// limits are still zero, every size becomes 0. The granularity plays no part here.
void WdmSettingsData::ClampBufferSize(int32_t size)
{
    if (size < mMinimum)
        size = mMinimum;
    if (size > mMaximum)
        size = mMaximum;
    mBufferSize = size;
}

// Any type other than the two supported ones becomes 16-bit integer, and the type really set is
// returned. Values from a stored record pass through here too.
int32_t WdmSettingsData::SetSampleType(bool forRecording, int32_t type)
{
    if (type != kSampleTypeInt16 && type != kSampleTypeFloat32)
        type = kSampleTypeInt16;
    (forRecording ? mInputType : mOutputType) = type;
    return type;
}

void WdmSettingsData::CopyFrom(IAsioOverWaveSettingsDialogDataExchangeRef source)
{
    // The raw pointer borrows the object held by source. That is why source is reset only after
    // the copying: dropping the last reference would delete the object. An object of another class
    // is refused like a null one.
    WdmSettingsData* s = source ? From(source.Get_NoThrow()) : nullptr;
    if (!s)
        throw QDR::NullInterfaceException();
    if (s != this) {
        mCancelled = s->mCancelled;
        mOutputs = s->mOutputs;
        mInputs = s->mInputs;
        mMinimum = s->mMinimum;
        mMaximum = s->mMaximum;
        mDefault = s->mDefault;
        mGranularity = s->mGranularity;
        mBufferSize = s->mBufferSize;
        mOutputType = s->mOutputType;
        mInputType = s->mInputType;
        mFirstTabFrontmost = s->mFirstTabFrontmost;
    }
    source.Reset();
}

void WdmSettingsData::LoadStored(const HostMessage& send)
{
    // Stays 0 if the host does not answer, which skips the record and leaves the settings as they
    // were.
    int32_t length = 0;
    send(kSelectorGetSettingsSize, 0, &length, nullptr);
    // The host keeps the record in its preferences file; a length no
    // record of this driver can have is not asked for.
    if (length > 0 && length <= (1 << 24)) {
        std::vector<uint8_t> record(size_t(length), 0);
        send(kSelectorGetSettings, 0, record.data(), nullptr);
        ApplyRecord(record.data(), record.size());
    }
    // Checked after the record, which can switch every output off, for instance when the stored
    // devices are no longer present. The current output is then enabled; inputs may all stay off.
    const bool anyEnabled =
        std::any_of(mOutputs.begin(), mOutputs.end(), [](const DeviceEntry& e) { return e.enabled; });
    if (!anyEnabled && !mOutputs.empty())
        SetOutputDeviceEnabled(GetCurrentOutputDevice(), true);
}

void WdmSettingsData::ApplyRecord(const uint8_t* bytes, size_t length)
{
    if (!bytes || length < 4)
        return;
    const uint32_t version = Read32(bytes);
    // A record newer than this layout changes nothing at all.
    if (version > uint32_t(kStoredVersion))
        return;
    // Each number is taken only if the record reaches past it, so a short record sets what it has
    // and leaves the rest.
    if (length >= 8)
        ClampBufferSize(int32_t(Read32(bytes + 4)));
    if (length >= 12)
        SetSampleType(false, int32_t(Read32(bytes + 8)));
    if (length >= 16)
        SetSampleType(true, int32_t(Read32(bytes + 12)));
    // An older record contributes only the three numbers above; device flags and name sets stay
    // untouched.
    if (version < uint32_t(kStoredVersion))
        return;

    // Each count is held against what the record really holds, so a
    // damaged count reads only the names that are there.
    size_t at = 16;
    auto readNames = [&](std::set<std::string>& names) {
        if (length < at + 4)
            return false;
        const uint64_t claimed = Read32(bytes + at);
        at += 4;
        // Dividing the bytes left by the slot size avoids multiplying an untrusted count. With 600
        // bytes left, two names fit, whatever the count claims.
        const uint64_t fit = (length - at) / kStoredNameSize;
        names.clear();
        for (uint64_t k = 0; k < std::min(claimed, fit); ++k) {
            names.insert(StoredName(bytes + at));
            at += kStoredNameSize;
        }
        return claimed <= fit;
    };
    // The parts follow one another without offsets, so once a count is too large, nothing after it
    // can be located and reading stops there.
    if (readNames(mOutputNames) && readNames(mInputNames) && length >= at + 4)
        SetFirstTabFrontmost(Read32(bytes + at) == 1);

    // The device name is shortened exactly as SaveStored does it; comparing the full name would
    // never match a long one.
    for (size_t i = 0; i < mOutputs.size(); ++i)
        mOutputs[i].enabled = mOutputNames.count(FitText(kStoredNameSize, mOutputs[i].name)) > 0;
    for (size_t i = 0; i < mInputs.size(); ++i)
        mInputs[i].enabled = mInputNames.count(FitText(kStoredNameSize, mInputs[i].name)) > 0;
}

std::vector<uint8_t> WdmSettingsData::BuildRecord() const
{
    std::vector<uint8_t> out;
    // Seven 4-byte numbers make up the 28: four in front, two name counts and the closing flag.
    // Two names in all give 28 + 512 = 540 bytes.
    out.reserve(28 + kStoredNameSize * (mOutputNames.size() + mInputNames.size()));
    Write32(out, uint32_t(kStoredVersion));
    Write32(out, uint32_t(mBufferSize));
    Write32(out, uint32_t(mOutputType));
    Write32(out, uint32_t(mInputType));
    for (const auto* names : {&mOutputNames, &mInputNames}) {
        Write32(out, uint32_t(names->size()));
        for (const std::string& n : *names) {
            const size_t start = out.size();
            // The slot is zeroed first and at most 255 bytes are copied, so each stored name ends
            // in a zero.
            out.resize(start + kStoredNameSize, 0);
            std::memcpy(out.data() + start, n.data(), std::min(n.size(), kStoredNameSize - 1));
        }
    }
    Write32(out, mFirstTabFrontmost ? 1u : 0u);
    return out;
}

void WdmSettingsData::SaveStored(const HostMessage& send)
{
    // Only names of listed devices are added or removed. A device that is absent now keeps its
    // stored name, and is enabled again when it returns.
    auto update = [](const Devices& devices, std::set<std::string>& names) {
        for (const DeviceEntry& d : devices) {
            const std::string n = FitText(kStoredNameSize, d.name);
            if (d.enabled)
                names.insert(n);
            else
                names.erase(n);
        }
    };
    update(mOutputs, mOutputNames);
    update(mInputs, mInputNames);
    std::vector<uint8_t> record = BuildRecord();
    send(kSelectorStoreSettings, int32_t(record.size()), record.data(), nullptr);
}

} // namespace asiooverwave

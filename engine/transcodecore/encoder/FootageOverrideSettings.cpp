/*
 * Keeps a clip's footage overrides in a reference-counted object and stores them as keyed values.
 * Write and Read are thin entry points that bind the templates WriteWith and ReadWith to
 * UInt32Storage, the policy through which the field type is stored. Both templates go through the
 * same keys in the same order, so a new setting has to be added to each. Reading starts from the
 * values the object already has, and the object deletes itself when its last reference is
 * released.
 */
#include "transcodecore/FootageOverrideSettings.h"

#include "QDR/InterfaceRef.h"

namespace TranscodeCore {

// Relaxed order is enough, because a caller can add a reference only through one that already
// keeps the object alive.
uint32_t FootageOverrideSettings::AddRef() { return mCount.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t FootageOverrideSettings::Release()
{
    // The acquire-release order makes what other threads wrote before their own Release visible to
    // the thread that deletes. The count is kept in a local because no member may be read after
    // the delete.
    const uint32_t left = mCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}

QDR::Result FootageOverrideSettings::QueryInterface(const QDR::IID& iid, void** out)
{
    if (!out)
        return QDR::kResultNotSupported;
    if (iid == BE::ISerializeable::kIID || iid == kIID || iid == QDR::QDRUnknown::kIID) {
        // The reference is added only on a match, and the caller has to release it. A mismatch
        // sets the output to null and leaves the count alone.
        AddRef();
        *out = static_cast<BE::ISerializeable*>(this);
        return QDR::kSuccess;
    }
    *out = nullptr;
    return QDR::kResultNotSupported;
}

QDR::InterfaceRef<FootageOverrideSettings> FootageOverrideSettings::GetSelfReference()
{
    return QDR::InterfaceRef<FootageOverrideSettings>(this);
}

void FootageOverrideSettings::Create(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    out = QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<BE::ISerializeable*>(new FootageOverrideSettings));
}

template <class Store>
QDR::Result FootageOverrideSettings::WriteWith(BE::DataWriter& writer)
{
    writer.WriteValue(kFootageKeyOverrideFrameRate, BE::SerializeableValue<bool>(mOverrideFrameRate));
    // The rate is stored as whole ticks per frame, not as a decimal, so no rounding enters here.
    // ReadWith rebuilds it with FrameRate::Create.
    writer.WriteValue(kFootageKeyOverriddenFrameRate, BE::SerializeableValue<int64_t>(mFrameRate.GetTicksPerFrame()));
    writer.WriteValue(kFootageKeyOverridePAR, BE::SerializeableValue<bool>(mOverridePixelAspectRatio));
    // The ratio is one text value: 10/11 is written as "10", the delimiter, then "11".
    writer.WriteValue(kFootageKeyOverriddenPAR,
                      BE::SerializeableValue<zereviz::UTF16String>(
                          zereviz::utility::NumberToString(mPixelAspectRatio.GetNumerator()) + BE::kDataDelimiter +
                          zereviz::utility::NumberToString(mPixelAspectRatio.GetDenominator())));
    writer.WriteValue(kFootageKeyOverrideFieldType, BE::SerializeableValue<bool>(mOverrideFieldType));
    Store::Write(writer, kFootageKeyOverriddenFieldType, uint32_t(mFieldType));
    writer.WriteValue(kFootageKeyIgnoreAlpha, BE::SerializeableValue<bool>(mIgnoreAlpha));
    writer.WriteValue(kFootageKeyInvertAlpha, BE::SerializeableValue<bool>(mInvertAlpha));
    return writer.WriteValue(kFootageKeyRemovePulldown, BE::SerializeableValue<bool>(mRemovePulldown));
}

namespace {
QDR::Result ReadBool(BE::DataReader& reader, const BE::Key& key, bool& field)
{
    // Seeded with the field's present value, so if the reader leaves v untouched, the field does
    // not change.
    BE::SerializeableValue<bool> v(field);
    const QDR::Result r = reader.ReadValue(key, v);
    field = v.GetValue();
    return r;
}
} // namespace

template <class Store>
QDR::Result FootageOverrideSettings::ReadWith(BE::DataReader& reader)
{
    ReadBool(reader, kFootageKeyOverrideFrameRate, mOverrideFrameRate);
    BE::SerializeableValue<int64_t> ticks(mFrameRate.GetTicksPerFrame());
    reader.ReadValue(kFootageKeyOverriddenFrameRate, ticks);
    mFrameRate = qelmediatypes::FrameRate::Create(ticks.GetValue());
    ReadBool(reader, kFootageKeyOverridePAR, mOverridePixelAspectRatio);
    reader.ReadPAR(kFootageKeyOverriddenPAR, mPixelAspectRatio);
    ReadBool(reader, kFootageKeyOverrideFieldType, mOverrideFieldType);
    // The store works on a plain uint32_t, so the enum passes through a local that starts with the
    // current type.
    uint32_t field = uint32_t(mFieldType);
    Store::Read(reader, kFootageKeyOverriddenFieldType, field);
    mFieldType = qelmediatypes::FieldType(field);
    ReadBool(reader, kFootageKeyIgnoreAlpha, mIgnoreAlpha);
    ReadBool(reader, kFootageKeyInvertAlpha, mInvertAlpha);
    return ReadBool(reader, kFootageKeyRemovePulldown, mRemovePulldown);
}

// The template bodies are visible only in this source file, so other files can link only against
// the stores instantiated here. A further store type needs its own pair of lines.
template QDR::Result FootageOverrideSettings::WriteWith<UInt32Store<false>>(BE::DataWriter&);
template QDR::Result FootageOverrideSettings::WriteWith<UInt32Store<true>>(BE::DataWriter&);
template QDR::Result FootageOverrideSettings::ReadWith<UInt32Store<false>>(BE::DataReader&);
template QDR::Result FootageOverrideSettings::ReadWith<UInt32Store<true>>(BE::DataReader&);

QDR::Result FootageOverrideSettings::Write(BE::DataWriter& writer) { return WriteWith<UInt32Storage>(writer); }

// The first argument is ignored: the same keys are read whatever its value.
QDR::Result FootageOverrideSettings::Read(uint32_t, BE::DataReader& reader) { return ReadWith<UInt32Storage>(reader); }

} // namespace TranscodeCore

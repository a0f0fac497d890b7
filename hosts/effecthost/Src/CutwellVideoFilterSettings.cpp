// The legacy filter's parameters as the render graph sees them, from the
// PiPL's 'aFLT' and 'aPAR', and its settings handle: the values of all
// parameters packed one after the other, read for defaults, stored as
// keyframe actions and written back at a time.
#include "effecthost/CutwellVideoFilter.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "Kvx/Keyframe.h"
#include "Memory/Memory.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "QDR/StringUtils.h"
#include "qelcore/Localizer.h"

namespace Zq {
namespace {

// Places in the 100-byte parameter atom.
constexpr size_t kAtomDataType = 36, kAtomUIKind = 40, kAtomValidMin = 44, kAtomValidMax = 52, kAtomSliderMin = 60,
                 kAtomSliderMax = 68, kAtomOptionFlags = 76, kAtomOpaqueSize = 80;
// AtomName compares the first four characters with this and hands a match to the Localizer whole,
// prefix included.
constexpr char kLocalisedPrefix[] = "$$$/";

// Copies bytes instead of casting the pointer, because the doubles sit at offsets 44, 52, 60 and
// 68, none of them a multiple of 8. The caller must keep offset plus sizeof(T) inside the atom.
template <typename T>
T AtomValue(const ANIM_ParamAtom& atom, size_t offset)
{
    T v;
    std::memcpy(&v, reinterpret_cast<const char*>(&atom) + offset, sizeof(T));
    return v;
}

int32_t DataType(const ANIM_ParamAtom& atom) { return AtomValue<int32_t>(atom, kAtomDataType); }

int32_t UIKind(const ANIM_ParamAtom& atom) { return AtomValue<int32_t>(atom, kAtomUIKind); }

uint32_t OpaqueSize(const ANIM_ParamAtom& atom)
{
    const int32_t size = AtomValue<int32_t>(atom, kAtomOpaqueSize);
    // A negative size counts as 0; cast directly, -1 would become 4294967295 and ruin the offsets
    // summed from it.
    return size > 0 ? uint32_t(size) : 0u;
}

// Bytes a value of the data type takes in the handle.
uint32_t ValueSize(const ANIM_ParamAtom& atom)
{
    // These sizes set the layout of the handle, which has no padding: types 1, 5 and 10 in a row
    // start at 0, 1 and 3 and end at 11. A change here must be matched in Decode and Encode, or
    // later values are read from the wrong place.
    switch (DataType(atom)) {
    case 0: return OpaqueSize(atom);
    case 1:
    case 4:
    case 13: return 1;
    case 2:
    case 5: return 2;
    case 3:
    case 6:
    case 7:
    case 11:
    case 12: return 4;
    case 10: return 8;
    default: return 0;
    }
}

int32_t KeyframeType(int32_t dataType)
{
    // Indexed by data type: 5 gives 6 (uint32_t) and 12 gives 8 (uint64_t), in the numbering that
    // Encode switches on. Types 8 and 9, and numbers outside the table, give -1.
    static constexpr int32_t kTypes[14] = {14, 1, 5, 5, 2, 6, 6, 5, -1, -1, 10, 9, 8, 12};
    return dataType >= 0 && dataType < 14 ? kTypes[dataType] : -1;
}

// The keyframe starts at time zero; Decode sets the wanted time afterwards, while range limits
// stay at zero.
template <typename T>
BE::ValueHolder Holder(const T& v)
{
    return BE::ValueHolder(new Kvx::Keyframe<T>(qelmediatypes::kTime_Zero, v));
}

// Reads `size` bytes at `offset` of the handle; bytes past its end read
// as 0, so a short handle is never read beyond.
std::vector<uint8_t> ReadAt(CwlHandle h, size_t offset, size_t size)
{
    std::vector<uint8_t> out(size, 0);
    // A null handle counts as empty, so the result is then all zeros.
    const size_t have = h ? CwlGetHandleSize(h) : 0;
    // The test also keeps have - offset from wrapping round. With 10 bytes in the handle, reading
    // 4 at offset 8 copies 2 and leaves 2 zeros.
    if (offset < have)
        std::memcpy(out.data(), *h + offset, std::min(size, have - offset));
    return out;
}

template <typename T>
T As(const std::vector<uint8_t>& bytes)
{
    T v{};
    // The smaller of the two sizes is copied: missing bytes stay zero from the initialiser and
    // surplus ones are ignored.
    std::memcpy(&v, bytes.data(), std::min(sizeof(T), bytes.size()));
    return v;
}

uint64_t ColourFromValue(uint32_t packed)
{
    uint64_t colour = 0;
    // The lowest byte goes in first, after a fixed 255, and the top byte is ignored: 0x00332211
    // passes 17, 34 and 51.
    BE::ConvertValueToColorParameter(255.0f, float(packed & 0xFF), float((packed >> 8) & 0xFF),
                                     float((packed >> 16) & 0xFF), colour);
    return colour;
}

uint32_t ValueFromColour(uint64_t colour)
{
    float c1, c2, c3, c4;
    BE::ConvertColorParameterToValue(colour, c1, c2, c3, c4);
    auto byte = [](float c) { return uint32_t(int32_t(c)) & 0xFF; };
    // The reverse of ColourFromValue: c1 is dropped, so the top byte of the result is 0. Each
    // component is cut to a whole number and then to its low 8 bits, so 127.9 gives 127 and 256
    // gives 0.
    return byte(c2) | byte(c3) << 8 | byte(c4) << 16;
}

// The value of the data type in `bytes` as a keyframe at `time`; null for
// types without a value.
BE::ValueHolder Decode(int32_t dataType, const std::vector<uint8_t>& bytes, qelmediatypes::TickTime time)
{
    BE::ValueHolder k;
    switch (dataType) {
    // Opaque data takes its time in the constructor and returns at once; even an empty byte list
    // gives a keyframe here, not null.
    case 0: k.reset(new Kvx::ArbKeyframe(time, Kvx::BinaryData(std::vector<uint8_t>(bytes)))); return k;
    case 1: k = Holder(As<signed char>(bytes)); break;
    // Widened to int32_t because KeyframeType maps data type 2 to 5. The sign is kept: the 16-bit
    // pattern 0xFFFE becomes -2.
    case 2: k = Holder(int32_t(As<int16_t>(bytes))); break;
    case 3:
    case 7: k = Holder(As<int32_t>(bytes)); break;
    case 4: k = Holder(As<unsigned char>(bytes)); break;
    // Widened without a sign, so the same pattern 0xFFFE becomes 65534 here.
    case 5: k = Holder(uint32_t(As<uint16_t>(bytes))); break;
    case 6: k = Holder(As<uint32_t>(bytes)); break;
    case 10: k = Holder(As<double>(bytes)); break;
    case 11: k = Holder(As<float>(bytes)); break;
    case 12: k = Holder(ColourFromValue(As<uint32_t>(bytes))); break;
    case 13: k = Holder(As<uint8_t>(bytes) != 0); break;
    default: return {};
    }
    k->SetTime(time);
    return k;
}

template <typename T>
bool ValueOf(const BE::ValueHolder& k, T& out)
{
    // The cast matches the exact value type, with no conversion between number types. On a
    // mismatch `out` is not written, so callers may use it only after true.
    auto* typed = dynamic_cast<const Kvx::Keyframe<T>*>(k.get());
    if (!typed)
        return false;
    out = typed->GetValue();
    return true;
}

template <typename T>
void Put(std::vector<uint8_t>& bytes, const T& v, size_t n = sizeof(T))
{
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    // With n below sizeof(T) the first n bytes in memory are written, which on a little-endian
    // machine are the low ones. n must not exceed sizeof(T).
    bytes.insert(bytes.end(), p, p + n);
}

// The bytes that the keyframe's value takes in the handle for the data
// type (empty for a type that writes nothing).
std::vector<uint8_t> Encode(const BE::ValueHolder& k, int32_t keyframeType, int32_t dataType)
{
    std::vector<uint8_t> out;
    if (!k)
        return out;
    // Each case writes only if the keyframe really holds the type its number stands for; otherwise
    // the result stays empty and the value takes no room in the layout.
    switch (keyframeType) {
    case 1: {
        signed char v;
        if (ValueOf(k, v))
            Put(out, v);
        break;
    }
    case 2: {
        unsigned char v;
        if (ValueOf(k, v))
            Put(out, v);
        break;
    }
    case 3: {
        int16_t v;
        if (ValueOf(k, v))
            Put(out, v);
        break;
    }
    case 4: {
        uint16_t v;
        if (ValueOf(k, v))
            Put(out, v);
        break;
    }
    case 5: {
        int32_t v;
        // Undoes the widening in Decode, so a 16-bit parameter takes 2 bytes again. A value out of
        // range keeps its low half: 70000 is stored as 4464.
        if (ValueOf(k, v))
            Put(out, v, dataType == 2 || dataType == 5 ? 2 : 4);
        break;
    }
    case 6: {
        uint32_t v;
        if (ValueOf(k, v))
            Put(out, v, dataType == 5 ? 2 : 4);
        break;
    }
    case 7: {
        int64_t v;
        if (ValueOf(k, v))
            Put(out, v);
        break;
    }
    case 8: {
        uint64_t v;
        if (ValueOf(k, v)) {
            // A colour goes back to its packed 4 bytes, the size ValueSize gives for type 12;
            // other 64-bit values take 8.
            if (dataType == 12)
                Put(out, ValueFromColour(v));
            else
                Put(out, v);
        }
        break;
    }
    case 9: {
        float v;
        if (ValueOf(k, v))
            Put(out, v);
        break;
    }
    case 10: {
        double v;
        if (ValueOf(k, v))
            Put(out, v);
        break;
    }
    case 12: {
        bool v;
        if (ValueOf(k, v))
            Put(out, uint8_t(v ? 1 : 0));
        break;
    }
    case 14:
        if (auto* arb = dynamic_cast<const Kvx::ArbKeyframe*>(k.get()))
            out.assign(arb->GetValue().begin(), arb->GetValue().end());
        break;
    default: break;
    }
    return out;
}

zereviz::UTF16String AtomName(const ANIM_ParamAtom& atom)
{
    // The length is bounded by the field, so a name that fills it without a terminating zero is
    // not read past its end.
    const std::string name(atom.name, strnlen(atom.name, sizeof(atom.name)));
    if (name.compare(0, 4, kLocalisedPrefix) == 0)
        return zereviz::config::Localizer::Get().Localize(name);
    return QDR::StringUtils::CodePageMultiByteToUnicode16(name);
}

} // namespace

// Throws instead of returning null, which is why the callers use the result without a test.
QDR::InterfaceRef<IPiPL> CutwellVideoFilter::PiPL()
{
    auto pipl = Module().GetPiPL();
    if (!pipl)
        throw QDR::NullInterfaceException();
    return pipl;
}

// False means that the plug-in does not describe its parameters; its whole settings handle is then
// treated as one opaque parameter.
bool CutwellVideoFilter::HasFilterInfo()
{
    ANIM_FilterInfo info{};
    return PiPL()->GetAnimFilterInfo(&info) >= 0;
}

bool CutwellVideoFilter::Atom(int32_t index, ANIM_ParamAtom& out)
{
    // Cleared first because callers pass an uninitialised atom.
    out = ANIM_ParamAtom{};
    auto pipl = PiPL();
    return !pipl->IsEmpty() && pipl->GetAnimParamProperty(index, &out) >= 0;
}

// An empty PiPL has no parameters, one without filter info has a single opaque one, and a negative
// count is raised to 0.
int32_t CutwellVideoFilter::GetParameterCount()
{
    auto pipl = PiPL();
    if (pipl->IsEmpty())
        return 0;
    ANIM_FilterInfo info{};
    if (pipl->GetAnimFilterInfo(&info) < 0)
        return 1;
    return std::max(info.numParameters, 0);
}

void CutwellVideoFilter::GetParameterDataTypes(std::vector<int32_t>& out)
{
    const int32_t count = GetParameterCount();
    for (int32_t i = 0; i < count; ++i) {
        ANIM_ParamAtom atom;
        // A parameter without an atom counts as opaque, type 0. Types 8 and 9 are left out, so
        // places in `out` can differ from parameter indexes: types 10, 8, 13 give 10, 13.
        const int32_t type = Atom(i, atom) ? DataType(atom) : 0;
        if (type != 8 && type != 9)
            out.push_back(type);
    }
}

int32_t CutwellVideoFilter::GetParameterValueType(int32_t index)
{
    if (PiPL()->IsEmpty())
        return -1;
    ANIM_ParamAtom atom;
    // 14 is the opaque keyframe type, the same answer that data type 0 gets.
    return Atom(index, atom) ? KeyframeType(DataType(atom)) : 14;
}

// Serves both the valid and the slider range; only the two offsets differ. The outputs stay as
// they were when there is no atom or the data type has no case here.
void CutwellVideoFilter::SetRange(int32_t index, size_t minOffset, size_t maxOffset, BE::ValueHolder& outMin,
                                  BE::ValueHolder& outMax)
{
    ANIM_ParamAtom atom;
    if (!Atom(index, atom))
        return;
    // The atom's limits count only for UI kind 2. Other kinds get the full range of the number
    // type.
    const bool given = UIKind(atom) == 2;
    const double lo = AtomValue<double>(atom, minOffset), hi = AtomValue<double>(atom, maxOffset);
    switch (DataType(atom)) {
    case 2:
    case 3:
    case 7:
        // Fractions are cut towards zero, so limits of -2.9 and 2.9 become -2 and 2.
        outMin = Holder(given ? int32_t(std::trunc(lo)) : std::numeric_limits<int32_t>::min());
        outMax = Holder(given ? int32_t(std::trunc(hi)) : std::numeric_limits<int32_t>::max());
        break;
    case 5:
    case 6:
        outMin = Holder(given ? uint32_t(lo) : 0u);
        outMax = Holder(given ? uint32_t(hi) : std::numeric_limits<uint32_t>::max());
        break;
    case 10:
        outMin = Holder(given ? lo : -DBL_MAX);
        outMax = Holder(given ? hi : DBL_MAX);
        break;
    case 11:
        outMin = Holder(given ? lo : -double(FLT_MAX));
        outMax = Holder(given ? hi : double(FLT_MAX));
        break;
    case 12:
        // The limits span the whole 64-bit colour value and ignore the atom's numbers.
        outMin = Holder(uint64_t(0));
        outMax = Holder(std::numeric_limits<uint64_t>::max());
        break;
    case 13:
        outMin = Holder(false);
        outMax = Holder(true);
        break;
    default: break;
    }
}

void CutwellVideoFilter::GetParameterValidRange(int32_t index, BE::ValueHolder& outMin, BE::ValueHolder& outMax)
{
    SetRange(index, kAtomValidMin, kAtomValidMax, outMin, outMax);
}

void CutwellVideoFilter::GetParameterSliderRange(int32_t index, BE::ValueHolder& outMin, BE::ValueHolder& outMax)
{
    SetRange(index, kAtomSliderMin, kAtomSliderMax, outMin, outMax);
}

void CutwellVideoFilter::GetParameterDefault(int32_t index, BE::ValueHolder& outValue)
{
    // The plug-in is asked only while there are no defaults yet; later calls read the handle kept
    // in mDefaults.
    if (!mDefaults) {
        // A copy of the filter asks the plug-in; its answer becomes this
        // filter's defaults, and its settings when it has none (settings
        // already set, say from a saved project, are kept).
        auto copy = QDR::QueryInterfaceRef<CutwellVideoFilter>(Clone());
        if (!copy)
            throw QDR::NullInterfaceException();
        CwlHandle current = nullptr;
        copy->MakeDefaultSettings(&mDefaults, mSettings ? nullptr : &current);
        if (current) {
            QDR::CriticalSectionLock lock(mLock);
            // Settings may have been set while the plug-in was answering, so they are tested again
            // under the lock. Those win, and the surplus handle is disposed of instead of leaking.
            if (mSettings)
                CwlDisposeHandle(current);
            else
                mSettings = current;
        }
    }
    ANIM_ParamAtom atom;
    if (!Atom(index, atom))
        return;
    switch (DataType(atom)) {
    case 0:
    case 2:
    case 3:
    case 5:
    case 6:
    case 7:
    case 10:
    case 11:
    case 12:
    // The result is dropped on purpose: without a defaults handle outValue simply stays as handed
    // in.
    case 13: (void)ReadSettingsValue(mDefaults, outValue, index); break;
    default: break;
    }
}

zereviz::UTF16String CutwellVideoFilter::GetParameterName(int32_t index)
{
    ANIM_ParamAtom atom;
    // Text of UI kind 8 is returned by GetParameterLabel instead, so a parameter has a name or a
    // label but not both.
    return Atom(index, atom) && UIKind(atom) != 8 ? AtomName(atom) : zereviz::UTF16String();
}

zereviz::UTF16String CutwellVideoFilter::GetParameterLabel(int32_t index)
{
    ANIM_ParamAtom atom;
    return Atom(index, atom) && UIKind(atom) == 8 ? AtomName(atom) : zereviz::UTF16String();
}

uint8_t CutwellVideoFilter::GetParameterControlKind(int32_t index)
{
    auto pipl = PiPL();
    if (pipl->IsEmpty())
        return 17;
    // Asked before the atom, so a plug-in that describes no parameters gets 9, the kind of an
    // opaque value, and not the 17 of a missing atom.
    if (!HasFilterInfo())
        return 9;
    ANIM_ParamAtom atom;
    if (!Atom(index, atom))
        return 17;
    const int32_t type = DataType(atom);
    switch (UIKind(atom)) {
    case 0: return type == 0 ? 9 : 10;
    case 1: return 3;
    // Floating-point types 10 and 11 get kind 2, other types kind 1.
    case 2: return type == 10 || type == 11 ? 2 : 1;
    case 3: return 6;
    case 4:
    case 6:
    case 7: return 10;
    case 5: return 5;
    case 8: return 4;
    default: return 17;
    }
}

bool CutwellVideoFilter::CanParameterVaryOverTime(int32_t index)
{
    ANIM_ParamAtom atom;
    // Tests bit 3 of the flags: 12 >> 3 is 1, so it may vary, while 7 >> 3 is 0.
    return Atom(index, atom) && (AtomValue<uint32_t>(atom, kAtomOptionFlags) >> 3 & 1) != 0;
}

int32_t CutwellVideoFilter::GetParamDataSize(int32_t index)
{
    ANIM_ParamAtom atom;
    // Gives the atom's opaque size whatever the data type is; ValueSize uses that number for type
    // 0 only.
    return Atom(index, atom) ? int32_t(OpaqueSize(atom)) : 0;
}

// Returns -1 only for a null handle. A 0 does not promise a value: `out` is left alone when the
// atom is missing or its type has no value.
int32_t CutwellVideoFilter::ReadSettingsValue(CwlHandle handle, BE::ValueHolder& out, int32_t index)
{
    if (!handle)
        return -1;
    size_t offset = 0;
    // The handle holds no offsets, so the sizes of all earlier parameters are added up. With types
    // 2, 13 and 10, index 2 is read at 2 + 1 = 3. A parameter without an atom adds nothing.
    for (int32_t i = 0; i <= index; ++i) {
        ANIM_ParamAtom atom;
        if (!Atom(i, atom))
            continue;
        const uint32_t size = ValueSize(atom);
        if (i == index) {
            if (BE::ValueHolder v = Decode(DataType(atom), ReadAt(handle, offset, size), qelmediatypes::kTime_Zero))
                out = std::move(v);
            break;
        }
        offset += size;
    }
    return 0;
}

void CutwellVideoFilter::StoreSettingsAsKeyframes(CwlHandle handle, const std::vector<BE::IComponentParamRef>& params,
                                                  qelmediatypes::TickTime time, BE::IActionRef& outAction)
{
    auto pipl = PiPL();
    if (pipl->IsEmpty())
        return;
    auto compound = QDR::CreateClassInstanceRef<BE::ICompoundAction>(BE::kCompoundActionClassID);
    if (!compound)
        throw QDR::NullInterfaceException();
    if (HasFilterInfo()) {
        size_t offset = 0;
        for (size_t i = 0; i < params.size(); ++i) {
            ANIM_ParamAtom atom;
            if (!params[i] || !Atom(int32_t(i), atom))
                continue;
            const int32_t type = DataType(atom);
            const uint32_t size = ValueSize(atom);
            // These have no value in the handle, so they get no keyframe and the offset stays
            // where it is.
            if (type == 8 || type == 9 || (type == 0 && size == 0))
                continue;
            BE::ValueHolder k = Decode(type, ReadAt(handle, offset, size), time);
            offset += size;
            if (k)
                compound->AddAction(params[i]->CreateSetKeyframeAction(*k));
        }
    } else if (!params.empty() && params[0]) {
        // Without filter info the whole handle becomes one opaque value in the first parameter; a
        // null handle gives an empty one.
        const size_t size = handle ? CwlGetHandleSize(handle) : 0;
        Kvx::ArbKeyframe k(qelmediatypes::kTime_Zero, Kvx::BinaryData(ReadAt(handle, 0, size)));
        compound->AddAction(params[0]->CreateSetKeyframeAction(k));
    }
    // With nothing to set, outAction keeps what the caller had in it.
    if (!compound->IsEmpty())
        outAction = QDR::QueryInterfaceRef<BE::IAction>(compound);
}

void CutwellVideoFilter::WriteSettingsAtTime(CwlHandle& handle, const std::vector<BE::IComponentParamRef>& params,
                                             qelmediatypes::TickTime time)
{
    if (params.empty() || !handle)
        return;
    auto pipl = PiPL();
    if (pipl->IsEmpty())
        return;
    // Decides the layout: packed values by data type, or just the raw bytes of the opaque
    // parameters.
    const bool described = HasFilterInfo();
    std::vector<uint8_t> layout;
    for (size_t i = 0; i < params.size(); ++i) {
        const auto& param = params[i];
        if (!param)
            continue;
        const int32_t keyframeType = param->GetValueType();
        if (!described) {
            if (keyframeType == 14) {
                const auto bytes = Encode(param->GetValueAtTime(time), 14, 0);
                layout.insert(layout.end(), bytes.begin(), bytes.end());
            }
            continue;
        }
        ANIM_ParamAtom atom;
        if (!Atom(int32_t(i), atom))
            continue;
        // Values are appended in parameter order without padding, the order in which
        // ReadSettingsValue adds up its offsets.
        const auto bytes = Encode(param->GetValueAtTime(time), keyframeType, DataType(atom));
        layout.insert(layout.end(), bytes.begin(), bytes.end());
    }
    // The handle grows to the layout first; a handle that cannot grow
    // takes what fits.
    size_t have = CwlGetHandleSize(handle);
    // The handle only ever grows. *handle is read after this call, since resizing may move the
    // block.
    if (layout.size() > have && CwlSetHandleSize(handle, uint32_t(layout.size())) == 0)
        have = layout.size();
    // Bytes past the layout stay: 6 bytes written to a 10-byte handle leave its last 4 as they
    // were.
    if (!layout.empty())
        CwlBlockMove(layout.data(), *handle, std::min(have, layout.size()));
}

} // namespace Zq

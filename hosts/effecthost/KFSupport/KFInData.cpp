// The input record: construction, copy, time base, time and render fields,
// quality slots.
#include "effecthost/KFInData.h"
#include "effecthost/KFPixelServices.h"
#include "effecthost/KFSuites.h"
#include "effecthost/KFWorlds.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "HoneybellSupport/HoneybellSupport.h"
#include "effecthost/CallGuard.h"
#include "effecthost/KFVideoFilterModule.h"
#include "qelcore/Error.h"

namespace Zq {
namespace {
using qelmediatypes::FrameRate;
using qelmediatypes::TickTime;

constexpr char kSource[] = "KFSupport/KFInData";
// Units per second for rates outside the table in RecomputeTimeBase. A rate of 12 frames, for
// example, gets 120000 / 12 = 10000 units a frame.
constexpr int64_t kDefaultTimeBase = 120000;

// Host callback stubs (variadic: the plug-in may pass anything).
PF_Err HostZero(PF_ProgPtr, ...) { return PF_Err_NONE; }
PF_Err HostNotImplemented(PF_ProgPtr, ...) { return PF_Err_NOT_IMPLEMENTED; }
PF_Err TextObjectZero(void*, int32_t) { return PF_Err_NONE; }
// The maths and string slots.
double Hypot(double x, double y) { return std::sqrt(x * x + y * y); }
int32_t Sprintf(char* buffer, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = std::vsprintf(buffer, format, args);
    va_end(args);
    return n;
}
// The utility suite's own strcpy, as plug-ins call it.
// NOLINTNEXTLINE(clang-analyzer-security.insecureAPI.strcpy)
char* Strcpy(char* destination, const char* source) { return std::strcpy(destination, source); }
double Atan(double x) { return std::atan(x); }
double Atan2(double y, double x) { return std::atan2(y, x); }
double Ceil(double x) { return std::ceil(x); }
double Cos(double x) { return std::cos(x); }
double Exp(double x) { return std::exp(x); }
double Fabs(double x) { return std::fabs(x); }
double Floor(double x) { return std::floor(x); }
double Fmod(double x, double y) { return std::fmod(x, y); }
double Log(double x) { return std::log(x); }
double Log10(double x) { return std::log10(x); }
double Pow(double x, double y) { return std::pow(x, y); }
double Sin(double x) { return std::sin(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Tan(double x) { return std::tan(x); }
double Asin(double x) { return std::asin(x); }
double Acos(double x) { return std::acos(x); }

std::mutex sQualityLock;
template <class F>
PF_UtilFunc UtilSlot(F f)
{
    // The slot type does not carry the function's signature, so the pointer must be cast back to
    // its own type before it is called.
    return reinterpret_cast<PF_UtilFunc>(reinterpret_cast<void (*)()>(f));
}
// The table holds the premultiplied samplers and copy, as find_callback
// gives them for mode flags 0, and the straight composite.
KFInData::QualitySlots sQualitySlots{UtilSlot(&SampleNearest),
                                     UtilSlot(&SampleBilinearPremultiplied),
                                     UtilSlot(&SampleAreaPremultiplied),
                                     UtilSlot(&CompositeRectStraight),
                                     UtilSlot(&CopyLow),
                                     UtilSlot(&CopyHighPremultiplied)};

KFInData::QualitySlots QualitySlotsNow()
{
    // Returns a copy, so the caller works with one consistent set and the lock is held only while
    // copying.
    std::lock_guard<std::mutex> lock(sQualityLock);
    return sQualitySlots;
}

int64_t UnitsPerSecond(const FrameRate& rate)
{
    // The inverse of RateOfUnits, as long as the units divide the ticks of a second evenly. A zero
    // rate gives 0 instead of dividing by zero.
    return rate.IsZero() ? 0 : qelmediatypes::kTicksPerSecond / rate.GetTicksPerFrame();
}

FrameRate RateOfUnits(int64_t units) { return FrameRate::Create(qelmediatypes::kTicksPerSecond / units); }
} // namespace

void KFInData::InstallQualitySlots(const QualitySlots& slots)
{
    // A record picks up the new table when it next runs ApplyQualitySlots or SetRenderState; until
    // then it keeps the pointers it copied.
    std::lock_guard<std::mutex> lock(sQualityLock);
    sQualitySlots = slots;
}

// Sets up what does not depend on a frame: version, host callbacks, utility slots and suites.
// Time, field, scale and effect reference come later through the setters, with SetRenderState
// before SetTime.
KFInData::KFInData() : mTimeBase(RateOfUnits(kDefaultTimeBase))
{
    mInData.reserved1 = 3;
    mInData.reserved2 = 0;
    mInData.version_major = PF_HOST_VERSION_MAJOR;
    mInData.version_minor = PF_HOST_VERSION_MINOR;
    mInData.serial_number = 0;
    mInData.appl_id = PF_HOST_APPLICATION_ID;

    PF_HostCallbacks& h = mInData.inter;
    h.checkout_param = &CheckoutParamCallback;
    h.checkin_param = &CheckinParamCallback;
    h.add_param = &AddParamCallback;
    h.reserved3 = &HostZero;
    h.reserved4 = &HostZero;
    h.register_ui = &RegisterUICallback;
    h.reserved6 = &HostNotImplemented;
    h.reserved7 = &HostNotImplemented;
    h.reserved8 = &HostNotImplemented;
    h.load_string_list = &LoadStringList;
    h.get_list_string = &GetListString;
    h.dispose_string_list = &DisposeStringList;
    h.create_text_object = &TextObjectZero;
    h.get_localized_string = &GetLocalizedStringCallback;
    h.release_text_object = &TextObjectZero;
    h.reserved15 = &HostZero;

    PF_UtilityCallbacks& u = mUtils;
    PF_UtilFunc stub = &NotImplementedStub;
    u.slot0 = &ZeroStub;
    u.slot4 = &ZeroStub;
    // These slots get a stub first, so a plug-in that calls one without a real function receives
    // an error code. The loop must stay ahead of the assignments below: new_world and
    // dispose_world are in it and would otherwise fall back to the stub.
    for (PF_UtilFunc* slot : {&u.blend,
                              &u.convolve,
                              &u.fill,
                              &u.gaussian_kernel,
                              &u.iterate,
                              &u.premultiply,
                              &u.premultiply_color,
                              &u.new_world,
                              &u.dispose_world,
                              &u.iterate_origin,
                              &u.iterate_lut,
                              &u.transfer_rect,
                              &u.transform_world,
                              &u.get_callback_addr,
                              &u.app,
                              &u.rgb_to_hls,
                              &u.hls_to_rgb,
                              &u.rgb_to_yiq,
                              &u.yiq_to_rgb,
                              &u.luminance,
                              &u.hue,
                              &u.lightness,
                              &u.saturation,
                              &u.get_platform_data,
                              &u.iterate_origin_non_clip_src,
                              &u.iterate_generic})
        *slot = stub;
    InstallPixelServiceSlots(u);
    u.new_world = reinterpret_cast<PF_UtilFunc>(reinterpret_cast<void (*)()>(&NewWorldCallback));
    u.dispose_world = reinterpret_cast<PF_UtilFunc>(reinterpret_cast<void (*)()>(&DisposeWorldCallback));
    u.host_new_handle = &KFNewHandle;
    u.host_lock_handle = &KFLockHandle;
    u.host_unlock_handle = &KFUnlockHandle;
    u.host_dispose_handle = &KFDisposeHandle;
    u.host_get_handle_size = &KFGetHandleSize;
    u.host_resize_handle = &KFResizeHandle;
    u.atan = &Atan;
    u.atan2 = &Atan2;
    u.ceil = &Ceil;
    u.cos = &Cos;
    u.exp = &Exp;
    u.fabs = &Fabs;
    u.floor = &Floor;
    u.fmod = &Fmod;
    u.hypot = &Hypot;
    u.log = &Log;
    u.log10 = &Log10;
    u.pow = &Pow;
    u.sin = &Sin;
    u.sqrt = &Sqrt;
    u.tan = &Tan;
    u.sprintf = &Sprintf;
    u.strcpy = &Strcpy;
    u.asin = &Asin;
    u.acos = &Acos;
    ApplyQualitySlots(false);

    // The record points into itself, so every copy has to redirect this pointer.
    mInData.utils = &mUtils;
    mInData.pica_basicP = HoneybellSupport::SDKCallback_GetSPBasicSuite();
}

KFInData::KFInData(const KFInData& other)
    : mInData(other.mInData), mUtils(other.mUtils), mTimeBase(other.mTimeBase),
      mWorkingFrameDuration(other.mWorkingFrameDuration), mWorkingFrameRate(other.mWorkingFrameRate),
      mFieldType(other.mFieldType), mSequenceFlag(other.mSequenceFlag), mFineSampling(other.mFineSampling)
{
    // The member copy brought over the address of the other record's table. Left so, this record
    // would call through the other's slots, and the pointer would dangle once the other is
    // destroyed.
    mInData.utils = &mUtils;
}

KFInData& KFInData::operator=(const KFInData& other)
{
    if (this != &other) {
        mInData = other.mInData;
        mUtils = other.mUtils;
        mTimeBase = other.mTimeBase;
        mWorkingFrameDuration = other.mWorkingFrameDuration;
        mWorkingFrameRate = other.mWorkingFrameRate;
        mFieldType = other.mFieldType;
        mSequenceFlag = other.mSequenceFlag;
        mFineSampling = other.mFineSampling;
        mInData.utils = &mUtils;
    }
    return *this;
}

void KFInData::ApplyQualitySlots(bool high)
{
    QualitySlots slots = QualitySlotsNow();
    // Fine sampling lifts only this slot. Area sampling and copy follow the quality alone, and the
    // composite is the same at both levels.
    mUtils.sample_subpixel = (high || mFineSampling) ? slots.highQualitySampler : slots.nearestSampler;
    mUtils.sample_area = high ? slots.highQualityAreaSampler : slots.nearestSampler;
    mUtils.composite_rect = slots.composite;
    mUtils.copy = high ? slots.copyHigh : slots.copyLow;
}

void KFInData::RecomputeTimeBase()
{
    using namespace qelmediatypes;
    // Interlaced material doubles the units so that one field is a whole number of them. For NTSC
    // a progressive frame is 1001 units of 1/30000 second; an interlaced one is 2002 units of
    // 1/60000, or 1001 a field.
    const int64_t m = mFieldType != kFieldType_Progressive ? 2 : 1;
    struct Row {
        FrameRate rate;
        int64_t units;
    };
    // The units are chosen so that a frame is a whole number of them before doubling: 1 for the
    // integer rates and 1001 for the rates with a base in the thousands.
    static constexpr Row kRows[] = {
        {kFrameRate_Video15, 15},     {kFrameRate_23976, 24000},        {kFrameRate_Film24, 24},
        {kFrameRate_VideoPAL, 25},    {kFrameRate_VideoNTSC, 30000},    {kFrameRate_Video30, 30},
        {kFrameRate_VideoPAL_HD, 50}, {kFrameRate_VideoNTSC_HD, 60000}, {kFrameRate_Video60, 60},
    };
    int64_t units = kDefaultTimeBase;
    for (const Row& row : kRows) {
        if (mWorkingFrameRate == row.rate) {
            units = row.units;
            break;
        }
    }
    mTimeBase = RateOfUnits(units * m);
    // Has to follow the new time base, in whose units the duration is counted.
    mWorkingFrameDuration = mWorkingFrameRate.GetFrameDuration().ToFrame32(mTimeBase);
}

// SetRenderState must have run before, as the time base, the frame duration and the field are read
// from the record. The time fields are counts over time_scale, so they all carry the same factor
// k.
void KFInData::SetTime(TickTime filterTime, int64_t frameCount, double speed, TickTime& remainder)
{
    zereviz::config::CheckInputContract(filterTime >= qelmediatypes::kTime_Zero,
                                        "inFilterTime >= qelmediatypes::kTime_Zero", kSource, 1);
    zereviz::config::CheckInputContract(mWorkingFrameDuration != 0, "mWorkingFrameDuration != 0", kSource, 2);
    const int64_t base = UnitsPerSecond(mTimeBase);
    // On a small base a slowed step would vanish. At 25 units a second and half speed, the step of
    // 1 becomes 100 over a scale of 2500, and the speed step becomes 50. Without the factor, 0.5
    // would be cut to 0.
    const int64_t k = (base < 1000 && speed != 1.0) ? 100 : 1;
    int64_t units = std::min<int64_t>(filterTime.ToFrame64(mTimeBase), INT32_MAX);
    // What whole units could not express goes back to the caller, including any part cut by the
    // cap above. It is taken from the units before k is applied, since those are the ones
    // mTimeBase measures.
    remainder = filterTime - TickTime::TicksToTime(units * mTimeBase.GetTicksPerFrame());
    mInData.current_time = int32_t(units * k);
    // When a single field of interlaced material is rendered, a step is half a frame: 2002 / 2 =
    // 1001 units for NTSC.
    const int32_t d = (mFieldType != qelmediatypes::kFieldType_Progressive && mInData.field != 0) ? 2 : 1;
    mInData.time_step = int32_t(int64_t(mWorkingFrameDuration / d) * k);
    TickTime total = TickTime::TicksToTime(frameCount * mWorkingFrameRate.GetTicksPerFrame());
    // The length is capped after scaling, so a very long clip reads as INT32_MAX instead of
    // wrapping.
    mInData.total_time = int32_t(std::min<int64_t>(total.ToFrame64(mTimeBase) * k, INT32_MAX));
    mInData.speed_time_step = int32_t(double(mInData.time_step) * speed);
    mInData.time_scale = uint32_t(base * k);
}

// Turns a scale into a fraction. Values close to a common ratio snap to it, so 0.3333 gives 1/3,
// while 0.333 misses that window and gives 10000/30030. The scale must be above 0, since it
// becomes a divisor.
void ScaleToRatio(float scale, int32_t& num, uint32_t& den)
{
    const double x = scale;
    struct Row {
        double low, high;
        int32_t num;
        uint32_t den;
    };
    static constexpr Row kRows[] = {
        {0.9999, 1.0001, 1, 1},  {0.4999, 0.5001, 1, 2}, {0.3332333432674408, 0.3334333432674408, 1, 3},
        {0.2499, 0.2501, 1, 4},  {0.7499, 0.7501, 3, 4}, {0.1249, 0.1251, 1, 8},
        {0.0624, 0.0626, 1, 16},
    };
    for (const Row& row : kRows) {
        if (x >= row.low && x <= row.high) {
            num = row.num;
            den = row.den;
            return;
        }
    }
    // The fixed 10000 goes to the smaller term, so the other is at least as large: 1.5 gives
    // 15000/10000 and 0.6 gives 10000/16666. The fraction is not reduced.
    if (x >= 1.0) {
        num = int32_t(x * 10000.0);
        den = 10000;
    } else {
        num = 10000;
        den = uint32_t(10000.0 / x);
    }
}

// Loads a frame's settings into the record. It puts the quality back to low each time, so
// SetQuality has to be called after it.
void KFInData::SetRenderState(KFEffectReference& effectRef, const KFRenderState& state, FrameRate rate)
{
    using namespace qelmediatypes;
    const FieldType type = state.GetFieldType();
    zereviz::config::CheckInputContract(type != kFieldType_Invalid && type != kFieldType_Unknown,
                                        "(inRenderState.GetFieldType() != qelmediatypes::kFieldType_Invalid) && "
                                        "(inRenderState.GetFieldType() != qelmediatypes::kFieldType_Unknown)",
                                        kSource, 3);
    // The time base depends on just the rate and the field type, so it is recomputed only when one
    // of them changes.
    if (rate != mWorkingFrameRate || type != mFieldType) {
        mWorkingFrameRate = rate;
        mFieldType = type;
        RecomputeTimeBase();
    }
    effectRef.SetFieldType(mFieldType);
    SetEffectReference(effectRef);
    if (const auto& list = effectRef.GetParamList())
        mInData.num_params = list->GetCount();
    mInData.quality = 0;
    mInData.reserved3 = 0;
    int32_t num = 1;
    uint32_t den = 1;
    ScaleToRatio(state.GetScale(), num, den);
    mInData.downsample_x = {num, den};
    // Half height changes only the vertical scale: with 1/2 across, it is 1/4 down.
    mInData.downsample_y = {num, state.GetHalfHeight() ? den * 2 : den};
    PixelAspectRatio par = state.GetPixelAspectRatio();
    if (par == kPixelAspectRatio_Unknown || par == kPixelAspectRatio_Any)
        par = kPixelAspectRatio_Square;
    mInData.pixel_aspect_ratio = {int32_t(par.GetNumerator()), par.GetDenominator()};
    // A value of 0 means the whole frame. Otherwise rendered field 0 maps to 1 with upper first
    // and to 2 with lower first, and the other field gets the opposite number. A field type
    // outside these three leaves the value untouched.
    if (type == kFieldType_Progressive || type == kFieldType_UpperFirst || type == kFieldType_LowerFirst) {
        const int32_t rendered = state.GetRenderedField();
        if (type == kFieldType_Progressive || rendered == 2)
            mInData.field = 0;
        else if (rendered == 0)
            mInData.field = type == kFieldType_UpperFirst ? 1 : 2;
        else
            mInData.field = type == kFieldType_UpperFirst ? 2 : 1;
    }
    // Quality is low now; the fine-sampling flag is not consulted here.
    QualitySlots slots = QualitySlotsNow();
    mUtils.sample_subpixel = slots.nearestSampler;
    mUtils.sample_area = slots.nearestSampler;
    mUtils.composite_rect = slots.composite;
    mUtils.copy = slots.copyLow;
}

void KFInData::SetEffectReference(KFEffectReference& effectRef)
{
    // The record keeps only a pointer, so the effect reference has to outlive its use by the
    // plug-in. Without a module the earlier global data stays.
    mInData.effect_ref = effectRef.AsProgPtr();
    if (KFVideoFilterModuleRef module = effectRef.GetEffectModule())
        mInData.global_data = module->GetGlobalData();
}

void KFInData::SetQuality(int32_t hostQuality)
{
    // Host values 1 and 2 select low quality, stored as 0. Everything else, 0 included, selects
    // high quality, stored as 1.
    mInData.quality = (hostQuality == 1 || hostQuality == 2) ? 0 : 1;
    ApplyQualitySlots(mInData.quality == 1);
}

void KFInData::SetExtentHint(const KFRect& rect)
{
    // Keeps the low 16 bits of an edge and reads them as signed: -5 stays -5, while 40000 turns
    // into -25536. Only edges from -32768 to 32767 pass unchanged.
    auto edge = [](int32_t v) { return int32_t(int16_t(uint16_t(uint32_t(v) & 0xFFFF))); };
    mInData.extent_hint = {edge(rect.left), edge(rect.top), edge(rect.right), edge(rect.bottom)};
}

void KFInData::SetOutputOrigin(int32_t x, int32_t y)
{
    mInData.output_origin_x = x;
    mInData.output_origin_y = y;
}

void KFInData::SetSourceOrigin(int32_t x, int32_t y)
{
    mInData.pre_effect_source_origin_x = x;
    mInData.pre_effect_source_origin_y = y;
}

// Narrows the search by 16, 8 and 4 bits, then looks up the top four. For 0x00012345 it skips 8
// and 4 bits, and the leading digit 1 adds 3, which makes 15. Zero takes all three shifts and
// gives 28 + 4 = 32.
int32_t CountLeadingZeros(uint32_t value)
{
    static constexpr int32_t kTop4[16] = {4, 3, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    int32_t n = 0;
    if ((value & 0xFFFF0000u) == 0) {
        n += 16;
        value <<= 16;
    }
    if ((value & 0xFF000000u) == 0) {
        n += 8;
        value <<= 8;
    }
    if ((value & 0xF0000000u) == 0) {
        n += 4;
        value <<= 4;
    }
    return n + kTop4[value >> 28];
}

} // namespace Zq

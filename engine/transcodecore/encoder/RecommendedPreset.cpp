// Smart selection of a preset by frame rate, pixel aspect and frame area.
#include "transcodecore/RecommendedPreset.h"

#include <cmath>
#include <cstdlib>

#include "QDR/Exceptions.h"
#include "QDR/Params.h"

namespace TranscodeCore {

namespace {

// Picks the preset that best fits a sequence. Each preset is reduced by Read to three numbers,
// ticks per frame, pixel aspect and frame area, and GetRecommendedPreset compares them with the
// same numbers of the sequence. Frame rate weighs most, then aspect, then area, and the first
// preset wins a full tie. AllowSmartSelection is a separate question about the export module, and
// GetRecommendedPreset does not ask it itself.
constexpr uint32_t kQVTClass = 0x51565420;

template <class T>
T& Need(T& ref)
{
    // Turns an empty reference into an exception before it is used; the reference comes back so
    // the check can sit inside a call chain.
    if (!ref)
        throw QDR::NullInterfaceException();
    return ref;
}

QDR::InterfaceRef<Kvx::IExporterParam> Find(const ExporterParamContainerRef& container, const char16_t* identifier)
{
    QDR::InterfaceRef<Kvx::IExporterParam> param;
    // The result may be an empty reference, so callers test it before reading.
    container->FindParam(param, identifier, true);
    return param;
}

template <class T>
T ValueOf(const QDR::InterfaceRef<Kvx::IExporterParam>& param)
{
    // The holder starts at T(), which is what comes back if GetValue leaves it untouched.
    Kvx::ParamValue<T> holder{T()};
    param->GetValue(&holder);
    return holder.GetValue();
}

// A ratio; a zero denominator counts as 1:1, the value of a missing aspect.
double Ratio(double numerator, double denominator) { return denominator == 0 ? 1.0 : numerator / denominator; }

int64_t TicksPerFrame(const ExporterParamContainerRef& container, Zq::IExporterModuleRef& module)
{
    // A single-frame module has no rate, so its presets get 0 ticks whatever their parameters say.
    if (Need(module)->SingleFrame())
        return 0;
    auto fps = Find(container, u"KSTVVideoFPS");
    // The type is checked first because the value is read as a 64-bit tick count.
    if (fps && fps->GetType() == Kvx::IExporterParam::Type_ticksRate)
        return ValueOf<int64_t>(fps);
    return qelmediatypes::kFrameRate_Zero.GetTicksPerFrame();
}

double AspectFromCode(const ExporterParamContainerRef& container, int32_t code)
{
    if (code == 1)
        return 1.0;
    auto wp = Find(container, u"KSTVVideoWidth");
    auto hp = Find(container, u"KSTVVideoHeight");
    if (!wp || !hp)
        return 1.0;
    const double w = ValueOf<int32_t>(wp), h = ValueOf<int32_t>(hp);
    // For 720-wide frames the ratio is taken over a narrower width, 704 at 480 lines and 702 at
    // 576. Code 2 at 720x480 gives 4*480/(3*704) = 10/11, about 0.909, where the general formula
    // below would give 0.889.
    if (w == 720 && h == 480 && (code == 2 || code == 3))
        return code == 2 ? 10.0 / 11.0 : 7680.0 / 6336.0;
    if (w == 720 && h == 576 && (code == 2 || code == 3))
        return code == 2 ? 768.0 / 702.0 : 1024.0 / 702.0;
    // Codes 2 to 4 name the shape of the whole picture, from which the pixel shape follows. Code 3
    // at 1440x1080 gives 17280/12960, about 1.333. A zero width ends as 1.0 in Ratio.
    switch (code) {
    case 2: return Ratio(4 * h, 3 * w);
    case 3: return Ratio(16 * h, 9 * w);
    case 4: return Ratio(221 * h, 100 * w);
    default: return 1.0;
    }
}

double PixelAspect(const ExporterParamContainerRef& container, Zq::IExporterModuleRef& module)
{
    auto aspect = Find(container, u"KSTVVideoAspect");
    if (!aspect)
        return 1.0;
    const uint32_t type = Need(module)->GetFileType();
    // For these file types the aspect parameter holds an integer code rather than a ratio, so a
    // parameter of another type counts as 1.0.
    if (module->GetClassID() == kQVTClass && (type == 0x68323634 || type == 0x6D706732 || type == 0x6D706734))
        return aspect->GetType() == Kvx::IExporterParam::Type_int ? AspectFromCode(container, ValueOf<int32_t>(aspect))
                                                                  : 1.0;
    if (aspect->GetType() != Kvx::IExporterParam::Type_point)
        return 1.0;
    const auto point = ValueOf<QDR::ParamPoint<>>(aspect);
    return Ratio(point.x, point.y);
}

int64_t FrameArea(const ExporterParamContainerRef& container)
{
    auto wp = Find(container, u"KSTVVideoWidth");
    auto hp = Find(container, u"KSTVVideoHeight");
    if (!wp || !hp || wp->GetType() != Kvx::IExporterParam::Type_int || hp->GetType() != Kvx::IExporterParam::Type_int)
        return 0;
    // Widened before multiplying, since a product of two 32-bit sides can overflow 32 bits.
    return int64_t(ValueOf<int32_t>(wp)) * int64_t(ValueOf<int32_t>(hp));
}

// Defaults describe a frame with nothing known. Both places that fill it do so by position, so the
// field order must stay as it is.
struct Values {
    int64_t ticks = 0;
    double aspect = 1.0;
    int64_t area = 0;
};

Values Read(IPresetRef& preset, Zq::IExporterModuleRef& module)
{
    ExporterParamContainerRef container = Need(preset)->GetExportParamContainer();
    // A preset without a parameter container throws here, so one such entry ends the whole search
    // with an exception.
    Need(container);
    return Values{TicksPerFrame(container, module), PixelAspect(container, module), FrameArea(container)};
}

// Ranks how well two frame durations fit: 0 equal, 1 a factor of two either way, 2 a factor of
// four, 3 anything else. With s = 100, t = 50 or 200 gives 1 and t = 300 gives 3.
int RateLevel(int64_t t, int64_t s)
{
    if (t == s)
        return 0;
    if (2 * s == t || s == 2 * t)
        return 1;
    if (4 * s == t || s == 4 * t)
        return 2;
    return 3;
}

} // namespace

bool AllowSmartSelection(Zq::IExporterModuleRef module)
{
    if (!Need(module)->DoesVideo())
        return false;
    const uint32_t type = module->GetFileType();
    // The type codes count only together with the class, so another module using the same number
    // is still allowed.
    if (module->GetClassID() == kQVTClass &&
        (type == 0x68626420 || type == 0x64766420 || type == 0x6d626420 || type == 0x464C564E || type == 0x46345652))
        return false;
    return true;
}

uint32_t GetRecommendedPreset(const BE::ISequenceRef& sequence, std::vector<IPresetRef>& presets,
                              Zq::IExporterModuleRef module)
{
    // 0 is also the answer when there is nothing to choose from, so it is no proof that presets[0]
    // exists.
    if (!sequence || presets.empty())
        return 0;
    const BE::FrameRect rect = sequence->GetFrameRect();
    const Values seq{sequence->GetVideoFrameRate().GetTicksPerFrame(), sequence->GetPixelAspectRatio().ToDouble(),
                     int64_t(rect.right - rect.left) * int64_t(rect.bottom - rect.top)};
    // Aspects are compared as exact doubles; a tiny rounding difference only costs the early exit,
    // as the normal ranking still runs.
    auto exact = [&](const Values& v) { return v.aspect == seq.aspect && v.ticks == seq.ticks && v.area == seq.area; };

    uint32_t best = 0;
    Values b = Read(presets[0], module);
    int level = RateLevel(b.ticks, seq.ticks);
    bool rateMatched = level < 3;
    if (exact(b))
        return 0;
    for (uint32_t i = 1; i < presets.size(); ++i) {
        const Values cand = Read(presets[i], module);
        const int candLevel = RateLevel(cand.ticks, seq.ticks);
        bool take = false;
        bool tieBreak = false;
        // A better rate level wins at once, whatever the aspect and area. For a sequence of 100
        // ticks and presets of 300, 400 and 200, the choice moves from the first to the second at
        // level 2, then to the third at level 1.
        if (cand.ticks == seq.ticks && level != 0) {
            level = 0;
            rateMatched = true;
            take = true;
        } else if (level > 1 && candLevel == 1) {
            level = 1;
            rateMatched = true;
            take = true;
        } else if (level > 2 && candLevel == 2) {
            level = 2;
            rateMatched = true;
            take = true;
        } else if (!rateMatched) {
            // Reached only while both rates are at level 3, so the nearer tick count wins and
            // level stays as it is.
            const double db = std::fabs(double(seq.ticks - b.ticks));
            const double dc = std::fabs(double(seq.ticks - cand.ticks));
            if (dc < db)
                take = true;
            else if (dc == db)
                tieBreak = true;
        } else if (candLevel == level) {
            tieBreak = true;
        }
        if (tieBreak) {
            const double ab = std::fabs(seq.aspect - b.aspect), ac = std::fabs(seq.aspect - cand.aspect);
            // Strict comparisons keep the earlier preset when aspect and area are equally far off.
            if (ac < ab)
                take = true;
            else if (ac == ab && std::llabs(seq.area - cand.area) < std::llabs(seq.area - b.area))
                take = true;
        }
        if (take) {
            best = i;
            b = cand;
            if (exact(cand))
                break;
        }
    }
    return best;
}

} // namespace TranscodeCore

// The suites KF effects acquire by name and version: their tables, the
// once-only registration with the suite registry, the legacy utility slots,
// and the bodies of the small service suites. Every body catches at its own
// boundary (CallGuard.h): nothing is thrown into the plug-in.
#include "effecthost/KFSuites.h"
#include "effecthost/KFPixelServices.h"
#include "effecthost/KFWorlds.h"

#include <atomic>
#include <cstring>

#include "BE/Action.h"
#include "BE/Catalogue.h"
#include "BE/Project.h"
#include "BE/Sequence.h"
#include "HoneybellSupport/CurrentProject.h"
#include "HoneybellSupport/HoneybellSupport.h"
#include "Memory/Memory.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "QDR/SystemInfo.h"
#include "IngestHost/ImporterFactory.h"
#include "effecthost/CallGuard.h"
#include "effecthost/MediaFileFrames.h"
#include "plugloader/SDKConversions.h"
#include "sdk/LegacyTime.h"
#include "effecthost/KFEffectReference.h"
#include "effecthost/KFParameterList.h"
#include "effecthost/KFVideoFilterFactory.h"
#include "effecthost/KFVideoFilterModule.h"
#include "plugloader/CallbackInstanceID.h"
#include "plugloader/PlugLoader.h"
#include "qelui/ui/SystemColors.h"
#include "sdk/KFSuites.h"
#include "sdk/PiSuites.h"
#include "zq/Executor.h"

namespace Zq {
namespace {

using Slot = void (*)();
// Functions of many signatures share one table type by being cast to Slot. A Slot must be cast
// back to the function's real signature before it is called; calling it as void() would be
// undefined.
template <class F>
Slot S(F f)
{
    return reinterpret_cast<Slot>(f);
}
// These stub slots are copied into the tables below, so they must stay defined above them. A
// reinterpret_cast is not a constant expression, so the tables may be filled at start-up, which
// runs in order of definition within a file.
const Slot kNI = S(&NotImplementedStub);
const Slot kZero = S(&ZeroStub);
// A null entry, unlike kNI and kZero, gives the caller nothing to call; it still counts towards
// the table's slot count.
constexpr Slot kEmpty = nullptr;
// The memory calls below take 32-bit sizes. Without this limit a request for 2^32 + 16 bytes would
// be cut to 16 and appear to succeed.
constexpr uint64_t kHandleSizeLimit = uint64_t(1) << 32;

// Validation comes before the conversion, so an unknown reference is never turned into an object.
// Callers get null and choose the error themselves; most answer PF_Err_BAD_CALLBACK_PARAM.
KFEffectReference* ValidRef(PF_ProgPtr effectRef)
{
    return KFEffectReference::ValidateEffectReference(effectRef) ? KFEffectReference::FromProgPtr(effectRef) : nullptr;
}

// The module of the reference's module ID; both must exist.
KFVideoFilterModuleRef RequireModule(KFEffectReference& ref)
{
    // Absence is reported by throwing, so this belongs inside a GuardCallback body. SetGroupValue
    // and SetCacheOnLoad go through GetEffectModule instead, because for them a missing module is
    // not an error.
    auto factory = KFVideoFilterFactory::GetShared();
    if (!factory)
        throw QDR::NullInterfaceException();
    KFVideoFilterModuleRef module = factory->FindModuleByID(ref.GetModuleID());
    if (!module)
        throw QDR::NullInterfaceException();
    return module;
}

// Only a change of type: there is no null check here, so the callers test the handle first.
CwlHandle AsCwl(PF_Handle h) { return reinterpret_cast<CwlHandle>(h); }

// The file opened as GetFileVideoBounds opens it.
struct IngestSupport {
    // A missing factory throws, while a file that cannot be opened only leaves info null. Users
    // therefore need both a catch and a test of info, as in FileTimeBase.
    explicit IngestSupport(const zereviz::UTF16String& path)
    {
        auto factory = QDR::QueryInterfaceRef<IImporterFactory>(ImporterFactory::Create());
        if (!factory)
            throw QDR::NullInterfaceException();
        bool pending = false;
        Kvx::BinaryData data;
        PropertyTextMap options;
        // A negative result resets info even if the call had already filled it, so a non-null info
        // always means that the open succeeded.
        if (factory->OpenFile(path, qelmediatypes::kFrameRate_VideoNTSC, qelmediatypes::kFrameRate_Audio32000,
                              BE::FrameRect(0, 0, 640, 480), qelmediatypes::kPixelAspectRatio_Square, false, pending,
                              info, data, options, true) < 0)
            info = nullptr;
    }
    BE::Deprecated::IMediaInfoRef info;
};

// ---- KF CPU Data Suite
template <bool (*Query)()>
PF_Err CpuFeature(uint8_t* out)
{
    // Query is a template argument rather than a captured value, so each instantiation is a plain
    // function with its own address and fits a table slot. A null out is accepted and still
    // returns PF_Err_NONE.
    return GuardCallback([&] {
        if (out)
            *out = Query() ? 1 : 0;
        return PF_Err_NONE;
    });
}

// ---- PF KF App Suite
PF_Err AppBackgroundColor(PF_AppColor* color)
{
    return GuardCallback([&] {
        if (!color)
            return PF_Err_BAD_CALLBACK_PARAM;
        const uint32_t rgb = qelui::GetSystemColor(qelui::kSystemColor_ButtonFace);
        // The colour is unpacked as 0xRRGGBB. For example 0xD4D0C8 gives red 212, green 208 and
        // blue 200. The fields are 16 bits wide, but the values stay in 0 to 255 and are not
        // scaled up.
        color->red = uint16_t((rgb >> 16) & 0xFF);
        color->green = uint16_t((rgb >> 8) & 0xFF);
        color->blue = uint16_t(rgb & 0xFF);
        return PF_Err_NONE;
    });
}

PF_Err AppFontNames(char* names)
{
    // Three strings at 64-byte steps are made empty, so the buffer must reach at least offset 128.
    // A caller that ignores the error code then reads empty names rather than uninitialised
    // memory.
    if (names)
        names[0] = names[64] = names[128] = 0;
    return PF_Err_NOT_IMPLEMENTED;
}

// ---- PF Param Utils Suite
PF_Err UpdateParamUI(PF_ProgPtr effectRef, int32_t index, const PF_ParamDef* def)
{
    // The checks run from reference to list to index to definition, and nothing is changed until
    // all have passed. After that the parameter list takes the new definition, the update record
    // collects what changed, and only then may a value be written to the component.
    return GuardCallback([&]() -> PF_Err {
        KFEffectReference* ref = ValidRef(effectRef);
        if (!ref)
            return PF_Err_BAD_CALLBACK_PARAM;
        const KFParameterListPtr& list = ref->GetParamList();
        // With no parameter list there is nothing to update, which counts as success. The index
        // and def are not looked at in this case.
        if (!list)
            return PF_Err_NONE;
        std::vector<VideoFilterUpdateUI>& records = *ref->GetUpdateRecords();
        // Indexes are 1-based here. The unsigned comparison covers both ends at once: with three
        // records 1 to 3 pass, 4 gives 3 and is refused, and 0 wraps to 0xFFFFFFFF and is refused
        // too.
        if (uint32_t(index - 1) >= records.size())
            return PF_Err_INVALID_INDEX;
        if (!def)
            return PF_Err_BAD_CALLBACK_PARAM;
        VideoFilterUpdateUI& record = records[size_t(index - 1)];
        KFParamChange change;
        // An error leaves before the record is touched, so a rejected definition leaves no change
        // flags behind.
        if (PF_Err r = list->UpdateParam(index, *def, change))
            return r;
        // Flags are added with OR, not assigned, so several calls accumulate in one record.
        // Assigning would lose a change noted by an earlier call that has not been picked up yet.
        record.visibility |= change.visibility;
        record.enabled |= change.enabled;
        record.size |= change.size;
        record.name |= change.name;
        record.range |= change.range;
        record.value |= change.value;
        // GetParamEntry counts from 0, while the parameter list is addressed with the 1-based
        // index; hence index - 1 here and plain index in the list calls.
        BE::IComponentParamRef component = ref->GetParamEntry(index - 1);
        // The accumulated record.range is tested, not change.range, so a range change noted by an
        // earlier call also sets the display range again.
        if (record.range && component)
            list->SetDisplayRange(index, component.Get_NoThrow());
        // A value is written only when the parameter is marked as not animated, the definition
        // says its value changed, and a component exists to receive it. The changed-value bit is
        // read from def->id.
        if ((def->ui_flags & PF_PUI_NO_ANIMATION) && (def->id & PF_ParamFlag_VALUE_CHANGED) && component) {
            const KFRenderState state = ref->GetRenderState();
            auto action = QDR::CreateClassInstanceRef<BE::ICompoundAction>(BE::kCompoundActionClassID);
            const KFParameter* param = list->GetParam(index);
            if (!action || !param)
                throw QDR::NullInterfaceException();
            // The caller's definition is const, so WriteValue gets a byte copy to work on. The
            // copy is shallow: any pointer inside still refers to the caller's data.
            PF_ParamDef copy;
            std::memcpy(&copy, def, sizeof(copy));
            param->WriteValue(ref->GetCurrentTime(), component.Get_NoThrow(), copy, state.GetWidth(), state.GetHeight(),
                              action);
            // WriteValue collects its edits in the action. If it added none there is nothing to
            // execute, and the step is skipped.
            if (!action->IsEmpty())
                ExecuteActionWithoutUndo(QDR::QueryInterfaceRef<BE::IAction>(action), false);
        }
        // Reached only when every step above succeeded; an early return or an exception leaves the
        // reference unmarked.
        ref->SetUIChanged();
        return PF_Err_NONE;
    });
}

// ---- PF Group Param Suite, PF Cache On Load Suite
PF_Err SetGroupValue(PF_ProgPtr effectRef, int32_t index, int32_t value)
{
    return GuardCallback([&]() -> PF_Err {
        KFEffectReference* ref = ValidRef(effectRef);
        if (!ref)
            return PF_Err_BAD_CALLBACK_PARAM;
        // An effect without a module is accepted: the value is dropped and PF_Err_NONE returned.
        // With a module, the module's own result is passed back.
        KFVideoFilterModuleRef module = ref->GetEffectModule();
        return module ? module->SetGroupEnd(index, value) : PF_Err_NONE;
    });
}

PF_Err SetCacheOnLoad(PF_ProgPtr effectRef, int32_t cache)
{
    return GuardCallback([&]() -> PF_Err {
        KFEffectReference* ref = ValidRef(effectRef);
        if (!ref)
            return PF_Err_BAD_CALLBACK_PARAM;
        KFVideoFilterModuleRef module = ref->GetEffectModule();
        // Any non-zero value turns the flag on, so 1 and -1 mean the same. As in SetGroupValue, a
        // missing module counts as success.
        return module ? module->SetAvailability(cache != 0) : PF_Err_NONE;
    });
}

// ---- PF Effect Custom UI Suite
PF_Err GetDrawingReference(PF_ContextH context, void** drawingRef)
{
    // A null context would be read unchecked.
    if (!context || !*context)
        return PF_Err_BAD_CALLBACK_PARAM;
    // Only pointers are read from here on, so nothing can throw and no GuardCallback is needed. A
    // null drawingRef is allowed and the call still succeeds.
    if (drawingRef)
        *drawingRef = (*context)->drawingReference;
    return PF_Err_NONE;
}

// ---- PF Pixel Format Suite
PF_Err AddSupportedPixelFormat(PF_ProgPtr effectRef, uint32_t format)
{
    return GuardCallback([&]() -> PF_Err {
        KFEffectReference* ref = ValidRef(effectRef);
        if (!ref)
            return PF_Err_BAD_CALLBACK_PARAM;
        // Plug-ins speak SDK format codes and the module speaks BE codes, so the format is
        // converted on the way in. A missing module throws inside RequireModule and leaves through
        // GuardCallback.
        RequireModule(*ref)->AddSupportedPixelFormat(FK::SDKToBEPixelFormat(format));
        return PF_Err_NONE;
    });
}

PF_Err ClearSupportedPixelFormats(PF_ProgPtr effectRef)
{
    return GuardCallback([&]() -> PF_Err {
        KFEffectReference* ref = ValidRef(effectRef);
        if (!ref)
            return PF_Err_BAD_CALLBACK_PARAM;
        RequireModule(*ref)->ClearSupportedPixelFormats();
        return PF_Err_NONE;
    });
}

PF_Err GetWorldPixelFormat(const PF_LayerDef* world, uint32_t* format)
{
    return GuardCallback([&]() -> PF_Err {
        // The format is found through the world's data pointer, not through a field of the world,
        // and is converted from BE back to the SDK code, the reverse of AddSupportedPixelFormat.
        if (!world || !format)
            return PF_Err_BAD_CALLBACK_PARAM;
        *format = FK::BEToSDKPixelFormat(FK::GetPFWorldFrameKitPixelType(world->data));
        return PF_Err_NONE;
    });
}

PF_Err GetBlackPixel(uint32_t format, void* pixel)
{
    return GuardCallback([&]() -> PF_Err {
        // Only the sign of the FK result matters: a negative value becomes
        // PF_Err_BAD_CALLBACK_PARAM, and the detail of the failure is not passed on.
        return FK::GetBlackForPixelFormat(FK::SDKToBEPixelFormat(format), pixel) < 0 ? PF_Err_BAD_CALLBACK_PARAM
                                                                                     : PF_Err_NONE;
    });
}

PF_Err GetWhitePixel(uint32_t format, void* pixel)
{
    return GuardCallback([&]() -> PF_Err {
        return FK::GetWhiteForPixelFormat(FK::SDKToBEPixelFormat(format), pixel) < 0 ? PF_Err_BAD_CALLBACK_PARAM
                                                                                     : PF_Err_NONE;
    });
}

PF_Err ConvertColorToPixel(uint32_t format, float alpha, float red, float green, float blue, void* pixel)
{
    return GuardCallback([&]() -> PF_Err {
        // Alpha comes first in the channel order, then red, green and blue. All four are floats,
        // so swapping two of them would compile without complaint.
        return FK::ConvertColorToPixelFormattedData(FK::SDKToBEPixelFormat(format), alpha, red, green, blue, pixel) < 0
                   ? PF_Err_BAD_CALLBACK_PARAM
                   : PF_Err_NONE;
    });
}

// ---- PF Background Frame Suite
PF_Err AddBackgroundTransferMode(PF_ProgPtr effectRef, int32_t mode, uint32_t format)
{
    return GuardCallback([&]() -> PF_Err {
        KFEffectReference* ref = ValidRef(effectRef);
        if (!ref)
            return PF_Err_BAD_CALLBACK_PARAM;
        RequireModule(*ref)->AddBackgroundTransferMode(mode, FK::SDKToBEPixelFormat(format));
        return PF_Err_NONE;
    });
}

PF_Err GetBackgroundFrame(PF_ProgPtr effectRef, PF_LayerDef** world, int32_t* mode)
{
    return GuardCallback([&]() -> PF_Err {
        // An invalid reference is not an error here: the call returns PF_Err_NONE and leaves both
        // outputs as they were. A caller should set them beforehand if it needs to tell the cases
        // apart. Each output is optional.
        if (KFEffectReference* ref = ValidRef(effectRef)) {
            if (world)
                *world = ref->FetchBackgroundWorld();
            if (mode)
                *mode = ref->GetBackgroundMode();
        }
        return PF_Err_NONE;
    });
}

// ---- PF Utility Suite
PF_Err GetFilterInstanceID(PF_ProgPtr effectRef, int32_t* id)
{
    return GuardCallback([&]() -> PF_Err {
        KFEffectReference* ref = ValidRef(effectRef);
        if (!ref || !id)
            return PF_Err_BAD_CALLBACK_PARAM;
        *id = ref->GetInstanceSerial();
        return PF_Err_NONE;
    });
}

// The order of the tests matters for the NTSC rates. The drop-frame case is tried first, so
// kFrameRate_VideoNTSC gives 2997Drop with dropFrame set and falls through to plain 30 without it.
// The HD rate splits into 5994Drop and 60 in the same way.
int32_t TimecodeFormat(const qelmediatypes::FrameRate& rate, bool dropFrame)
{
    using namespace qelmediatypes;
    if (rate == kFrameRate_23976 || rate == kFrameRate_Film24)
        return PF_TimecodeFormat_24;
    if (rate == kFrameRate_VideoPAL)
        return PF_TimecodeFormat_25;
    if (rate == kFrameRate_VideoNTSC && dropFrame)
        return PF_TimecodeFormat_2997Drop;
    if (rate == kFrameRate_VideoNTSC || rate == kFrameRate_Video30)
        return PF_TimecodeFormat_30;
    if (rate == kFrameRate_VideoPAL_HD)
        return PF_TimecodeFormat_50;
    if (rate == kFrameRate_VideoNTSC_HD && dropFrame)
        return PF_TimecodeFormat_5994Drop;
    if (rate == kFrameRate_Video60 || rate == kFrameRate_VideoNTSC_HD)
        return PF_TimecodeFormat_60;
    return PF_TimecodeFormat_Other;
}

// Each step yields an empty reference if the one before it was empty, so one test at the end
// covers the whole chain. The result is never null: a gap throws, and the caller needs
// GuardCallback around it.
BE::IClipRef ClipOf(KFEffectReference& ref)
{
    BE::IClipTrackItemRef item = ref.GetClipTrackItem();
    BE::IChildClipRef child = item ? item->GetChildClip() : BE::IChildClipRef();
    BE::IClipRef clip = child ? child->GetClip() : BE::IClipRef();
    if (!clip)
        throw QDR::NullInterfaceException();
    return clip;
}

// The media model keeps no timecode of its own: the source's timecode is
// the media's start time, counted as drop-frame (as for a source without a
// timecode face), from the item's in point.
PF_Err GetSourceTimecode(PF_ProgPtr effectRef, int32_t* frame, int32_t* format)
{
    return GuardCallback([&]() -> PF_Err {
        KFEffectReference* ref = ValidRef(effectRef);
        if (!ref)
            return PF_Err_BAD_CALLBACK_PARAM;
        BE::IClipTrackItemRef item = ref->GetClipTrackItem();
        if (!item)
            throw QDR::NullInterfaceException();
        // The same kind of chain as in ClipOf, but carried on to the media and answered with an
        // error code rather than an exception. A non-null media also proves that child is
        // non-null, which the in point below relies on.
        BE::IChildClipRef child = item->GetChildClip();
        BE::IClipRef clip = child ? child->GetClip() : BE::IClipRef();
        BE::IMasterClipRef master = clip ? clip->GetMasterClip() : BE::IMasterClipRef();
        BE::IMediaRef media = master ? BE::MasterClipUtils::GetDeprecatedMedia(master) : BE::IMediaRef();
        if (!media)
            return PF_Err_BAD_CALLBACK_PARAM;
        BE::IVideoSourceRef video = media->GetVideoSource();
        if (!video)
            return PF_Err_BAD_CALLBACK_PARAM;
        const qelmediatypes::FrameRate rate = video->GetFrameRate();
        // Drop-frame is always passed as true, so an NTSC source reports 2997Drop and never 30.
        // Rates without a drop-frame form are not affected.
        if (format)
            *format = TimecodeFormat(rate, true);
        // With media that starts at 3600 seconds and an in point of 10 seconds, t is 3610 seconds;
        // at 25 frames per second that is frame 90250.
        const qelmediatypes::TickTime t = media->GetStartTime() + child->GetInPoint();
        // A zero rate has no frame length to count with, so the frame number is given as 0 rather
        // than converted.
        if (frame)
            *frame = rate == qelmediatypes::kFrameRate_Zero ? 0 : t.ToFrame32(rate);
        return PF_Err_NONE;
    });
}

PF_Err GetClipSpeed(PF_ProgPtr effectRef, double* speed)
{
    return GuardCallback([&]() -> PF_Err {
        KFEffectReference* ref = ValidRef(effectRef);
        if (!ref || !speed)
            return PF_Err_BAD_CALLBACK_PARAM;
        *speed = ref->GetClipSpeed();
        return PF_Err_NONE;
    });
}

PF_Err GetMediaStartFrame(PF_ProgPtr effectRef, int32_t* frame)
{
    return GuardCallback([&]() -> PF_Err {
        KFEffectReference* ref = ValidRef(effectRef);
        if (!ref || !frame)
            return PF_Err_BAD_CALLBACK_PARAM;
        // The in point is not added here, unlike in GetSourceTimecode: media starting at 3600
        // seconds gives 90000 at 25 frames per second wherever the item begins. A missing clip or
        // video source throws rather than returning an error directly.
        BE::IMediaRef media = ClipOf(*ref)->GetMedia();
        BE::IVideoSourceRef video = media ? media->GetVideoSource() : BE::IVideoSourceRef();
        if (!video)
            throw QDR::NullInterfaceException();
        *frame = media->GetStartTime().ToFrame32(video->GetFrameRate());
        return PF_Err_NONE;
    });
}

// ---- KFGP Proj Suite
PF_Err GetNumProjects(int32_t* count)
{
    // The count is fixed at one and matches GetProjectByIndex, which accepts only index 1. The two
    // must change together.
    if (count)
        *count = 1;
    return PF_Err_NONE;
}

PF_Err GetProjectByIndex(int32_t index, int32_t* project)
{
    return GuardCallback([&]() -> PF_Err {
        // Project indexes start at 1, so 0 is refused.
        if (index != 1)
            return PF_Err_BAD_CALLBACK_PARAM;
        QDR::InterfaceRef<QDR::QDRUnknown> current = GetCurrentProject();
        if (!current)
            return PF_Err_INTERNAL_STRUCT_DAMAGED;
        // The project leaves as an integer ID, not a pointer. GetProjectTimeDisplay turns the same
        // kind of ID back into a reference.
        if (project)
            *project = CreateUniqueCallbackInstanceID(current);
        return PF_Err_NONE;
    });
}

// ---- PF Media Rendering Suite

// A path of the plug-in, in the system code page (UTF-8 here), read no
// further than `limit` bytes.
zereviz::UTF16String PathOf(const char* path, size_t limit = 4096)
{
    // strnlen stops at the terminator or at the limit, whichever comes first. The piFileRecord
    // callers pass the size of the path field, so a path that fills the field without a terminator
    // is not read past its end.
    return zereviz::utility::UTF8to16(std::string_view(path, strnlen(path, limit)));
}

PF_Err RenderMediaFrame(PF_ProgPtr effectRef, const char* path, const PF_MediaTime* time, PF_LayerDef* world)
{
    return GuardCallback([&]() -> PF_Err {
        // A scale of 0 would divide by zero.
        if (!effectRef || !path || !time || !world || time->scale == 0)
            return PF_Err_BAD_CALLBACK_PARAM;
        qelmediatypes::PixelAspectRatio par(world->pix_aspect_num, world->pix_aspect_den);
        // A denominator of 0 means that the world carries no usable ratio, and the effect's render
        // state supplies one. The reference is validated only on this branch, because nothing else
        // in the function uses it.
        if (world->pix_aspect_den == 0) {
            KFEffectReference* ref = ValidRef(effectRef);
            if (!ref)
                return PF_Err_BAD_CALLBACK_PARAM;
            par = ref->GetRenderState().GetPixelAspectRatio();
        }
        // Unknown and Any are not ratios a frame can be rendered with, so square pixels stand in
        // for them.
        if (par == qelmediatypes::kPixelAspectRatio_Unknown || par == qelmediatypes::kPixelAspectRatio_Any)
            par = qelmediatypes::kPixelAspectRatio_Square;
        // Multiplying first keeps the fraction: with value 1001 and scale 30000, dividing first
        // would give 0. The product can exceed 64 bits, so it is formed in 128; the quotient is
        // truncated towards zero.
        const __int128 ticks = __int128(time->value) * qelmediatypes::kTicksPerSecond / __int128(time->scale);
        const qelmediatypes::TickTime t = qelmediatypes::TickTime::TicksToTime(int64_t(ticks));
        FK::VideoFrameRef frame;
        // The frame is rendered at the world's own width and height into a separate frame, which
        // is copied into the world afterwards. A failed render therefore leaves the world's pixels
        // alone.
        if (RenderFrameFromFile(PathOf(path), t, QDR::ParamRect<CRect>(0, 0, world->width, world->height), par, frame) <
                0 ||
            !frame)
            return PF_Err_BAD_CALLBACK_PARAM;
        FK::VideoFrameRef target = FK::GetPFWorldFrameMapping(world->data);
        if (!target || target->IsOffline())
            return PF_Err_BAD_CALLBACK_PARAM;
        (void)FK::VideoFrameManipulators::CopyRect(frame, frame->GetBounds(), target, target->GetBounds(), 4, 3);
        return PF_Err_NONE;
    });
}

PF_Err GetMediaVideoSize(PF_ProgPtr effectRef, const char* path, int32_t* width, int32_t* height, uint32_t* num,
                         uint32_t* den)
{
    return GuardCallback([&]() -> PF_Err {
        if (!effectRef || !path || !width || !height)
            return PF_Err_BAD_CALLBACK_PARAM;
        // Results go to locals first, so the caller's variables are written only once the file has
        // been read. Width and height are required; the ratio parts are optional.
        int32_t w = 0, h = 0;
        qelmediatypes::PixelAspectRatio par;
        if (GetFileVideoBounds(PathOf(path), w, h, par) < 0)
            return PF_Err_BAD_CALLBACK_PARAM;
        *width = w;
        *height = h;
        if (num)
            *num = uint32_t(par.GetNumerator());
        if (den)
            *den = par.GetDenominator();
        return PF_Err_NONE;
    });
}

// ---- PF File Registration Suite: forwarded with the plug-in ID first to
// the host application's suite, acquired and released around each call.
using Word = intptr_t;
// Shared frame for the three RegisterFile calls. Each passes a lambda that picks the slot, plus a
// flag saying whether its required words are non-zero. The words themselves are opaque here and
// forwarded unchanged.
template <class Call>
PF_Err ForwardFileRegistration(PF_ProgPtr effectRef, HBBasicSuite* basic, bool argumentsPresent, Call call)
{
    return GuardCallback([&]() -> PF_Err {
        // All preconditions fold into one null test: if any argument is missing, ValidRef is not
        // even called. A plug-in ID of 0 is refused as well, since the ID is what the forwarded
        // call is made with.
        KFEffectReference* ref = effectRef && basic && argumentsPresent ? ValidRef(effectRef) : nullptr;
        if (!ref || ref->GetPluginID() == 0)
            return PF_Err_BAD_CALLBACK_PARAM;
        const void* table = nullptr;
        if (basic->AcquireSuite(kCutwellFileRegistrationSuite, 1, &table) != 0 || !table)
            return PF_Err_BAD_CALLBACK_PARAM;
        // The destructor gives the suite back on a normal return and also when the forwarded call
        // throws. It is declared after the acquire check, so a failed acquire is not followed by a
        // release.
        struct Release {
            HBBasicSuite* basic;
            ~Release() { basic->ReleaseSuite(kCutwellFileRegistrationSuite, 1); }
        } release{basic};
        return call(static_cast<const CutwellFileRegistrationSuite*>(table), ref->GetPluginID()) >= 0
                   ? PF_Err_NONE
                   : PF_Err_BAD_CALLBACK_PARAM;
    });
}

PF_Err RegisterFile0(PF_ProgPtr e, HBBasicSuite* b, Word a3, Word a4, Word a5, Word a6, Word a7)
{
    // Only a3 and a4 must be non-zero; a5 to a7 may be 0 and are forwarded as they are.
    return ForwardFileRegistration(e, b, a3 && a4, [&](const CutwellFileRegistrationSuite* s, int32_t id) {
        return s->slot0(id, a3, a4, a5, a6, a7);
    });
}

PF_Err RegisterFile1(PF_ProgPtr e, HBBasicSuite* b, Word a3, Word a4, Word a5)
{
    // All three words are required here, unlike in RegisterFile0.
    return ForwardFileRegistration(e, b, a3 && a4 && a5, [&](const CutwellFileRegistrationSuite* s, int32_t id) {
        return s->slot1(id, a3, a4, a5);
    });
}

PF_Err RegisterFile2(PF_ProgPtr e, HBBasicSuite* b, Word a3)
{
    return ForwardFileRegistration(e, b, a3 != 0,
                                   [&](const CutwellFileRegistrationSuite* s, int32_t id) { return s->slot2(id, a3); });
}

// ---- piSuites utility slots 2, 3 and 6: 0 or -1, never an exception.
int32_t FileTimeBase(const piFileRecord* file, int32_t kind, TDB_TimeRecord* out)
{
    try {
        if (!file || !out)
            return -1;
        // The file is opened anew on each call. The constructor can throw, and the catch below
        // turns that into -1 like any other failure.
        IngestSupport probe(PathOf(file->path, sizeof(file->path)));
        if (!probe.info)
            return -1;
        // Kind 0 asks for video; every other value is treated as audio.
        const BE::MediaType type = kind == 0 ? BE::kMediaType_Video : BE::kMediaType_Audio;
        BE::IImporterInstanceRef importer = probe.info->GetImporterInstance();
        // The first stream of the wanted type decides the result; if its info cannot be read,
        // later streams are not tried. Without an importer the loop does not run at all, and the
        // call ends in -1.
        for (uint32_t s = 0; importer && s < probe.info->GetStreamCount(); ++s) {
            if (probe.info->GetStreamMediaType(s) != type)
                continue;
            qelmediatypes::TickTime duration;
            qelmediatypes::FrameRate rate;
            if (type == BE::kMediaType_Video) {
                BE::VideoStreamInfo vi;
                if (importer->GetVideoInfo(s, vi) < 0)
                    return -1;
                duration = vi.duration;
                rate = vi.frameRate;
            } else {
                BE::AudioStreamInfo ai;
                if (importer->GetAudioInfo(s, ai) < 0)
                    return -1;
                duration = ai.duration;
                rate = ai.sampleRate;
            }
            const TDB_TimeRecord base = ConvertFrameRateToTDB(rate);
            // The length is whole frames times the size of one frame in units of scale. With scale
            // 30000 and sampleSize 1001, 300 frames give 300300, which is 10.01 seconds. The
            // record is written only on success.
            out->value = duration.ToFrame32(rate) * base.sampleSize;
            out->scale = base.scale;
            out->sampleSize = base.sampleSize;
            return 0;
        }
        return -1;
    } catch (...) {
        return -1;
    }
}

int32_t FileVideoFrame(const piFileRecord* file, int32_t frameNumber, void* vovi, const int32_t* rect)
{
    try {
        if (!file || !vovi || !rect)
            return -1;
        qelmediatypes::TickTime t = qelmediatypes::kTime_Zero;
        TDB_TimeRecord base{};
        // Frame 0 is at time zero at any rate, so the file is not opened for its time base. If the
        // time base cannot be read, t also stays at zero. Otherwise frame 30 with sampleSize 1001
        // and scale 30000 falls at 1.001 seconds, worked out in 128 bits and multiplied before
        // dividing.
        if (frameNumber != 0 && FileTimeBase(file, 0, &base) == 0 && base.sampleSize != 0)
            t = qelmediatypes::TickTime::TicksToTime(
                int64_t(__int128(frameNumber) * base.sampleSize * qelmediatypes::kTicksPerSecond / base.scale));
        // The target is mapped before rendering because its pixel aspect ratio is an input to the
        // render.
        FK::VideoFrameRef target = FK::GetVOviHandFrameMapping(static_cast<VOviHandle>(vovi));
        if (!target)
            return -1;
        FK::VideoFrameRef frame;
        // The four values of rect are passed on in order, the same order FileVideoBounds writes,
        // so its result can be used here directly for a full-size frame.
        if (RenderFrameFromFileWithPixelFormats(PathOf(file->path, sizeof(file->path)), t,
                                                QDR::ParamRect<CRect>(rect[0], rect[1], rect[2], rect[3]),
                                                target->GetPixelAspectRatio(), {}, frame) < 0 ||
            !frame)
            return -1;
        if (target->IsOffline())
            return -1;
        (void)FK::VideoFrameManipulators::CopyRect(frame, frame->GetBounds(), target, target->GetBounds(), 4, 3);
        return 0;
    } catch (...) {
        return -1;
    }
}

int32_t FileVideoBounds(const piFileRecord* file, int32_t* rect)
{
    try {
        if (!file || !rect)
            return -1;
        int32_t w = 0, h = 0;
        qelmediatypes::PixelAspectRatio par;
        if (GetFileVideoBounds(PathOf(file->path, sizeof(file->path)), w, h, par) < 0)
            return -1;
        // The rectangle starts at the origin, so its last two entries are both the far corner and
        // the size: a 720 by 480 file gives 0, 0, 720, 480. The pixel aspect ratio is fetched but
        // not reported.
        rect[0] = 0;
        rect[1] = 0;
        rect[2] = w;
        rect[3] = h;
        return 0;
    } catch (...) {
        return -1;
    }
}

// Slot 6: the project's time display as (frames flag, time base, drop
// frame) in a twelve-byte record.
PF_Err GetProjectTimeDisplay(int32_t project, uint8_t* out)
{
    return GuardCallback([&]() -> PF_Err {
        // The ID is expected to come from GetProjectByIndex. One that does not lead to a project
        // gives PF_Err_INVALID_INDEX.
        auto p = QDR::QueryInterfaceRef<BE::IProject>(GetRefFromCallbackInstanceID(project));
        if (!p)
            return PF_Err_INVALID_INDEX;
        BE::IProjectSettingsRef settings = p->GetSettings();
        if (!settings)
            return PF_Err_INTERNAL_STRUCT_DAMAGED;
        if (!out)
            return PF_Err_BAD_CALLBACK_PARAM;
        // All twelve bytes are cleared, then only the first three are ever set, so each case below
        // writes just what differs from zero.
        std::memset(out, 0, 12);
        // Display 102 gives the bytes 0, 30, 0, while 107 and 108 give 0, 60, 1. Display 109 sets
        // only the frames flag and leaves the time base at 0. A value not listed is reported as 30
        // with drop frame.
        switch (settings->GetTimeDisplay()) {
        case 100:
        case 110: out[1] = 24; break;
        case 101: out[1] = 25; break;
        case 102: out[1] = 30; break;
        case 105: out[1] = 50; break;
        case 106: out[1] = 60; break;
        case 107:
        case 108:
            out[1] = 60;
            out[2] = 1;
            break;
        case 109: out[0] = 1; break;
        default:
            out[1] = 30;
            out[2] = 1;
            break;
        }
        return PF_Err_NONE;
    });
}

// ---- legacy utility slot 4
int32_t MinusOne() { return -1; }

// ---- the tables
const Slot kAppSuite[11] = {S(&AppBackgroundColor), kZero, S(&AppFontNames), kNI, kZero, kNI, kNI, kNI, kNI, kNI, kNI};
// In these tables the position is the contract: a plug-in calls by slot number, so entries must
// not be reordered or removed. The sizes are written out, and a missing initialiser would silently
// become a null slot, so unsupported entries are spelled out as kNI.
const Slot kPathQuerySuite[4] = {kNI, kNI, kNI, kNI};
const Slot kPathDataSuite[11] = {kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI};
const Slot kParamUtilsSuite[10] = {S(&UpdateParamUI), kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI};
const Slot kGroupParamSuite[1] = {S(&SetGroupValue)};
const Slot kCacheOnLoadSuite[1] = {S(&SetCacheOnLoad)};
const Slot kCustomUISuite[1] = {S(&GetDrawingReference)};
const Slot kHandleSuite[6] = {S(&KFNewHandle),     S(&KFLockHandle),    S(&KFUnlockHandle),
                              S(&KFDisposeHandle), S(&KFGetHandleSize), S(&KFResizeHandle)};
// The last two slots are null, not stubs, and are still included in the count of ten.
const Slot kAdvAppSuite[10] = {kNI, kNI, kNI, kNI, kNI, kZero, kZero, kNI, kEmpty, kEmpty};
const Slot kAdvItemSuite[5] = {kNI, kNI, kNI, kNI, kNI};
const Slot kAdvTimeSuite[4] = {kNI, kNI, kNI, kNI};
const Slot kMemorySuite[8] = {kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI};
const Slot kStreamSuite[20] = {kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI,
                               kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI};
const Slot kKeyframeSuite[16] = {kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI};
const Slot kEffectSuite[16] = {kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI};
const Slot kUtilitySuiteKFGP[9] = {kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI};
const Slot kPFInterfaceSuite[5] = {kNI, kNI, kNI, kNI, kNI};
const Slot kPersistentDataSuite[18] = {kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI,
                                       kNI, kNI, kNI, kNI, kNI, kNI, kNI, kNI, kEmpty};
// Slots 0, 1 and 6 have bodies, and they work together: slot 1 hands out the project ID that slot
// 6 takes.
const Slot kProjSuite[14] = {S(&GetNumProjects),
                             S(&GetProjectByIndex),
                             kNI,
                             kNI,
                             kNI,
                             kNI,
                             S(&GetProjectTimeDisplay),
                             kNI,
                             kNI,
                             kNI,
                             kNI,
                             kNI,
                             kNI,
                             kNI};
const Slot kCPUDataSuite[4] = {
    S(&CpuFeature<&QDR::SystemInfo::ProcessorSupportsMMX>), S(&CpuFeature<&QDR::SystemInfo::ProcessorSupportsSSE>),
    S(&CpuFeature<&QDR::SystemInfo::ProcessorSupportsSSE2>), S(&CpuFeature<&QDR::SystemInfo::ProcessorSupportsSSE3>)};
const Slot kPixelFormatSuite[8] = {
    S(&AddSupportedPixelFormat), S(&ClearSupportedPixelFormats), kNI, kNI, S(&GetWorldPixelFormat), S(&GetBlackPixel),
    S(&GetWhitePixel),           S(&ConvertColorToPixel)};
const Slot kBackgroundFrameSuite[2] = {S(&AddBackgroundTransferMode), S(&GetBackgroundFrame)};
const Slot kUtilitySuite1[1] = {S(&GetFilterInstanceID)};
// Version 2 repeats the single slot of version 1 and adds three. Both tables are registered, so a
// plug-in asking for either version finds its own layout.
const Slot kUtilitySuite2[4] = {S(&GetFilterInstanceID), S(&GetSourceTimecode), S(&GetClipSpeed),
                                S(&GetMediaStartFrame)};
PF_Err WorldSuiteNew(PF_ProgPtr e, int32_t w, int32_t h, int32_t flags, int32_t, PF_LayerDef* world)
{
    // Only the low byte of flags is looked at: 0x01 counts as set, 0x100 as not set. The unnamed
    // fifth argument is ignored.
    return NewWorldCallback(e, w, h, (flags & 0xFF) != 0, world);
}
PF_Err WorldSuitePixelFormat(const PF_LayerDef*, uint32_t* out)
{
    // The answer is fixed and the world is not examined, unlike GetWorldPixelFormat, which looks
    // the format up.
    if (out)
        *out = 0x62677261; // "argb" in memory order
    return PF_Err_NONE;
}
const Slot kIterate8Suite[5] = {S(&Iterate), S(&IterateWithOrigin), S(&IterateWithTables),
                                S(&IterateWithOriginUnclipped), nullptr};
const Slot kWorldSuite[3] = {S(&WorldSuiteNew), S(&DisposeWorldCallback), S(&WorldSuitePixelFormat)};
const Slot kBlurSuite[4] = {S(&BlurSuiteGaussian), kZero, S(&BlurSuiteExtent), S(&BlurSuiteDirectional)};
const Slot kMediaRenderingSuite[2] = {S(&RenderMediaFrame), S(&GetMediaVideoSize)};
const Slot kFileRegistrationSuite[3] = {S(&RegisterFile0), S(&RegisterFile1), S(&RegisterFile2)};

// Holds plain pointers and owns nothing. The name and table must outlive the registration, which
// the file-level tables do. The slot count is not given to the registry; it only serves
// GetEffectSuiteSlotCount.
struct Registration {
    const char* name;
    int version;
    const Slot* table;
    size_t slots;
};
// N is deduced from the array itself, so the recorded slot count cannot drift from the table.
template <size_t N>
constexpr Registration R(const char* name, int version, const Slot (&table)[N])
{
    return {name, version, table, N};
}

// In registration order.
const Registration kRegistrations[] = {
    R(kPFAppSuite, 6, kAppSuite),
    R(kPFPathQuerySuite, 1, kPathQuerySuite),
    R(kPFPathDataSuite, 1, kPathDataSuite),
    R(kPFParamUtilsSuite, 2, kParamUtilsSuite),
    R(kPFGroupParamSuite, 1, kGroupParamSuite),
    R(kPFCacheOnLoadSuite, 1, kCacheOnLoadSuite),
    R(kPFEffectCustomUISuite, 1, kCustomUISuite),
    R(kPFIterate8Suite, 1, kIterate8Suite),
    R(kPFHandleSuite, 2, kHandleSuite),
    R(kPFWorldSuite, 2, kWorldSuite),
    R(kFLTBlurSuite, 1, kBlurSuite),
    R(kPFAdvAppSuite, 1, kAdvAppSuite),
    R(kPFAdvItemSuite, 1, kAdvItemSuite),
    R(kPFAdvTimeSuite, 1, kAdvTimeSuite),
    R(kKFGPMemorySuite, 1, kMemorySuite),
    R(kKFGPStreamSuite, 4, kStreamSuite),
    R(kKFGPKeyframeSuite, 1, kKeyframeSuite),
    R(kKFGPEffectSuite, 1, kEffectSuite),
    R(kKFGPUtilitySuite, 3, kUtilitySuiteKFGP),
    R(kKFGPPFInterfaceSuite, 1, kPFInterfaceSuite),
    R(kKFGPPersistentDataSuite, 3, kPersistentDataSuite),
    R(kKFGPProjSuite, 8, kProjSuite),
    R(kKFCPUDataSuite, 1, kCPUDataSuite),
    R(kPFPixelFormatSuite, 1, kPixelFormatSuite),
    R(kPFBackgroundFrameSuite, 1, kBackgroundFrameSuite),
    R(kPFUtilitySuite, 1, kUtilitySuite1),
    R(kPFUtilitySuite, 2, kUtilitySuite2),
    R(kPFMediaRenderingSuite, 1, kMediaRenderingSuite),
    R(kPFFileRegistrationSuite, 1, kFileRegistrationSuite),
};

// Set only after a complete pass over the registrations, never for a partial one.
std::atomic<bool> sRegistered{false};
} // namespace

// ---- PF Handle Suite and the utility slots 20 to 23, 55 and 58. Sizes of
// 2^32 or more are refused rather than cut to their low 32 bits.
PF_Handle KFNewHandle(uint64_t size)
{
    // Refusal is a null handle, the only error this call can express. A size of 0 is not special
    // here and is passed on.
    if (size >= kHandleSizeLimit)
        return nullptr;
    return reinterpret_cast<PF_Handle>(CwlNewHandle(uint32_t(size)));
}

void* KFLockHandle(PF_Handle h)
{
    if (!h)
        return nullptr;
    // Lock first, read second: the returned pointer is the block address as it stands once the
    // handle is locked. KFUnlockHandle is the counterpart.
    CwlHLock(AsCwl(h));
    return *AsCwl(h);
}

void KFUnlockHandle(PF_Handle h)
{
    if (h)
        CwlHUnlock(AsCwl(h));
}

void KFDisposeHandle(PF_Handle h)
{
    if (h)
        CwlDisposeHandle(AsCwl(h));
}

// A null handle reports 0, so the caller cannot tell it from an empty one by this result.
uint64_t KFGetHandleSize(PF_Handle h) { return h ? uint64_t(CwlGetHandleSize(AsCwl(h))) : 0; }

PF_Err KFResizeHandle(uint64_t size, PF_Handle* h)
{
    if (!h || !*h || size >= kHandleSizeLimit)
        return PF_Err_BAD_CALLBACK_PARAM;
    // The result is narrowed to 16 bits and then sign-extended, so an error whose low half is
    // 0xFF94 arrives as -108. The handle behind h is resized through its own value; the variable h
    // points to is not rewritten.
    return PF_Err(int16_t(CwlSetHandleSize(AsCwl(*h), uint32_t(size))));
}

// Returns 0 on success or when already registered, and 1 at the first suite that is refused.
// Suites accepted before that point are not withdrawn, and since the flag stays clear the next
// call starts again from the first entry.
int RegisterEffectSuites()
{
    if (sRegistered.load())
        return 0;
    for (const Registration& r : kRegistrations)
        if (HoneybellSupport::RegisterSuite(r.name, r.version, r.table) != 0)
            return 1;
    sRegistered.store(true);
    return 0;
}

// Clears the flag only. The registry keeps what it has, and the next RegisterEffectSuites passes
// it the whole list again.
void ResetEffectSuitesForTest() { sRegistered.store(false); }

// Name and version must both match: kPFUtilitySuite gives 1 slot for version 1 and 4 for version
// 2. An unknown pair gives 0. The name must not be null, since strcmp reads it.
size_t GetEffectSuiteSlotCount(const char* name, int version)
{
    for (const Registration& r : kRegistrations)
        if (std::strcmp(r.name, name) == 0 && r.version == version)
            return r.slots;
    return 0;
}

// Counts entries, not names, so a suite registered in two versions counts twice.
size_t GetEffectSuiteRegistrationCount() { return sizeof(kRegistrations) / sizeof(kRegistrations[0]); }

int FillLegacyUtilitySlots()
{
    piSuites* suites = GetPluginSuitePtr();
    // Without a suite pointer or a utility table there is nothing to fill, and the result is the
    // same 0 as after a successful fill.
    if (!suites || !suites->utilFuncs)
        return 0;
    // Slots 2 to 6 are overwritten and the rest of the table is left alone. The casts drop the
    // signatures, so each slot must be called with the argument list of the function placed in it.
    suites->utilFuncs->slot[2] = reinterpret_cast<piProc>(&FileTimeBase);
    suites->utilFuncs->slot[3] = reinterpret_cast<piProc>(&FileVideoFrame);
    suites->utilFuncs->slot[4] = reinterpret_cast<piProc>(&MinusOne);
    suites->utilFuncs->slot[5] = reinterpret_cast<piProc>(&ZeroStub);
    suites->utilFuncs->slot[6] = reinterpret_cast<piProc>(&FileVideoBounds);
    return 0;
}

} // namespace Zq

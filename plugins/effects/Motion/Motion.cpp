// Motion: declares the motion parameters (position, scale, width scale,
// rotation, anchor point, anti-flicker filter) and keeps the scale
// parameters' labels and enabled state in step with "Uniform Scale". It
// renders nothing: the host applies the geometry from these values.
#include <cstring>

#include "effects/EffectGlue.h"
#include "effects/EffectPiPL.h"
#include "sdk/KFSuites.h"

namespace {

// Most of the code here serves one two-byte block of sequence data and the parameter definitions
// it mirrors. Parameter set-up adds seven definitions whose order fixes their indices, with the
// scale pair starting in its uniform form. Sequence set-up allocates the block with byte 0 saying
// that this form is showing, and resetup reuses or replaces the block and sets byte 1 to ask for a
// refresh. The UI update compares those bytes with the checkbox, changes the scale controls only
// when needed, and writes the new state back. Dispatch routes the host's commands to these steps.
constexpr fxglue::PiPLValues kPiPLValues{
    "$$$/Framewell/KFFilters/Motion/Name=Motion",
    "$$$/private/Framewell/FiltersAndEffects/Category/Obsolete=Obsolete",
    0x00080000,
    0x04008050,
    false,
    0,
    "KSTV Motion",
};

// Texts are fetched by position: 5 is "Scale Width" and 10 the blank checkbox label. Inserting an
// entry shifts the later ones, so the numbers in ParamsSetup and the kText constants must move
// with it.
const char* const kTexts[] = {
    "$$$/Framewell/KFFilters/Motion/0000=Motion, a standard effect.",
    "$$$/Framewell/KFFilters/Motion/kStrPositionLabelText=Position",
    "$$$/Framewell/KFFilters/Motion/kStrScaleLabelText=Scale",
    "$$$/Framewell/KFFilters/Motion/kStrEmptyScaleLabelText= ",
    "$$$/Framewell/KFFilters/Motion/kStrScaleHeightLabelText=Scale Height",
    "$$$/Framewell/KFFilters/Motion/kStrScaleWidthLabelText=Scale Width",
    "$$$/Framewell/KFFilters/Motion/kStrUniformScaleLabelText=Uniform Scale",
    "$$$/Framewell/KFFilters/Motion/kStrRotationLabelText=Rotation",
    "$$$/Framewell/KFFilters/Motion/kStrAnchorPointLabelText=Anchor Point",
    "$$$/Framewell/KFFilters/Motion/kStrAntiFlickerFilterLabelText=Anti-flicker Filter",
    "$$$/Framewell/KFFilters/Motion/kStrSpaceLabelText= ",
};
const fxglue::TextTable<11> kTextTable(kTexts);

// These values are both the ids given to the definitions and their indices in the params array.
// Index 0 is not added here, so seven definitions make a count of 8.
enum {
    kPosition = 1,
    kScale = 2,
    kScaleWidth = 3,
    kUniformScale = 4,
    kRotation = 5,
    kAnchorPoint = 6,
    kAntiFlicker = 7,
    kParamCount = 8
};
enum { kTextScale = 2, kTextScaleHeight = 4 };
// Byte 0 holds the form last applied to the scale controls, 1 for uniform and 0 for separate. Byte
// 1 is 1 when the next UI update must reapply it regardless.
constexpr uint64_t kSequenceDataSize = 2;
// The host reports changes of the parameter (command 13).
constexpr uint32_t kReportsChanges = 0x40;

const uint32_t kFormats[] = {
    fxglue::PixelFormat("VUya"), fxglue::PixelFormat("BGra"), fxglue::PixelFormat("Vuya"), fxglue::PixelFormat("Bgra"),
    fxglue::PixelFormat("vuya"), fxglue::PixelFormat("bgra"), fxglue::PixelFormat("argb"),
};

// The flags 0x04008050 and the version 0x80000 are the same numbers as in kPiPLValues. The 7 must
// match the length of kFormats.
const fxglue::EffectInfo kInfo{
    &kTextTable.table, "Motion could not be initialized.", 0x04008050, 0, 0x80000, kFormats, 7, nullptr,
};

// Zeroing first means each field a caller leaves alone is 0, including the lower limits, flags and
// defaults.
PF_ParamDef NewDef(const PF_InData* in, int32_t id, int32_t type, int32_t text)
{
    PF_ParamDef def;
    std::memset(&def, 0, sizeof def);
    def.id = id;
    def.param_type = type;
    fxglue::SetName(in, def, text);
    return def;
}

PF_ParamDef PointDef(const PF_InData* in, int32_t id, int32_t text)
{
    PF_ParamDef def = NewDef(in, id, PF_Param_POINT, text);
    // Point and scale values are 16.16 fixed point: 50 << 16 is 3276800 and stands for 50.0.
    def.u.td.x_dephault = def.u.td.y_dephault = 50 << 16;
    def.u.td.x_value = def.u.td.y_value = 50 << 16;
    return def;
}

PF_ParamDef ScaleDef(const PF_InData* in, int32_t id, int32_t text)
{
    PF_ParamDef def = NewDef(in, id, PF_Param_FIX_SLIDER, text);
    def.u.fd.valid_max = 600 << 16;
    def.u.fd.slider_max = 100 << 16;
    def.u.fd.value = def.u.fd.dephault = 100 << 16;
    def.u.fd.precision = 1;
    return def;
}

PF_Err ParamsSetup(PF_InData* in, PF_OutData* out)
{
    // Array order is the order of adding, so it must follow the enum. The last argument of each
    // call is a text index, not an id: Scale Width has id 3 but text 5.
    PF_ParamDef defs[7] = {PointDef(in, 1, 1),
                           ScaleDef(in, 2, 2),
                           ScaleDef(in, 3, 5),
                           NewDef(in, 4, PF_Param_CHECKBOX, 6),
                           NewDef(in, 5, PF_Param_ANGLE, 7),
                           PointDef(in, 6, 8),
                           NewDef(in, 7, PF_Param_FLOAT_SLIDER, 9)};
    defs[1].flags = kReportsChanges;
    // Width starts disabled because Uniform Scale starts ticked; byte 0 of new sequence data
    // records the same state.
    defs[2].ui_flags = PF_PUI_DISABLED;
    PF_ParamDef& uniform = defs[3];
    uniform.flags = kReportsChanges | PF_ParamFlag_CANNOT_TIME_VARY;
    uniform.u.bd.value = uniform.u.bd.dephault = 1;
    uniform.u.bd.label = fxglue::Text(in, 10);
    PF_FloatSliderDef& flicker = defs[6].u.fs_d;
    flicker.valid_max = flicker.slider_max = 1.0f;
    flicker.precision = 2;
    // The slider-flags word, then the curve tolerance; the exponent is not used.
    const float tolerance = 0.05f;
    // Copying the bytes keeps the float's bit pattern, whatever type the reserved field has.
    std::memcpy(&flicker.reserved1[1], &tolerance, sizeof tolerance);
    flicker.float_flag = 0;
    flicker.factor = 1.0f;
    // The first failure ends the loop, and num_params is then left unset.
    for (PF_ParamDef& def : defs)
        if (PF_Err err = in->inter.add_param(in->effect_ref, -1, &def))
            return err;
    PF_CustomUIInfo ui;
    std::memset(&ui, 0, sizeof ui);
    ui.events = 1;
    if (in->inter.register_ui)
        in->inter.register_ui(in->effect_ref, &ui);
    out->num_params = kParamCount;
    return PF_Err_NONE;
}

PF_Handle NewSequenceData(const PF_InData* in)
{
    PF_Handle h = in->utils && in->utils->host_new_handle ? in->utils->host_new_handle(kSequenceDataSize) : nullptr;
    // A handle can exist without memory behind it. It is given back and treated as a failed
    // allocation, since the write to byte 0 needs real storage.
    if (h && !*h) {
        if (in->utils->host_dispose_handle)
            in->utils->host_dispose_handle(h);
        h = nullptr;
    }
    if (h)
        fxglue::HandleBytes(h)[0] = 1;
    return h;
}

PF_Err SequenceSetup(PF_InData* in, PF_OutData* out)
{
    PF_Handle h = NewSequenceData(in);
    if (!h)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    out->sequence_data = h;
    return PF_Err_NONE;
}

// The host hands the sequence data in the input record and takes whatever
// the output record holds afterwards, so the data goes back there.
PF_Err SequenceResetup(PF_InData* in, PF_OutData* out)
{
    PF_Handle h = out->sequence_data ? out->sequence_data : in->sequence_data;
    if (!h)
        return PF_Err_NONE;
    // A missing size callback gives 0, which counts as a mismatch and leads to replacement.
    const uint64_t size = in->utils && in->utils->host_get_handle_size ? in->utils->host_get_handle_size(h) : 0;
    if (size != kSequenceDataSize || !*h) {
        // Without the host's callbacks the data can be neither sized nor freed.
        if (in->utils && in->utils->host_dispose_handle)
            in->utils->host_dispose_handle(h);
        // The input record must not keep pointing at the handle just disposed of, or set-down
        // could free it again.
        if (in->sequence_data == h)
            in->sequence_data = nullptr;
        h = NewSequenceData(in);
        out->sequence_data = h;
        if (!h)
            return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    out->sequence_data = h;
    // Restored data may say "uniform" while the controls show something else, so the next UI
    // update must not rely on byte 0 alone.
    fxglue::HandleBytes(h)[1] = 1;
    return PF_Err_NONE;
}

// Both records are cleared, so neither keeps a handle that has been freed. Absent data is
// accepted.
PF_Err SequenceSetdown(PF_InData* in, PF_OutData* out)
{
    if (in->sequence_data && in->utils && in->utils->host_dispose_handle)
        in->utils->host_dispose_handle(in->sequence_data);
    in->sequence_data = nullptr;
    out->sequence_data = nullptr;
    return PF_Err_NONE;
}

PF_Err UpdateParamsUI(PF_InData* in, PF_OutData* out, PF_ParamDef** params)
{
    uint8_t* state = fxglue::HandleBytes(in->sequence_data);
    if (!state)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    if (!params || !params[kScale] || !params[kScaleWidth] || !params[kUniformScale])
        return PF_Err_NONE;
    const void* table = nullptr;
    // Leaving here keeps both state bytes, so a pending refresh is tried again at the next call.
    if (fxglue::AcquireSuite(in, out, kPFParamUtilsSuite, kPFParamUtilsSuiteVersion, &table) != PF_Err_NONE)
        return PF_Err_NONE;
    auto update = reinterpret_cast<const PF_UpdateParamUIFunc*>(table)[0];
    // Working on copies leaves the host's own definitions untouched; changes reach it only through
    // update.
    PF_ParamDef scale = *params[kScale], width = *params[kScaleWidth];
    const bool uniform = params[kUniformScale]->u.bd.value != 0;
    uint8_t applied = state[0];
    const bool refresh = state[1] == 1;
    // With byte 0 at 1, unticking the box takes the other branch: width is enabled, the first
    // slider becomes "Scale Height" and byte 0 becomes 0. A second call with the box still
    // unticked changes nothing unless a refresh is pending.
    if (uniform && (applied == 0 || refresh)) {
        width.ui_flags |= PF_PUI_DISABLED;
        fxglue::SetName(in, scale, kTextScale);
        if (update) {
            update(in->effect_ref, kScale, &scale);
            update(in->effect_ref, kScaleWidth, &width);
        }
        applied = 1;
    } else if (!uniform && (applied == 1 || refresh)) {
        width.ui_flags &= ~PF_PUI_DISABLED;
        fxglue::SetName(in, scale, kTextScaleHeight);
        if (update) {
            update(in->effect_ref, kScale, &scale);
            update(in->effect_ref, kScaleWidth, &width);
        }
        applied = 0;
    }
    fxglue::ReleaseSuite(in, out, kPFParamUtilsSuite, kPFParamUtilsSuiteVersion);
    state[0] = applied;
    state[1] = 0;
    return PF_Err_NONE;
}

// The handlers use in and out without checking them, so the null test must come first. A null
// params is handled in UpdateParamsUI.
PF_Err Dispatch(int32_t command, PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef*, void*)
{
    if (!in || !out)
        return PF_Err_NONE;
    switch (command) {
    case PF_Cmd_GLOBAL_SETUP: return fxglue::GlobalSetup(kInfo, in, out);
    case PF_Cmd_GLOBAL_SETDOWN: return fxglue::GlobalSetdown(in, out);
    case PF_Cmd_PARAMS_SETUP: return ParamsSetup(in, out);
    case PF_Cmd_SEQUENCE_SETUP: return SequenceSetup(in, out);
    case PF_Cmd_SEQUENCE_RESETUP: return SequenceResetup(in, out);
    case PF_Cmd_SEQUENCE_SETDOWN: return SequenceSetdown(in, out);
    case PF_Cmd_UPDATE_PARAMS_UI: return UpdateParamsUI(in, out, params);
    default: return PF_Err_NONE; // render included: the host applies the geometry
    }
}

} // namespace

FXGLUE_PIPL_RESOURCE(gPiPL, kPiPLValues);
FXGLUE_ENTRY(Dispatch)

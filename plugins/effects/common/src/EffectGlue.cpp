// Global set-up and set-down, the suite helpers and the parameter texts of
// the standard effects.
#include "effects/EffectGlue.h"

#include <cstdio>
#include <cstring>

#include "sdk/HBBasicSuite.h"
#include "sdk/KFSuites.h"

namespace fxglue {

// A null message leaves the record untouched, so no error flag is raised without a text. The
// message is always an argument to "%s", so percent signs in it are printed literally. With the
// 256-byte buffer, 255 characters still fit; a text of 256 goes to snprintf, which cuts it to 255
// and the terminator.
void ReportMessage(PF_InData* in, PF_OutData* out, const char* message)
{
    if (!out || !message)
        return;
    // Or-ed in, so flags that are already set survive.
    out->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
    // The buffer holds 256 bytes; the host's formatter is used only for a
    // text known to fit.
    if (in && in->utils && in->utils->sprintf && std::strlen(message) < sizeof(out->return_msg))
        in->utils->sprintf(out->return_msg, "%s", message);
    else
        std::snprintf(out->return_msg, sizeof(out->return_msg), "%s", message);
}

// Success is judged by the table pointer alone; the host's return code is not looked at. A null
// `message` selects the default text.
PF_Err AcquireSuite(PF_InData* in, PF_OutData* out, const char* name, int32_t version, const void** suite,
                    const char* message)
{
    const void* table = nullptr;
    HBBasicSuite* basic = in ? in->pica_basicP : nullptr;
    if (basic && basic->AcquireSuite)
        basic->AcquireSuite(name, version, &table);
    // Written on failure too, so the caller ends up with null and not a stale pointer.
    if (suite)
        *suite = table;
    if (table)
        return PF_Err_NONE;
    ReportMessage(in, out, message ? message : kAcquireFailedMessage);
    return PF_Err_BAD_CALLBACK_PARAM;
}

// Name and version must be those given to AcquireSuite. An error is returned only when the host
// offers no release function; the result of the release itself is ignored.
PF_Err ReleaseSuite(PF_InData* in, PF_OutData* out, const char* name, int32_t version, const char* message)
{
    HBBasicSuite* basic = in ? in->pica_basicP : nullptr;
    if (!basic || !basic->ReleaseSuite) {
        ReportMessage(in, out, message ? message : kReleaseFailedMessage);
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    basic->ReleaseSuite(name, version);
    return PF_Err_NONE;
}

namespace {

// The text object lives in the first pointer of the global handle.
void* TextObject(const PF_InData* in)
{
    uint8_t* bytes = in ? HandleBytes(in->global_data) : nullptr;
    if (!bytes)
        return nullptr;
    void* object = nullptr;
    // Copied bytewise because the block is typed as bytes; GlobalSetup stores the pointer the same
    // way.
    std::memcpy(&object, bytes, sizeof object);
    return object;
}

// Failure here does not fail the set-up: the effect loads without declared formats, and the
// message left by AcquireSuite remains in `out`.
void DeclareFormats(const EffectInfo& info, PF_InData* in, PF_OutData* out)
{
    const void* table = nullptr;
    if (AcquireSuite(in, out, kPFPixelFormatSuite, 1, &table) != PF_Err_NONE)
        return;
    // The suite is read as a plain array of function pointers: slot 0 adds a format, slot 1 clears
    // the list.
    auto add = reinterpret_cast<const PF_AddSupportedPixelFormatFunc*>(table)[0];
    auto clear = reinterpret_cast<const PF_ClearSupportedPixelFormatsFunc*>(table)[1];
    // Clearing comes first, since afterwards it would drop the formats just added.
    if (clear)
        clear(in->effect_ref);
    for (size_t i = 0; add && i < info.formatCount; ++i)
        add(in->effect_ref, info.formats[i]);
    ReleaseSuite(in, out, kPFPixelFormatSuite, 1);
}

} // namespace

// Creates the text object, stores it in a new global handle, then publishes handle, flags and
// version. Both records must be non-null. On an error neither record's global_data is changed.
PF_Err GlobalSetup(const EffectInfo& info, PF_InData* in, PF_OutData* out)
{
    // The host leaves the record as it is: the table itself is the object.
    void* object = const_cast<PF_TextTable*>(info.texts);
    PF_Err err = in->inter.create_text_object ? in->inter.create_text_object(&object, kTextObjectNumber)
                                              : PF_Err_BAD_CALLBACK_PARAM;
    // Remembered separately because `err` may later turn into out-of-memory, and the text object
    // must then still be released.
    bool created = err == PF_Err_NONE;
    PF_Handle global = nullptr;
    if (created) {
        global = in->utils && in->utils->host_new_handle ? in->utils->host_new_handle(sizeof(void*)) : nullptr;
        // A handle whose block is null also counts as failed, but the handle itself exists and is
        // disposed of.
        if (!global || !*global) {
            if (global)
                in->utils->host_dispose_handle(global);
            global = nullptr;
            err = PF_Err_OUT_OF_MEMORY;
        }
    }
    if (err != PF_Err_NONE) {
        if (created && in->inter.release_text_object)
            in->inter.release_text_object(&object, 0);
        ReportMessage(in, out, info.initFailedMessage);
        return err;
    }
    std::memcpy(*global, &object, sizeof object);
    out->global_data = global;
    // Set in `in` as well, so that Text already works for afterFormats within this same call.
    in->global_data = global;
    // This assignment replaces the flags, keeping only an error-message bit that was raised
    // earlier.
    out->out_flags = info.outFlags | (out->out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE);
    out->out_flags2 = info.outFlags2;
    out->my_version = info.version;
    DeclareFormats(info, in, out);
    if (info.afterFormats)
        info.afterFormats(in, out);
    return PF_Err_NONE;
}

// Undoes GlobalSetup in reverse: the text object is released while the handle that holds its
// pointer still exists, then the handle goes.
PF_Err GlobalSetdown(PF_InData* in, PF_OutData* out)
{
    PF_Handle global = in->global_data;
    if (uint8_t* bytes = HandleBytes(global)) {
        void* object = TextObject(in);
        if (in->inter.release_text_object)
            in->inter.release_text_object(&object, 0);
        // Wipes the released pointer so that the block no longer refers to the text object.
        std::memset(bytes, 0, sizeof(void*));
    }
    if (global && in->utils && in->utils->host_dispose_handle)
        in->utils->host_dispose_handle(global);
    in->global_data = nullptr;
    out->global_data = nullptr;
    return PF_Err_NONE;
}

// Never returns null: a missing object, host function or text yields "", so SetName can call
// strlen on the result directly.
const char* Text(const PF_InData* in, int32_t index)
{
    void* object = TextObject(in);
    const char* text = object && in->inter.get_localized_string
                           ? in->inter.get_localized_string(static_cast<const PF_TextTable*>(object), index, 0, 0)
                           : nullptr;
    return text ? text : "";
}

// The strict comparison leaves room for the terminator: a text exactly as long as the field takes
// the snprintf path and loses its last character.
void SetName(const PF_InData* in, PF_ParamDef& def, int32_t index)
{
    const char* text = Text(in, index);
    // The host's copy has no bound: only a text that fits goes through it.
    if (std::strlen(text) < sizeof def.name && in->utils && in->utils->strcpy)
        in->utils->strcpy(def.name, text);
    else
        std::snprintf(def.name, sizeof def.name, "%s", text);
}

} // namespace fxglue

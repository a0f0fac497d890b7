// The export suites: plain C functions that resolve the plug-in's handle,
// call the session or file object, and never let an exception out.
#include <cstring>

#include "FrameKit/FrameKit.h"
#include "FrameKit/Vovi.h"
#include "HoneybellSupport/HoneybellSupport.h"
#include "HoneybellSupport/SDKString.h"
#include "Memory/Memory.h"

#include "ExporterImpl.h"

namespace Zq {
namespace {

using QDR::InterfaceRef;

// Gives plug-ins C tables of function pointers and carries each call through to a session or file
// object. Session calls take an exporter ID through WithSession, while the file calls other than
// GetFilePath go through WithFile; both wrappers turn a failed lookup or a thrown exception into a
// return code. The palette functions need no session and work directly on blocks and images passed
// by the caller. RegisterExportSuites publishes the tables by name and version, and must run
// before a plug-in can obtain them through that registry.
constexpr int32_t kFail = int32_t(0x80000000);
// As signed numbers kFail is -2147483648 and kCountFail is -1, so a caller testing for a negative
// result catches both. Seen as uint32_t, kCountFail is 0xFFFFFFFF, the same pattern the unsigned
// getters answer on failure.
constexpr int32_t kCountFail = int32_t(0xFFFFFFFF);

// Runs `work` on the session of the ID: `none` when the ID resolves to
// nothing, `thrown` when the work throws.
template <class R, class F>
R WithSession(uint32_t exporterID, R none, R thrown, F&& work)
{
    try {
        InterfaceRef<IExporterImpl> ref = Exporter::Resolve(exporterID);
        if (!ref)
            return none;
        // `ref` stays in scope until the work has returned, so the session reference is held for
        // the whole call.
        return work(*Exporter::From(ref));
    } catch (...) {
        return thrown;
    }
}

// Runs `work` on the file object of the handle. A handle that resolves to
// no file object (released with its session, never issued, or naming some
// other object) fails: answering success would report lost writes as made.
template <class F>
int32_t WithFile(uint32_t handle, F&& work)
{
    try {
        InterfaceRef<IExporterFileObject> ref = ResolveFileObject(handle);
        if (!ref)
            return kFail;
        return work(*static_cast<ExporterFileObject*>(ref.Get_NoThrow())) < 0 ? 1 : 0;
    } catch (...) {
        return kFail;
    }
}

// ---- File suite ----
int32_t OpenFile(uint32_t h)
{
    return WithFile(h, [](ExporterFileObject& f) { return f.Open(); });
}
int32_t WriteFile(uint32_t h, const void* data, uint32_t count)
{
    return WithFile(h, [&](ExporterFileObject& f) { return f.Write(data, count); });
}
int32_t SeekFile(uint32_t h, int64_t offset, int64_t* newPosition, uint32_t origin)
{
    return WithFile(h, [&](ExporterFileObject& f) {
        // Origins 1 and 2 pass through and every other value becomes 0, so an origin of 7 seeks
        // with method 0 instead of being rejected.
        const int32_t method = origin == 1 || origin == 2 ? int32_t(origin) : 0;
        int64_t position = 0;
        const int32_t r = f.Seek(offset, method, position);
        // The position is handed back even when Seek reports failure, and it is 0 if Seek left it
        // alone. A handle that does not resolve never gets here, so the caller's variable then
        // keeps its old content.
        if (newPosition)
            *newPosition = position;
        return r;
    });
}
int32_t CloseFile(uint32_t h)
{
    return WithFile(h, [](ExporterFileObject& f) { return f.Close(); });
}
// Serves both as a size query and as a copy. For a path of 10 units, a null buffer sets the length
// to 11 and succeeds; a buffer with capacity 10 also sets 11 but fails without copying. It does
// not use WithFile, which would turn a failed GetPath into 1 instead of kFail.
int32_t GetFilePath(uint32_t h, uint32_t* length, exUnichar* buffer)
{
    try {
        if (!length)
            return kFail;
        // The capacity has to be saved before the length is zeroed. The zero is what the caller
        // sees if the handle does not resolve or the path cannot be read.
        const uint32_t capacity = *length;
        *length = 0;
        InterfaceRef<IExporterFileObject> ref = ResolveFileObject(h);
        if (!ref)
            return kFail;
        UTF16String path;
        if (static_cast<ExporterFileObject*>(ref.Get_NoThrow())->GetPath(path) < 0)
            return kFail;
        // Lengths count UTF-16 units including the terminator, not bytes; the copy below
        // multiplies by the unit size and takes the terminator from c_str().
        const uint32_t needed = uint32_t(path.size() + 1);
        *length = needed;
        if (buffer) {
            // The buffer holds `capacity` units; a smaller one gets nothing.
            if (capacity < needed)
                return kFail;
            std::memcpy(buffer, path.c_str(), needed * sizeof(char16_t));
        }
        return 0;
    } catch (...) {
        return kFail;
    }
}
// The slots are filled by position, so the order here must follow the field order of exFileSuite1.
// The same holds for the other suite tables.
const exFileSuite1 sFileSuite = {OpenFile, WriteFile, SeekFile, CloseFile, GetFilePath};

// ---- Info suite ----
int32_t GetExportInfo(uint32_t id, uint32_t key, exExportInfoValueRec* out)
{
    return WithSession(id, kFail, kFail, [&](Exporter& s) { return s.GetExportInfo(key, out); });
}
const exInfoSuite1 sInfoSuite = {GetExportInfo};

// ---- Param suite ----
void SetParamsVersion(uint32_t id, uint32_t version)
{
    WithSession(id, 0, 0, [&](Exporter& s) {
        s.SetParamsVersion(version);
        return 0;
    });
}
uint32_t GetParamsVersion(uint32_t id)
{
    return WithSession<uint32_t>(id, 0xFFFFFFFFu, 0xFFFFFFFFu, [](Exporter& s) { return s.GetParamsVersion(); });
}
int32_t AddMultiGroup(uint32_t id, uint32_t* index)
{
    return WithSession(id, kFail, kFail, [&](Exporter& s) {
        uint32_t made = 0;
        s.AddMultiGroup(made);
        if (index)
            *index = made;
        return 0;
    });
}
// The slot signature carries no suite version, so the version is fixed at compile time. Each table
// takes its own instantiation, and the flag decides how Exporter::AddParam reads the flags word.
template <bool Version1>
int32_t AddParam(uint32_t id, uint32_t index, const char* parent, const exNewParamRec* rec)
{
    return WithSession(id, kFail, kFail, [&](Exporter& s) { return s.AddParam(index, parent, rec, Version1); });
}
// The two unnamed arguments are accepted and ignored; they must stay so that the function matches
// its slot.
int32_t AddParamGroup(uint32_t id, uint32_t index, const char* parent, const char* group, const exUnichar* name,
                      uint32_t, uint32_t, uint32_t paramPair)
{
    return WithSession(id, kFail, kFail,
                       [&](Exporter& s) { return s.AddParamGroup(index, parent, group, name, paramPair); });
}
int32_t ChangeParam(uint32_t id, uint32_t index, const char* identifier, const exParamValueRec* value)
{
    return WithSession(id, kFail, kFail, [&](Exporter& s) { return s.ChangeParam(index, identifier, value); });
}
int32_t GetParamValue(uint32_t id, uint32_t index, const char* identifier, exParamValueRec* out)
{
    if (!out)
        return kFail;
    // Clearing happens before the session lookup, so a failed call leaves a zeroed record. It also
    // gives defined values to fields that the parameter's type does not fill, such as the range of
    // a bool.
    std::memset(out, 0, sizeof(*out));
    return WithSession(id, kFail, kFail,
                       [&](Exporter& s) { return s.GetParamValue(index, identifier, out) == 0 ? 0 : kFail; });
}
int32_t GetParamType(uint32_t id, uint32_t index, const char* identifier, uint32_t* type)
{
    return WithSession(id, kFail, kFail, [&](Exporter& s) { return s.GetParamType(index, identifier, type); });
}
int32_t PruneParamGroup(uint32_t id, uint32_t index, const char* group)
{
    return WithSession(id, kFail, kFail, [&](Exporter& s) { return s.PruneParamGroup(index, group); });
}
int32_t SetParamName(uint32_t id, uint32_t index, const char* identifier, const exUnichar* name)
{
    return WithSession(id, kFail, kFail, [&](Exporter& s) { return s.SetParamName(index, identifier, name); });
}
int32_t AddConstrainedValuePair(uint32_t id, uint32_t index, const char* identifier, const void* value,
                                const exUnichar* name)
{
    return WithSession(id, kFail, kFail,
                       [&](Exporter& s) { return s.AddConstrainedValuePair(index, identifier, value, name); });
}
int32_t ClearConstrainedValues(uint32_t id, uint32_t index, const char* identifier)
{
    return WithSession(id, kFail, kFail, [&](Exporter& s) { return s.ClearConstrainedValues(index, identifier); });
}
// An unknown session or an exception gives 0xFFFFFFFF, while a parameter that does not exist in a
// valid session gives 0. Callers must check for the former before using the result as a loop
// bound.
uint32_t GetConstrainedValueCount(uint32_t id, uint32_t index, const char* identifier)
{
    return WithSession<uint32_t>(id, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                 [&](Exporter& s) { return s.GetConstrainedValueCount(index, identifier); });
}
// Session failures answer -1 here, not kFail as in most of this suite. A missing parameter answers
// 0 and leaves `out` untouched.
int32_t GetConstrainedValue(uint32_t id, uint32_t index, const char* identifier, uint32_t ordinal, void* out)
{
    return WithSession(id, kCountFail, kCountFail,
                       [&](Exporter& s) { return s.GetConstrainedValue(index, identifier, ordinal, out); });
}
// The session method's -1 for a buffer that is too small becomes kFail; by then the required size
// has already been stored.
int32_t GetArbData(uint32_t id, uint32_t index, const char* identifier, uint32_t* size, void* buffer)
{
    return WithSession(id, kFail, kFail,
                       [&](Exporter& s) { return s.GetArbData(index, identifier, size, buffer) == 0 ? 0 : kFail; });
}
int32_t SetArbData(uint32_t id, uint32_t index, const char* identifier, int32_t size, const void* data)
{
    return WithSession(id, kFail, kFail, [&](Exporter& s) { return s.SetArbData(index, identifier, size, data); });
}
uint32_t GetMultiGroupCount(uint32_t id)
{
    return WithSession<uint32_t>(id, 0u, 0xFFFFFFFFu, [](Exporter& s) { return s.GetMultiGroupCount(); });
}
int32_t SetConstrainedListIsOptional(uint32_t id, uint32_t index, const char* identifier, int32_t flag)
{
    return WithSession(id, kFail, kCountFail,
                       [&](Exporter& s) { return s.SetConstrainedListIsOptional(index, identifier, flag != 0); });
}
int32_t GetConstrainedValueName(uint32_t id, uint32_t index, const char* identifier, uint32_t ordinal,
                                CwlSDKString* out)
{
    return WithSession(id, kFail, kCountFail, [&](Exporter& s) {
        UTF16String name;
        // For a parameter that does not exist the name comes back empty, and the string is still
        // allocated from it and returned with 0.
        s.GetConstrainedValueName(index, identifier, ordinal, name);
        if (out)
            *out = SDKString::Allocate(name);
        return 0;
    });
}

// Lists the 17 slots that the param tables share, with the AddParam variant as the only
// difference. The argument must not contain a top-level comma: a second template argument would be
// split by the preprocessor.
#define WH_PARAM_SLOTS(addParam)                                                                            \
    SetParamsVersion, GetParamsVersion, AddMultiGroup, addParam, AddParamGroup, ChangeParam, GetParamValue, \
        GetParamType, PruneParamGroup, SetParamName, AddConstrainedValuePair, ClearConstrainedValues,       \
        GetConstrainedValueCount, GetConstrainedValue, GetArbData, SetArbData, GetMultiGroupCount
const exParamSuite1 sParamSuite1 = {WH_PARAM_SLOTS(AddParam<true>)};
// The inner braces fill the embedded version 1 layout, and the two later slots follow it.
const exParamSuite3 sParamSuite3 = {
    {WH_PARAM_SLOTS(AddParam<false>)}, SetConstrainedListIsOptional, GetConstrainedValueName};
#undef WH_PARAM_SLOTS

// ---- Private param suite ----
void GetParamContainer(uint32_t id, void* out)
{
    WithSession(id, 0, 0, [&](Exporter& s) {
        if (out) {
            InterfaceRef<Kvx::IExporterParamContainer> container;
            s.GetParamContainer(container);
            *static_cast<InterfaceRef<Kvx::IExporterParamContainer>*>(out) = container;
        }
        return 0;
    });
}
const exPrivateParamSuite1 sPrivateParamSuite = {GetParamContainer};

// ---- Progress suite ----
int32_t SetProgressText(uint32_t id, const exUnichar* text)
{
    // An unknown session counts as success here, unlike in the other progress calls; only an
    // exception gives kFail.
    return WithSession(id, 0, kFail, [&](Exporter& s) {
        size_t n = 0;
        // The scan stops at 4096 units, so a longer or unterminated text is cut there. A null text
        // becomes an empty string.
        while (text && n < 4096 && text[n] != 0)
            ++n;
        s.SetProgressText(text ? UTF16String(reinterpret_cast<const char16_t*>(text), n) : UTF16String());
        return 0;
    });
}
int32_t UpdateProgress(uint32_t id, float fraction)
{
    return WithSession(id, kFail, kFail, [&](Exporter& s) { return s.UpdateProgress(fraction); });
}
int32_t UpdateProgressWithFrame(uint32_t id, float fraction, exVOviHandle frame)
{
    return WithSession(id, kFail, kFail, [&](Exporter& s) {
        // The frame is stored before the progress call so that it is already in place when
        // UpdateProgress runs. Without a frame this equals UpdateProgress; if converting the frame
        // throws, progress is not updated and the call gives kFail.
        if (frame) {
            auto videoFrame = FK::GetFrameKitFromVOvi(static_cast<VOviHandle>(frame));
            s.StorePreviewFrame(QDR::QueryInterfaceRef<QDR::QDRUnknown>(videoFrame), qelmediatypes::kTime_Zero);
        }
        return s.UpdateProgress(fraction);
    });
}
int32_t WaitWhilePaused(uint32_t id)
{
    return WithSession(id, kFail, kFail, [](Exporter& s) {
        s.WaitWhilePaused();
        return 0;
    });
}
const exProgressSuite1 sProgressSuite1 = {SetProgressText, UpdateProgress, WaitWhilePaused};
// UpdateProgressWithFrame sits before WaitWhilePaused, which moves the latter from the third slot
// to the fourth. Version 1 therefore needs its own table and cannot be served by this one.
const exProgressSuite2 sProgressSuite2 = {SetProgressText, UpdateProgress, UpdateProgressWithFrame, WaitWhilePaused};

// ---- Palette suite ----
void* NewHistogram()
{
    try {
        // The block is 131072 bytes. ComputeHistogram passes it on without a size, so this number
        // must agree with what the histogram routines expect.
        return CwlNewPtrClear(0x20000);
    } catch (...) {
        return nullptr;
    }
}
void DisposeHistogram(void* block) { CwlDisposePtr(static_cast<CwlPtr>(block)); }
// The result runs opposite to the other suites: 1 means the histogram was computed, 0 that the
// image, its pixels or the block was missing, and -1 that an exception was caught.
int32_t ComputeHistogram(const exPaletteImageRec* image, void* histogram)
{
    try {
        if (!image || !image->pixels || !histogram)
            return 0;
        Histogram32Hist(image->pixels, image->width, image->height, int32_t(image->rowBytesWords), histogram);
        return 1;
    } catch (...) {
        return kCountFail;
    }
}
void* HistogramToPaletteSlot(void* histogram, void* inverseTable, intptr_t colorCount, intptr_t reserved)
{
    try {
        return HistogramToPalette(histogram, inverseTable, colorCount, reserved);
    } catch (...) {
        return nullptr;
    }
}
void DisposePalette(void* palette) { FK_DisposePalette(static_cast<FK_PaletteHandle>(palette)); }
void ReducePixels(const void* a, void* b, const void* c, void* d, uint32_t e, uint32_t f, intptr_t g, intptr_t h)
{
    try {
        // The last two arguments go ahead of the two before them, so the order differs from the
        // slot's own signature. An exception ends here unreported because the slot returns void.
        ReducePixelsHist(a, b, c, static_cast<FK_PaletteHandle>(d), g, h, e, f);
    } catch (...) {
    }
}
const exPaletteSuite1 sPaletteSuite = {NewHistogram,           DisposeHistogram, ComputeHistogram,
                                       HistogramToPaletteSlot, DisposePalette,   ReducePixels};

} // namespace

// The registry receives addresses, which stay valid because the tables have static storage
// duration.
int RegisterExportSuites()
{
    using HoneybellSupport::RegisterSuite;
    RegisterSuite(kExportFileSuite, kExportFileSuiteVersion, &sFileSuite);
    RegisterSuite(kExportParamSuite, kExportParamSuiteVersion1, &sParamSuite1);
    RegisterSuite(kExportParamSuite, kExportParamSuiteVersion2, &sParamSuite3);
    // Versions 2 and 3 share one table, so both test the flags in AddParam as bits; only version 1
    // compares the whole word.
    RegisterSuite(kExportParamSuite, kExportParamSuiteVersion3, &sParamSuite3);
    RegisterSuite(kExportPrivateParamSuite, kExportPrivateParamSuiteVersion, &sPrivateParamSuite);
    RegisterSuite(kExportInfoSuite, kExportInfoSuiteVersion, &sInfoSuite);
    RegisterSuite(kExportProgressSuite, kExportProgressSuiteVersion1, &sProgressSuite1);
    RegisterSuite(kExportProgressSuite, kExportProgressSuiteVersion2, &sProgressSuite2);
    return RegisterSuite(kPaletteSuite, kPaletteSuiteVersion, &sPaletteSuite);
}

} // namespace Zq

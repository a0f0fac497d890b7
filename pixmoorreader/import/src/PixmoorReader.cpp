/*
 * Lets a host application check a layered image file, ask its size and import it, either in one
 * call or as a prepared import that is run later. Initialize fills the Host() table first, because
 * EnsureLibraryInitialised needs the utils module from it before it can start the engine services.
 * PrepareImport leaves a document and an action list in two file-level pointers;
 * ExecutePreparedImport, or Import when both are set, runs and drops them. The reading and
 * importing calls catch exceptions and turn them into false or a result code, so that none reaches
 * the host.
 */
#include "PixmoorReader/PixmoorReader.h"

#include "PixmoorReader/GXLUtils.h"
#include "PixmoorReader/HostModules.h"
#include "PixmoorReader/ImportActions.h"
#include "PixmoorReader/ImportDocument.h"
#include "PixmoorReader/ImportOptions.h"
#include "TextResources.h"
#include "Win32/ModuleFiles.h"
#include "kuxglue/KuxServices.h"

#include <cstring>
#include <memory>

namespace PixmoorReader {

namespace {

// Set once the engine services have started. ShutdownLibrary releases nothing while it is false.
bool gLibraryInitialised = false;

// The pending prepared import.
std::unique_ptr<ImportDocument> gPendingDocument;
std::unique_ptr<ImportActionList> gPendingList;

// Takes any mix of set and null pointers, so it can follow a half-finished PrepareImport and can
// be called twice. The document is closed and the list released before their objects are deleted.
void DiscardPending()
{
    if (gPendingDocument)
        gPendingDocument->Close();
    gPendingDocument.reset();
    if (gPendingList)
        gPendingList->Release();
    gPendingList.reset();
}

// Steps 2-5 of executing a prepared import.
int32_t ExecuteActions(ImportDocument* document, ImportActionList* list)
{
    // The layers are refreshed before PrepareRun, and both come before the first action, since the
    // actions work on this document.
    document->RefreshLayers();
    PrepareRun(document);
    int32_t result = 0;
    // Loops over a copy of the pointer list, so an action that changes list->actions while it runs
    // does not invalidate the loop. The copy holds the pointers only, not the actions themselves.
    for (ImportAction* a : std::vector<ImportAction*>(list->actions)) {
        if (!a->enabled)
            continue;
        // The first non-zero code ends the run and becomes the result. Disabled actions are
        // skipped, and a list with none enabled gives 0.
        result = a->Execute(document);
        if (result != 0)
            break;
    }
    Run().keyframeLayer = 0;
    // Import and DiscardPending release the same list again later, so Release has to accept a
    // second call.
    list->Release();
    return result;
}

} // namespace

// A function-local object, so that the load entry can fill it before the
// library's other static objects are made.
std::u16string& ModulePathStore()
{
    static std::u16string path;
    return path;
}

const std::u16string& ModulePath() { return ModulePathStore(); }
bool LibraryInitialisedForTesting() { return gLibraryInitialised; }
bool HasPendingImportForTesting() { return gPendingDocument && gPendingList; }

// Without a utils module this returns false and leaves the flag clear, so a later call tries
// again. After the first success it returns at once.
bool EnsureLibraryInitialised()
{
    if (gLibraryInitialised)
        return true;
    QRI::QRIUtilsModule* utils = Host().utils;
    if (!utils)
        return false;
    QRI::BrokerLookup lookup = nullptr;
    utils->GetBrokerLookup(&lookup);
    Kux_T_NMT::KuxServicesInit(lookup);
    gLibraryInitialised = true;
    return true;
}

PixmoorReader& PixmoorReader::Instance()
{
    static PixmoorReader reader;
    return reader;
}

PixmoorReader::~PixmoorReader() { DiscardPending(); }

void PixmoorReader::Destroy() { DiscardPending(); }

// Asks the host for each module in table order and stops at the first refusal, a non-zero code or
// an exception. Slots filled before that point keep their pointers.
bool PixmoorReader::Initialize(QRI::HostObject* host)
{
    if (!host)
        return false;
    struct Entry {
        const char* name;
        uint32_t version;
        // Address of the matching HostModules field, so GetModule writes straight into the shared
        // table.
        void** slot;
    };
    HostModules& h = Host();
    const Entry table[] = {
        {"QRIMovieModule", 0x30000, reinterpret_cast<void**>(&h.movie)},
        {"QRISceneModule", 0x30000, reinterpret_cast<void**>(&h.scene)},
        {"QRILayerModule", 0x30000, reinterpret_cast<void**>(&h.layer)},
        {"QRIFrameModule", 0x30000, reinterpret_cast<void**>(&h.frame)},
        {"QRIShapeModule", 0x30000, reinterpret_cast<void**>(&h.shape)},
        {"QRITextModule", 0x30000, reinterpret_cast<void**>(&h.text)},
        {"QRILibraryModule", 0x30000, reinterpret_cast<void**>(&h.library)},
        {"QRIItemInstanceModule", 0x30000, reinterpret_cast<void**>(&h.instance)},
        {"QRIMathModule", 0x20000, reinterpret_cast<void**>(&h.math)},
        {"QRIDialogModule", 0x30000, reinterpret_cast<void**>(&h.dialog)},
        {"QRIBitmapModule", 0x30000, reinterpret_cast<void**>(&h.bitmap)},
        {"QRIUtilsModule", 0x30000, reinterpret_cast<void**>(&h.utils)},
        {"QRISoundModule", 0x20000, reinterpret_cast<void**>(&h.sound)},
        {"QRIGraphicsModule", 0x20000, reinterpret_cast<void**>(&h.graphics)},
    };
    try {
        for (const Entry& e : table)
            if (host->GetModule(e.name, e.version, e.slot) != 0)
                return false;
    } catch (...) {
        return false;
    }
    return true;
}

// There is one file type, at index 0; any other index sets the count to 0 and returns false. Each
// output may be null. The copies include the terminator, so the caller's buffers need at least 5,
// 6 and 8 bytes, and values needs room for four numbers.
bool PixmoorReader::GetFileTypeInfo(int32_t index, char* typeCode, char* filter, char* typeName, uint32_t* values,
                                    int32_t* count)
{
    if (index != 0) {
        if (count)
            *count = 0;
        return false;
    }
    static const uint32_t kValues[4] = {0x10000003, 0x10000004, 0x10000001, 0x10000002};
    if (typeCode)
        std::memcpy(typeCode, "PSD ", 5);
    if (filter)
        std::memcpy(filter, "*.psd", 6);
    if (typeName)
        std::memcpy(typeName, "Pixmoor", 8);
    if (values)
        std::memcpy(values, kValues, sizeof kValues);
    if (count)
        *count = 4;
    return true;
}

// Reads four bytes and compares the signature first, so the engine is asked only about files that
// begin like a PSD.
bool PixmoorReader::CanImport(const char16_t* path)
{
    try {
        EnsureLibraryInitialised();
        if (!path)
            return false;
        std::u16string p(path);
        unsigned char head[4] = {};
        // A file shorter than the signature is refused here, before the comparison looks at bytes
        // that were not read.
        if (Win32::ReadFileStart(p, head, 4) < 4)
            return false;
        if (std::memcmp(head, "8BPS", 4) != 0)
            return false;
        GXLString s = nullptr;
        if (GXLCreateStringUTF16(&s, p.data(), static_cast<int64_t>(p.size())) != 0 || !s)
            return false;
        uint8_t supported = 0;
        int32_t err = GXLImageIsSupported(s, &supported);
        // The string is released before the answer is judged, so both outcomes give it back.
        GXLRelease(s);
        return err == 0 && supported != 0;
    } catch (...) {
        return false;
    }
}

int32_t PixmoorReader::GetDocumentInfo(const char16_t* path, int32_t* width, int32_t* height, int32_t* compCount)
{
    try {
        EnsureLibraryInitialised();
        // A file that CanImport refuses still gives 0, with the outputs untouched. The code 2
        // stands for an exception.
        if (!CanImport(path))
            return 0;
        ImportDocument doc;
        doc.Open(path);
        int32_t w = 0, h = 0;
        doc.GetSize(&w, &h);
        // The size comes in twentieths, so 12800 is reported as 640; the integer division drops
        // any remainder.
        if (width)
            *width = w / 20;
        if (height)
            *height = h / 20;
        int64_t comps = 0;
        // With no image, or when the count cannot be read, one comp is reported.
        if (!doc.Image() || GXLGetImageLayerCompCount(doc.Image(), &comps) != 0)
            comps = 1;
        if (compCount)
            *compCount = static_cast<int32_t>(comps);
        doc.Close();
        return 0;
    } catch (...) {
        return 2;
    }
}

int32_t PixmoorReader::Import(const char16_t* path, void* unused)
{
    (void)unused;
    // A prepared import takes precedence: it is run as it stands and path is not looked at.
    if (gPendingDocument && gPendingList)
        return ExecutePreparedImport();
    int32_t result = 0;
    ImportDocument doc;
    ImportActionList list;
    try {
        EnsureLibraryInitialised();
        doc.Open(path ? std::u16string(path) : std::u16string());
        Run().dialogShown = false;
        LoadImportPreferences();
        const QRI::HostImportInfo& info = CurrentImportInfo();
        if (info.flattened) {
            result = doc.ImportFlattened(info.flattenBitmap);
        } else {
            doc.ReadLayers();
            // A file without top-level layers has nothing to build actions from, so its composite
            // comes in as one bitmap.
            if (doc.TopLayers().empty()) {
                result = doc.ImportCompositeAsBitmap();
            } else {
                ResetMergedBitmapNames();
                BuildActions(&list, &doc);
                // The actions exist before the dialog opens because the dialog receives the list.
                // A true return means the user cancelled, which gives 1 and runs no action.
                bool cancelled = info.showDialog && RunImportOptionsDialog(&doc, &list);
                result = cancelled ? 1 : ExecuteActions(&doc, &list);
            }
        }
    } catch (...) {
        result = 2;
    }
    // Clean-up runs after success, cancel and failure alike. It has its own try block, so an
    // exception here becomes 2, replacing the earlier result, instead of reaching the host.
    try {
        list.Release();
        GXLFreeUnusedVM();
        doc.Close();
    } catch (...) {
        result = 2;
    }
    return result;
}

// Only a return of 0 leaves an import pending. A cancelled dialog gives 1, an exception 2 and a
// failed allocation 3, and each of them drops what was built.
int32_t PixmoorReader::PrepareImport(const char16_t* path)
{
    try {
        EnsureLibraryInitialised();
        // An earlier prepared import that was never run is dropped before the new one takes its
        // place.
        DiscardPending();
        gPendingList.reset(new (std::nothrow) ImportActionList);
        gPendingDocument.reset(new (std::nothrow) ImportDocument);
        if (!gPendingList || !gPendingDocument) {
            DiscardPending();
            return 3;
        }
        gPendingDocument->Open(path ? std::u16string(path) : std::u16string());
        Run().dialogShown = false;
        LoadImportPreferences();
        gPendingDocument->ReadLayers();
        ResetMergedBitmapNames();
        BuildActions(gPendingList.get(), gPendingDocument.get());
        if (CurrentImportInfo().showDialog && RunImportOptionsDialog(gPendingDocument.get(), gPendingList.get())) {
            DiscardPending();
            return 1;
        }
        return 0;
    } catch (...) {
        // Discarding closes a document and may throw as well, so it is guarded again inside the
        // handler.
        try {
            DiscardPending();
        } catch (...) {
        }
        return 2;
    }
}

int32_t PixmoorReader::ExecutePreparedImport()
{
    // Stays 2 when nothing is pending, so a call without a prepared import reports failure.
    int32_t result = 2;
    try {
        EnsureLibraryInitialised();
        if (gPendingDocument && gPendingList) {
            result = ExecuteActions(gPendingDocument.get(), gPendingList.get());
            GXLFreeUnusedVM();
        }
    } catch (...) {
        result = 2;
    }
    try {
        // The pending pair goes whatever the result was, so a prepared import runs at most once.
        DiscardPending();
    } catch (...) {
        result = 2;
    }
    return result;
}

// Each step has its own try block, so a failure in the first does not keep the services from being
// terminated. Clearing the flag makes a second call do nothing and lets EnsureLibraryInitialised
// start the services again.
void ShutdownLibrary()
{
    // The text resources and the engine go while the glue still runs.
    try {
        if (gLibraryInitialised)
            ReleaseGlobalTextResources();
    } catch (...) {
    }
    try {
        if (gLibraryInitialised)
            Kux_T_NMT::KuxServicesTerminate();
    } catch (...) {
    }
    gLibraryInitialised = false;
}

namespace {
// The library entry: the module's own path kept, the start-up flag clear.
__attribute__((constructor)) void PixmoorReaderAttach()
{
    gLibraryInitialised = false;
    Win32::GetModulePathOf(reinterpret_cast<const void*>(&PixmoorReaderAttach), &ModulePathStore());
}
} // namespace

} // namespace PixmoorReader

extern "C" {

// Gives out the one static reader, which the caller must not delete. Returns 1 on success and 0
// for a null out.
__attribute__((visibility("default"))) int32_t QRIv3GetImporterInterface(PixmoorReader::QRIPlugInInterface_v3** out)
{
    if (!out)
        return 0;
    *out = &PixmoorReader::PixmoorReader::Instance();
    return 1;
}

__attribute__((visibility("default"))) void QRIShutdownLibrary() { PixmoorReader::ShutdownLibrary(); }
}

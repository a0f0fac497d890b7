/*
 * Loads an importer plug-in, drives it through its one entry point and answers which extensions
 * and file types it handles. Load checks the file's resources before running the entry point, then
 * Start sends start-up and collects the formats. Deferred instead takes formats and a start-up
 * record already known, and leaves Start to the first CallEntry. Calls to the plug-in go through
 * CallEntry, whose lock lets one thread in at a time, and Shutdown tells a started plug-in to
 * finish at most once.
 */
#include "IngestHost/ImporterModule.h"

#include <algorithm>
#include <cstring>

#include "IngestHost/IngestHost.h"
#include "qelcore/Debug.h"

namespace Ingest {

using zereviz::UTF16String;

namespace {

// The four-character code of an "IMPT" or "TYPE" resource: a 16-bit zero
// and a little-endian 32-bit value; false for any other shape.
bool ReadCodeResource(const std::vector<QDR::ResourceCollection::Resource>& resources, const char16_t* type,
                      uint16_t id, uint32_t& out)
{
    // The first resource with this type and id decides: if it is malformed, a later duplicate is
    // not tried.
    for (const auto& r : resources) {
        if (r.type != type || r.id != id)
            continue;
        if (r.bytes.size() != 6 || r.bytes[0] != 0 || r.bytes[1] != 0)
            return false;
        // Bytes 00 00 78 56 34 12 give 0x12345678, whatever the byte order of the machine.
        out =
            uint32_t(r.bytes[2]) | uint32_t(r.bytes[3]) << 8 | uint32_t(r.bytes[4]) << 16 | uint32_t(r.bytes[5]) << 24;
        return true;
    }
    return false;
}

// A NUL-terminated text within a fixed field, never read past it.
std::string FieldText(const char* field, size_t size)
{
    // A field filled to its last byte has no NUL, and then the whole field is the text.
    const void* end = std::memchr(field, 0, size);
    return std::string(field, end ? static_cast<const char*>(end) : field + size);
}

} // namespace

// Reads NUL-terminated names until an empty one or the end of the bytes: "wav\0.AIF\0\0" gives two
// names, both case-folded, the second without its dot. HandlesExtension relies on this form, as it
// compares whole strings.
std::vector<UTF16String> ParseExtensionList(const char* bytes, size_t size)
{
    std::vector<UTF16String> out;
    size_t i = 0;
    while (i < size && bytes[i] != '\0') {
        const size_t start = i;
        while (i < size && bytes[i] != '\0')
            ++i;
        if (i == size)
            break; // unterminated: not a name
        std::string name(bytes + start, i - start);
        if (!name.empty() && name[0] == '.')
            name.erase(0, 1);
        if (!name.empty() && name.size() <= 32)
            out.push_back(zereviz::utility::FoldCase(zereviz::utility::UTF8to16(name)));
        ++i;
    }
    return out;
}

QDR::Result ImporterModule::Start(ImportInitRecord& init, std::vector<ImporterFormat>* formats, std::string& reason)
{
    if (const QDR::Result r = QDR::Module::Load(mPath, mModule); r != QDR::kSuccess) {
        reason = "cannot be loaded: " + QDR::Module::GetLastErrorText();
        return r;
    }
    mEntry = reinterpret_cast<xImportEntryFunc>(mModule->GetProcAddress(IMPORT_ENTRY_NAME));
    if (!mEntry) {
        reason = "no xImportEntry export";
        return IngestHost::kResultNotAnImporter;
    }
    mStdParms.interfaceVersion = 1;
    // The pointer is taken once, so a table given to SetImporterSuites later does not reach an
    // importer already started.
    mStdParms.suites = IngestHost::GetImporterSuites();

    init.importerType = mImporterCode;
    if (const int32_t r = CallEntry(kImportSelStartup, &init, nullptr); r != kImportResultStartup) {
        reason = "start-up answered " + std::to_string(r);
        return IngestHost::kResultImporterRefused;
    }
    // Formats with rising indexes until the importer has no more; a
    // plug-in that never says so is cut off.
    for (int32_t index = 0; index < 64; ++index) {
        ImportFormatRecord rec{};
        const int32_t r = CallEntry(kImportSelGetFormat, reinterpret_cast<void*>(static_cast<intptr_t>(index)), &rec);
        if (r != kImportResultSuccess)
            break;
        // A deferred start still runs the whole enumeration, so the plug-in sees the same sequence
        // of calls, but the answers are dropped.
        if (!formats)
            continue;
        ImporterFormat f;
        f.fileType = rec.fileType;
        f.flags = rec.flags;
        f.name = FieldText(rec.name, sizeof rec.name);
        f.shortName = FieldText(rec.shortName, sizeof rec.shortName);
        f.extensions = ParseExtensionList(rec.extensions, sizeof rec.extensions);
        formats->push_back(std::move(f));
    }
    return QDR::kSuccess;
}

ImporterModule::Ptr ImporterModule::Deferred(const UTF16String& path, uint32_t importerCode,
                                             std::vector<ImporterFormat> formats, const ImportInitRecord& init)
{
    Ptr m(new ImporterModule);
    m->mPath = path;
    m->mImporterCode = importerCode;
    m->mFormats = std::move(formats);
    m->mInit = init;
    m->mDeferred = true;
    return m;
}

QDR::Result ImporterModule::Load(const UTF16String& path, Ptr& out, std::string* outReason)
{
    out.reset();
    auto say = [&](const std::string& why) {
        if (outReason)
            *outReason = why;
    };
    std::vector<QDR::ResourceCollection::Resource> resources;
    std::string reason;
    if (const QDR::Result r = QDR::ResourceCollection::ReadFromFile(path, resources, &reason); r != QDR::kSuccess) {
        say("resources cannot be read: " + reason);
        return r;
    }
    uint32_t type = 0, code = 0;
    if (!ReadCodeResource(resources, u"TYPE", kImporterTypeResourceID, type) || type != kImporterPluginType) {
        say("no \"TYPE\" 1000 resource naming an importer");
        return IngestHost::kResultNotAnImporter;
    }
    if (!ReadCodeResource(resources, u"IMPT", kImporterCodeResourceID, code)) {
        say("no well-formed \"IMPT\" 1000 resource");
        return IngestHost::kResultNotAnImporter;
    }
    Ptr m(new ImporterModule);
    m->mPath = path;
    m->mImporterCode = code;
    // On failure m is destroyed on return, and its destructor sends shut-down if the entry point
    // had been found.
    if (const QDR::Result r = m->Start(m->mInit, &m->mFormats, reason); r != QDR::kSuccess) {
        say(reason);
        return r;
    }
    // An importer that leaves the extensions out of every format record
    // still matches those its resources list; one that fills its records
    // offers exactly those (a resource it keeps but does not offer adds
    // nothing).
    const bool recordsListExtensions = std::any_of(m->mFormats.begin(), m->mFormats.end(),
                                                   [](const ImporterFormat& f) { return !f.extensions.empty(); });
    // recordsListExtensions was settled before this loop, so several TEXT resources can all add to
    // the first format; tested afresh inside, the first would shut out the rest.
    for (const auto& r : resources) {
        if (r.type == u"TEXT" && r.id >= kImporterExtensionsResourceID && !m->mFormats.empty() &&
            !recordsListExtensions) {
            for (auto& e : ParseExtensionList(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size())) {
                auto& list = m->mFormats.front().extensions;
                if (std::find(list.begin(), list.end(), e) == list.end())
                    list.push_back(e);
            }
        }
    }
    if (m->mFormats.empty()) {
        say("describes no format");
        m->Shutdown();
        return IngestHost::kResultImporterRefused;
    }
    out = std::move(m);
    return QDR::kSuccess;
}

ImporterModule::~ImporterModule() { Shutdown(); }

int32_t ImporterModule::CallEntry(int32_t selector, void* param1, void* param2)
{
    std::lock_guard<std::recursive_mutex> g(mEntryLock);
    // The flag is set before Start, so a failed load is not repeated at each call. Start itself
    // comes back into this method for its selectors, which is why the lock is recursive.
    if (!mEntry && mDeferred && !mDeferredTried) {
        mDeferredTried = true;
        std::string reason;
        // Uses mDeferredInit and no format list, so mInit and mFormats, which the format queries
        // read without the lock, stay as Deferred set them.
        if (Start(mDeferredInit, nullptr, reason) != QDR::kSuccess) {
            // Start may have found the entry before start-up was refused; once cleared, later
            // calls answer unsupported and Shutdown sends nothing.
            mEntry = nullptr;
            if (zereviz::debug::TraceEnabled("IngestHost", 5))
                zereviz::debug::Trace(zereviz::debug::FormatTraceLine(
                    "IngestHost", 5, "importer refused: " + zereviz::utility::UTF16to8(mPath) + ": " + reason));
        }
    }
    if (!mEntry)
        return kImportResultUnsupported;
    try {
        return mEntry(selector, &mStdParms, param1, param2);
    } catch (...) {
        // The plug-in broke its contract; the call counts as failed.
        return kImportResultGeneric;
    }
}

// ParseExtensionList strips a leading dot from the names it stores but nothing strips one here, so
// ask for "wav", not ".wav".
bool ImporterModule::HandlesExtension(const UTF16String& extension) const
{
    const UTF16String e = zereviz::utility::FoldCase(extension);
    for (const auto& f : mFormats)
        if (std::find(f.extensions.begin(), f.extensions.end(), e) != f.extensions.end())
            return true;
    return false;
}

bool ImporterModule::HasFileType(uint32_t fileType) const
{
    for (const auto& f : mFormats)
        if (f.fileType == fileType)
            return true;
    return false;
}

void ImporterModule::Shutdown()
{
    std::call_once(mShutdownOnce, [this] {
        // Without this test, the shut-down of a deferred importer that was never called would load
        // it through CallEntry just to stop it.
        if (IsLoaded())
            CallEntry(kImportSelShutdown, nullptr, nullptr);
    });
}

bool ImporterModule::IsLoaded()
{
    std::lock_guard<std::recursive_mutex> g(mEntryLock);
    return mEntry != nullptr;
}

} // namespace Ingest

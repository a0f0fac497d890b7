/*
 * Holds the plug-in's module object and builds on it the helpers for resources, format records,
 * host suites and failure reports. The module object is created during static initialisation and
 * serves resource loads until ReleaseModuleObject drops it. Failure reports take two steps on one
 * thread: a Note function fills a thread-local record, and ForwardFailure later clears it and
 * passes it to the host if the result is a refusal.
 */
#include "importers/ImporterCommon.h"

#include <algorithm>
#include <iterator>

#include "KLX/KLX.h"
#include "sdk/HostMediaSuites.h"
#include "QDR/Module.h"
#include "QDR/StringUtils.h"
#include "qelcore/Localizer.h"

namespace importers {

namespace {

// The plug-in's module object, made when the file is loaded.
struct ModuleAtLoad {
    ModuleAtLoad()
    {
        // On failure the pointer is reset to null, which the users of the module test for.
        if (QDR::Module::Create(reinterpret_cast<const void*>(&LoadModuleResource), module) != QDR::kSuccess)
            module = QDR::ModulePtr();
    }
    QDR::ModulePtr module;
};
ModuleAtLoad gModuleAtLoad;

} // namespace

void ReleaseModuleObject() { gModuleAtLoad.module = QDR::ModulePtr(); }

QDR::Module* GetModuleObject() { return gModuleAtLoad.module.Get(); }

const void* LoadModuleResource(uint16_t id, const char16_t* type, uint32_t& size)
{
    // Zeroed first, so the size is 0 when there is no module.
    size = 0;
    if (!gModuleAtLoad.module)
        return nullptr;
    // The caller hands the bytes back through the module's ReleaseResource, as FillFormatRecord
    // does.
    return gModuleAtLoad.module->LoadResource(id, zereviz::UTF16String(type), size);
}

void CopyNarrowText(char* field, size_t capacity, std::string_view text)
{
    if (!field || capacity == 0)
        return;
    // One byte is kept for the NUL. "ab" plus a two-byte character in 4 bytes starts at n = 3,
    // finds a continuation byte there and backs off to 2, leaving "ab".
    size_t n = std::min(text.size(), capacity - 1);
    // Back off continuation bytes so a character is never split.
    if (n < text.size())
        while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

std::string LocalizedNarrow(std::string_view key)
{
    return QDR::MakeStdString(zereviz::config::Localizer::Get().Localize(key));
}

void FillFormatRecord(ImportFormatRecord* rec, uint32_t fileType, uint32_t flags, std::string_view nameKey,
                      std::string_view shortNameKey, uint16_t extensionsId)
{
    rec->fileType = fileType;
    CopyNarrowText(rec->name, sizeof rec->name, LocalizedNarrow(nameKey));
    CopyNarrowText(rec->shortName, sizeof rec->shortName, LocalizedNarrow(shortNameKey));
    uint32_t size = 0;
    if (const void* bytes = LoadModuleResource(extensionsId, u"TEXT", size)) {
        // Copies the raw bytes, cut to the field, and adds no terminator; without the resource the
        // field keeps what it held.
        std::memcpy(rec->extensions, bytes, std::min<size_t>(size, sizeof rec->extensions));
        gModuleAtLoad.module->ReleaseResource(bytes);
    }
    rec->flags = flags;
}

HBBasicSuite* GetBasicSuite(importStdParms* stdParms)
{
    if (!stdParms)
        return nullptr;
    piSuites* suites = stdParms->suites;
    if (!suites)
        return nullptr;
    PlugUtilFuncs* util = suites->utilFuncs;
    if (!util)
        return nullptr;
    auto get = reinterpret_cast<HBGetBasicSuiteFunc>(util->slot[kUtilSlot_GetBasicSuite]);
    return get ? get() : nullptr;
}

const void* AcquireSuite(HBBasicSuite* basic, const char* name, int32_t version)
{
    if (!basic || !basic->AcquireSuite)
        return nullptr;
    const void* suite = nullptr;
    basic->AcquireSuite(name, version, &suite);
    return suite;
}

namespace {

// Plain fields only: a thread-local with a destructor would keep the plug-in
// loaded after it is closed.
struct FailureNote {
    // Place 0 means no damage was noted; with an empty `what` as well, there is no note at all.
    int32_t place;
    int64_t number;
    char16_t what[256];
    char16_t taken[256];
};
// Noted and forwarded on the thread of one entry call; zero at first.
thread_local FailureNote tNote;

void CopyText(char16_t (&field)[256], std::u16string_view text)
{
    // Keeps at most 255 units, leaving room for the terminator.
    const size_t n = std::min(text.size(), std::size(field) - 1);
    std::copy_n(text.data(), n, field);
    field[n] = 0;
}

} // namespace

void NoteDamage(int32_t place, int64_t number)
{
    tNote.place = place;
    tNote.number = number;
    tNote.what[0] = tNote.taken[0] = 0;
}

void NoteNotTaken(std::u16string_view what, std::u16string_view taken)
{
    // Clears any earlier damage note, which ForwardFailure would otherwise prefer to these texts.
    tNote.place = 0;
    tNote.number = 0;
    CopyText(tNote.what, what);
    CopyText(tNote.taken, taken);
}

int32_t ForwardFailure(importStdParms* stdParms, int32_t result)
{
    // Works on a copy so the note is forgotten before any return, and a later call on this thread
    // cannot report it again.
    const FailureNote note = tNote;
    tNote.place = 0;
    tNote.what[0] = 0;
    // These four results are normal answers, so a note left behind by them is dropped without
    // being told.
    const bool refused = result != kImportResultSuccess && result != kImportResultMonoStream &&
                         result != kImportResultLastMonoStream && result != kImportResultInfoPending;
    if (!refused || (note.place == 0 && note.what[0] == 0))
        return result;
    const auto* suite = static_cast<const ImporterFailureSuite1*>(
        AcquireSuite(GetBasicSuite(stdParms), kImporterFailureSuite, kImporterFailureSuiteVersion));
    if (!suite)
        return result;
    if (note.place != 0 && suite->SetDamaged)
        suite->SetDamaged(note.place, note.number);
    else if (note.what[0] != 0 && suite->SetNotTaken)
        suite->SetNotTaken(note.what, note.taken);
    return result;
}

bool MonoStreamsWanted(int32_t channels)
{
    // Mono and stereo answer false without consulting the feature switch.
    return channels > 2 && KLX::IsFeatureEnabled(KLX::FeatureID::MultipleSequences);
}

} // namespace importers

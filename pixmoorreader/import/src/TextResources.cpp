/*
 * Feeds the text engine from two sources, an image's stream and a resource file on disk, and holds
 * the process-wide resources and settings read from that file. A load finds the path, opens the
 * file, lets the engine read it into new local objects and publishes them in the file-level
 * pointers once the read has succeeded. Until then the getters return null. The release deletes
 * both objects before it ends the engine's own state, and a later load can start again.
 */
#include "TextResources.h"

#include "PixmoorReader/GXLUtils.h"
#include "PixmoorReader/PixmoorReader.h"
#include "TXKCompositeFont.h"
#include "TXKDocumentResources.h"
#include "TXKDocumentSettings.h"
#include "TXKHiddenGlyphFont.h"
#include "TXKReadStreamProcess.h"
#include "TXKTerminate.h"
#include "TXKUndoContext.h"
#include "TXKYWFontDictRetriever.h"
#include "Win32/FileHandles.h"
#include "kuxglue/KuxServices.h"
#include "kuxglue/KuxTypewell.h"

#include <memory>

namespace PixmoorReader {

namespace {
// Set by MarkTextEngineUsed and cleared once a release has run both terminate calls, so a second
// release does not repeat them.
bool engineUsed = false;
// Declared before the settings, so at process exit the settings are destroyed first here too.
std::unique_ptr<TXK::DocumentResources> globalResources;
std::unique_ptr<TXK::DocumentSettings> globalSettings;
std::u16string testFolder;

// Starts with a slash because the folder it is joined to has lost its last one.
constexpr char16_t kResourceFile[] = u"/Required/GlobalResources";
} // namespace

// ---- the adapter over an image's text block ------------------------------------

bool VirtualFileAdapter::IsAtEnd() { return stream_->IsAtEnd(); }

std::int32_t VirtualFileAdapter::Read(void* buffer, std::int32_t count)
{
    return static_cast<std::int32_t>(stream_->Read(buffer, count));
}

std::int32_t VirtualFileAdapter::Write(const void* buffer, std::int32_t count)
{
    return static_cast<std::int32_t>(stream_->Write(buffer, count));
}

std::int32_t VirtualFileAdapter::GetSize() { return static_cast<std::int32_t>(stream_->GetSize()); }

// ---- the resource file beside the library --------------------------------------

std::u16string GlobalResourcePath()
{
    // A library at "/opt/app/lib.so" gives "/opt/app" and then
    // "/opt/app/Required/GlobalResources". A test folder is used as it stands, without this cut.
    std::u16string folder = testFolder;
    if (folder.empty()) {
        // The module's path without its last component; no fixed-size buffer, so
        // a long install path is kept whole.
        folder = ModulePath();
        const std::size_t slash = folder.find_last_of(u'/');
        if (slash == std::u16string::npos)
            return std::u16string();
        folder.erase(slash);
    }
    return folder + kResourceFile;
}

void SetGlobalResourceFolderForTesting(const std::u16string& folder) { testFolder = folder; }

GlobalResourceFile::~GlobalResourceFile()
{
    if (handle_ != Win32::kInvalidHandle)
        Win32::CloseHandle(handle_);
}

bool GlobalResourceFile::Open()
{
    const std::u16string path = GlobalResourcePath();
    return !path.empty() && OpenPath(path);
}

bool GlobalResourceFile::OpenPath(const std::u16string& path)
{
    // A second open closes the earlier handle first, so it is not leaked. If the new open fails,
    // the handle is invalid and the destructor has nothing to close.
    if (handle_ != Win32::kInvalidHandle) {
        Win32::CloseHandle(handle_);
        handle_ = Win32::kInvalidHandle;
    }
    handle_ = Win32::OpenExistingFileForReading(path);
    return handle_ != Win32::kInvalidHandle;
}

bool GlobalResourceFile::IsAtEnd()
{
    std::uint64_t position = 0;
    std::uint64_t size = 0;
    // A file whose position or size cannot be had reads as ended, so no
    // reader waits on it.
    if (!Win32::GetFilePosition(handle_, &position) || !Win32::GetFileSize(handle_, &size))
        return true;
    return position == size;
}

std::int32_t GlobalResourceFile::Read(void* buffer, std::int32_t count)
{
    // A negative count must stop here: cast to unsigned, -1 would ask for 4294967295 bytes. A
    // failed read also returns 0, so the caller sees it as no data.
    if (count <= 0 || !buffer)
        return 0;
    std::uint32_t read = 0;
    if (!Win32::ReadFile(handle_, buffer, static_cast<std::uint32_t>(count), read))
        return 0;
    return static_cast<std::int32_t>(read);
}

std::int32_t GlobalResourceFile::Write(const void*, std::int32_t) { return 0; }

std::int32_t GlobalResourceFile::GetSize()
{
    std::uint64_t size = 0;
    if (!Win32::GetFileSize(handle_, &size))
        return 0;
    // A file of 4294967301 bytes reports 5.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(size & 0xFFFFFFFFu));
}

// ---- the process-wide resources ------------------------------------------------

void LoadGlobalTextResources()
{
    // After a failed load the pointer is still null, so the next call tries the file again.
    if (globalResources)
        return;
    GlobalResourceFile file;
    if (!file.Open())
        return;
    try {
        Kux_T_NMT::CKuxTypewellFontSet fontSet(std::uint8_t(1));
        if (!fontSet.Get())
            return;
        TXK::AutoPtr<TXK::TXKYWFontDictRetriever> retriever(new TXK::TXKYWFontDictRetriever(fontSet.Get()));
        auto resources = std::make_unique<TXK::DocumentResources>(TXK::CreateUndoContext(),
                                                                  TXK::AutoPtr<TXK::MYWFontDictRetriever>(retriever));
        auto settings = std::make_unique<TXK::DocumentSettings>();
        // The callback keeps the raw address of the resources. Moving the unique_ptr into the
        // global later does not move the object, so the address stays good.
        retriever->SetConflictResolverCallback(TXK::AutoPtr<TXK::MCompositeFontConflictResolverCallback>(
            new TXK::TXKCompositeFontConflictResolverCallback(resources.get())));
        {
            // The block ends the read process, which was given pointers to both objects, before
            // they are handed to the globals.
            TXK::ReadStreamProcess process(resources.get(), resources.get(), "GlobalResources", 0, 0, 0);
            process.StreamObject(settings.get(), TXK::StreamKey{"DefaultSettings", 1, 6});
            process.Read(file);
        }
        // Reached only when nothing has thrown, so both globals are set together or neither is.
        globalResources = std::move(resources);
        globalSettings = std::move(settings);
    } catch (...) {
        // A file the engine cannot read leaves the resources absent.
    }
}

void ReleaseGlobalTextResources()
{
    // The settings hold handles into the resources' sets: they go first.
    globalSettings.reset();
    globalResources.reset();
    // Each terminate call has its own try block, so a throw from the first does not skip the
    // second.
    if (engineUsed && Kux_T_NMT::KuxServicesStarted()) {
        try {
            TXK::TerminateTextEngine();
        } catch (...) {
        }
        try {
            TXK::TerminateWorldReadyServices();
        } catch (...) {
        }
        engineUsed = false;
    }
}

// The pointer is borrowed and is good only until ReleaseGlobalTextResources.
TXK::DocumentResources* GlobalTextResources() { return globalResources.get(); }
TXK::DocumentSettings* GlobalTextSettings() { return globalSettings.get(); }
void MarkTextEngineUsed() { engineUsed = true; }
bool TextEngineUsed() { return engineUsed; }

} // namespace PixmoorReader

// A zip archive seen as a tree of file and directory entries: opening and
// the mimetype check, look-ups, and the three ways of writing (in place,
// rewriting update, save-as).
#pragma once

#include <algorithm>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pkg/BasePackage.h"
#include "pkg/zip/ZipPkgEntry.h"

namespace pkg {
// Presents a zip archive as entry objects kept in a map by normalized path, backed by the central
// directory read when the package opens. An update builds a second directory for the target file:
// entries are copied into it or committed, and EndUpdate writes it out and puts it in place of the
// first. AbortUpdate drops it and rolls the entries back. Load has to run before other work, since
// it marks the package open. The iterator walks the stored directory and then the pending entries,
// creating entry objects as it goes.
std::string NormalizePath(const std::string& path, bool keepLeadingSeparator);
}

namespace pkg::zip {

template <class C>
class ZipPackageFactory;
template <class C>
bool IsZipPackageFile(IPkgFSFile<C>& file);

// Four marks on an entry steer the code below: storedCentral is its header in the present archive,
// newCentral the one made in the running update, and isModified and isDeleted record what the
// client did. Entries point back to the package with raw pointers, which the destructor clears.
template <class C>
class ZipPackage : public BasePackage<C> {
public:
    using EntryPtr = std::shared_ptr<ZipPkgEntry<C>>;
    using FilePtr = std::shared_ptr<IPkgFile<C>>;
    using DirectoryPtr = std::shared_ptr<IPkgDirectory<C>>;
    using FSFile = std::shared_ptr<IPkgFSFile<C>>;
    using FSName = std::shared_ptr<IPkgFSFileName<C>>;

    // Over an already open file; reads it at once.
    ZipPackage(const FSFile& file, IPkgOptions* options, IXMLParser* xmlParser)
        : BasePackage<C>(file->GetFileSystem(), options, xmlParser)
    {
        // These fields must be set before Load, which picks its path by openMode and reads from
        // packageFile.
        this->packageFile = file;
        this->openMode = file->GetOpenMode();
        this->targetMode = this->openMode;
        this->packageName = file->GetFileName();
        Load();
    }
    // For a file name; OpenWithMode opens it.
    ZipPackage(const FSName& name, IPkgFileSystem<C>* fileSystem, IPkgOptions* options, IXMLParser* xmlParser)
        : BasePackage<C>(fileSystem, options, xmlParser)
    {
        this->packageName = name;
    }
    ~ZipPackage() override
    {
        // Entries a client still holds outlive the package: they let go of
        // it here and refuse work afterwards (24).
        for (auto& [path, entry] : entryMap) {
            // Streams are closed while the entry still has its package pointer; clearing the
            // pointer first would leave them without a package during the close.
            if (auto* f = dynamic_cast<ZipPkgFile<C>*>(entry.get()))
                f->CloseAll();
            entry->zipPackage = nullptr;
            entry->package = nullptr;
        }
    }

    void OpenWithMode(int32_t mode)
    {
        if (this->packageFile)
            throw PackageException(kPkgErrAlreadyOpen);
        this->openMode = mode;
        this->targetMode = mode;
        this->packageFile = this->fileSystem->OpenFSFile(this->packageName, mode);
        Load();
    }

    void Load()
    {
        // A truncated or write-only file has nothing to read, so the package starts with an empty
        // directory and skips the mimetype check.
        if ((this->openMode & kModeTrunc) || !(this->openMode & kModeIn)) {
            directory = std::make_unique<ZpCentralDir<C>>();
            // Set before the root is fetched, because GetDirectory begins with CheckOpen.
            this->isOpen = true;
            root = GetDirectory("/", false);
            return;
        }
        if (!IsZipPackageFile<C>(*this->packageFile))
            throw PackageException(kPkgErrNotAPackage);
        // Reads into a local directory, so a malformed archive throws with the member still null.
        // The order follows the zip layout: the end record and its zip64 extension locate the
        // directory, and then the entries are read.
        auto dir = std::make_unique<ZpCentralDir<C>>();
        dir->ReadEnd(*this->packageFile, *this);
        dir->ReadZip64End(*this->packageFile);
        dir->ReadEntries(*this->packageFile, *this);
        directory = std::move(dir);
        const int32_t conformance = this->GetOption(kOptionConformance);
        this->isOpen = true;
        root = GetDirectory("/", false);
        if (GetPathType("mimetype") == kEntryFile) {
            auto entry = std::dynamic_pointer_cast<ZipPkgFile<C>>(Lookup("mimetype", kEntryFile, false));
            // A valid mimetype is uncompressed in both its headers and its local header starts at
            // offset 0, so its text sits near the start of the file. A missing header counts as
            // invalid.
            const bool valid = entry->storedCentral && entry->storedCentral->Method() == 0 &&
                               entry->storedCentral->localHeaderOffset == 0 && entry->storedLocal &&
                               entry->storedLocal->Method() == 0;
            if (valid) {
                mimetypeValid = true;
            } else if (conformance & 2) {
                throw PackageException(kPkgErrInvalidMimetype);
            } else if (conformance & 1) {
                RepairMimetype(entry);
            } else {
                conformanceStatus = kPkgErrInvalidMimetype;
            }
        } else {
            if (conformance & 2)
                throw PackageException(kPkgErrMissingMimetype);
            // There is nothing to repair yet: the flag makes the next save-as demand a new
            // mimetype, and the status makes GetFile ask for it first.
            if (conformance & 1)
                mimetypeRepairPending = true;
            conformanceStatus = kPkgErrMissingMimetype;
        }
    }

    void SaveAs(const FSName& name, int32_t openMode) override
    {
        this->CheckOpen();
        if (inUpdate)
            throw PackageException(kPkgErrUpdateInProgress);
        if (!(openMode & kModeOut))
            throw PackageException(kPkgErrUpdateNeedsWrite);
        targetFile = this->fileSystem->OpenFSFile(name, openMode);
        this->targetMode = openMode;
        // Set before StartUpdate, which then keeps the target opened here and commits the stored
        // entries into it instead of just listing them again.
        savingAs = true;
        StartUpdate();
    }
    void SaveAsPath(const std::string& path, int32_t openMode) override
    {
        this->CheckOpen();
        SaveAs(this->fileSystem->MakeFileName(path), openMode);
    }
    void BeginUpdate() override
    {
        this->CheckOpen();
        if (inUpdate)
            throw PackageException(kPkgErrUpdateInProgress);
        StartUpdate();
    }

    // Keeps unchanged entry data where it is, cuts off the old directory, commits pending entries
    // and has EndUpdate write a new directory. If a step throws, inUpdate is still set as long as
    // EndUpdate has not cleared it, so the caller can call AbortUpdate to bring the tail back.
    void CommitInPlace() override
    {
        this->CheckOpen();
        if (inUpdate)
            throw PackageException(kPkgErrUpdateInProgress);
        targetDirectory = std::make_unique<ZpCentralDir<C>>();
        targetFile = this->packageFile;
        this->targetMode = this->openMode;
        inUpdate = true;
        // Makes EndUpdate write a directory even if no entry is committed; the old one is about to
        // be cut off.
        targetWritten = true;
        mimetypeValid = false;
        streamingEntry = nullptr;
        // The loop runs over a copy of the list, so work on an entry may change the directory
        // without invalidating it. Modified entries are left out here and get their turn in the
        // pending loop.
        for (const auto& central : std::vector(directory->entries.begin(), directory->entries.end())) {
            EntryPtr e = EntryForCentral(central);
            if (!e->isDeleted && !e->isModified && !e->newCentral)
                e->CopyStoredIntoTarget();
        }
        if (targetFile->IsSeekable()) {
            // The cut tail (old directory and end records) is kept, so an
            // aborted commit can put the file back as it was.
            targetFile->Seek(0, 2);
            const int64_t length = targetFile->Tell();
            // With a length of 1000 and a directory at 800 the cut is 800 and the tail 200 bytes.
            // The minimum keeps the tail size from going negative if the recorded offset lies past
            // the end of the file.
            const int64_t cut = int64_t(std::min<uint64_t>(directory->directoryOffset, uint64_t(length)));
            savedTail.assign(size_t(length - cut), 0);
            targetFile->Seek(cut, 0);
            if (!savedTail.empty() && targetFile->Read(savedTail.data(), savedTail.size()) != savedTail.size())
                throw PackageIOException(kPkgErrReadFile);
            // Recorded before Truncate, so an abort can restore the tail even when the truncation
            // itself fails.
            savedTailAt = cut;
            hasSavedTail = true;
            targetFile->Truncate(cut);
        }
        // An entry with newCentral already has its header for this update and must not be written
        // twice.
        for (const auto& e : std::vector(pendingEntries))
            if (!e->isDeleted && !e->newCentral)
                e->Commit();
        this->properties->BeginPropertyUpdate();
        EndUpdate();
    }

    // The order matters: the properties file is written as an ordinary entry while inUpdate is
    // still true, then the open streams are closed, then the deferred entries are committed. After
    // that the set of entries is final and the directory can be written.
    void EndUpdate() override
    {
        this->CheckOpen();
        if (!inUpdate)
            throw PackageException(kPkgErrNoUpdate);
        this->properties->EndPropertyUpdate();
        if (streamingEntry) {
            if (auto* f = dynamic_cast<ZipPkgFile<C>*>(streamingEntry))
                for (auto* s : std::vector(f->streams))
                    s->Close();
        }
        for (const auto& e : std::vector(deferredEntries))
            if (!e->isDeleted)
                e->Commit();
        inUpdate = false;
        // If nothing reached the target, the stored directory still describes the file; the other
        // branch rolls the entries back and keeps it.
        if (targetWritten) {
            // A removed entry's new header stays out of the directory.
            for (auto& [path, e] : entryMap)
                if (e->isDeleted && e->newCentral) {
                    targetDirectory->RemoveEntry(e->newCentral->name);
                    e->newCentral.reset();
                }
            if (targetFile->IsSeekable())
                targetFile->Seek(0, 2);
            // Taken just before the directory is written, since the end record has to state where
            // the directory begins. Seeking to the end first keeps the directory from landing on
            // entry data.
            targetDirectory->directoryOffset = uint64_t(targetFile->Tell());
            targetDirectory->WriteEntries(*targetFile, *this);
            targetDirectory->WriteEnd(*targetFile, *this);
            targetFile->Flush();
            if (targetFile->IsSeekable()) {
                targetFile->Seek(0, 2);
                // Measured after the flush; PackageFileSize uses it as the limit for later header
                // checks.
                targetDirectory->fileSize = uint64_t(targetFile->Tell());
            }
            this->modified = false;
            directoryChanged = false;
            // After a save-as the old file is no longer needed. An error on closing it is
            // swallowed, because the new archive is already written and the switch to it must
            // still happen.
            if (savingAs && this->packageFile != targetFile && this->packageFile) {
                try {
                    this->packageFile->Close();
                } catch (...) {
                }
            }
            this->packageFile = targetFile;
            if (savingAs)
                this->packageName = targetFile->GetFileName();
            this->openMode = this->targetMode;
            directory = std::move(targetDirectory);
            // The committed entries are now listed in the directory; leaving them here would make
            // the iterator report them a second time.
            pendingEntries.clear();
            deferredEntries.clear();
            for (auto it = entryMap.begin(); it != entryMap.end();) {
                // Deleted entries leave the map, except the root, which the root member also
                // holds. erase returns the next position, so the loop advances itself in the other
                // branch alone.
                if (it->second->isDeleted && it->first != "/") {
                    it = entryMap.erase(it);
                } else {
                    it->second->AfterCommit();
                    ++it;
                }
            }
        } else {
            for (auto& [path, e] : entryMap)
                e->Rollback();
        }
        targetDirectory.reset();
        targetFile.reset();
        streamingEntry = nullptr;
        savingAs = false;
        hasSavedTail = false;
        savedTail.clear();
    }

    // Undoes an update in memory and, after an in-place commit, in the file as well. Errors from
    // closing streams or the save-as target are swallowed, so that one failure doesn't stop the
    // rest of the undo.
    void AbortUpdate() override
    {
        this->CheckOpen();
        if (!inUpdate)
            throw PackageException(kPkgErrNoUpdate);
        inUpdate = false;
        // Remembered locally because the member is cleared at once, while the file handling at the
        // end still depends on it.
        const bool wasSavingAs = savingAs;
        savingAs = false;
        if (streamingEntry) {
            if (auto* f = dynamic_cast<ZipPkgFile<C>*>(streamingEntry))
                for (auto* s : std::vector(f->streams))
                    try {
                        s->Close();
                    } catch (...) {
                    }
            streamingEntry = nullptr;
        }
        // Deferred entries leave the map before the loop below, so they are not rolled back there.
        for (const auto& e : deferredEntries)
            entryMap.erase(e->path);
        for (auto it = entryMap.begin(); it != entryMap.end();) {
            // An entry with a new header and no stored one came into being in this update and is
            // dropped. Entries with a stored header go back to it, and the root stays in either
            // case.
            if (!it->second->newCentral || it->second->storedCentral || it->first == "/") {
                it->second->Rollback();
                ++it;
            } else {
                it = entryMap.erase(it);
            }
        }
        deferredEntries.clear();
        targetDirectory.reset();
        this->properties->RollbackProperties();
        if (hasSavedTail && targetFile && !wasSavingAs) {
            // With a cut at 800 and a tail of 200 bytes, a file that grew to 1300 is cut to 800,
            // gets its tail back at 800 and ends at 1000. The saved directory is valid again
            // because the data before the cut was kept in place.
            targetFile->Truncate(savedTailAt);
            targetFile->Seek(savedTailAt, 0);
            if (!savedTail.empty())
                targetFile->Write(savedTail.data(), savedTail.size());
            targetFile->Truncate(savedTailAt + int64_t(savedTail.size()));
        }
        hasSavedTail = false;
        savedTail.clear();
        // The unfinished save-as target is closed; packageFile still refers to the original, so
        // the package stays usable.
        if (wasSavingAs && targetFile && targetFile != this->packageFile) {
            try {
                targetFile->Close();
            } catch (...) {
            }
        }
        targetFile.reset();
    }

    void SaveAsAndEnd(const FSName& name, int32_t openMode) override
    {
        SaveAs(name, openMode);
        EndUpdate();
    }
    void SaveAsPathAndEnd(const std::string& path, int32_t openMode) override
    {
        SaveAsPath(path, openMode);
        EndUpdate();
    }

    void DoClose() override
    {
        directory.reset();
        for (auto& [path, entry] : entryMap)
            if (auto* f = dynamic_cast<ZipPkgFile<C>*>(entry.get()))
                f->CloseAll();
        if (this->packageFile) {
            // The file is moved out and the package marked closed before Close is called, so the
            // package counts as closed even if Close throws. Entry objects stay in the map until
            // the package is destroyed.
            auto file = std::move(this->packageFile);
            this->packageFile.reset();
            this->isOpen = false;
            file->Close();
        }
        this->isOpen = false;
    }

    int32_t GetPathTypeIn(const DirectoryPtr& dir, const std::string& path) override
    {
        this->CheckOpen();
        return GetPathType(Join(dir, path));
    }
    // Entry objects are asked before the stored directory, so an entry deleted in memory reads as
    // absent while its header may still be listed. Directories are known by their closing slash:
    // "a/" and "a" are different paths here.
    int32_t GetPathType(const std::string& rawPath) override
    {
        this->CheckOpen();
        const std::string path = NormalizePath(rawPath, false);
        auto it = entryMap.find(path);
        if (it != entryMap.end())
            return it->second->isDeleted ? kEntryNone : it->second->type;
        if (directory && directory->FindEntry(path))
            return !path.empty() && path.back() == '/' ? kEntryDirectory : kEntryFile;
        return kEntryNone;
    }
    FilePtr GetFileIn(const DirectoryPtr& dir, const std::string& path, bool mustExist) override
    {
        this->CheckOpen();
        return GetFile(Join(dir, path), mustExist);
    }
    // Finds or creates the file object. With conformance bit 1 set it also enforces that the
    // mimetype is the first file a client makes in an empty package.
    FilePtr GetFile(const std::string& rawPath, bool mustExist) override
    {
        this->CheckOpen();
        const std::string path = NormalizePath(rawPath, false);
        if (this->GetOption(kOptionConformance) & 1) {
            if (!inUpdate) {
                if (conformanceStatus == kPkgErrMissingMimetype) {
                    // While the mimetype is missing, the one request let through is for "mimetype"
                    // with mustExist false; it clears the status, and later requests take the
                    // normal path.
                    if (path != "mimetype" || mustExist)
                        throw PackageException(kPkgErrConformance);
                    conformanceStatus = 0;
                } else if (IsEmpty() && path != "mimetype") {
                    throw PackageException(kPkgErrConformance);
                }
            } else if (entryMap.size() <= 1 && path != "mimetype") {
                throw PackageException(kPkgErrConformance);
            }
        }
        auto e = Lookup(path, kEntryFile, mustExist);
        e->AddRef();
        // The static cast relies on Lookup, which refuses an entry of another type.
        return std::static_pointer_cast<ZipPkgFile<C>>(e);
    }
    DirectoryPtr GetDirectoryIn(const DirectoryPtr& dir, const std::string& path, bool mustExist) override
    {
        this->CheckOpen();
        return GetDirectory(Join(dir, path), mustExist);
    }
    DirectoryPtr GetDirectory(const std::string& rawPath, bool mustExist) override
    {
        this->CheckOpen();
        // Tested before rawPath.back(), which is undefined on an empty string.
        if (rawPath.empty())
            throw PackageException(kPkgErrBadArgument);
        // Directory keys end in '/', so "a" and "a/" lead to the same entry.
        const std::string path = NormalizePath(rawPath.back() == '/' ? rawPath : rawPath + "/", false);
        auto e = Lookup(path, kEntryDirectory, mustExist);
        e->AddRef();
        return std::static_pointer_cast<ZipPkgDirectory<C>>(e);
    }
    DirectoryPtr GetRootDirectory() override
    {
        this->CheckOpen();
        return root;
    }
    void SetMimetype(const std::string& text) override
    {
        this->CheckOpen();
        auto file = GetFile("mimetype", false);
        // Method 0 has to be chosen before the stream opens, because Load accepts an uncompressed
        // mimetype alone as valid.
        file->SetCompression(0);
        auto stream = file->OpenStream(kModeOut, false);
        stream->write(text.data(), std::streamsize(text.size()));
        stream->Close();
    }
    std::string GetMimetype() override
    {
        this->CheckOpen();
        if (GetPathType("mimetype") != kEntryFile)
            return {};
        // Goes through Lookup rather than GetFile, which spares the extra AddRef and the
        // conformance rule.
        return FirstWord(std::static_pointer_cast<ZipPkgFile<C>>(Lookup("mimetype", kEntryFile, false)));
    }
    int32_t GetConformanceStatus() override { return conformanceStatus; }
    std::shared_ptr<IPkgEntryIteratorImpl<C>> CreateIterator(const DirectoryPtr& dir,
                                                             const std::string& pattern) override;

    // The entry object for a stored central entry.
    EntryPtr EntryForCentral(const std::shared_ptr<ZpCentralDirEntry<C>>& central)
    {
        // One object per name: an entry the client already holds is returned as it is, with its
        // changes, and a repeated name in the directory leads to the same object.
        auto it = entryMap.find(central->name);
        if (it != entryMap.end())
            return it->second;
        EntryPtr e;
        if (!central->name.empty() && central->name.back() == '/')
            e = std::make_shared<ZipPkgDirectory<C>>(this, central);
        else
            e = std::make_shared<ZipPkgFile<C>>(this, central);
        entryMap.emplace(central->name, e);
        return e;
    }

    // During an update just the new header goes, and storedCentral stays so that a rollback can
    // return to it. Outside an update the entry leaves the stored directory at once.
    void RemoveFromDirectory(ZipPkgEntry<C>& entry)
    {
        if (inUpdate) {
            if (targetDirectory)
                targetDirectory->RemoveEntry(entry.path);
            entry.newCentral.reset();
        } else {
            if (directory)
                directory->RemoveEntry(entry.path);
            entry.storedCentral.reset();
            // The next update must write a directory without it.
            directoryChanged = true;
        }
    }

    // Keeps the order of first insertion, which StartUpdate depends on when it expects the
    // mimetype at the front.
    static void AppendOnce(std::vector<EntryPtr>& list, const EntryPtr& e)
    {
        if (std::find(list.begin(), list.end(), e) == list.end())
            list.push_back(e);
    }
    // Compares raw addresses, so an entry can be taken out by its plain pointer without a shared
    // pointer to it.
    static void RemoveFrom(std::vector<EntryPtr>& list, const ZipPkgEntry<C>* e)
    {
        list.erase(std::remove_if(list.begin(), list.end(), [&](const EntryPtr& p) { return p.get() == e; }),
                   list.end());
    }

    // Stored size of the package file, bounding what its headers may claim.
    uint64_t PackageFileSize() const
    {
        // An unknown size, marked by 0 or by a missing directory, gives the largest value and so
        // sets no limit.
        return directory && directory->fileSize ? directory->fileSize : std::numeric_limits<uint64_t>::max();
    }

    // Fields its entries and streams use.
    std::unique_ptr<ZpCentralDir<C>> directory;
    DirectoryPtr root;
    bool inUpdate = false;
    bool savingAs = false;
    // The entry whose streams EndUpdate and AbortUpdate must close. It is a plain pointer that
    // owns nothing, and both clear it.
    ZipPkgEntry<C>* streamingEntry = nullptr;
    bool targetWritten = false;
    // Owns the entry objects under their normalized path, with a closing slash for directories.
    // Entries get here on first use, so a stored entry may have no object yet.
    std::map<std::string, EntryPtr> entryMap;
    std::vector<EntryPtr> pendingEntries;
    // Committed by EndUpdate after the open streams are closed; an abort removes them from the
    // map.
    std::vector<EntryPtr> deferredEntries;
    // The same object as packageFile when updating in place, another file in a save-as.
    FSFile targetFile;
    std::unique_ptr<ZpCentralDir<C>> targetDirectory;
    bool mimetypeValid = false;
    int32_t conformanceStatus = 0;
    // Set when the mimetype is to be written anew. The next save-as commits it first and clears
    // the flag.
    bool mimetypeRepairPending = false;
    // The tail an in-place commit cut off, until the update ends.
    std::vector<uint8_t> savedTail;
    int64_t savedTailAt = 0;
    bool hasSavedTail = false;
    // Entries left the stored directory outside an update.
    bool directoryChanged = false;
    // The moment new entries are dated with; tests fix it (0: now).
    int64_t fixedTime = 0;

    uint32_t DosTime() const { return fixedTime ? DosNow(fixedTime) : DosNow(); }

private:
    // Shared start of BeginUpdate and SaveAs. It fills the target directory with the entries that
    // exist already, so that later writes just add to it.
    void StartUpdate()
    {
        if (!savingAs) {
            targetFile = this->packageFile;
            this->targetMode = this->openMode;
        }
        targetDirectory = std::make_unique<ZpCentralDir<C>>();
        inUpdate = true;
        streamingEntry = nullptr;
        // Starts true just when an entry was removed beforehand; otherwise EndUpdate finds nothing
        // to write unless something is committed.
        targetWritten = directoryChanged;
        mimetypeValid = false;
        if (savingAs && mimetypeRepairPending) {
            // The replacement must head the pending list. It is committed before the stored
            // entries, so in the new file it lands at offset 0, where Load expects it.
            if (pendingEntries.empty() || pendingEntries.front()->path != "mimetype" ||
                pendingEntries.front()->type != kEntryFile)
                throw PackageException(kPkgErrMissingMimetype);
            EntryPtr m = pendingEntries.front();
            pendingEntries.erase(pendingEntries.begin());
            m->Commit();
            mimetypeRepairPending = false;
        }
        for (const auto& central : std::vector(directory->entries.begin(), directory->entries.end())) {
            EntryPtr e = EntryForCentral(central);
            if (e->isDeleted || e->newCentral)
                continue;
            // A save-as has to carry the data of unchanged entries into the new file as well; in
            // place, modified ones alone need a commit.
            if (savingAs || e->isModified)
                e->Commit();
            else
                e->CopyStoredIntoTarget(); // kept where it is, listed again
        }
        for (const auto& e : std::vector(pendingEntries))
            if (!e->isDeleted && !e->newCentral)
                e->Commit();
        // Comes last, so setting an XML property is possible once the update has been fully
        // started.
        this->properties->BeginPropertyUpdate();
    }

    // Objects that were merely looked up do not count: one needs a stored header, a change or a
    // new header, and must not be deleted.
    bool IsEmpty() const
    {
        if (directory && !directory->entries.empty())
            return false;
        for (const auto& [path, e] : entryMap)
            if (path != "/" && !e->isDeleted && (e->storedCentral || e->isModified || e->newCentral))
                return false;
        return true;
    }

    // An absolute path ignores the directory. "a" or "a/" with "b.txt" gives "a/b.txt", while the
    // root or a null directory adds nothing and leaves "b.txt".
    std::string Join(const DirectoryPtr& dir, const std::string& path) const
    {
        if (!path.empty() && path.front() == '/')
            return path;
        std::string base = dir ? dir->GetEntryPath() : std::string();
        if (base == "/")
            base.clear();
        if (!base.empty() && base.back() != '/')
            base += '/';
        return base + path;
    }

    // Returns the existing object or makes one and enters it in the map. mustExist reaches just
    // the constructor of a new object, and if that throws, the map is unchanged because the
    // insertion comes after it.
    EntryPtr Lookup(const std::string& path, int32_t type, bool mustExist)
    {
        auto it = entryMap.find(path);
        if (it != entryMap.end()) {
            if (it->second->type != type)
                throw PackageException(kPkgErrUnsupported);
            return it->second;
        }
        EntryPtr e;
        if (type == kEntryFile)
            e = std::make_shared<ZipPkgFile<C>>(this, path, mustExist);
        else
            e = std::make_shared<ZipPkgDirectory<C>>(this, path, mustExist);
        entryMap.emplace(path, e);
        return e;
    }

    // Reads the first run of characters without blanks, tabs or line ends: " application/zip\n"
    // gives "application/zip". Empty or blank content gives an empty string.
    static std::string FirstWord(const std::shared_ptr<ZipPkgFile<C>>& file)
    {
        auto stream = file->OpenStream(kModeIn, false);
        std::string word;
        char c;
        while (stream->get(c) && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
        }
        if (*stream) {
            // c already holds the first character of the word when the loop starts. The size is
            // tested before the next read, so the word stops at 4096 characters.
            do {
                if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
                    break;
                word += c;
            } while (word.size() < 4096 && stream->get(c));
        }
        stream->Close();
        return word;
    }

    void RepairMimetype(const std::shared_ptr<ZipPkgFile<C>>& entry)
    {
        // Read first, while the old entry is still intact; the following steps detach it.
        const std::string word = FirstWord(entry);
        // Removal works by name, so the header found under that name must be the very one this
        // entry came from.
        if (directory->FindEntry("mimetype") != entry->storedCentral)
            throw PackageException(kPkgErrIllegalState);
        entry->CloseAll();
        // The old object must leave the map before SetMimetype, whose look-up would otherwise
        // return it instead of making a new entry.
        entryMap.erase("mimetype");
        RemoveFromDirectory(*entry);
        SetMimetype(word);
        mimetypeRepairPending = true;
    }
};

// Walks the entries of a directory (or all entries): the stored ones in
// directory order, then those written since; child directories that only
// appear as path prefixes are reported once.
template <class C>
class ZipPkgEntryIteratorImpl : public BasePkgEntryIteratorImpl<C> {
public:
    ZipPkgEntryIteratorImpl(ZipPackage<C>* package, std::shared_ptr<IPkgDirectory<C>> dir, std::string pattern)
        : mPackage(package), mDirectory(std::move(dir)), mPattern(std::move(pattern))
    {
        if (mDirectory) {
            mPrefix = mDirectory->GetEntryPath();
            // Entry paths carry no leading slash, so the root has to match as an empty prefix.
            if (mPrefix == "/")
                mPrefix.clear();
        }
        Settle();
    }
    std::shared_ptr<IPkgEntry<C>> Current() override
    {
        if (mImplicit)
            return mImplicit;
        // The result shares ownership with mCurrent but points to its IPkgEntry base. Past the end
        // mCurrent is empty and null is returned.
        return mCurrent ? std::shared_ptr<IPkgEntry<C>>(mCurrent, static_cast<IPkgEntry<C>*>(mCurrent.get())) : nullptr;
    }
    void Next() override
    {
        // Cleared first, because Current prefers it and would otherwise keep returning the
        // previous directory.
        mImplicit.reset();
        Advance();
        Settle();
    }
    bool IsValid() override { return mPhase < 2; }

private:
    void Advance()
    {
        if (mPhase == 0)
            ++mStored;
        else if (mPhase == 1)
            ++mPending;
    }
    // Moves to the first element at or after the position.
    void Settle()
    {
        for (;;) {
            mCurrent.reset();
            if (mPhase == 0) {
                // A closed package has no directory; an empty list then ends the first phase at
                // once.
                const auto& list = mPackage->directory ? mPackage->directory->entries
                                                       : std::vector<std::shared_ptr<ZpCentralDirEntry<C>>>{};
                if (mStored >= list.size()) {
                    mPhase = 1;
                    continue;
                }
                mCurrent = mPackage->EntryForCentral(list[mStored]);
            } else if (mPhase == 1) {
                if (mPending >= mPackage->pendingEntries.size()) {
                    mPhase = 2;
                    return;
                }
                mCurrent = mPackage->pendingEntries[mPending];
            } else {
                return;
            }
            if (Accept())
                return;
            Advance();
        }
    }
    // Decides whether the current entry, or a child directory its path implies, is reported at
    // this level. Without a directory, entries other than the root and deleted ones are accepted
    // as they are.
    bool Accept()
    {
        if (mCurrent->isDeleted || mCurrent->path == "/")
            return false;
        if (!mDirectory)
            return true;
        const std::string& p = mCurrent->path;
        if (p.size() <= mPrefix.size() || p.compare(0, mPrefix.size(), mPrefix) != 0)
            return false;
        // With prefix "a/", the path "a/b.txt" has no further slash and is a direct child. In
        // "a/b/c.txt" the search starts at index 3 and finds the slash there, so the child
        // directory "a/b/" is reported instead.
        const size_t slash = p.find('/', mPrefix.empty() ? 0 : mPrefix.size() + 1);
        if (slash == std::string::npos)
            return true;
        const std::string prefix = p.substr(0, slash + 1);
        // Later paths below the same child are skipped, since insert succeeds once per prefix.
        if (!mReported.insert(prefix).second)
            return false;
        mImplicit = mPackage->GetDirectory(prefix, false);
        return true;
    }

    // Borrowed, so an iterator must not be used after its package is gone.
    ZipPackage<C>* mPackage;
    std::shared_ptr<IPkgDirectory<C>> mDirectory;
    std::string mPattern;
    std::string mPrefix;
    size_t mStored = 0, mPending = 0;
    // 0 walks the stored directory, 1 the pending entries, and 2 means the end.
    int mPhase = 0;
    std::set<std::string> mReported;
    std::shared_ptr<ZipPkgEntry<C>> mCurrent;
    std::shared_ptr<IPkgEntry<C>> mImplicit;
};

template <class C>
std::shared_ptr<IPkgEntryIteratorImpl<C>> ZipPackage<C>::CreateIterator(const DirectoryPtr& dir,
                                                                        const std::string& pattern)
{
    auto it = std::make_shared<ZipPkgEntryIteratorImpl<C>>(this, dir, pattern);
    // Patterns are not supported: an empty one lists the whole directory, and any other text
    // throws.
    if (!pattern.empty())
        throw PackageException(kPkgErrNotImplemented);
    return it;
}

} // namespace pkg::zip

#include "pkg/zip/ZipPkgEntryImpl.h"

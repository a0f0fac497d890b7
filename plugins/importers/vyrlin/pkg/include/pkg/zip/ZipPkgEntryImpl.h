// Member definitions of the zip entries and their streams, which need the
// complete package class. Included by ZipPackage.h only.
#pragma once

namespace pkg::zip {

// ---- entries ----

template <class C>
void ZipPkgEntry<C>::LoadLocalHeader()
{
    storedLocal = storedCentral->ReadLocalHeader(*zipPackage->packageFile, zipPackage->PackageFileSize());
    // Any non-zero stored method becomes 8 here, as compression knows just 0 and 8. sizeValue and
    // crcValue are loaded along with it because a later raw copy takes its uncompressed size and
    // CRC from them.
    this->compression = storedCentral->Method() != 0 ? 8 : 0;
    sizeValue = storedCentral->uncompressedSize;
    crcValue = storedCentral->Crc();
}

// Puts the entry into the target directory and prepares newCentral and newLocal, but writes no
// bytes: the stream's first write or its Close, or ZipPkgDirectory::Commit, sends out the local
// header. Needs pkg.targetFile and pkg.targetDirectory to be set.
template <class C>
void ZipPkgEntry<C>::BeginInTarget(bool raw)
{
    ZipPackage<C>& pkg = *zipPackage;
    IPkgFSFile<C>& target = *pkg.targetFile;
    // A raw write without a stored header has nothing to carry over, so it counts as a new entry
    // too.
    const bool newEntry = !(raw && storedCentral);
    std::shared_ptr<Central> central;
    if (!newEntry) {
        central = std::make_shared<Central>(*storedCentral);
    } else {
        central = std::make_shared<Central>();
        central->SetMethod(uint16_t(this->compression));
        if (this->compression == 8)
            central->SetFlags(0x0002);
        central->SetName(this->path);
        // Both sizes are provisional. The stream's Close replaces them through RecordSizes once
        // the real counts are known.
        central->uncompressedSize = sizeValue;
        central->compressedSize = sizeValue;
    }
    // The entry is appended, so its header offset is the end of the target. A target that can't
    // seek is taken to stand at its end already.
    const bool seekable = target.IsSeekable();
    if (seekable)
        target.Seek(0, 2);
    central->localHeaderOffset = uint64_t(target.Tell());
    // A newCentral left from an earlier write in this update is already listed in the target
    // directory; without the removal the path would be listed for the old data as well.
    if (newCentral)
        pkg.targetDirectory->RemoveEntry(this->path);
    // Written under the entry's own path, whatever the stored name said.
    if (central->name != this->path)
        central->SetName(this->path);
    pkg.targetDirectory->AddEntry(central);
    newCentral = central;
    newLocal = std::make_unique<Local>();
    newLocal->FromCentral(*central, pkg, seekable, crcValue, pkg.DosTime(), newEntry);
}

template <class C>
void ZipPkgEntry<C>::CopyStoredIntoTarget()
{
    if (!storedCentral)
        return;
    // The copy keeps its localHeaderOffset, so it is right only where the target holds the stored
    // bytes at the same offsets. Setting newCentral also matters for AfterCommit, which replaces
    // storedCentral with it and would otherwise leave the entry without a stored header.
    newCentral = std::make_shared<Central>(*storedCentral);
    zipPackage->targetDirectory->AddEntry(newCentral);
    // AfterCommit moves newLocal over storedLocal, so a missing copy here would lose the stored
    // local header.
    if (storedLocal)
        newLocal = std::make_unique<Local>(*storedLocal);
}

template <class C>
ZipPkgFile<C>::ZipPkgFile(ZipPackage<C>* owner, const std::shared_ptr<ZpCentralDirEntry<C>>& stored)
    : ZipPkgEntry<C>(owner)
{
    this->path = stored->name;
    this->type = kEntryFile;
    this->storedCentral = stored;
    this->LoadLocalHeader();
}

template <class C>
ZipPkgFile<C>::ZipPkgFile(ZipPackage<C>* owner, const std::string& path, bool mustExist) : ZipPkgEntry<C>(owner)
{
    // A trailing slash marks a directory entry, which ZipPkgDirectory handles; the two
    // constructors accept opposite halves of the path space.
    if (path.empty() || path.back() == '/')
        throw PackageException(kPkgErrBadArgument);
    this->path = path;
    this->type = kEntryFile;
    auto stored = owner->directory ? owner->directory->FindEntry(path) : nullptr;
    if (stored) {
        this->storedCentral = stored;
        this->LoadLocalHeader();
    } else if (mustExist) {
        throw PackageException(kPkgErrEntryNotFound);
    } else {
        // A package default of -1 means no explicit choice and gives deflate; other values are
        // taken as they are.
        const int32_t method = owner->defaultCompression;
        this->compression = method == -1 ? 8 : method;
    }
}

template <class C>
ZipPkgFile<C>::~ZipPkgFile()
{
    // Closing can do file work and throw, and an exception leaving a destructor would end the
    // program.
    try {
        CloseAll();
    } catch (...) {
    }
}

template <class C>
void ZipPkgFile<C>::CloseAll()
{
    // Loops over a copy of the list because each Close calls StreamClosed, which erases from
    // streams and would invalidate the iteration. One stream failing to close doesn't keep the
    // others open.
    for (auto* s : std::vector(streams))
        try {
            s->Close();
        } catch (...) {
        }
    streams.clear();
    if (tempFile) {
        try {
            tempFile->Close();
        } catch (...) {
        }
        tempFile.reset();
    }
    // The name is handled after the handle is closed, so the file isn't deleted while this entry
    // still has it open.
    if (tempName) {
        if (auto* fs = this->zipPackage ? this->zipPackage->FileSystem() : nullptr)
            fs->RemoveFile(tempName);
        tempName.reset();
    }
    tempIsCopy = false;
}

template <class C>
void ZipPkgFile<C>::EnsureTempOpen()
{
    // Does nothing when the handle is open or when there is no temporary file; in the latter case
    // tempFile stays null.
    if (!tempFile && tempName)
        tempFile = this->zipPackage->FileSystem()->OpenFSFile(tempName, kModeIn | kModeOut);
}

template <class C>
void ZipPkgFile<C>::StreamClosed(ZipPkgStreamBuf<C>* s)
{
    streams.erase(std::remove(streams.begin(), streams.end(), s), streams.end());
    // The handle goes with the last stream; the file stays under its name.
    if (streams.empty() && tempFile) {
        // The member is emptied before Close, so if Close throws the entry holds no half-closed
        // handle and EnsureTempOpen can reopen the file by name.
        auto file = std::move(tempFile);
        tempFile.reset();
        file->Close();
    }
}

// Inflates the whole entry once through a normal read stream and keeps the result, so later
// seeking readers share the same file. On failure the partial copy is deleted and the members are
// reset, and the next call starts over.
template <class C>
std::shared_ptr<IPkgFSFile<C>> ZipPkgFile<C>::ExtractedCopy()
{
    if (tempName && tempIsCopy) {
        EnsureTempOpen();
        return tempFile;
    }
    auto* fs = this->zipPackage->FileSystem();
    auto temp = fs->CreateTempFile();
    tempFile = temp;
    tempName = temp->GetFileName();
    // Must be set before OpenStream below: with tempName set and this flag false, HasChangedData
    // would be true and the source would read the still empty temporary file instead of the
    // archive.
    tempIsCopy = true;
    try {
        auto source = OpenStream(kModeIn, false);
        char chunk[4096];
        for (;;) {
            source->read(chunk, sizeof chunk);
            const std::streamsize n = source->gcount();
            if (n > 0)
                temp->Write(chunk, size_t(n));
            // A short read marks the end. An entry of 10000 bytes arrives as 4096, 4096 and 1808;
            // one of 8192 needs a third read that returns 0.
            if (n < std::streamsize(sizeof chunk))
                break;
        }
        // The reader that asked for the copy is still registered in streams, so this close isn't
        // the last one and StreamClosed leaves tempFile open.
        source->Close();
        temp->Flush();
    } catch (...) {
        tempFile.reset();
        try {
            temp->Close();
        } catch (...) {
        }
        fs->RemoveFile(tempName);
        tempName.reset();
        tempIsCopy = false;
        throw;
    }
    return temp;
}

// Chooses where the bytes live. Writes go straight into the target only during an update with no
// other entry streaming; otherwise they go to a temporary file that Commit later copies. Reads use
// that file if it holds changed data, else the archive.
template <class C>
typename ZipPkgFile<C>::Stream ZipPkgFile<C>::OpenStream(int32_t openMode, bool raw)
{
    this->CheckPackage();
    ZipPackage<C>& pkg = *this->zipPackage;
    pkg.CheckOpen();
    const bool read = (openMode & kModeIn) != 0, write = (openMode & kModeOut) != 0;
    if (!read && !write)
        throw PackageException(kPkgErrBadArgument);
    if (read && write)
        throw PackageException(kPkgErrNotImplemented);
    auto self = std::static_pointer_cast<ZipPkgEntry<C>>(this->shared_from_this());
    bool useTemp = false;
    if (write) {
        // With the conformance bit set, mimetype must be uncompressed and can't be opened for
        // writing again once mimetypeValid is set, which a successful open for writing does below.
        if ((pkg.GetOption(kOptionConformance) & 1) && this->path == "mimetype" &&
            (this->compression != 0 || pkg.mimetypeValid))
            throw PackageException(kPkgErrConformance);
        // An entry's bytes must lie in one run in the target, so while one entry is streaming the
        // data of others has to wait in temporary files.
        if (!pkg.inUpdate || pkg.streamingEntry) {
            useTemp = true;
            if (tempName) {
                EnsureTempOpen();
                // Each opening for write starts from nothing. The file may also be an extracted
                // copy, which from here on is reused for changed data, hence tempIsCopy is
                // cleared.
                tempFile->Truncate(0);
            } else {
                tempFile = pkg.FileSystem()->CreateTempFile();
                tempName = tempFile->GetFileName();
            }
            tempIsCopy = false;
            if (!pkg.inUpdate) {
                ZipPackage<C>::AppendOnce(pkg.pendingEntries, self);
                this->isModified = true;
                pkg.modified = true;
            } else {
                // The temporary file holds plain bytes. This flag makes Commit write with raw off,
                // so they get compressed and a fresh CRC is computed.
                this->needsRecompression = true;
                ZipPackage<C>::AppendOnce(pkg.deferredEntries, self);
            }
        } else {
            pkg.streamingEntry = this;
            // Writing directly now replaces the write that was put off, so the entry must not be
            // committed a second time from the deferred list.
            ZipPackage<C>::RemoveFrom(pkg.deferredEntries, this);
            this->BeginInTarget(raw);
            pkg.targetWritten = true;
        }
        this->isDeleted = false;
        openedForWrite = true;
        if (this->path == "mimetype")
            pkg.mimetypeValid = true;
    } else {
        // A package not opened for reading can still give back data that was written to a
        // temporary file.
        if (!(pkg.openMode & kModeIn) && !tempName)
            throw PackageException(kPkgErrWriteOnly);
        if (!this->storedCentral && !HasChangedData())
            throw PackageException(kPkgErrEntryNotFound);
        // A raw read wants the archive's own bytes, so it passes over changed data. An extracted
        // copy doesn't count as changed data either.
        useTemp = !raw && HasChangedData();
        if (useTemp)
            EnsureTempOpen();
    }
    auto stream = std::make_shared<ZipPkgStream<C>>(this, openMode, raw, useTemp);
    return stream;
}

// Called from the stream's Close after RecordSizes has filled newCentral; it needs newLocal from
// BeginInTarget and a local header that has been written.
template <class C>
void ZipPkgFile<C>::FinishInTarget(ZipPkgStreamBuf<C>& s)
{
    ZipPackage<C>& pkg = *this->zipPackage;
    IPkgFSFile<C>& target = *pkg.targetFile;
    auto& central = *this->newCentral;
    auto& local = *this->newLocal;
    if (pkg.streamingEntry == this)
        pkg.streamingEntry = nullptr;
    // Under this policy value the recorded CRC is 0, whatever xsputn summed up. It is cleared
    // before the local header is matched to central.
    if (pkg.GetOption(kOptionCrcPolicy) == 5)
        central.SetCrc(0);
    const bool seekable = target.IsSeekable();
    const bool changed = local.ApplySizes(central, !seekable);
    // In the zip format flag bit 3 says that a data descriptor follows the entry's data, so it has
    // to start exactly at the end of that data.
    if (local.Flags() & 0x0008) {
        if (seekable)
            target.Seek(s.data.end, 0);
        local.WriteDescriptor(target);
    }
    // A header already written can only be corrected where the target can seek back to it.
    if (changed && seekable)
        local.Rewrite(target);
}

template <class C>
void ZipPkgFile<C>::Remove()
{
    this->CheckPackage();
    ZipPackage<C>& pkg = *this->zipPackage;
    if ((pkg.GetOption(kOptionConformance) & 1) && this->path == "mimetype")
        throw PackageException(kPkgErrConformance);
    // A package open for both reading and writing drops the entry from its directory at once;
    // otherwise the entry is just marked, and the package's modified flag records that there is
    // work to do.
    if ((pkg.openMode & (kModeIn | kModeOut)) == (kModeIn | kModeOut)) {
        pkg.RemoveFromDirectory(*this);
        this->isModified = false;
    } else {
        pkg.modified = true;
        this->isModified = true;
    }
    this->isDeleted = true;
    // The update's directory changes, whatever else it writes.
    if (pkg.inUpdate)
        pkg.targetWritten = true;
    // GetSize and GetCrc look in these headers before the entry's own values, so all of them must
    // be zeroed for a removed file to report 0. Either header may be absent.
    for (auto* c : {this->storedCentral.get(), this->newCentral.get()})
        if (c) {
            c->SetCrc(0);
            c->uncompressedSize = 0;
        }
    this->sizeValue = 0;
    this->crcValue = 0;
}

// Copies the entry into the target, from changed data if there is some, else from the archive. An
// unmodified entry is copied raw, keeping its compressed bytes and CRC. An entry with neither
// source becomes an empty one when out closes.
template <class C>
void ZipPkgFile<C>::Commit()
{
    const bool raw = !this->isModified && !this->needsRecompression;
    // Must run during an update with no other entry streaming. Otherwise OpenStream would pick the
    // temporary file for output and truncate the very data to be copied.
    auto out = OpenStream(kModeOut, raw);
    const bool fromTemp = HasChangedData();
    if (this->storedCentral || fromTemp) {
        auto in = OpenStream(kModeIn, raw);
        std::vector<char> chunk(16384);
        for (;;) {
            in->read(chunk.data(), std::streamsize(chunk.size()));
            const std::streamsize n = in->gcount();
            if (n > 0) {
                out->write(chunk.data(), n);
                // A throw inside the buffer's xsputn is turned into badbit by a standard output
                // stream, so failure shows up here as state and not as an exception.
                if (out->bad() || out->fail()) {
                    try {
                        out->Close();
                    } catch (...) {
                    }
                    throw PackageIOException(kPkgErrWriteFile);
                }
            }
            if (n < std::streamsize(chunk.size()))
                break;
        }
        in->Close();
    }
    if (fromTemp) {
        // out is still registered, so closing in has not closed this handle; it has to be closed
        // before the file is removed.
        if (tempFile) {
            tempFile->Close();
            tempFile.reset();
        }
        this->zipPackage->FileSystem()->RemoveFile(tempName);
        tempName.reset();
    }
    this->needsRecompression = false;
    // Closing out is what completes the entry: it records the sizes, patches the header or writes
    // the descriptor, and frees streamingEntry for the next entry.
    out->Close();
}

template <class C>
std::string ZipPkgFile<C>::ResolvePath(const std::string& reference)
{
    const size_t colon = reference.find(':');
    const size_t slash = reference.find('/');
    // A colon ahead of any slash marks a scheme, as in "mailto:x", while "a/b:c" is still a
    // relative path. References starting with "//" name another host and are also returned
    // unchanged.
    if ((colon != std::string::npos && (slash == std::string::npos || colon < slash)) ||
        reference.compare(0, 2, "//") == 0)
        return reference;
    std::string result;
    if (!reference.empty() && reference.front() == '/') {
        result = reference;
    } else {
        result = "/";
        // For path "text/ch1.xhtml", the reference "#n2" gives "/text/ch1.xhtml#n2", while
        // "../img/a.png" is put after the folder and gives "/text/../img/a.png" before
        // normalizing. An entry at the root has no folder, so the reference follows the "/"
        // directly.
        if (!reference.empty() && reference.front() == '#') {
            result += this->path;
        } else {
            const size_t last = this->path.rfind('/');
            if (last != std::string::npos)
                result += this->path.substr(0, last + 1);
        }
        result += reference;
    }
    return NormalizePath(result, true);
}

template <class C>
std::string ZipPkgFile<C>::GetProperty(int32_t key)
{
    this->CheckPackage();
    auto& props = this->zipPackage->Properties();
    // Keys 0 to 2 are properties of the entry itself; all others, negative ones included, go to
    // the XML properties. SetProperty splits them the same way.
    if (key >= 0 && key <= 2)
        return props.GetEntryProperty(this->path, key);
    return props.GetXmlProperty(this->path, key);
}

template <class C>
void ZipPkgFile<C>::SetProperty(int32_t key, const std::string& text)
{
    this->CheckPackage();
    auto& props = this->zipPackage->Properties();
    if (key >= 0 && key <= 2) {
        // Entry properties must be set before the file is opened for writing. Closing the stream
        // doesn't lift this, as Close leaves openedForWrite set.
        if (openedForWrite)
            throw PackageException(kPkgErrUnsupported);
        props.SetEntryProperty(this->path, key, text, false);
        return;
    }
    props.SetXmlProperty(this->path, key, text, false);
}

template <class C>
ZipPkgDirectory<C>::ZipPkgDirectory(ZipPackage<C>* owner, const std::shared_ptr<ZpCentralDirEntry<C>>& stored)
    : ZipPkgEntry<C>(owner)
{
    this->path = stored->name;
    this->type = kEntryDirectory;
    this->storedCentral = stored;
    this->LoadLocalHeader();
    // LoadLocalHeader has just taken the method from the stored header; a directory has no data to
    // compress, so it is put back to 0.
    this->compression = 0;
}

template <class C>
ZipPkgDirectory<C>::ZipPkgDirectory(ZipPackage<C>* owner, const std::string& path, bool mustExist)
    : ZipPkgEntry<C>(owner)
{
    if (path.empty() || path.back() != '/')
        throw PackageException(kPkgErrBadArgument);
    this->path = path;
    this->type = kEntryDirectory;
    this->compression = 0;
    // The root "/" is not looked up in the directory, and even with mustExist it is accepted as
    // present.
    auto stored = owner->directory && path != "/" ? owner->directory->FindEntry(path) : nullptr;
    if (stored) {
        this->storedCentral = stored;
        this->LoadLocalHeader();
        this->compression = 0;
    } else if (mustExist && path != "/") {
        throw PackageException(kPkgErrEntryNotFound);
    } else {
        isNew = notCreated = true;
    }
}

template <class C>
void ZipPkgDirectory<C>::Remove()
{
    this->CheckPackage();
    ZipPackage<C>& pkg = *this->zipPackage;
    if ((pkg.openMode & (kModeIn | kModeOut)) == (kModeIn | kModeOut)) {
        pkg.RemoveFromDirectory(*this);
        this->isModified = false;
    } else {
        pkg.modified = true;
        this->isModified = true;
    }
    this->isDeleted = true;
    if (pkg.inUpdate)
        pkg.targetWritten = true;
}

template <class C>
void ZipPkgDirectory<C>::Create()
{
    this->CheckPackage();
    ZipPackage<C>& pkg = *this->zipPackage;
    // A directory exists if it is stored or was created through this object, unless it was removed
    // since; a removed one can be created again.
    const bool exists = (this->storedCentral || !notCreated) && !this->isDeleted;
    if (exists)
        throw PackageException(kPkgErrDirectoryExists);
    notCreated = false;
    if (!this->storedCentral || this->isDeleted)
        this->isDeleted = false;
    auto self = std::static_pointer_cast<ZipPkgEntry<C>>(this->shared_from_this());
    // A directory is just a header, so it can be written at once, but not while another entry
    // streams: the header would land in the middle of that entry's data. It is then deferred.
    if (pkg.inUpdate && !pkg.streamingEntry) {
        ZipPackage<C>::RemoveFrom(pkg.deferredEntries, this);
        Commit();
    } else if (!pkg.inUpdate) {
        ZipPackage<C>::AppendOnce(pkg.pendingEntries, self);
        this->isModified = true;
        pkg.modified = true;
    } else {
        ZipPackage<C>::AppendOnce(pkg.deferredEntries, self);
    }
}

template <class C>
void ZipPkgDirectory<C>::Commit()
{
    ZipPackage<C>& pkg = *this->zipPackage;
    // Zeroed before BeginInTarget, which copies sizeValue into the headers of a new entry.
    this->sizeValue = 0;
    this->BeginInTarget(this->storedCentral != nullptr);
    this->newCentral->SetMethod(0);
    this->newCentral->RecordSizes(0, 0);
    // newLocal was built before the method was changed in newCentral, so its own method field, at
    // offset 8 of a zip local header, needs the same change.
    Put16(this->newLocal->header + 8, 0);
    this->newLocal->uncompressedSize = this->newLocal->compressedSize = 0;
    this->newLocal->WriteHeader(*pkg.targetFile, pkg);
    if (pkg.inUpdate)
        pkg.targetWritten = true;
}

// ---- streams ----

template <class C>
ZipPkgStreamBuf<C>::ZipPkgStreamBuf(ZipPkgFile<C>* e, int32_t m, bool r, bool t) : entry(e), mode(m), raw(r), useTemp(t)
{
    ZipPackage<C>& pkg = *entry->zipPackage;
    // Starts with an empty get area, so the first read has to fetch data.
    setg(getArea + 4, getArea + 4, getArea + 4);
    if (useTemp) {
        data.file = entry->tempFile;
        data.method = 0;
        data.start = 0;
        if (!data.file->IsSeekable())
            throw PackageException(kPkgErrUnsupported);
        data.file->Seek(0, 2);
        size = data.end = data.file->Tell();
    } else if (mode & kModeOut) {
        data.file = pkg.targetFile;
        data.method = raw ? 0 : entry->compression;
        // Only a forecast: the header isn't written yet, and xsputn or Close sets the positions
        // again after writing it.
        data.start = int64_t(entry->newLocal->DataStart());
        size = 0;
        data.end = data.start;
        // Raw bytes are already compressed and can't be summed, so the known CRC is kept;
        // otherwise the sum starts at 0 and xsputn adds to it.
        entry->newCentral->SetCrc(raw ? entry->crcValue : 0);
    } else {
        data.file = pkg.packageFile;
        data.method = raw ? 0 : entry->compression;
        data.start = int64_t(entry->storedLocal->DataStart());
        // Sizes from the archive are kept within what a position can hold.
        const uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max() / 2);
        size = int64_t(std::min(raw ? entry->GetCompressedSize() : entry->GetSize(), limit));
        data.end = data.start + int64_t(std::min(entry->GetCompressedSize(), limit));
        if (!raw)
            data.limit = entry->GetSize();
        // The entry's bytes end with the archive's; a stored entry gives no
        // more than it holds there, whatever its directory's sizes say.
        if (data.file && data.file->IsSeekable()) {
            data.file->Seek(0, 2);
            const int64_t fileEnd = data.file->Tell();
            if (fileEnd >= 0) {
                // With data starting at 100, a compressed size of 500 and an archive ending at
                // 400, end becomes 400 and a stored entry's size 300. The inner max keeps end from
                // falling before start when the archive is shorter than that.
                data.end = std::min(data.end, std::max(data.start, fileEnd));
                if (data.method == 0)
                    size = std::min(size, data.end - data.start);
            }
        }
    }
    data.current = data.start;
    // Data in an archive follows its local header and so can't start at 0; a zero start therefore
    // marks a temporary file, whose plain bytes need no coder.
    data.startsAtZero = data.start == 0;
    if (data.method == 8 && !data.startsAtZero) {
        if (mode & kModeOut)
            data.InitDeflate();
        else
            data.InitInflate();
    }
    // Registration comes last, because a constructor that throws earlier would leave a dangling
    // pointer in the entry's list.
    entry->StreamOpened(this);
}

template <class C>
std::streamsize ZipPkgStreamBuf<C>::xsputn(const char* s, std::streamsize n)
{
    if (!isOpen || !(mode & kModeOut) || n <= 0)
        return 0;
    if (!headerWritten && !useTemp) {
        headerWritten = true;
        // The local header goes out lazily, just before the first byte.
        ZipPackage<C>& pkg = *entry->zipPackage;
        if (data.file->IsSeekable())
            data.file->Seek(int64_t(entry->newLocal->offset), 0);
        entry->newLocal->WriteHeader(*data.file, pkg);
        // The header's final length is settled only now, so the positions forecast by the
        // constructor are replaced before data follows.
        data.start = data.current = data.end = int64_t(entry->newLocal->DataStart());
    }
    if (!useTemp && !raw) {
        auto& central = *entry->newCentral;
        uLong crc = central.Crc();
        const char* p = s;
        std::streamsize left = n;
        while (left > 0) {
            // zlib takes a 32-bit length, so large writes are split into steps of at most 1 GiB;
            // 2.5 GiB takes three.
            const uInt step = uInt(std::min<std::streamsize>(left, 0x40000000));
            crc = crc32(crc, reinterpret_cast<const Bytef*>(p), step);
            p += step;
            left -= step;
        }
        central.SetCrc(uint32_t(crc));
    }
    std::streamsize accepted = 0;
    while (accepted < n) {
        const size_t step = size_t(std::min<std::streamsize>(n - accepted, 0x40000000));
        const size_t got = data.Write(s + accepted, step);
        accepted += std::streamsize(got);
        if (got < step)
            break;
    }
    position += accepted;
    // Writing over earlier bytes after a seek moves position but must not shrink or inflate the
    // size.
    size = std::max(size, position);
    if (accepted < n)
        throw PackageException(kPkgErrDeflate);
    return accepted;
}

template <class C>
void ZipPkgStreamBuf<C>::SwitchToRandomAccess()
{
    // Plain data and temporary files can be seeked as they are; only a deflated entry being read
    // needs the copy below.
    if (switchedToCopy || data.method == 0 || data.startsAtZero) {
        switchedToCopy = true;
        return;
    }
    if (mode & kModeOut)
        throw PackageException(kPkgErrUnsupported);
    // Taken before the switch, since it is a position in the inflated data and becomes a plain
    // file offset. A reader at 5000 of 20000 bytes goes on with start 0, current 5000 and end
    // 20000.
    const int64_t here = CurrentPosition();
    auto copy = entry->ExtractedCopy();
    if (!copy->IsSeekable())
        throw PackageException(kPkgErrUnsupported);
    data.EndCoders();
    data.file = copy;
    data.method = 0;
    copy->Seek(0, 2);
    size = copy->Tell();
    data.start = 0;
    data.current = here;
    data.end = size;
    data.startsAtZero = true;
    switchedToCopy = true;
}

template <class C>
void ZipPkgStreamBuf<C>::Close()
{
    if (!isOpen)
        return;
    // Cleared first, so a second Close, even after a failed one, does nothing.
    isOpen = false;
    try {
        // Comes before data.end is used for the sizes, as a deflater holds back output until it is
        // finished.
        data.Close();
        if ((mode & kModeOut) && useTemp) {
            entry->SetSize(uint64_t(data.end - data.start));
        } else if (mode & kModeOut) {
            ZipPackage<C>& pkg = *entry->zipPackage;
            // A raw stream has counted compressed bytes, so the uncompressed size is restored from
            // the entry. For 1000 bytes deflated to 400, size goes from 400 to 1000 and
            // RecordSizes gets 1000 and 400.
            if (raw && entry->compression != 0 && size != 0)
                size = int64_t(entry->sizeValue);
            auto& central = *entry->newCentral;
            // Nothing was written, so the header is still due. The entry is turned into a stored
            // one of length 0, in both headers, whatever its compression was.
            if (size == 0 && !headerWritten) {
                headerWritten = true;
                central.SetMethod(0);
                Put16(entry->newLocal->header + 8, 0);
                central.RecordSizes(0, 0);
                if (data.file->IsSeekable())
                    data.file->Seek(int64_t(entry->newLocal->offset), 0);
                entry->newLocal->WriteHeader(*data.file, pkg);
                data.start = data.current = data.end = int64_t(entry->newLocal->DataStart());
            } else if (size == 0) {
                // Reached by a raw copy of an empty file that was deflated: its 2 bytes of data
                // were copied but sizeValue is 0, so the sizes recorded are 0 and 2.
                central.RecordSizes(0, uint64_t(data.end - data.start));
            } else {
                central.RecordSizes(uint64_t(size), uint64_t(data.end - data.start));
            }
            entry->FinishInTarget(*this);
        }
    } catch (...) {
        // If streamingEntry stayed set after a failure, every later write in the update would be
        // sent to a temporary file.
        if ((mode & kModeOut) && !useTemp && entry->zipPackage->streamingEntry == entry)
            entry->zipPackage->streamingEntry = nullptr;
        entry->StreamClosed(this);
        throw;
    }
    entry->StreamClosed(this);
}

template <class C>
std::shared_ptr<IPkgFile<C>> ZipPkgStream<C>::GetEntryFile()
{
    return mBuf.entry ? mBuf.entry->AsFile() : nullptr;
}

} // namespace pkg::zip

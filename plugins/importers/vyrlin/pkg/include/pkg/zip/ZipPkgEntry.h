// File and directory entries of a zip package: their stored headers, the
// headers of the current update, the temporary file holding changed data,
// their streams, and the commit of an entry into an update target.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "pkg/PkgInterfaces.h"
#include "pkg/zip/ZipPkgStream.h"
#include "pkg/zip/ZipRecords.h"

namespace pkg {

template <class C>
class BasePkgEntry : public virtual IPkgEntry<C> {
public:
    bool IsDeleted() const override { return isDeleted; }
    bool IsModified() const override { return isModified; }
    int32_t SetCompression(int32_t method) override
    {
        if (method != 0 && method != 8)
            throw PackageException(kPkgErrBadArgument);
        compression = method;
        return compression;
    }
    int32_t GetCompression() const override { return compression; }
    std::string GetEntryPath() const override { return path; }
    int32_t GetAttributes() const override { return attributes; }
    IPackage<C>* GetPackage() const override { return package; }
    // Counts references the way the package's clients see them; the
    // objects themselves live as long as a shared reference holds them.
    void AddRef() override { ++refCount; }
    void Release() override
    {
        if (refCount > 0)
            --refCount;
    }
    int32_t GetType() const override { return type; }

    std::string path;
    int32_t type = kEntryFile;
    int32_t compression = 8;
    int32_t attributes = 0;
    IPackage<C>* package = nullptr;
    bool isModified = false;
    bool needsRecompression = false;
    bool isDeleted = false;
    int32_t refCount = 1;
};

template <class C>
class BasePkgFile : public IPkgFile<C> {
};

namespace zip {

template <class C>
class ZipPackage;

template <class C>
class ZipPkgEntry : public BasePkgEntry<C>, public std::enable_shared_from_this<ZipPkgEntry<C>> {
public:
    using Central = ZpCentralDirEntry<C>;
    using Local = ZpLocalFileEntry<C>;

    explicit ZipPkgEntry(ZipPackage<C>* owner) : zipPackage(owner) { this->package = owner; }

    void LoadLocalHeader();
    // Makes the entry's new headers in the update target (writing an entry).
    void BeginInTarget(bool raw);
    virtual void Commit() = 0;
    virtual void AfterCommit()
    {
        this->isModified = false;
        storedLocal = std::move(newLocal);
        storedCentral = newCentral;
        newCentral.reset();
        if (storedCentral) {
            sizeValue = storedCentral->uncompressedSize;
            crcValue = storedCentral->Crc();
        }
    }
    virtual void Rollback()
    {
        newLocal.reset();
        newCentral.reset();
    }
    // Keeps the stored data where it is in the new directory.
    void CopyStoredIntoTarget();
    void CheckPackage() const
    {
        if (!zipPackage)
            throw PackageException(kPkgErrIllegalState);
    }

    ZipPackage<C>* zipPackage;
    std::unique_ptr<Local> storedLocal, newLocal;
    std::shared_ptr<Central> storedCentral, newCentral;
    uint64_t sizeValue = 0;
    uint32_t crcValue = 0;
};

template <class C>
class ZipPkgFile : public ZipPkgEntry<C>, public BasePkgFile<C> {
public:
    using Stream = std::shared_ptr<IPkgStream<C>>;

    ZipPkgFile(ZipPackage<C>* owner, const std::shared_ptr<ZpCentralDirEntry<C>>& stored);
    ZipPkgFile(ZipPackage<C>* owner, const std::string& path, bool mustExist);
    ~ZipPkgFile() override;

    void Remove() override;
    std::shared_ptr<IPkgFile<C>> AsFile() override
    {
        return std::static_pointer_cast<ZipPkgFile<C>>(this->shared_from_this());
    }
    std::shared_ptr<IPkgDirectory<C>> AsDirectory() override { throw PackageException(kPkgErrUnsupported); }

    Stream OpenStream(int32_t openMode, bool raw) override;
    int32_t GetSize32() override
    {
        const uint64_t s = GetSize();
        return s >= kMax32 ? -1 : int32_t(s);
    }
    int32_t GetCompressedSize32() override
    {
        const uint64_t s = GetCompressedSize();
        return s >= kMax32 ? -1 : int32_t(s);
    }
    uint64_t GetSize() override
    {
        if (this->newCentral && this->newCentral->uncompressedSize)
            return this->newCentral->uncompressedSize;
        if (this->storedCentral && this->storedCentral->uncompressedSize)
            return this->storedCentral->uncompressedSize;
        return this->sizeValue;
    }
    uint64_t GetCompressedSize() override
    {
        if (this->newCentral)
            return this->newCentral->compressedSize;
        if (this->storedCentral)
            return this->storedCentral->compressedSize;
        return 0;
    }
    void SetSize(uint64_t size) override { this->sizeValue = size; }
    uint32_t GetCrc() override
    {
        if (this->newCentral && this->newCentral->Crc())
            return this->newCentral->Crc();
        if (this->storedCentral && this->storedCentral->Crc())
            return this->storedCentral->Crc();
        return this->crcValue;
    }
    void SetCrc(uint32_t crc) override { this->crcValue = crc; }
    std::string ResolvePath(const std::string& reference) override;
    std::string GetProperty(int32_t key) override;
    void SetProperty(int32_t key, const std::string& text) override;

    void Commit() override;

    // The temporary file, reopened by name when its handle was closed.
    void EnsureTempOpen();
    // The extracted copy a seeking reader of a deflated entry reads.
    std::shared_ptr<IPkgFSFile<C>> ExtractedCopy();
    void StreamOpened(ZipPkgStreamBuf<C>* s) { streams.push_back(s); }
    void StreamClosed(ZipPkgStreamBuf<C>* s);
    // Closes the open streams and drops the temporary file.
    void CloseAll();
    bool HasChangedData() const { return tempName && !tempIsCopy; }
    // The entry's bytes have gone to the target: headers, sizes and the
    // local-header patch (the entry-level part of a write stream's close).
    void FinishInTarget(ZipPkgStreamBuf<C>& stream);

    bool openedForWrite = false;
    std::vector<ZipPkgStreamBuf<C>*> streams;
    std::shared_ptr<IPkgFSFile<C>> tempFile;
    std::shared_ptr<IPkgFSFileName<C>> tempName;
    bool tempIsCopy = false;
};

template <class C>
class ZipPkgDirectory : public ZipPkgEntry<C>, public IPkgDirectory<C> {
public:
    ZipPkgDirectory(ZipPackage<C>* owner, const std::shared_ptr<ZpCentralDirEntry<C>>& stored);
    ZipPkgDirectory(ZipPackage<C>* owner, const std::string& path, bool mustExist);

    void Remove() override;
    void Create() override;
    std::shared_ptr<IPkgFile<C>> AsFile() override { throw PackageException(kPkgErrUnsupported); }
    std::shared_ptr<IPkgDirectory<C>> AsDirectory() override
    {
        return std::static_pointer_cast<ZipPkgDirectory<C>>(this->shared_from_this());
    }
    void Commit() override;
    void AfterCommit() override
    {
        ZipPkgEntry<C>::AfterCommit();
        isNew = notCreated;
    }

    bool isNew = false;
    bool notCreated = false;
};

} // namespace zip
} // namespace pkg

// The package library's file layer: a file system that names files, opens
// them in an open mode, makes uniquely named temporary files and removes
// files, and a file object over the platform's file with 64-bit seek and
// tell. Paths are UTF-8 here and UTF-16 at the platform.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "QDR/CriticalSection.h"
#include "QDR/File.h"
#include "QDR/PathUtils.h"
#include "QDR/SystemInfo.h"
#include "pkg/Context.h"
#include "pkg/PackageException.h"
#include "qelcore/String.h"

namespace pkg {

template <class C>
class IPkgFileSystem;

// The platform's text for a failed file call (static, like an error table).
const char* FileResultText(QDR::Result result);
// UTF-8 path to the platform's UTF-16; an unconvertible path throws 22.
zereviz::UTF16String ToPlatformPath(const std::string& path);

// A critical section the lazy creation of a process-wide object holds.
class PkgMutualExclusion {
public:
    PkgMutualExclusion() : mSection(new QDR::CriticalSection) {}
    virtual ~PkgMutualExclusion() { delete mSection; }
    PkgMutualExclusion(const PkgMutualExclusion&) = delete;
    PkgMutualExclusion& operator=(const PkgMutualExclusion&) = delete;
    QDR::CriticalSection& Section() { return *mSection; }

private:
    QDR::CriticalSection* mSection;
};

class PkgLock {
public:
    explicit PkgLock(PkgMutualExclusion& m) : mLock(m.Section()) {}

private:
    QDR::CriticalSectionLock mLock;
};

template <class C>
class IPkgFSFileName {
public:
    virtual ~IPkgFSFileName() = default;
    virtual IPkgFileSystem<C>* GetFileSystem() const = 0;
    virtual std::string GetPath() const = 0;
};

template <class C>
class IPkgFSFileCommon {
public:
    virtual ~IPkgFSFileCommon() = default;
    virtual int32_t GetOpenMode() const = 0;
    virtual void Close() = 0;
    // Bytes read; 0 at the end of the file.
    virtual size_t Read(void* buffer, size_t count) = 0;
    virtual size_t Write(const void* buffer, size_t count) = 0;
    // origin 0 from the start, 1 from the current position, 2 from the end.
    virtual void Seek(int64_t offset, int32_t origin) = 0;
    virtual int64_t Tell() = 0;
    virtual void Flush() = 0;
    virtual void Truncate(int64_t size) = 0;
    virtual uint32_t GetCapabilities() const = 0;
    virtual bool IsSeekable() const { return (GetCapabilities() & 4) != 0; }
};

template <class C>
class IPkgFSFile : public IPkgFSFileCommon<C> {
public:
    virtual IPkgFileSystem<C>* GetFileSystem() const = 0;
    virtual std::shared_ptr<IPkgFSFileName<C>> GetFileName() const = 0;
};

template <class C>
class IPkgFileSystem {
public:
    using File = std::shared_ptr<IPkgFSFile<C>>;
    using Name = std::shared_ptr<IPkgFSFileName<C>>;
    virtual File OpenFSFile(const Name& fileName, int32_t openMode) = 0;
    virtual File CreateTempFile() = 0;
    // The same open for a name passed by value.
    virtual File OpenFSFileByValue(Name fileName, int32_t openMode) { return OpenFSFile(fileName, openMode); }
    virtual void RemoveFile(const Name& fileName) = 0;
    virtual Name MakeFileName(const std::string& path) = 0;
    virtual ~IPkgFileSystem() = default;
};

template <class C>
class BasePkgFSFileName : public IPkgFSFileName<C> {
public:
    BasePkgFSFileName(IPkgFileSystem<C>* fileSystem, std::string path) : mFileSystem(fileSystem), mPath(std::move(path))
    {
    }
    IPkgFileSystem<C>* GetFileSystem() const override { return mFileSystem; }
    std::string GetPath() const override { return mPath; }

private:
    IPkgFileSystem<C>* mFileSystem;
    std::string mPath;
};

template <class C>
class BasePkgFSFile : public IPkgFSFile<C> {
public:
    using Name = std::shared_ptr<IPkgFSFileName<C>>;

    // The platform's access and disposition for an open mode (ate and
    // binary dropped); false for a mode outside the table.
    static bool MapOpenMode(int32_t openMode, uint32_t& access, uint32_t& disposition)
    {
        switch (openMode & ~(kModeAte | kModeBinary)) {
        case kModeIn: access = QDR::File::kAccessRead, disposition = QDR::File::kOpenExisting; return true;
        case kModeOut:
        case kModeOut | kModeTrunc:
            access = QDR::File::kAccessWrite, disposition = QDR::File::kCreateAlways;
            return true;
        case kModeIn | kModeOut:
            access = QDR::File::kAccessReadWrite, disposition = QDR::File::kOpenExisting;
            return true;
        case kModeIn | kModeOut | kModeTrunc:
            access = QDR::File::kAccessReadWrite, disposition = QDR::File::kCreateAlways;
            return true;
        default: return false;
        }
    }

    BasePkgFSFile(IPkgFileSystem<C>* fileSystem, const Name& fileName, int32_t openMode)
        : mFileSystem(fileSystem), mFileName(fileName), mOpenMode(openMode)
    {
        uint32_t access = 0, disposition = 0;
        if (!MapOpenMode(openMode, access, disposition))
            throw PackageIOException(kPkgErrUnsupported);
        const QDR::Result r =
            mFile.Create(ToPlatformPath(fileName->GetPath()), access, QDR::File::kShareRead, disposition);
        if (r != QDR::kSuccess)
            throw PackageIOException(FileResultText(r));
        mIsOpen = true;
    }
    // A file the file system has just made (temporary files): read-write.
    BasePkgFSFile(IPkgFileSystem<C>* fileSystem, QDR::File&& file, const Name& fileName)
        : mFileSystem(fileSystem), mFileName(fileName), mOpenMode(kModeIn | kModeOut | kModeTrunc),
          mFile(std::move(file)), mIsOpen(true)
    {
    }
    ~BasePkgFSFile() override
    {
        if (mIsOpen) {
            try {
                Close();
            } catch (...) {
            }
        }
    }

    int32_t GetOpenMode() const override { return mOpenMode; }
    void Close() override
    {
        mIsOpen = false;
        const QDR::Result r = mFile.Close();
        if (r != QDR::kSuccess)
            throw PackageIOException(FileResultText(r));
    }
    size_t Read(void* buffer, size_t count) override
    {
        size_t done = 0;
        while (done < count) {
            const uint32_t step = uint32_t(std::min<size_t>(count - done, 0x40000000));
            uint32_t got = 0;
            const QDR::Result r = mFile.Read(static_cast<char*>(buffer) + done, step, &got);
            if (r != QDR::kSuccess)
                throw PackageIOException(FileResultText(r));
            done += got;
            if (got < step)
                break;
        }
        return done;
    }
    size_t Write(const void* buffer, size_t count) override
    {
        size_t done = 0;
        while (done < count) {
            const uint32_t step = uint32_t(std::min<size_t>(count - done, 0x40000000));
            uint32_t put = 0;
            const QDR::Result r = mFile.Write(static_cast<const char*>(buffer) + done, step, &put);
            done += put;
            if (r != QDR::kSuccess) {
                if (put > 0 || r == QDR::kResultFileDiskFull)
                    throw PackageIOException(kPkgErrWriteFile);
                throw PackageIOException(FileResultText(r));
            }
            if (put < step)
                throw PackageIOException(kPkgErrWriteFile);
        }
        return 0;
    }
    void Seek(int64_t offset, int32_t origin) override
    {
        const QDR::Result r = mFile.SetFilePointer(offset, origin);
        if (r != QDR::kSuccess)
            throw PackageIOException(FileResultText(r));
    }
    int64_t Tell() override
    {
        int64_t at = -1;
        const QDR::Result r = mFile.GetFilePointer(at);
        if (r != QDR::kSuccess || at < 0)
            throw PackageIOException(FileResultText(r == QDR::kSuccess ? QDR::kResultFileFailed : r));
        return at;
    }
    // Writes reach the system at once (the platform's file keeps no buffer
    // of its own), so there is nothing to push; a closed file still fails.
    void Flush() override
    {
        if (!mFile.IsOpen())
            throw PackageIOException(FileResultText(QDR::kResultFileNotOpen));
    }
    void Truncate(int64_t size) override
    {
        const QDR::Result r = size < 0 ? QDR::kResultFileInvalidArgument : mFile.Truncate(uint64_t(size));
        if (r != QDR::kSuccess)
            throw PackageIOException(FileResultText(r));
    }
    uint32_t GetCapabilities() const override { return 31; }
    IPkgFileSystem<C>* GetFileSystem() const override { return mFileSystem; }
    std::shared_ptr<IPkgFSFileName<C>> GetFileName() const override { return mFileName; }

private:
    IPkgFileSystem<C>* mFileSystem;
    Name mFileName;
    int32_t mOpenMode;
    QDR::File mFile;
    bool mIsOpen = false;
};

inline uint16_t Rotr16(uint16_t v, unsigned n)
{
    n &= 15;
    return uint16_t((v >> n) | (v << ((16 - n) & 15)));
}

template <class C>
class BasePkgFileSystem : public IPkgFileSystem<C> {
public:
    using File = typename IPkgFileSystem<C>::File;
    using Name = typename IPkgFileSystem<C>::Name;

    // The system's temporary folder.
    BasePkgFileSystem() : BasePkgFileSystem(DefaultTempDirectory()) {}
    // A given temporary folder (empty: no temporary files can be made).
    explicit BasePkgFileSystem(std::string tempDirectory)
    {
        mProcessId = QDR::SystemInfo::GetCurrentProcessId();
        mNameCounter = uint16_t(-uint16_t(mProcessId & 0xFFFF));
        mTempDirectory = std::move(tempDirectory);
        if (!mTempDirectory.empty() && mTempDirectory.back() != '/')
            mTempDirectory += '/';
        mNameSeed = uint16_t(uint16_t(-uint16_t(mProcessId & 0xFFFF)) ^ Rotr16(uint16_t(std::clock()), 8));
        if (mNameSeed == 0)
            mNameSeed = 0xFFFF;
    }

    File OpenFSFile(const Name& fileName, int32_t openMode) override
    {
        return std::make_shared<BasePkgFSFile<C>>(this, fileName, openMode);
    }

    File CreateTempFile() override
    {
        QDR::File file;
        std::string name;
        for (uint32_t attempt = 0; attempt < 65536; ++attempt) {
            name = NextTempName();
            if (name.empty())
                break;
            const QDR::Result r = file.Create(ToPlatformPath(name), QDR::File::kAccessReadWrite, QDR::File::kShareRead,
                                              QDR::File::kCreateNewPrivate);
            if (r == QDR::kSuccess)
                break;
            if (r != QDR::kResultFileExists)
                throw PackageIOException(FileResultText(r));
        }
        if (!file.IsOpen())
            throw PackageIOException(kPkgErrCreateTempFile);
        return std::make_shared<BasePkgFSFile<C>>(this, std::move(file), MakeFileName(name));
    }

    void RemoveFile(const Name& fileName) override
    {
        if (fileName)
            QDR::File::Delete(ToPlatformPath(fileName->GetPath()));
    }

    Name MakeFileName(const std::string& path) override { return std::make_shared<BasePkgFSFileName<C>>(this, path); }

    // The next name to try: the folder, then the process id and the
    // rotated counter mixed with the seed, in hex.
    std::string NextTempName()
    {
        if (mTempDirectory.empty())
            return {};
        const uint16_t c = mNameCounter;
        mNameCounter = uint16_t(c + 1);
        const uint16_t v = uint16_t(Rotr16(c, 4) ^ mNameSeed);
        char text[32];
        std::snprintf(text, sizeof text, "jbn%05X%04X", unsigned(mProcessId), unsigned(v));
        return mTempDirectory + text;
    }

    uint32_t ProcessId() const { return mProcessId; }
    uint16_t NameCounter() const { return mNameCounter; }
    uint16_t NameSeed() const { return mNameSeed; }
    const std::string& TempDirectory() const { return mTempDirectory; }

private:
    static std::string DefaultTempDirectory() { return zereviz::utility::UTF16to8(QDR::PathUtils::GetTempDirectory()); }

    uint32_t mProcessId = 0;
    uint16_t mNameCounter = 0;
    uint16_t mNameSeed = 0;
    std::string mTempDirectory;
};

// The process-wide file system, made on first use; null after process exit.
BasePkgFileSystem<BaseAppContext>* GetDefaultFileSystem();

} // namespace pkg

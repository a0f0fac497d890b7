// Files, folders and byte streams of the core library. Paths are UTF-16 at
// the interface and UTF-8 on disk. Every failure throws file_exception.
//
// The system's folders come from environment variables with per-user
// defaults under $QVT_HOME (see the README), so a test that points
// QVT_HOME at its own temporary folder keeps everything there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "qelcore/String.h"

namespace zereviz::filesupport {

// A file-system failure: what was tried, on which path, and the errno.
class file_exception : public std::runtime_error {
public:
    file_exception(const std::string& what, UTF16String path, int error);

    const UTF16String& Path() const noexcept { return mPath; }
    // The errno of the failing call; 0 when the failure had no OS cause.
    int Error() const noexcept { return mError; }

private:
    UTF16String mPath;
    int mError;
};

class Dir;

// Modification times are microseconds since 1970-01-01 UTC, so they compare
// as signed 64-bit ticks and convert exactly to a microsecond time stamp.
using FileTime = int64_t;

// A file named by its full path. Holds no open handle.
class File {
public:
    File() = default;
    File(const UTF16String& path);
    File(const char16_t* path) : File(UTF16String(path)) {}
    File(const Dir& folder, const UTF16String& name);

    const UTF16String& FullPath() const { return mPath; }
    // The last path component ("clip.mov").
    UTF16String GetName() const;
    // The extension with its leading dot (".mov") when withDot, without it
    // otherwise; empty when the name has no dot. A leading dot alone
    // (".profile") is not an extension.
    UTF16String GetExtension(bool withDot = true) const;
    // The name without the extension ("clip").
    UTF16String GetTitle() const;
    Dir Parent() const;

    // True for a regular file (or a link to one).
    bool Exists() const;
    // Creates an empty file; an existing one is kept (or, with failIfExists,
    // reported as an error). The parent folder must exist.
    void Create(bool failIfExists = false) const;
    // Removes the file; a missing file is not an error.
    void Delete() const;
    FileTime Modified() const;
    uint64_t Size() const;

    friend bool operator==(const File& a, const File& b) { return a.mPath == b.mPath; }
    friend bool operator<(const File& a, const File& b) { return a.mPath < b.mPath; }

private:
    UTF16String mPath;
};

// A folder named by its full path, which always ends with '/'.
class Dir {
public:
    template <class T>
    class Iterator {
    public:
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using reference = const T&;
        using pointer = const T*;
        using iterator_category = std::forward_iterator_tag;

        Iterator() = default;
        const T& operator*() const { return (*mItems)[mIndex]; }
        const T* operator->() const { return &(*mItems)[mIndex]; }
        Iterator& operator++()
        {
            ++mIndex;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator old = *this;
            ++mIndex;
            return old;
        }
        friend bool operator==(const Iterator& a, const Iterator& b)
        {
            return a.AtEnd() == b.AtEnd() && (a.AtEnd() || (a.mItems == b.mItems && a.mIndex == b.mIndex));
        }

    private:
        friend class Dir;
        explicit Iterator(std::shared_ptr<const std::vector<T>> items) : mItems(std::move(items)) {}
        bool AtEnd() const { return !mItems || mIndex >= mItems->size(); }

        std::shared_ptr<const std::vector<T>> mItems;
        size_t mIndex = 0;
    };
    using FileIterator = Iterator<File>;
    using DirIterator = Iterator<Dir>;

    Dir() = default;
    Dir(const UTF16String& path);
    Dir(const char16_t* path) : Dir(UTF16String(path)) {}
    Dir(const Dir& parent, const UTF16String& name);

    const UTF16String& FullPath() const { return mPath; }
    // The last path component, without the '/'.
    UTF16String GetName() const;
    Dir Parent() const;
    Dir Child(const UTF16String& name) const { return Dir(*this, name); }
    File ChildFile(const UTF16String& name) const { return File(*this, name); }

    bool Exists() const;
    // Creates the folder and every missing folder above it.
    void Create() const;
    // Removes the folder with everything in it; a missing folder is not an
    // error. Links inside are removed, never followed.
    void Delete() const;

    // Files (regular files and links to them) or sub-folders, sorted by name
    // so every caller walks in the same order. A snapshot taken at Begin;
    // recursive also lists the contents of sub-folders, depth first. A
    // folder that cannot be read lists nothing.
    FileIterator BeginFiles(bool recursive = false) const;
    FileIterator EndFiles() const { return FileIterator(); }
    DirIterator BeginSubdirs(bool recursive = false) const;
    DirIterator EndSubdirs() const { return DirIterator(); }

    // The system's folders (see the README for the variables).
    static Dir PrefDir();
    static Dir GlobalPrefDir();
    // The folder of the running executable.
    static Dir AppDir();
    // The running executable itself.
    static File ExecutableFile();
    static Dir CommonFilesDir();
    static Dir UserDocsDir();

    friend bool operator==(const Dir& a, const Dir& b) { return a.mPath == b.mPath; }
    friend bool operator<(const Dir& a, const Dir& b) { return a.mPath < b.mPath; }

private:
    UTF16String mPath;
};

namespace commondirs {
// $QVT_HOME, default $HOME/.qvt.
Dir HomeDir();
// Plug-ins shared by every user.
Dir AllUserPluginsDir();
// Plug-ins of the current user.
Dir UserPluginsDir();
// The file-backed key store.
Dir RegistryDir();
} // namespace commondirs

// Shell folders by their number. Only 44, the common program files folder
// of 32-bit programs, is known; any other number gives an empty Dir.
struct DirHelper {
    static constexpr int kCommonFilesX86 = 44;
    static Dir SystemDir(int folderNumber);
};

// Reads a file from the start; the flags are reserved (pass 0).
class IPlatformByteStream {
public:
    IPlatformByteStream(const File& file, int flags = 0);
    ~IPlatformByteStream();
    IPlatformByteStream(const IPlatformByteStream&) = delete;
    IPlatformByteStream& operator=(const IPlatformByteStream&) = delete;

    uint64_t Length() const;
    uint64_t GetPosition() const { return mPosition; }
    void SetPosition(uint64_t position);
    // Reads up to count bytes; fewer only at the end of the file.
    size_t ReadBlock(void* buffer, size_t count);

private:
    File mFile;
    int mFd = -1;
    uint64_t mPosition = 0;
};

// Writes a file at a settable position. Writes go straight to the system
// (no buffer of its own), so a crash after Write loses nothing that Write
// reported done.
class OPlatformByteStream {
public:
    // Open for writing, create if missing, keep the contents.
    static constexpr int kOpenForWrite = 1;

    OPlatformByteStream(const File& file, int flags = kOpenForWrite);
    ~OPlatformByteStream();
    OPlatformByteStream(const OPlatformByteStream&) = delete;
    OPlatformByteStream& operator=(const OPlatformByteStream&) = delete;

    uint64_t Size() const;
    uint64_t GetPosition() const { return mPosition; }
    void SetPosition(uint64_t position);
    // Writes every byte or throws.
    void Write(const void* data, size_t count);
    // Pushes written data to the disk (fsync).
    void Flush();
    // Pushes the written bytes of a range the file already had to the disk
    // and waits for them, without committing the file system's journal (the
    // range's blocks exist, so no metadata changes with them).
    void FlushRange(uint64_t offset, uint64_t count);

private:
    File mFile;
    int mFd = -1;
    uint64_t mPosition = 0;
};

// Reads a whole file into memory.
std::string ReadAllBytes(const File& file);

} // namespace zereviz::filesupport

namespace qelcore {
namespace filesupport = ::zereviz::filesupport;
}

// The package interfaces clients see: the package, its file and directory
// entries, entry streams, the options provider, the iterator and the XML
// parser a client may supply for the properties file.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include "pkg/Context.h"
#include "pkg/PkgFileSystem.h"

namespace pkg {

// Declares the abstract contract between a package and its clients. A client asks an IPackage for
// files and directories, which come back as shared pointers, and moves an entry's data through the
// stream that OpenStream returns. Changes are bracketed by BeginUpdate and then EndUpdate or
// AbortUpdate; SaveAs opens the same bracket towards another file. Options and the XML parser run
// the other way: the client implements them and the package calls them.
template <class C>
class IPkgFile;
template <class C>
class IPkgDirectory;
template <class C>
class IPackage;

// Supplied by the factory's client; without one every option is 0.
class IPkgOptions {
public:
    virtual ~IPkgOptions() = default;
    // The meaning of the result depends on the id; for kOptionConformance the zip package tests it
    // as a set of bits.
    virtual int32_t GetValue(int32_t optionId) = 0;
};

// Option ids the package reads.
enum : int32_t {
    kOptionDescriptorPolicy = 0,
    kOptionCrcPolicy = 1,
    // Bit 2 makes a missing or wrongly stored mimetype an error at opening, and bit 1 asks for
    // repair instead. The zip package tests bit 2 first, so a value of 3 acts as 2 when opening.
    kOptionConformance = 100,
};

// Events of an XML parser, delivered to the properties reader. Start, end
// and characters answer 0 to continue and -1 to stop.
class IXMLParser_EventHandler {
public:
    struct Attribute {
        // A null here ends the array, so an element without attributes can pass an array holding
        // just this terminator, or a null array, to the properties reader.
        const char* name;
        // The properties reader treats a null value like an empty one.
        const char* value;
    };
    virtual ~IXMLParser_EventHandler() = default;
    // `attributes` ends with a null name.
    virtual int32_t StartElement(const char* name, const Attribute* attributes) = 0;
    virtual int32_t EndElement(const char* name) = 0;
    // The bytes come with a length and need no closing zero. A parser may deliver one text in
    // several calls, which the properties reader joins again.
    virtual int32_t Characters(const char* bytes, size_t length) = 0;
    // This event and Comment answer 0 by default, so a handler that has no interest in them lets
    // the parse go on.
    virtual int32_t ProcessingInstruction(const char*, const char*, size_t) { return 0; }
    virtual int32_t Comment(const char*, size_t) { return 0; }
};

// The properties reader calls SetEventHandler, Parse and Finish in that order, then sets a null
// handler. An implementation must accept that null, and must not use the earlier handler
// afterwards, because it is a local object of the caller.
class IXMLParser {
public:
    virtual ~IXMLParser() = default;
    virtual void SetEventHandler(IXMLParser_EventHandler* handler) = 0;
    virtual int32_t Parse(std::istream& input) = 0;
    virtual int32_t Finish() = 0;
};

// A standard iostream over an entry's data.
template <class C>
class IPkgStream : public std::basic_iostream<char> {
public:
    // Starts without a buffer, which leaves the stream in the bad state. An implementation has to
    // install its buffer with rdbuf, which also clears that state, before data can flow.
    IPkgStream() : std::basic_iostream<char>(nullptr) {}
    virtual void Close() = 0;
    virtual std::shared_ptr<IPkgFile<C>> GetEntryFile() = 0;
};

// GetPathType answers with these values, and kEntryNone also stands for an entry that has been
// removed but still has an object.
enum : int32_t { kEntryNone = 0, kEntryFile = 1, kEntryDirectory = 2 };

template <class C>
class IPkgEntry {
public:
    virtual void Remove() = 0;
    virtual bool IsDeleted() const = 0;
    virtual bool IsModified() const = 0;
    virtual int32_t SetCompression(int32_t method) = 0;
    virtual int32_t GetCompression() const = 0;
    virtual std::string GetEntryPath() const = 0;
    virtual int32_t GetAttributes() const = 0;
    virtual IPackage<C>* GetPackage() const = 0;
    // GetFile and GetDirectory of the zip package call this on each successful return, in addition
    // to the shared pointer they hand out.
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual int32_t GetType() const = 0;
    virtual std::shared_ptr<IPkgFile<C>> AsFile() = 0;
    virtual std::shared_ptr<IPkgDirectory<C>> AsDirectory() = 0;
    virtual ~IPkgEntry() = default;
};

// The virtual base lets an implementation inherit this interface and a common entry class and
// still contain a single IPkgEntry.
template <class C>
class IPkgFile : public virtual IPkgEntry<C> {
public:
    virtual std::shared_ptr<IPkgStream<C>> OpenStream(int32_t openMode, bool raw) = 0;
    virtual int32_t GetSize32() = 0;
    virtual int32_t GetCompressedSize32() = 0;
    virtual uint64_t GetSize() = 0;
    virtual uint64_t GetCompressedSize() = 0;
    virtual void SetSize(uint64_t size) = 0;
    virtual uint32_t GetCrc() = 0;
    virtual void SetCrc(uint32_t crc) = 0;
    virtual std::string ResolvePath(const std::string& reference) = 0;
    virtual std::string GetProperty(int32_t key) = 0;
    virtual void SetProperty(int32_t key, const std::string& text) = 0;
};

template <class C>
class IPkgDirectory : public virtual IPkgEntry<C> {
public:
    virtual void Create() = 0;
};

// Used as a loop: while IsValid, take Current, then call Next. A new zip iterator already stands
// on its first entry, so Next must not be called before the first Current.
template <class C>
class IPkgEntryIteratorImpl {
public:
    virtual ~IPkgEntryIteratorImpl() = default;
    virtual std::shared_ptr<IPkgEntry<C>> Current() = 0;
    virtual void Next() = 0;
    virtual bool IsValid() = 0;
};

template <class C>
class BasePkgEntryIteratorImpl : public IPkgEntryIteratorImpl<C> {
};

template <class C>
class IPackage {
public:
    using FileName = std::shared_ptr<IPkgFSFileName<C>>;
    using File = std::shared_ptr<IPkgFile<C>>;
    using Directory = std::shared_ptr<IPkgDirectory<C>>;

    virtual ~IPackage() = default;
    virtual int32_t GetPackageMode(bool current) = 0;
    virtual void SetDefaultCompression(int32_t method) = 0;
    virtual int32_t GetDefaultCompression() = 0;
    virtual bool IsModified() = 0;
    // Leaves the update open towards the new file; EndUpdate completes it and AbortUpdate drops
    // it. SaveAsAndEnd does both steps in one call.
    virtual void SaveAs(const FileName& name, int32_t openMode) = 0;
    virtual void SaveAsPath(const std::string& path, int32_t openMode) = 0;
    virtual void BeginUpdate() = 0;
    // Opens and ends its own update, so it is refused while another one is running.
    virtual void CommitInPlace() = 0;
    virtual void EndUpdate() = 0;
    virtual void AbortUpdate() = 0;
    virtual void SaveAsAndEnd(const FileName& name, int32_t openMode) = 0;
    virtual void SaveAsPathAndEnd(const std::string& path, int32_t openMode) = 0;
    virtual void ClosePackage() = 0;
    virtual void DoClose() = 0;
    virtual int32_t GetPathTypeIn(const Directory& directory, const std::string& path) = 0;
    virtual int32_t GetPathType(const std::string& path) = 0;
    // A path that begins with '/' ignores the directory in the zip package.
    virtual File GetFileIn(const Directory& directory, const std::string& path, bool mustExist) = 0;
    virtual File GetFile(const std::string& path, bool mustExist) = 0;
    virtual Directory GetDirectoryIn(const Directory& directory, const std::string& path, bool mustExist) = 0;
    virtual Directory GetDirectory(const std::string& path, bool mustExist) = 0;
    virtual Directory GetRootDirectory() = 0;
    virtual std::string GetPackagePath() = 0;
    virtual std::shared_ptr<IPkgFSFile<C>> GetPackageFile() = 0;
    virtual void SetMimetype(const std::string& text) = 0;
    virtual std::string GetMimetype() = 0;
    virtual std::string GetPackageProperty(int32_t key) = 0;
    virtual void SetPackageProperty(int32_t key, const std::string& text) = 0;
    virtual IPkgOptions* GetOptions() = 0;
    virtual int32_t GetConformanceStatus() = 0;
    virtual int32_t GetOption(int32_t optionId) = 0;
    virtual std::shared_ptr<IPkgEntryIteratorImpl<C>> CreateIterator(const Directory& directory,
                                                                     const std::string& pattern) = 0;
};

} // namespace pkg

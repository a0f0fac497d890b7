// The one way to open, create or recognise a zip package, and the keeper
// of the library's entry-path normalisation.
#pragma once

#include <memory>
#include <string>

#include "pkg/zip/ZipPackage.h"

namespace pkg {

// Entry-path normalisation: "." segments and doubled separators go, ".."
// drops the segment before it, nothing after a '#' is touched; an empty
// path throws 22.
std::string NormalizePath(const std::string& path, bool keepLeadingSeparator);

// Declares three ways to open a package, by file object, by file name or by path, with matching
// recognition tests. The setters supply fallbacks for calls that pass no file system or parser of
// their own.
template <class C>
class BasePackageFactory {
public:
    using Package = std::shared_ptr<IPackage<C>>;
    using FSFile = std::shared_ptr<IPkgFSFile<C>>;
    using FSName = std::shared_ptr<IPkgFSFileName<C>>;

    virtual Package OpenPackage(const FSFile& file, IPkgOptions* options, IXMLParser* xmlParser) = 0;
    virtual Package OpenPackage(const FSName& fileName, int32_t openMode, IPkgOptions* options,
                                IXMLParser* xmlParser) = 0;
    virtual Package OpenPackage(const std::string& path, int32_t openMode, IPkgFileSystem<C>* fileSystem,
                                IPkgOptions* options, IXMLParser* xmlParser) = 0;
    virtual Package CreatePackage(const std::string& path, const std::string& mimetype, bool beginUpdate,
                                  IPkgFileSystem<C>* fileSystem, IPkgOptions* options, IXMLParser* xmlParser) = 0;
    virtual bool IsPackage(IPkgFSFile<C>& file, void* = nullptr, void* = nullptr) = 0;
    virtual bool IsPackage(const FSName& fileName, void* = nullptr, void* = nullptr) = 0;
    virtual bool IsPackage(const std::string& path, IPkgFileSystem<C>* fileSystem, void* = nullptr,
                           void* = nullptr) = 0;
    virtual void SetFileSystem(IPkgFileSystem<C>* fileSystem) = 0;
    virtual void SetXMLParser(IXMLParser* xmlParser) = 0;
    virtual ~BasePackageFactory() = default;

    char pathSeparator = '/';
    char dotChar = '.';
    char colonChar = ':';
    char fragmentChar = '#';
};

namespace zip {

// The first-bytes test at the file's current position: a local header is
// a package, the split-archive marker throws 16, anything else is not.
template <class C>
bool IsZipPackageFile(IPkgFSFile<C>& file)
{
    // The read moves the file position by up to four bytes and nothing moves it back, so a caller
    // that goes on to use the file must seek first. Fewer than four bytes means no package.
    uint8_t bytes[4];
    if (file.Read(bytes, 4) < 4)
        return false;
    if (bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == 7 && bytes[3] == 8)
        throw PackageException(kPkgErrSplitZip);
    // Only a leading local header counts, so an empty zip, which begins with its end record (P K 5
    // 6), gives false.
    return Get32(bytes) == kLocalSignature;
}

// Funnels the path overloads into the name overloads, so the choice of file system and the opening
// itself happen in one place. Packages are returned as shared pointers and the factory keeps no
// list of them.
template <class C>
class ZipPackageFactory : public BasePackageFactory<C> {
public:
    using typename BasePackageFactory<C>::Package;
    using typename BasePackageFactory<C>::FSFile;
    using typename BasePackageFactory<C>::FSName;

    explicit ZipPackageFactory(IPkgFileSystem<C>* fileSystem) : defaultFileSystem(fileSystem) {}

    Package OpenPackage(const FSFile& file, IPkgOptions* options, IXMLParser* xmlParser) override
    {
        // No mode is passed and OpenWithMode is not called here, unlike in the overload for names.
        return std::make_shared<ZipPackage<C>>(file, options, xmlParser ? xmlParser : defaultXMLParser);
    }
    Package OpenPackage(const FSName& fileName, int32_t openMode, IPkgOptions* options, IXMLParser* xmlParser) override
    {
        // The name's own file system wins over the default. The name is dereferenced at once, so
        // it must not be null.
        IPkgFileSystem<C>* fs = fileName->GetFileSystem() ? fileName->GetFileSystem() : defaultFileSystem;
        // Construction and opening are separate steps; if OpenWithMode throws, the shared pointer
        // releases the half-made package and the caller receives nothing.
        auto package = std::make_shared<ZipPackage<C>>(fileName, fs, options, xmlParser ? xmlParser : defaultXMLParser);
        package->OpenWithMode(openMode);
        return package;
    }
    Package OpenPackage(const std::string& path, int32_t openMode, IPkgFileSystem<C>* fileSystem, IPkgOptions* options,
                        IXMLParser* xmlParser) override
    {
        IPkgFileSystem<C>* fs = fileSystem ? fileSystem : defaultFileSystem;
        // Checked before the name is made, because MakeFileName is called through this pointer: no
        // argument and no default throws 24.
        if (!fs)
            throw PackageException(kPkgErrIllegalState);
        // BasePkgFileSystem puts itself into the names it makes, so the overload above then picks
        // the same file system again.
        return OpenPackage(fs->MakeFileName(path), openMode, options, xmlParser);
    }
    Package CreatePackage(const std::string& path, const std::string& mimetype, bool beginUpdate,
                          IPkgFileSystem<C>* fileSystem, IPkgOptions* options, IXMLParser* xmlParser) override
    {
        // Out with trunc maps to kCreateAlways in BasePkgFSFile, so a file opened there in this
        // mode loses its old content.
        auto package = OpenPackage(path, kModeOut | kModeTrunc, fileSystem, options, xmlParser);
        // The update, when asked for, begins before the mimetype is set; the mimetype is set in
        // either case.
        if (beginUpdate)
            package->BeginUpdate();
        package->SetMimetype(mimetype);
        return package;
    }
    bool IsPackage(IPkgFSFile<C>& file, void* = nullptr, void* = nullptr) override { return IsZipPackageFile<C>(file); }
    bool IsPackage(const FSName& fileName, void* a = nullptr, void* b = nullptr) override
    {
        IPkgFileSystem<C>* fs = fileName->GetFileSystem() ? fileName->GetFileSystem() : defaultFileSystem;
        // The file is opened just for this test and held by a local pointer, so it is released on
        // return and also when the split-archive marker throws 16.
        auto file = fs->OpenFSFile(fileName, kModeIn);
        return IsPackage(*file, a, b);
    }
    bool IsPackage(const std::string& path, IPkgFileSystem<C>* fileSystem, void* a = nullptr,
                   void* b = nullptr) override
    {
        IPkgFileSystem<C>* fs = fileSystem ? fileSystem : defaultFileSystem;
        return IsPackage(fs->MakeFileName(path), a, b);
    }
    // Affects later calls only. After a null here, opening by path without a file system argument
    // throws 24.
    void SetFileSystem(IPkgFileSystem<C>* fileSystem) override { defaultFileSystem = fileSystem; }
    void SetXMLParser(IXMLParser* xmlParser) override { defaultXMLParser = xmlParser; }

    // Both defaults are borrowed: the factory never deletes them, so they must outlive its use of
    // them.
    IPkgFileSystem<C>* defaultFileSystem;
    IXMLParser* defaultXMLParser = nullptr;
};

} // namespace zip

// The process-wide factory, made on first use; null after process exit.
zip::ZipPackageFactory<BaseAppContext>* GetZipPackageFactory();

} // namespace pkg

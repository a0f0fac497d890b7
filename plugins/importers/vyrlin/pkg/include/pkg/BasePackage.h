// The part of a package that does not depend on the container: open modes,
// the package file and its name, the file system, the options provider and
// the property manager.
#pragma once

#include <memory>
#include <string>

#include "pkg/PkgInterfaces.h"
#include "pkg/PkgPropertyMgr.h"

namespace pkg {

// Keeps the state that packages share whatever their container, and guards most of its calls with
// CheckOpen, which throws 24 while isOpen is false. This class starts closed and never sets isOpen
// or the two modes itself; that is left to the code built on it, as is DoClose, where ClosePackage
// ends up. Package properties are stored under the path "/" in the property manager, which is
// built with a pointer back to this package. The file system, options and parser are raw pointers
// that are not deleted here.
template <class C>
class BasePackage : public IPackage<C> {
public:
    BasePackage(IPkgFileSystem<C>* fileSystem, IPkgOptions* options, IXMLParser* xmlParser)
        : fileSystem(fileSystem), xmlParser(xmlParser), options(options),
          properties(std::make_unique<PkgPropertyMgr<C>>(this, xmlParser))
    {
    }

    int32_t GetPackageMode(bool current) override
    {
        CheckOpen();
        return current ? openMode : targetMode;
    }
    void SetDefaultCompression(int32_t method) override
    {
        CheckOpen();
        defaultCompression = method;
    }
    int32_t GetDefaultCompression() override
    {
        CheckOpen();
        return defaultCompression;
    }
    bool IsModified() override
    {
        CheckOpen();
        return modified;
    }
    void ClosePackage() override
    {
        CheckOpen();
        this->DoClose();
    }
    std::string GetPackagePath() override
    {
        CheckOpen();
        // A package without a file name reports an empty path, not an error.
        return packageName ? packageName->GetPath() : std::string();
    }
    std::shared_ptr<IPkgFSFile<C>> GetPackageFile() override
    {
        CheckOpen();
        return packageFile;
    }
    std::string GetPackageProperty(int32_t key) override
    {
        CheckOpen();
        // Key 1000 is kept as an entry property, all other keys as XML properties; the setter must
        // split them the same way or a value would be read from the wrong store.
        if (key == 1000)
            return properties->GetEntryProperty("/", key);
        return properties->GetXmlProperty("/", key);
    }
    void SetPackageProperty(int32_t key, const std::string& text) override
    {
        CheckOpen();
        if (key == 1000) {
            // The longest text accepted for this key is 65534 bytes; 65535 or more throws 22
            // before anything is stored.
            if (text.size() >= 0xFFFF)
                throw PackageException(kPkgErrBadArgument);
            properties->SetEntryProperty("/", key, text, false);
            return;
        }
        properties->SetXmlProperty("/", key, text, false);
    }
    IPkgOptions* GetOptions() override { return options; }
    // Without an options provider every option reads as 0.
    int32_t GetOption(int32_t optionId) override { return options ? options->GetValue(optionId) : 0; }

    PkgPropertyMgr<C>& Properties() { return *properties; }
    IPkgFileSystem<C>* FileSystem() const { return fileSystem; }

    void CheckOpen() const
    {
        if (!isOpen)
            throw PackageException(kPkgErrIllegalState);
    }

    int32_t openMode = 0;
    int32_t targetMode = 0;
    int32_t defaultCompression = 8;
    std::shared_ptr<IPkgFSFile<C>> packageFile;
    std::shared_ptr<IPkgFSFileName<C>> packageName;
    IPkgFileSystem<C>* fileSystem;
    IXMLParser* xmlParser;
    bool modified = false;
    bool isOpen = false;
    IPkgOptions* options;
    std::unique_ptr<PkgPropertyMgr<C>> properties;
};

} // namespace pkg

// The loader half of the importer loader: sessions over the host document
// that an importer fills, the document writer and the media files.
#pragma once

#include "QRILoaderLibrary_v3/QRIModules.h"
#include "lwfxgimporter/SharedWString.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace QRI {

class HostStandIn;

// Hands out a unique path for each media file the loader writes.
class FileNameUtilInterface {
public:
    virtual ~FileNameUtilInterface() = default;
    // (media name, asset root folder) -> a path valid until the next call.
    virtual const SharedWString& GenerateUniquePath(const SharedWString& name, const SharedWString& folder) = 0;
};

// Called by place: slot N is operation N.
class QRILoaderInterface {
public:
    virtual HostObject* HostModules() = 0;                            // 0
    virtual void CloseSession() = 0;                                  // 1
    virtual void OpenSession(int32_t kind) = 0;                       // 2
    virtual void WriteDocument(std::ostream& output) = 0;             // 3
    virtual std::string GetText() = 0;                                // 4
    virtual void SetOptions(const std::vector<int32_t>& options) = 0; // 5
    virtual void Reserved6() = 0;                                     // 6: answers nothing
    virtual void SetImportParameter(int32_t parameter) = 0;           // 7

protected:
    ~QRILoaderInterface() = default;
};

} // namespace QRI

extern "C" {
// The one loader, made at the first call with the broker's lookup.
QRI::QRILoaderInterface* GetQRI2XMLv3Interface(QRI::BrokerLookup lookup);
void QRI2XMLv3Terminate();
void setAssetRootFolder_v3(const char16_t* folder);
// Writes every bitmap of the session as a PNG file at the path the names
// object gives; 0 when all were written.
int32_t writeAllMedia_v3(QRI::FileNameUtilInterface* names);
// Forgets the session's media.
int32_t clearAllMedia_v3();
}

namespace QRI::loader::testing {
QRI::HostStandIn* Host(); // null before the first GetQRI2XMLv3Interface
std::vector<int32_t> LastOptions();
int32_t LastImportParameter();
int SessionsOpened();
bool SessionOpen();
} // namespace QRI::loader::testing

// The importer's door: the two exports and the one importer object whose
// eight operations the design tool's importer loader calls by slot.
#pragma once

#include "QRILoaderLibrary_v3/QRIModules.h"

#include <cstdint>
#include <string>

namespace PixmoorReader {

class ImportActionList;
class ImportDocument;

// Slot order is the contract: operation N is slot N of the table. Slot 5
// ends the object for the host (the object itself is process-wide and lives
// until the library is unloaded), so no compiler-made destructor entries
// shift the slots after it.
class QRIPlugInInterface_v3 {
public:
    virtual bool Initialize(QRI::HostObject* host) = 0; // 0
    virtual bool GetFileTypeInfo(int32_t index, char* typeCode, char* filter, char* typeName, uint32_t* values,
                                 int32_t* count) = 0;                                                               // 1
    virtual bool CanImport(const char16_t* path) = 0;                                                               // 2
    virtual int32_t ExecutePreparedImport() = 0;                                                                    // 3
    virtual int32_t Import(const char16_t* path, void* unused) = 0;                                                 // 4
    virtual void Destroy() = 0;                                                                                     // 5
    virtual int32_t PrepareImport(const char16_t* path) = 0;                                                        // 6
    virtual int32_t GetDocumentInfo(const char16_t* path, int32_t* width, int32_t* height, int32_t* compCount) = 0; // 7

protected:
    ~QRIPlugInInterface_v3() = default;
};

class PixmoorReader final : public QRIPlugInInterface_v3 {
public:
    bool Initialize(QRI::HostObject* host) override;
    bool GetFileTypeInfo(int32_t index, char* typeCode, char* filter, char* typeName, uint32_t* values,
                         int32_t* count) override;
    bool CanImport(const char16_t* path) override;
    int32_t ExecutePreparedImport() override;
    int32_t Import(const char16_t* path, void* unused) override;
    void Destroy() override;
    int32_t PrepareImport(const char16_t* path) override;
    int32_t GetDocumentInfo(const char16_t* path, int32_t* width, int32_t* height, int32_t* compCount) override;

    static PixmoorReader& Instance();
    ~PixmoorReader();

private:
    PixmoorReader() = default;
};

// Runs the host's start of the broker glue once; false without the Utils module.
bool EnsureLibraryInitialised();
// The end of the broker glue when it was started; the flag cleared.
void ShutdownLibrary();
bool LibraryInitialisedForTesting();
bool HasPendingImportForTesting();
// The library's own module path, kept when it was loaded.
const std::u16string& ModulePath();

// The options dialog: true when the user cancelled.
bool RunImportOptionsDialog(ImportDocument* document, ImportActionList* list);

} // namespace PixmoorReader

extern "C" {
int32_t QRIv3GetImporterInterface(PixmoorReader::QRIPlugInInterface_v3** out);
void QRIShutdownLibrary();
}

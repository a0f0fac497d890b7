// The watch-folder list: one manager per process that makes, finds and
// removes watch folders, starts their scans on directory changes, and
// loads and saves the list file.
#pragma once

#include <vector>

#include "BE/Serialization.h"
#include "QDR/Listener.h"
#include "QDR/Station.h"
#include "dropscanner/DropScanner.h"

namespace QVT::QVTDropScanner {

class IDropScannerManager : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IDropScannerManager;
    virtual void LoadFromFile(const UTF16String& path) = 0;
    virtual QDR::Result InsertDropScanner(const UTF16String& folderPath, Zq::IExporterModuleRef exporterModule,
                                          TranscodeCore::IPresetRef preset) = 0;
    virtual uint32_t GetDropScannerCount() = 0;
    virtual IDropScannerRef GetDropScannerByID(const zereviz::utility::Guid& id) = 0;
    virtual IDropScannerRef GetDropScanner(uint32_t index) = 0;
    virtual QVTBatch::IBatchItemGroupRef GetDropScannerItemGroup(uint32_t folderIndex, uint32_t groupIndex) = 0;
    virtual QDR::Result RemoveDropScanner(uint32_t index) = 0;
    virtual QDR::Result RemoveDropScannerByID(const zereviz::utility::Guid& id) = 0;
    virtual int32_t SaveToFile(const UTF16String& path) = 0;
    virtual void AddListener(QDR::Listener* listener) = 0;
    virtual void RemoveListener(QDR::Listener* listener) = 0;
};
using IDropScannerManagerRef = QDR::InterfaceRef<IDropScannerManager>;

class QVTDROPSCANNER_EXPORT DropScannerManager : public BE::ISerializeable,
                                                 public IDropScannerManager,
                                                 private QDR::Listener {
public:
    static constexpr QDR::IID kIID = kIID_DropScannerManagerImpl;
    static constexpr uint32_t kVersion = 1;

    // The class factory's creator: the one manager, built when there is none.
    static void Create(QDR::InterfaceRef<QDR::QDRUnknown>& out);
    // The classes a list file may nest.
    static std::vector<QDR::CLSID> AllowedClasses();

    DropScannerManager();
    ~DropScannerManager() override;

    uint32_t AddRef() override;
    uint32_t Release() override;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;

    // ---- ISerializeable
    QDR::Result Read(uint32_t version, BE::DataReader& reader) override;
    QDR::Result Write(BE::DataWriter& writer) override;
    uint32_t GetVersion() override;
    QDR::CLSID GetClassID() override;
    QDR::ImmutableString GetClassName() override;
    IDropScannerManagerRef GetSelf();

    // ---- IDropScannerManager
    void LoadFromFile(const UTF16String& path) override;
    QDR::Result InsertDropScanner(const UTF16String& folderPath, Zq::IExporterModuleRef exporterModule,
                                  TranscodeCore::IPresetRef preset) override;
    uint32_t GetDropScannerCount() override;
    IDropScannerRef GetDropScannerByID(const zereviz::utility::Guid& id) override;
    // An index at or past the count answers an empty reference.
    IDropScannerRef GetDropScanner(uint32_t index) override;
    // Either index at or past its count answers an empty reference.
    QVTBatch::IBatchItemGroupRef GetDropScannerItemGroup(uint32_t folderIndex, uint32_t groupIndex) override;
    // An index at or past the count changes nothing, broadcasts nothing and
    // answers kResultDropScannerIndexOutOfRange.
    QDR::Result RemoveDropScanner(uint32_t index) override;
    QDR::Result RemoveDropScannerByID(const zereviz::utility::Guid& id) override;
    // Replaces the file only with a list written whole; a failed write or
    // commit leaves the old file and answers negative.
    int32_t SaveToFile(const UTF16String& path) override;
    void AddListener(QDR::Listener* listener) override;
    void RemoveListener(QDR::Listener* listener) override;

    const QDR::StationID& GetStation() const { return mStationID; }

private:
    void HandleMessage(const QDR::Message& message) override;

    std::vector<QDR::InterfaceRef<DropScanner>> mDropScanners;
    QDR::StationID mStationID;
};

// Registers both classes with the class factory, at every call.
QVTDROPSCANNER_EXPORT void Initialize();
// Does nothing: the classes stay registered.
QVTDROPSCANNER_EXPORT void Terminate();

} // namespace QVT::QVTDropScanner

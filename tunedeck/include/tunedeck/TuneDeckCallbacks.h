// The host callbacks of the settings dialog: the interface a client steers
// the dialog through, and the exported ready-made implementation with
// neutral answers, which a client may derive from.
#pragma once

#include <cstdint>

#include "Kvx/BinaryData.h"
#include "Kvx/ExporterParam.h"
#include "QDR/InterfaceRef.h"
#include "qelcore/String.h"
#include "qelmediatypes/TickTime.h"
#include "transcodecore/Preset.h"
#include "tunedeck/TuneDeck.h"
#include "writerhost/ExporterModule.h"

namespace QVT {

class IQVTSettingsDlg;

// The codec list asked for; no caller in this system reads the values.
enum MediaType : int32_t {
    kMediaType_Audio = 0,
    kMediaType_Video = 1,
};

class AbstractTuneDeckCallbacks {
public:
    virtual uint32_t OnInit(QDR::InterfaceRef<IQVTSettingsDlg> dialog) = 0;
    virtual bool OnOK() = 0;
    virtual void OnDialogClosing() = 0;
    virtual bool OnSelectFormat(uint32_t index, zereviz::UTF16String name) = 0;
    virtual bool AllowListNextPreset(uint32_t index, bool systemPreset, zereviz::UTF16String name) = 0;
    virtual bool AllowImportPreset(QDR::InterfaceRef<TranscodeCore::IPreset> preset) = 0;
    virtual int32_t OnDeletePreset(uint32_t index, zereviz::UTF16String name) = 0;
    virtual bool OnListNextEncodingFormat(QDR::InterfaceRef<Zq::IExporterModule> module, bool& option) = 0;
    virtual bool OnListNextProperty(zereviz::UTF16String identifier, QDR::InterfaceRef<Kvx::IExporterParam> param) = 0;
    virtual bool OnListNextCodec(MediaType type, zereviz::UTF16String name, bool& option) = 0;
    virtual int32_t OnCreateNewWriter() = 0;
    virtual uint32_t GetActiveCategories() = 0;
    virtual uint32_t GetSelectedActiveCategory(uint32_t category) = 0;
    virtual zereviz::UTF16String OnFetchErrorOrWarningMessage(const char* key) = 0;
    virtual Kvx::BinaryData OnGetSourceXMP(qelmediatypes::TickTime inPoint, qelmediatypes::TickTime outPoint) = 0;
    virtual ~AbstractTuneDeckCallbacks() = default;
};

class TUNEDECK_EXPORT TuneDeckCallbacks : public AbstractTuneDeckCallbacks {
public:
    TuneDeckCallbacks();
    ~TuneDeckCallbacks() override;

    uint32_t OnInit(QDR::InterfaceRef<IQVTSettingsDlg> dialog) override;
    bool OnOK() override;
    void OnDialogClosing() override;
    bool OnSelectFormat(uint32_t index, zereviz::UTF16String name) override;
    bool AllowListNextPreset(uint32_t index, bool systemPreset, zereviz::UTF16String name) override;
    bool AllowImportPreset(QDR::InterfaceRef<TranscodeCore::IPreset> preset) override;
    int32_t OnDeletePreset(uint32_t index, zereviz::UTF16String name) override;
    // Raises QDR::NullInterfaceException for a null module; otherwise lists
    // every module not hidden from the user interface.
    bool OnListNextEncodingFormat(QDR::InterfaceRef<Zq::IExporterModule> module, bool& option) override;
    bool OnListNextProperty(zereviz::UTF16String identifier, QDR::InterfaceRef<Kvx::IExporterParam> param) override;
    bool OnListNextCodec(MediaType type, zereviz::UTF16String name, bool& option) override;
    int32_t OnCreateNewWriter() override;
    uint32_t GetActiveCategories() override;
    uint32_t GetSelectedActiveCategory(uint32_t category) override;
    zereviz::UTF16String OnFetchErrorOrWarningMessage(const char* key) override;
    Kvx::BinaryData OnGetSourceXMP(qelmediatypes::TickTime inPoint, qelmediatypes::TickTime outPoint) override;
};

} // namespace QVT

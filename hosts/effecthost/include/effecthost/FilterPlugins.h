// Records that the host puts in front of legacy filter and transition
// plug-ins and of plug-ins provided by meta plug-ins: each finds and keeps
// the plug-in's entry procedure and calls it with a selector and a record.
#pragma once

#include <atomic>
#include <cstdint>

#include "QDR/ObjectImpl.h"
#include "effecthost/Catalogue.h"
#include "plugloader/MetaPlugin.h"
#include "plugloader/Plugin.h"

namespace Zq {

// 16-bit results; the caller sees them widened with their sign.
using LegacyEntryProc = int16_t (*)(int16_t selector, void* record);
using MetaEntryProc = int16_t (*)(int32_t entryRef, int16_t selector, void* record);

class IVideoFilterPlugin : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IVideoFilterPlugin;
    virtual int32_t CallEntry(int32_t selector, void* record) = 0;        // 4
    virtual QDR::InterfaceRef<IVideoFilterPlugin> GetSelfReference() = 0; // 5
};

class IVideoTransitionPlugin : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IVideoTransitionPlugin;
    virtual int32_t CallEntry(int32_t selector, void* record) = 0;            // 4
    virtual QDR::InterfaceRef<IVideoTransitionPlugin> GetSelfReference() = 0; // 5
};

namespace detail {
// The record faces: each answers its own GetSelfReference, so one record can
// carry both (their return types differ).
template <class Record>
class RecordFace : public Record {
public:
    QDR::InterfaceRef<Record> GetSelfReference() final { return QDR::InterfaceRef<Record>(this); }
};
class PluginFace : public PluginImpl {
public:
    QDR::InterfaceRef<IPlugin> GetSelfReference() final { return QDR::InterfaceRef<IPlugin>(this); }
    using PluginImpl::Init;
};

// The common body of the two legacy records: the entry is resolved on the
// first call that is not the release selector and kept from then on.
class LegacyEntry {
public:
    int32_t Call(PluginImpl& plugin, const char16_t* symbol, int16_t releaseSelector, int32_t selector, void* record);
    bool IsResolved() const { return mEntry.load(std::memory_order_acquire) != nullptr; }

private:
    std::atomic<LegacyEntryProc> mEntry{nullptr};
};
} // namespace detail

// A legacy filter plug-in (entry "xFilter"); selector 3 releases its data.
class LegacyCutwellVideoFilterPlugin final
    : public QDR::ObjectImpl<LegacyCutwellVideoFilterPlugin, detail::RecordFace<IVideoFilterPlugin>,
                             detail::PluginFace> {
public:
    static QDR::InterfaceRef<IVideoFilterPlugin> Create(const QDR::InterfaceRef<IPlugin>& plugin);
    void Init(const QDR::InterfaceRef<IPlugin>& plugin);

    int32_t CallEntry(int32_t selector, void* record) override;
    void* QueryOtherInterface(const QDR::IID& iid);
    bool IsEntryResolved() const { return mEntry.IsResolved(); }

private:
    detail::LegacyEntry mEntry;
};

// A legacy transition plug-in (entry "xEffect"); selector 5 releases its data.
class LegacyVideoTransitionPlugin final
    : public QDR::ObjectImpl<LegacyVideoTransitionPlugin, detail::RecordFace<IVideoTransitionPlugin>,
                             detail::PluginFace> {
public:
    static QDR::InterfaceRef<IVideoTransitionPlugin> Create(const QDR::InterfaceRef<IPlugin>& plugin);
    void Init(const QDR::InterfaceRef<IPlugin>& plugin);

    int32_t CallEntry(int32_t selector, void* record) override;
    void* QueryOtherInterface(const QDR::IID& iid);
    bool IsEntryResolved() const { return mEntry.IsResolved(); }

private:
    detail::LegacyEntry mEntry;
};

// A filter plug-in provided by a meta plug-in: the meta plug-in handed over
// the entry procedure; the record keeps the meta module alive.
class VideoFilterPlugin final
    : public QDR::ObjectImpl<VideoFilterPlugin, detail::RecordFace<IVideoFilterPlugin>, detail::PluginFace> {
public:
    // Contracts "inModule != NULL" and "inEntryPoint != NULL".
    static QDR::InterfaceRef<IVideoFilterPlugin> Create(MetaPluginModule::Ptr module, void* entryPoint,
                                                        int32_t entryRef, int32_t index);
    void Init(MetaPluginModule::Ptr module, void* entryPoint, int32_t entryRef, int32_t index);

    // -1 without an entry procedure.
    int32_t CallEntry(int32_t selector, void* record) override;
    // The meta plug-in's PiPL for the record's index.
    QDR::InterfaceRef<IPiPL> GetPiPL() override;
    void* QueryOtherInterface(const QDR::IID& iid);

private:
    MetaPluginModule::Ptr mModule;
    MetaEntryProc mEntry = nullptr;
    int32_t mEntryRef = -1;
    int32_t mIndex = -1;
};

// The transition twin of VideoFilterPlugin: a transition provided by a
// meta plug-in.
class VideoTransitionPlugin final
    : public QDR::ObjectImpl<VideoTransitionPlugin, detail::RecordFace<IVideoTransitionPlugin>, detail::PluginFace> {
public:
    // Contracts "inModule != NULL" and "inEntryPoint != NULL".
    static QDR::InterfaceRef<IVideoTransitionPlugin> Create(MetaPluginModule::Ptr module, void* entryPoint,
                                                            int32_t entryRef, int32_t index);
    void Init(MetaPluginModule::Ptr module, void* entryPoint, int32_t entryRef, int32_t index);

    // -1 without an entry procedure.
    int32_t CallEntry(int32_t selector, void* record) override;
    QDR::InterfaceRef<IPiPL> GetPiPL() override;
    void* QueryOtherInterface(const QDR::IID& iid);

private:
    MetaPluginModule::Ptr mModule;
    MetaEntryProc mEntry = nullptr;
    int32_t mEntryRef = -1;
    int32_t mIndex = -1;
};

} // namespace Zq

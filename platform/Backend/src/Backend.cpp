// The Backend object with its preferences, free-standing property maps and
// the counted start-up.
#include "BE/Backend.h"

#include <map>
#include <mutex>

#include "BE/XMLFile.h"
#include "Document.h"
#include "QDR/ObjectImpl.h"
#include "Registration.h"
#include "qelcore/FileSupport.h"
#include "qelcore/SafeSave.h"

namespace BE {
namespace {

using zereviz::UTF16String;

// Typed values and byte blocks under keys, for one map.
class PropertyStore {
public:
    bool GetValue(const Key& key, SerializeableValueBase& value)
    {
        std::lock_guard lock(mMutex);
        auto it = mItems.find(key.ToUTF16String());
        if (it == mItems.end() || it->second.isData || it->second.type != value.GetTypeCode())
            return false;
        return value.FromString(it->second.text) == Conversion::Result::kSuccess;
    }
    bool GetData(const Key& key, std::vector<uint8_t>& bytes)
    {
        std::lock_guard lock(mMutex);
        auto it = mItems.find(key.ToUTF16String());
        if (it == mItems.end() || !it->second.isData)
            return false;
        bytes = it->second.bytes;
        return true;
    }
    bool HasKey(const Key& key)
    {
        std::lock_guard lock(mMutex);
        return mItems.count(key.ToUTF16String()) != 0;
    }
    void SetValue(const Key& key, const SerializeableValueBase& value)
    {
        std::lock_guard lock(mMutex);
        mItems[key.ToUTF16String()] = Item{false, value.GetTypeCode(), value.ToString(), {}};
    }
    void SetData(const Key& key, const void* data, size_t size)
    {
        std::lock_guard lock(mMutex);
        Item item{true, 0, {}, {}};
        if (data && size)
            item.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        mItems[key.ToUTF16String()] = std::move(item);
    }
    void Remove(const Key& key)
    {
        std::lock_guard lock(mMutex);
        mItems.erase(key.ToUTF16String());
    }

    // The map as the root of a property document, in key order.
    void Store(doc::Node& root)
    {
        std::lock_guard lock(mMutex);
        for (const auto& [key, item] : mItems) {
            doc::Entry& e = root.entries.emplace_back();
            e.key = key;
            e.kind = item.isData ? doc::Kind::Data : doc::Kind::Value;
            e.type = item.type;
            e.text = item.text;
            e.bytes = item.bytes;
        }
    }
    // Takes every value and block of the document's root; other entries are
    // not preferences and are left out.
    void Load(const doc::Node& root)
    {
        std::lock_guard lock(mMutex);
        for (const doc::Entry& e : root.entries) {
            if (e.kind == doc::Kind::Value)
                mItems[e.key] = Item{false, e.type, e.text, {}};
            else if (e.kind == doc::Kind::Data)
                mItems[e.key] = Item{true, 0, {}, e.bytes};
        }
    }

private:
    struct Item {
        bool isData;
        int32_t type;
        UTF16String text;
        std::vector<uint8_t> bytes;
    };
    std::mutex mMutex;
    std::map<UTF16String, Item> mItems;
};

// The property-map face over a store, for the maps made by class ID and
// for the Backend's own preferences.
template <class Derived, class... Faces>
class PropertyMapImpl : public QDR::ObjectImpl<Derived, Faces...> {
public:
    bool GetValue(const Key& key, SerializeableValueBase& value) override { return mStore.GetValue(key, value); }
    bool GetData(const Key& key, std::vector<uint8_t>& bytes) override { return mStore.GetData(key, bytes); }
    void PrepareForRead() override {}
    bool HasKey(const Key& key) override { return mStore.HasKey(key); }
    void SetValue(const Key& key, const SerializeableValueBase& value, bool) override { mStore.SetValue(key, value); }
    void SetData(const Key& key, const void* data, size_t size, bool) override { mStore.SetData(key, data, size); }
    void CompleteWrite(bool) override {}
    void RemoveKey(const Key& key) override { mStore.Remove(key); }

    PropertyStore& Store() { return mStore; }

private:
    PropertyStore mStore;
};

class PropertyMap : public PropertyMapImpl<PropertyMap, IPropertyMap> {};

// The Backend object answers its preferences as its own property map.
class Backend : public PropertyMapImpl<Backend, IBackend, IPropertyMap> {
public:
    PropertyStore& Prefs() { return Store(); }
};

struct Module {
    std::mutex lock;
    int count = 0;
    QDR::InterfaceRef<Backend> backend;
};

Module& TheModule()
{
    static Module sModule;
    return sModule;
}

UTF16String PrefsPath()
{
    return zereviz::filesupport::Dir::PrefDir().FullPath() + kBackendPrefsFileName;
}

void LoadPrefs(PropertyStore& prefs)
{
    std::string text;
    if (detail::ReadFileText(PrefsPath(), text) < 0)
        return; // no preferences yet: start from none
    const std::set<QDR::CLSID> none;
    doc::ParseResult parsed = doc::FromXML(text, &none);
    if (parsed.result < 0)
        return; // a damaged file: start from none, and the next save replaces it
    prefs.Load(*parsed.root);
}

void CreatePropertyMap(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    out = QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<QDR::QDRUnknown*>(new PropertyMap()));
}

} // namespace

QDR::Result Initialize()
{
    Module& m = TheModule();
    std::lock_guard lock(m.lock);
    if (m.count++ > 0)
        return QDR::kSuccess;
    QDR::ClassFactory::RegisterQDRClass(kPropertyMapClassID, "BE::kPropertyMapClassID", "PropertyMap",
                                        &CreatePropertyMap, &QDR::QDRGetClassCategories);
    detail::RegisterXMLClasses();
    m.backend = QDR::InterfaceRef<Backend>(new Backend);
    LoadPrefs(m.backend->Prefs());
    return QDR::kSuccess;
}

QDR::Result Shutdown()
{
    Module& m = TheModule();
    std::lock_guard lock(m.lock);
    if (m.count == 0 || --m.count > 0)
        return QDR::kSuccess;
    QDR::Result result = QDR::kSuccess;
    doc::Node root;
    m.backend->Prefs().Store(root);
    try {
        zereviz::filesupport::SafeSaveBytes(PrefsPath(), doc::ToXML(root));
    } catch (const std::exception&) {
        // A failed save leaves the old file whole; the caller learns of it.
        result = kResultXMLWriteFailed;
    }
    m.backend.Reset();
    detail::UnregisterXMLClasses();
    QDR::ClassFactory::UnregisterQDRClass(kPropertyMapClassID);
    return result;
}

QDR::InterfaceRef<IBackend> GetBackend()
{
    Module& m = TheModule();
    std::lock_guard lock(m.lock);
    return QDR::InterfaceRef<IBackend>(m.backend.Get_NoThrow());
}

QDR::CriticalSection& GetBackendLock()
{
    static QDR::CriticalSection sLock;
    return sLock;
}

} // namespace BE

// Typed values and byte blocks under keys: the store behind every property
// map of the Backend (preferences, free-standing maps, the property sets of
// sequences, markers and clips).
#pragma once

#include <map>
#include <mutex>

#include "BE/Backend.h"
#include "Document.h"
#include "QDR/ObjectImpl.h"

namespace BE {

// Typed values and byte blocks under keys, for one map.
class PropertyStore {
public:
    PropertyStore() = default;
    PropertyStore(const PropertyStore& other) { CopyFrom(other); }
    void CopyFrom(const PropertyStore& other)
    {
        std::scoped_lock lock(mMutex, other.mMutex);
        mItems = other.mItems;
    }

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
        zereviz::UTF16String text;
        std::vector<uint8_t> bytes;
    };
    mutable std::mutex mMutex;
    std::map<zereviz::UTF16String, Item> mItems;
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

} // namespace BE

namespace BE {
// The property-map face of a model object over its own store; the object
// lists PropertyMapFace among its ObjectImpl faces.
class PropertyMapFace : public IPropertyMap {
public:
    bool GetValue(const Key& key, SerializeableValueBase& value) override { return mProperties.GetValue(key, value); }
    bool GetData(const Key& key, std::vector<uint8_t>& bytes) override { return mProperties.GetData(key, bytes); }
    void PrepareForRead() override {}
    bool HasKey(const Key& key) override { return mProperties.HasKey(key); }
    void SetValue(const Key& key, const SerializeableValueBase& value, bool) override
    {
        mProperties.SetValue(key, value);
    }
    void SetData(const Key& key, const void* data, size_t size, bool) override { mProperties.SetData(key, data, size); }
    void CompleteWrite(bool) override {}
    void RemoveKey(const Key& key) override { mProperties.Remove(key); }

protected:
    PropertyStore mProperties;
};
} // namespace BE

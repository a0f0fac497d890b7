// The data writer and reader over the in-memory tree.
#pragma once

#include <memory>
#include <set>

#include "BE/Serialization.h"
#include "Document.h"
#include "QDR/ObjectImpl.h"

namespace BE::detail {

using AllowedClasses = std::shared_ptr<const std::set<QDR::CLSID>>;

// Nested objects deeper than this are refused on both sides, so an object
// that writes itself into itself cannot exhaust the stack.
inline constexpr int kMaxObjectDepth = 100;

class DataWriterImpl : public QDR::ObjectImpl<DataWriterImpl, DataWriter> {
public:
    // A writer into `node`, which lives in the tree that `root` keeps alive.
    DataWriterImpl(std::shared_ptr<doc::Node> root, doc::Node* node, int depth)
        : mRoot(std::move(root)), mNode(node), mDepth(depth)
    {
    }
    // The writer handed to a WriteItemsFunc: it adds items to the list at
    // `listIndex` of `node`.
    static QDR::InterfaceRef<DataWriterImpl> ForList(std::shared_ptr<doc::Node> root, doc::Node* node, size_t listIndex,
                                                     int depth);

    QDR::Result WriteValue(const Key& key, const SerializeableValueBase& value) override;
    QDR::Result WriteData(const Key& key, const void* data, size_t size) override;
    QDR::Result WriteObject(const Key& key, QDR::InterfaceRef<ISerializeable> object) override;
    QDR::Result WriteItems(const Key& listKey, const WriteItemsFunc& func) override;
    QDR::Result WriteItem(const Key& elementKey, uint32_t index, QDR::InterfaceRef<ISerializeable> object) override;
    QDR::InterfaceRef<DataWriter> CreateChildWriter(const Key& key) override;
    QDR::InterfaceRef<DataWriter> CreateChildWriter(const Key& key, uint32_t index) override;
    using DataWriter::WriteData;

private:
    // Records the object's class and has it write into `entry`'s node.
    QDR::Result FillObject(doc::Entry& entry, ISerializeable* object);

    std::shared_ptr<doc::Node> mRoot;
    doc::Node* mNode;
    int mDepth;
    bool mIsList = false;
    size_t mListIndex = 0;
};

class DataReaderImpl : public QDR::ObjectImpl<DataReaderImpl, DataReader> {
public:
    DataReaderImpl(std::shared_ptr<const doc::Node> root, const doc::Node* node, AllowedClasses allowed, int depth)
        : mRoot(std::move(root)), mNode(node), mAllowed(std::move(allowed)), mDepth(depth)
    {
    }

    QDR::Result ReadValue(const Key& key, SerializeableValueBase& value) override;
    QDR::Result ReadData(const Key& key, std::vector<uint8_t>& bytes) override;
    QDR::InterfaceRef<QDR::QDRUnknown> ReadObject(const Key& key) override;
    QDR::Result ReadItems(const Key& listKey, const Inserter& inserter) override;
    QDR::InterfaceRef<DataReader> GetChildReader(const Key& key) override;
    QDR::InterfaceRef<DataReader> GetChildReader(const Key& key, uint32_t index) override;
    QDR::InterfaceRef<DataReader> GetChildReaderAt(uint32_t position) override;
    bool HasKey(const Key& key) override;

private:
    QDR::InterfaceRef<QDR::QDRUnknown> MakeObject(const doc::Entry& entry);
    QDR::InterfaceRef<DataReader> ChildReader(const doc::Entry* entry);

    std::shared_ptr<const doc::Node> mRoot;
    const doc::Node* mNode;
    AllowedClasses mAllowed;
    int mDepth;
};

} // namespace BE::detail

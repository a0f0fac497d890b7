/*
 * Stores and restores keyed entries in a tree of doc::Node objects held in memory. A writer
 * appends entries to one node; nested objects and child writers get further writers over nodes
 * that those entries own. The reader looks entries up in the same kind of tree and creates objects
 * only for class IDs in its allowed set. Writers and readers share ownership of the root, which
 * keeps the raw node pointers they hold valid.
 */
#include "DataIO.h"

#include "QDR/ClassFactory.h"

namespace BE::detail {

using doc::Entry;
using doc::Kind;

namespace {
// Keys have no encoded form in the XML, unlike value text, so a key that XML cannot hold is
// refused before an entry is made for it. An empty key passes.
bool GoodKey(const Key& key) { return doc::IsXMLText(key.ToUTF16String()); }
} // namespace

QDR::InterfaceRef<DataWriterImpl> DataWriterImpl::ForList(std::shared_ptr<doc::Node> root, doc::Node* node,
                                                          size_t listIndex, int depth)
{
    QDR::InterfaceRef<DataWriterImpl> w(new DataWriterImpl(std::move(root), node, depth));
    // The list writer shares the outer writer's node, so only WriteItem reaches the list;
    // WriteValue on it would add an entry beside the list. The list is addressed by position
    // because entries may reallocate while the callback runs.
    w->mIsList = true;
    w->mListIndex = listIndex;
    return w;
}

QDR::Result DataWriterImpl::WriteValue(const Key& key, const SerializeableValueBase& value)
{
    if (!GoodKey(key))
        return kResultBadKey;
    // Entries are appended without looking for the key. If the same kind and key are written
    // twice, a later lookup returns the first.
    Entry& e = mNode->entries.emplace_back();
    e.kind = Kind::Value;
    e.key = key.ToUTF16String();
    e.type = value.GetTypeCode();
    e.text = value.ToString();
    return QDR::kSuccess;
}

QDR::Result DataWriterImpl::WriteData(const Key& key, const void* data, size_t size)
{
    if (!GoodKey(key))
        return kResultBadKey;
    Entry& e = mNode->entries.emplace_back();
    e.kind = Kind::Data;
    e.key = key.ToUTF16String();
    // Null data or a zero size still leaves an entry with no bytes, so ReadData later succeeds
    // with an empty vector instead of reporting a missing key.
    if (data && size)
        e.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return QDR::kSuccess;
}

QDR::Result DataWriterImpl::FillObject(Entry& entry, ISerializeable* object)
{
    // A null object keeps this empty node and hasClass stays false, which MakeObject turns back
    // into no object. That counts as success.
    entry.node = std::make_unique<doc::Node>();
    if (!object)
        return QDR::kSuccess;
    // A writer at depth 99 may still nest an object at depth 100; a writer at depth 100 is refused
    // because 101 exceeds the limit. The check must precede the Write call, which is where the
    // recursion happens.
    if (mDepth + 1 > kMaxObjectDepth)
        return kResultNotSerializeable;
    const QDR::ImmutableString className = object->GetClassName();
    if (!doc::IsXMLText(className.ToUTF16String()))
        return kResultBadKey;
    entry.hasClass = true;
    entry.classID = object->GetClassID();
    entry.className = className.ToUTF16String();
    entry.version = object->GetVersion();
    doc::Node* node = entry.node.get();
    // The child writes into the node on the heap, so its pointer stays good when the entry that
    // owns the node is moved.
    QDR::InterfaceRef<DataWriterImpl> child(new DataWriterImpl(mRoot, node, mDepth + 1));
    return object->Write(*child);
}

QDR::Result DataWriterImpl::WriteObject(const Key& key, QDR::InterfaceRef<ISerializeable> object)
{
    if (!GoodKey(key))
        return kResultBadKey;
    Entry& e = mNode->entries.emplace_back();
    e.kind = Kind::Object;
    e.key = key.ToUTF16String();
    // The entry may move when the object writes siblings into this node
    // (it cannot, but a reference into a vector is not worth the risk).
    const size_t at = mNode->entries.size() - 1;
    Entry filled;
    filled.kind = Kind::Object;
    filled.key = e.key;
    const QDR::Result r = FillObject(filled, object.Get_NoThrow());
    // The entry is stored even when FillObject fails: an object refused for its depth remains as
    // an entry without a class, and one whose Write failed keeps what it had written.
    mNode->entries[at] = std::move(filled);
    return r;
}

QDR::Result DataWriterImpl::WriteItems(const Key& listKey, const WriteItemsFunc& func)
{
    if (!GoodKey(listKey))
        return kResultBadKey;
    Entry& e = mNode->entries.emplace_back();
    e.kind = Kind::List;
    e.key = listKey.ToUTF16String();
    // Without a callback the key still holds an empty list, which ReadItems reports as success.
    if (!func)
        return QDR::kSuccess;
    auto list = ForList(mRoot, mNode, mNode->entries.size() - 1, mDepth);
    return func(*list);
}

QDR::Result DataWriterImpl::WriteItem(const Key& elementKey, uint32_t index, QDR::InterfaceRef<ISerializeable> object)
{
    if (!mIsList)
        return kResultNotAList;
    if (!GoodKey(elementKey))
        return kResultBadKey;
    Entry item;
    item.kind = Kind::Item;
    item.key = elementKey.ToUTF16String();
    item.hasIndex = true;
    item.index = index;
    const QDR::Result r = FillObject(item, object.Get_NoThrow());
    // Items keep the order of the calls. The index is only recorded, neither sorted nor checked
    // for duplicates.
    mNode->entries[mListIndex].items.push_back(std::move(item));
    return r;
}

QDR::InterfaceRef<DataWriter> DataWriterImpl::CreateChildWriter(const Key& key)
{
    if (!GoodKey(key))
        return {};
    Entry& e = mNode->entries.emplace_back();
    e.kind = Kind::Child;
    e.key = key.ToUTF16String();
    e.node = std::make_unique<doc::Node>();
    // The depth passes on unchanged, because only nested objects count toward kMaxObjectDepth, not
    // child nodes.
    return QDR::InterfaceRef<DataWriter>(new DataWriterImpl(mRoot, e.node.get(), mDepth));
}

QDR::InterfaceRef<DataWriter> DataWriterImpl::CreateChildWriter(const Key& key, uint32_t index)
{
    if (!GoodKey(key))
        return {};
    Entry& e = mNode->entries.emplace_back();
    e.kind = Kind::Child;
    e.key = key.ToUTF16String();
    e.hasIndex = true;
    e.index = index;
    e.node = std::make_unique<doc::Node>();
    return QDR::InterfaceRef<DataWriter>(new DataWriterImpl(mRoot, e.node.get(), mDepth));
}

// ---------------------------------------------------------------- reader

QDR::Result DataReaderImpl::ReadValue(const Key& key, SerializeableValueBase& value)
{
    const Entry* e = mNode->Find(Kind::Value, key.ToUTF16String());
    if (!e)
        return kResultKeyNotFound;
    // A wrong type throws, while a missing key or unparsable text comes back as a result code, so
    // callers have to handle both.
    if (e->type != value.GetTypeCode())
        throw exSerializeableTypeMismatch(key, value.GetTypeCode(), e->type);
    return value.FromString(e->text) == Conversion::Result::kSuccess ? QDR::kSuccess : kResultBadValueText;
}

QDR::Result DataReaderImpl::ReadData(const Key& key, std::vector<uint8_t>& bytes)
{
    const Entry* e = mNode->Find(Kind::Data, key.ToUTF16String());
    if (!e)
        return kResultKeyNotFound;
    bytes = e->bytes;
    return QDR::kSuccess;
}

// A null mAllowed means that no class may be made here, whereas the XML parser takes a null set as
// no restriction.
QDR::InterfaceRef<QDR::QDRUnknown> DataReaderImpl::MakeObject(const Entry& entry)
{
    // An empty entry, a class this reader may not make, one nobody
    // registered, or one that cannot read itself: no object.
    if (!entry.hasClass || !mAllowed || !mAllowed->count(entry.classID) || mDepth + 1 > kMaxObjectDepth)
        return {};
    auto object = QDR::CreateClassInstanceRef<ISerializeable>(entry.classID);
    if (!object)
        return {};
    QDR::InterfaceRef<DataReaderImpl> child(new DataReaderImpl(mRoot, entry.node.get(), mAllowed, mDepth + 1));
    object->Read(entry.version, *child);
    return QDR::InterfaceRef<QDR::QDRUnknown>(object.Get());
}

QDR::InterfaceRef<QDR::QDRUnknown> DataReaderImpl::ReadObject(const Key& key)
{
    const Entry* e = mNode->Find(Kind::Object, key.ToUTF16String());
    return e ? MakeObject(*e) : QDR::InterfaceRef<QDR::QDRUnknown>();
}

QDR::Result DataReaderImpl::ReadItems(const Key& listKey, const Inserter& inserter)
{
    const Entry* e = mNode->Find(Kind::List, listKey.ToUTF16String());
    if (!e)
        return kResultKeyNotFound;
    // An item that yields no object still reaches the inserter as a null reference, so the n-th
    // call matches the n-th item. The recorded index is not passed on.
    for (const Entry& item : e->items) {
        auto object = MakeObject(item);
        if (inserter)
            inserter(std::move(object));
    }
    return QDR::kSuccess;
}

QDR::InterfaceRef<DataReader> DataReaderImpl::ChildReader(const Entry* entry)
{
    if (!entry)
        return {};
    return QDR::InterfaceRef<DataReader>(new DataReaderImpl(mRoot, entry->node.get(), mAllowed, mDepth));
}

QDR::InterfaceRef<DataReader> DataReaderImpl::GetChildReader(const Key& key)
{
    // Without an index this finds the first child under the key, whether or not that child was
    // written with one.
    return ChildReader(mNode->FindChild(key.ToUTF16String(), false, 0));
}

QDR::InterfaceRef<DataReader> DataReaderImpl::GetChildReader(const Key& key, uint32_t index)
{
    return ChildReader(mNode->FindChild(key.ToUTF16String(), true, index));
}

QDR::InterfaceRef<DataReader> DataReaderImpl::GetChildReaderAt(uint32_t position)
{
    return ChildReader(mNode->ChildAt(position));
}

bool DataReaderImpl::HasKey(const Key& key)
{
    const auto& k = key.ToUTF16String();
    // Kind::Item is left out because a node uses that lookup slot for its combined child keys, not
    // for plain ones.
    for (Kind kind : {Kind::Value, Kind::Data, Kind::Object, Kind::List, Kind::Child})
        if (mNode->Find(kind, k))
            return true;
    return false;
}

} // namespace BE::detail

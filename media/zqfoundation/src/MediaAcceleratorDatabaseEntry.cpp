/*
 * Models one document's entry: streams by ID, each holding accelerator items by key, with the
 * original path and the content state they belong to. ReadEntryFile restores it from XML and drops
 * items whose files are gone or changed. SetContentState then decides whether the rest is valid,
 * and PurgeIfStale empties a stale entry before AddItem puts in something new. SaveEntry writes
 * only a changed entry. Items of all streams share one flat range of indexes, 256 to a stream, so
 * SerializeIn and SerializeOut must both go through ItemIndex.
 */
#include "zq/MediaAcceleratorDatabaseEntry.h"

#include <algorithm>
#include <cstring>

#include "BE/XMLFile.h"
#include "MediaCacheFolders.h"
#include "QDR/ClassFactory.h"
#include "QDR/File.h"
#include "QDR/PathUtils.h"
#include "qelcore/Debug.h"

namespace Zq {

namespace {

using zereviz::UTF16String;
using zereviz::utility::Guid;
namespace QP = QDR::PathUtils;

const BE::Key kOriginalPathKey("OriginalPath");
const BE::Key kContentStateKey("Item.ContentState");
const BE::Key kStreamCountKey("Stream.Count");
const BE::Key kStreamIDKey("Stream.ID");
const BE::Key kItemCountKey("Item.Count");
const BE::Key kItemPathKey("Item.Path");
const BE::Key kItemKeyKey("Item.Key");
const BE::Key kItemModDateKey("Item.ModDate");
const BE::Key kItemCanBeCopiedKey("Item.CanBeCopied");

// Both numbers start at 1, and item must not pass 256 or it lands in the next stream's range.
// Stream 1 owns 1 to 256; stream 2, item 3 gives 256 + 3 = 259.
uint32_t ItemIndex(uint32_t stream, uint32_t item)
{
    return (stream - 1) * MediaAcceleratorDatabaseEntry::kItemsPerStream + item;
}

// Puts the low byte first whatever the host's byte order, so the stored stamp does not depend on
// the machine: 0x0102 becomes 02 01 and six zero bytes.
std::vector<uint8_t> TimeBytes(int64_t time)
{
    std::vector<uint8_t> bytes(8);
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(uint64_t(time) >> (8 * i));
    return bytes;
}

// False for an invalid path or a file whose time cannot be read; this is how both reading and
// writing drop items without a file.
bool ItemFileTime(const UTF16String& path, int64_t& time)
{
    return QP::IsValidPath(path) && QDR::File::GetLastModificationTime(path, time) >= 0;
}

// Expects path to be normalized already; only the folder is normalized here. The trailing slash
// keeps /cache2/a from passing as inside /cache, and the size test leaves out the folder itself.
bool IsInside(const UTF16String& path, const UTF16String& folder)
{
    if (folder.empty())
        return false;
    const UTF16String base = QP::AddTrailingSlash(QP::ToNormalizedPath(folder));
    return path.size() > base.size() && path.compare(0, base.size(), base) == 0;
}

} // namespace

// Compares the media's current state with the stored one. A mismatch stores the new state but
// keeps the old items, so PurgeIfStale must run before the same state is set again: a second call
// would find the states equal and mark the old items valid.
void MediaAcceleratorDatabaseEntry::SetContentState(const Guid& state)
{
    if (state == mContentState) {
        mValid = true;
    } else {
        mValid = false;
        mContentState = state;
    }
}

// Empties a stale entry and deletes those accelerator files that MayDeleteAcceleratorFile allows.
// Items are forgotten even when their files stay on disk.
void MediaAcceleratorDatabaseEntry::PurgeIfStale()
{
    if (mValid)
        return;
    UTF16String cacheFolder;
    bool folderKnown = true;
    for (auto& [id, stream] : mStreams) {
        for (auto& [key, item] : stream) {
            mChanged = true;
            // Looked up only when there is an item to purge, as the lookup throws without a
            // Backend. After a failure the folder stays empty, IsInside answers false, and only
            // files beside the media can go.
            if (folderKnown && cacheFolder.empty()) {
                try {
                    cacheFolder = detail::GetMediaCacheFilesFolder();
                } catch (const QDR::Exception&) {
                    folderKnown = false;
                }
            }
            // The entry file names the files to delete: only accelerator
            // files where the media layer writes them may go.
            if (!MediaAcceleratorDatabaseEntries::MayDeleteAcceleratorFile(item.path, mOriginalPath, cacheFolder)) {
                zereviz::debug::Trace(zereviz::debug::FormatTraceLine(
                    "Zq", 1, "media cache: not deleting " + zereviz::utility::UTF16to8(item.path)));
                continue;
            }
            if (QDR::File::Delete(item.path) >= 0)
                zereviz::debug::Trace(zereviz::debug::FormatTraceLine(
                    "Zq", 1, "media cache: deleted " + zereviz::utility::UTF16to8(item.path)));
        }
    }
    mStreams.clear();
}

// Returns false only when a new key meets a full stream. Without replace, an existing key keeps
// its item and the call still succeeds.
bool MediaAcceleratorDatabaseEntry::AddItem(const UTF16String& streamID, const AcceleratorItem& item, bool replace)
{
    // Must come before the lookup, since the purge clears mStreams and would invalidate an
    // iterator into it.
    PurgeIfStale();
    auto streamIt = mStreams.find(streamID);
    if (streamIt == mStreams.end()) {
        mStreams[streamID][item.key] = item;
        mChanged = true;
        return true;
    }
    Stream& stream = streamIt->second;
    auto itemIt = stream.find(item.key);
    if (itemIt != stream.end()) {
        // The same path leaves the stored item and mChanged as they are, so SaveEntry can skip the
        // write.
        if (!replace || itemIt->second.path == item.path)
            return true;
        itemIt->second = item;
        mChanged = true;
        return true;
    }
    // The entry file gives a stream 256 item indexes; one more could not be
    // stored and would be lost at the next save.
    if (stream.size() >= kItemsPerStream) {
        // Only a new key gets here; a full stream still takes a replacement for one of its 256
        // keys.
        zereviz::debug::Trace(zereviz::debug::FormatTraceLine(
            "Zq", 1,
            "media cache: stream " + zereviz::utility::UTF16to8(streamID) + " of " +
                zereviz::utility::UTF16to8(mOriginalPath) + " already holds " + std::to_string(kItemsPerStream) +
                " accelerators; not adding " + zereviz::utility::UTF16to8(item.path)));
        return false;
    }
    stream.emplace(item.key, item);
    mChanged = true;
    return true;
}

// Does not look at mValid, unlike GetItems, so the caller has to check IsValid first, as Find
// does.
std::optional<UTF16String> MediaAcceleratorDatabaseEntry::FindItem(const UTF16String& streamID,
                                                                   const UTF16String& key) const
{
    auto streamIt = mStreams.find(streamID);
    if (streamIt == mStreams.end())
        return std::nullopt;
    auto itemIt = streamIt->second.find(key);
    if (itemIt == streamIt->second.end())
        return std::nullopt;
    return itemIt->second.path;
}

// Counts stale items too, so the result tells whether the entry file is still needed only after
// PurgeIfStale.
size_t MediaAcceleratorDatabaseEntry::CountItems() const
{
    size_t count = 0;
    for (const auto& entry : mStreams)
        count += entry.second.size();
    return count;
}

std::vector<UTF16String> MediaAcceleratorDatabaseEntry::GetStreamIDs() const
{
    std::vector<UTF16String> ids;
    for (const auto& entry : mStreams)
        ids.push_back(entry.first);
    return ids;
}

// Returns copies, so the caller may change the entry while going through them. A stale entry gives
// an empty list.
std::vector<AcceleratorItem> MediaAcceleratorDatabaseEntry::GetItems(const UTF16String& streamID) const
{
    std::vector<AcceleratorItem> items;
    auto streamIt = mStreams.find(streamID);
    if (!mValid || streamIt == mStreams.end())
        return items;
    for (const auto& entry : streamIt->second)
        items.push_back(entry.second);
    return items;
}

// The path and state come first, and a stale entry without changes ends there, with no stream
// count. Otherwise each stream is written, even one left with no items, so that the stream count
// holds.
QDR::Result MediaAcceleratorDatabaseEntry::SerializeOut(BE::DataWriter& writer)
{
    writer.WriteValue(kOriginalPathKey, BE::SerializeableValue<UTF16String>(mOriginalPath));
    writer.WriteValue(kContentStateKey, BE::SerializeableValue<Guid>(mContentState));
    if (!mValid && !mChanged)
        return QDR::kSuccess;
    writer.WriteValue(kStreamCountKey, BE::SerializeableValue<uint32_t>(uint32_t(mStreams.size())));
    uint32_t n = 0;
    for (const auto& [id, stream] : mStreams) {
        ++n;
        writer.WriteValue(BE::CreateKeyWithIndex(kStreamIDKey, n), BE::SerializeableValue<UTF16String>(id));
        uint32_t j = 0;
        for (const auto& [key, item] : stream) {
            // Stream n owns 256 indexes; more items would land on the next
            // stream's, so they are not stored.
            if (j == kItemsPerStream)
                break;
            int64_t time = 0;
            if (!ItemFileTime(item.path, time))
                continue;
            // The index advances only after the file test, so no gaps arise. If the second of
            // three items in stream 2 has no file, the other two get 257 and 258, and the count
            // below is 2.
            const uint32_t index = ItemIndex(n, ++j);
            writer.WriteValue(BE::CreateKeyWithIndex(kItemPathKey, index),
                              BE::SerializeableValue<UTF16String>(item.path));
            writer.WriteValue(BE::CreateKeyWithIndex(kItemKeyKey, index),
                              BE::SerializeableValue<UTF16String>(item.key));
            // The stamp is the file's time at this save; SerializeIn compares it with the file
            // again.
            writer.WriteData(BE::CreateKeyWithIndex(kItemModDateKey, index), TimeBytes(time));
            writer.WriteValue(BE::CreateKeyWithIndex(kItemCanBeCopiedKey, index),
                              BE::SerializeableValue<bool>(item.canBeCopied));
        }
        // Written after the items, because j counts only those really stored.
        writer.WriteValue(BE::CreateKeyWithIndex(kItemCountKey, n), BE::SerializeableValue<uint32_t>(j));
    }
    return QDR::kSuccess;
}

// Rebuilds the streams from the flat indexes and checks each item against its file. It does not
// set mValid, so SetContentState must follow before the entry's validity means anything.
QDR::Result MediaAcceleratorDatabaseEntry::SerializeIn(uint32_t version, BE::DataReader& reader)
{
    BE::SerializeableValue<UTF16String> original(mOriginalPath);
    reader.ReadValue(kOriginalPathKey, original);
    mOriginalPath = original.GetValue();
    // For versions below 3 no state is read; the one the object was created with stays and is
    // compared like a stored one.
    if (version >= 3) {
        BE::SerializeableValue<Guid> state(mContentState);
        reader.ReadValue(kContentStateKey, state);
        mContentState = state.GetValue();
    }
    BE::SerializeableValue<uint32_t> streamCount(0);
    reader.ReadValue(kStreamCountKey, streamCount);
    for (uint32_t n = 1; n <= streamCount.GetValue(); ++n) {
        // Starts from the stream's zero-based number as text, the same form the numeric overloads
        // look up: the stream at n = 1 starts as number 0.
        BE::SerializeableValue<UTF16String> id(zereviz::utility::NumberToString(n - 1));
        reader.ReadValue(BE::CreateKeyWithIndex(kStreamIDKey, n), id);
        BE::SerializeableValue<uint32_t> itemCount(0);
        reader.ReadValue(BE::CreateKeyWithIndex(kItemCountKey, n), itemCount);
        // A count past the stream's own indexes would read the next stream's items.
        const uint32_t m = std::min(itemCount.GetValue(), kItemsPerStream);
        Stream stream;
        for (uint32_t j = 1; j <= m; ++j) {
            const uint32_t index = ItemIndex(n, j);
            BE::SerializeableValue<UTF16String> path, key;
            BE::SerializeableValue<bool> canBeCopied(false);
            std::vector<uint8_t> stamp;
            reader.ReadValue(BE::CreateKeyWithIndex(kItemPathKey, index), path);
            reader.ReadValue(BE::CreateKeyWithIndex(kItemKeyKey, index), key);
            reader.ReadData(BE::CreateKeyWithIndex(kItemModDateKey, index), stamp);
            reader.ReadValue(BE::CreateKeyWithIndex(kItemCanBeCopiedKey, index), canBeCopied);
            int64_t time = 0;
            // An item is kept only if its file still has the very time stored at the save. An
            // empty stamp never equals the eight bytes, so it drops the item too. The change mark
            // makes the next SaveEntry write the entry without it.
            if (!ItemFileTime(path.GetValue(), time) || stamp != TimeBytes(time)) {
                mChanged = true;
                continue;
            }
            // emplace keeps the first of two items with the same key.
            stream.emplace(key.GetValue(), AcceleratorItem{path.GetValue(), key.GetValue(), canBeCopied.GetValue()});
        }
        mStreams.emplace(id.GetValue(), std::move(stream));
    }
    return QDR::kSuccess;
}

namespace MediaAcceleratorDatabaseEntries {

// Each document ID has one file. The content state is stored inside and is not part of the name,
// so an entry for newer content overwrites the older one.
UTF16String EntryPath(const Guid& documentID)
{
    return QP::AddTrailingSlash(detail::GetMediaCacheDatabaseFolder()) + documentID.AsString() + kEntryExtension;
}

MediaAcceleratorDatabaseEntryRef NewEntry(const Guid& contentState)
{
    MediaAcceleratorDatabaseEntryRef entry(new MediaAcceleratorDatabaseEntry());
    entry->SetContentState(contentState);
    return entry;
}

// Returns null when the file cannot be read, has no root or holds another type of object; a
// missing reader class throws instead.
MediaAcceleratorDatabaseEntryRef ReadEntryFile(const UTF16String& path)
{
    auto reader = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
    if (!reader)
        throw QDR::NullInterfaceException();
    // Set before the read, so that the limit to the entry class applies to it.
    reader->SetAllowedClasses({kMediaAcceleratorDatabaseEntryClassID});
    if (!QDR::ResultSucceeded(reader->ReadFromFile(path)))
        return {};
    auto root = reader->GetDataReader();
    if (!root)
        return {};
    return QDR::QueryInterfaceRef<MediaAcceleratorDatabaseEntry>(root->ReadObject(kEntryKey));
}

// The result may be null, when there is no readable entry, or stale, when the stored state
// differs; callers have to reckon with both.
MediaAcceleratorDatabaseEntryRef LoadEntry(const Guid& documentID, const Guid& contentState)
{
    const UTF16String path = EntryPath(documentID);
    if (!QP::ExistsOnDisk(path))
        return {};
    MediaAcceleratorDatabaseEntryRef entry = ReadEntryFile(path);
    if (entry)
        entry->SetContentState(contentState);
    return entry;
}

// Without a marked change it writes nothing and returns 0, and the entry's original path is not
// updated either.
QDR::Result SaveEntry(const MediaAcceleratorDatabaseEntryRef& entry, const Guid& documentID,
                      const UTF16String& originalPath)
{
    if (!entry->IsChanged())
        return 0;
    const UTF16String path = EntryPath(documentID);
    entry->SetOriginalPath(originalPath);
    auto writer = QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
    if (!writer)
        throw QDR::NullInterfaceException();
    auto root = writer->GetDataWriter();
    root->WriteObject(kEntryKey, QDR::InterfaceRef<BE::ISerializeable>(entry.Get()));
    return writer->WriteToFile(path);
}

// Allows an existing file, not a directory, at any depth inside the cache folder or directly in
// the media's own folder. For media /m/a.wav that admits /m/a.x but not /m/sub/a.x. Both sides are
// normalized first, because the comparison is of plain text.
bool MayDeleteAcceleratorFile(const UTF16String& path, const UTF16String& originalPath,
                              const UTF16String& cacheFilesFolder)
{
    if (!QP::IsValidPath(path) || !QP::ExistsOnDisk(path) || QP::IsDirectory(path))
        return false;
    const UTF16String normalized = QP::ToNormalizedPath(path);
    if (IsInside(normalized, cacheFilesFolder))
        return true;
    // Beside the media: in its own folder, not below it.
    if (originalPath.empty())
        return false;
    const UTF16String mediaFolder = QP::GetFullDirectoryPart(QP::ToNormalizedPath(originalPath));
    return !mediaFolder.empty() && QP::GetFullDirectoryPart(normalized) == mediaFolder;
}

} // namespace MediaAcceleratorDatabaseEntries
} // namespace Zq

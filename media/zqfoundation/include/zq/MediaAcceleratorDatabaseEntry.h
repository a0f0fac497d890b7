// The record of one media document's accelerator files: the media's path,
// the content state the accelerators were made for, and per stream the
// files by key. Each entry is a file "<document ID>.frwdb" in the media
// cache database folder.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "BE/Serialization.h"
#include "QDR/ObjectImpl.h"
#include "zq/Catalogue.h"

namespace Zq {

struct AcceleratorItem {
    zereviz::UTF16String path;
    zereviz::UTF16String key;
    bool canBeCopied = false;
};

class MediaAcceleratorDatabaseEntry : public QDR::ObjectImpl<MediaAcceleratorDatabaseEntry, BE::ISerializeable> {
public:
    using Stream = std::map<zereviz::UTF16String, AcceleratorItem>;
    using Streams = std::map<zereviz::UTF16String, Stream>;

    static constexpr QDR::IID kIID = kIID_MediaAcceleratorDatabaseEntry;
    static constexpr uint32_t kVersion = 3;
    inline static const char kClassName[] = "MediaAcceleratorDatabaseEntry";
    // Item indexes of stream n run from (n - 1) * kItemsPerStream + 1.
    static constexpr uint32_t kItemsPerStream = 256;

    // Equal to the stored state: valid; otherwise not valid, and the given
    // state is stored.
    void SetContentState(const zereviz::utility::Guid& state);
    const zereviz::utility::Guid& GetContentState() const { return mContentState; }
    bool IsValid() const { return mValid; }
    bool IsChanged() const { return mChanged; }
    // When not valid: deletes the item files this entry may delete and
    // empties the streams.
    void PurgeIfStale();
    // False, with a trace, when the stream already holds kItemsPerStream
    // items and the key is new: the entry file has no index for one more.
    bool AddItem(const zereviz::UTF16String& streamID, const AcceleratorItem& item, bool replace);
    std::optional<zereviz::UTF16String> FindItem(const zereviz::UTF16String& streamID,
                                                 const zereviz::UTF16String& key) const;
    size_t CountItems() const;
    std::vector<zereviz::UTF16String> GetStreamIDs() const;
    // None when the entry is not valid.
    std::vector<AcceleratorItem> GetItems(const zereviz::UTF16String& streamID) const;
    const zereviz::UTF16String& GetOriginalPath() const { return mOriginalPath; }
    void SetOriginalPath(const zereviz::UTF16String& path) { mOriginalPath = path; }

    // BE::ISerializeable
    QDR::Result Read(uint32_t version, BE::DataReader& reader) override { return SerializeIn(version, reader); }
    QDR::Result Write(BE::DataWriter& writer) override { return SerializeOut(writer); }
    uint32_t GetVersion() override { return kVersion; }
    QDR::CLSID GetClassID() override { return kMediaAcceleratorDatabaseEntryClassID; }
    QDR::ImmutableString GetClassName() override { return kClassName; }
    QDR::ImmutableString GetClassNameW() { return kClassName; }

    QDR::Result SerializeOut(BE::DataWriter& writer);
    QDR::Result SerializeIn(uint32_t version, BE::DataReader& reader);

    QDR::InterfaceRef<MediaAcceleratorDatabaseEntry> GetSelfReference()
    {
        return QDR::InterfaceRef<MediaAcceleratorDatabaseEntry>(this);
    }
    void* QueryOtherInterface(const QDR::IID& iid)
    {
        return iid == kIID ? static_cast<BE::ISerializeable*>(this) : nullptr;
    }

private:
    zereviz::utility::Guid mContentState;
    zereviz::UTF16String mOriginalPath;
    Streams mStreams;
    bool mValid = true;
    bool mChanged = false;
};

using MediaAcceleratorDatabaseEntryRef = QDR::InterfaceRef<MediaAcceleratorDatabaseEntry>;

namespace MediaAcceleratorDatabaseEntries {
inline constexpr char16_t kEntryExtension[] = u".frwdb";
inline const BE::Key kEntryKey{"MediaAcceleratorDatabaseEntry"};

// "<database folder>/<document ID>.frwdb".
zereviz::UTF16String EntryPath(const zereviz::utility::Guid& documentID);
// A new entry holding the content state; like any entry given a state that
// differs from the one it held, it counts as not valid unless the state is
// the default one.
MediaAcceleratorDatabaseEntryRef NewEntry(const zereviz::utility::Guid& contentState);
// Reads an entry file; empty when there is no readable entry in it.
MediaAcceleratorDatabaseEntryRef ReadEntryFile(const zereviz::UTF16String& path);
// The document's entry checked against the content state; empty when none.
MediaAcceleratorDatabaseEntryRef LoadEntry(const zereviz::utility::Guid& documentID,
                                           const zereviz::utility::Guid& contentState);
// 0 when unchanged, else the result of writing the file.
QDR::Result SaveEntry(const MediaAcceleratorDatabaseEntryRef& entry, const zereviz::utility::Guid& documentID,
                      const zereviz::UTF16String& originalPath);
// Whether a cleaning may delete an accelerator file: a regular file under
// the media cache files folder or in the media's own folder.
bool MayDeleteAcceleratorFile(const zereviz::UTF16String& path, const zereviz::UTF16String& originalPath,
                              const zereviz::UTF16String& cacheFilesFolder);
} // namespace MediaAcceleratorDatabaseEntries

} // namespace Zq

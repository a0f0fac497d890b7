// "EquivalentXMPPaths.xml": the groups of equivalent XMP paths, kept in the
// preferences folder so that the toolkit is probed once per installation.
#include "BE/XMLFile.h"
#include "QDR/ClassFactory.h"
#include "qelcore/FileSupport.h"
#include "qelcore/SafeSave.h"
#include "tunedeck/metadata/MetadataSupport.h"

namespace QVTUI {
namespace {

// The XML document has one Set node per group and, under it, one Path node per path, each carrying
// the five values keyed below. The writer and the reader share these keys, so changing one makes
// values in files already saved unreachable.
const char16_t kEquivalentPathsFile[] = u"EquivalentXMPPaths.xml";
const QDR::ImmutableString kSetKey("Set");
const QDR::ImmutableString kPathKey("Path");
const QDR::ImmutableString kInternalKey("Internal");
const QDR::ImmutableString kNamespaceKey("Namespace");
const QDR::ImmutableString kPathDescriptionKey("PathDescription");
const QDR::ImmutableString kEntryNameKey("EntryName");
const QDR::ImmutableString kParentIdKey("ParentId");

zereviz::filesupport::File EquivalentPathsFile()
{
    return zereviz::filesupport::File(zereviz::filesupport::Dir::PrefDir(), kEquivalentPathsFile);
}

// Turns a null interface reference into a NullInterfaceException at the point of use. After one
// checked use the callers go on with the plain arrow operator on the same reference.
template <class T>
T& Checked(const QDR::InterfaceRef<T>& ref)
{
    if (!ref)
        throw QDR::NullInterfaceException();
    return *ref.Get();
}

// Path strings are UTF-8 in memory and UTF-16 in the file; ReadString makes the opposite
// conversion.
void WriteString(BE::DataWriter& writer, const QDR::ImmutableString& key, const std::string& utf8)
{
    writer.WriteValue(key, BE::SerializeableValue<zereviz::UTF16String>(zereviz::utility::UTF8to16(utf8)));
}

std::string ReadString(BE::DataReader& reader, const QDR::ImmutableString& key)
{
    BE::SerializeableValue<zereviz::UTF16String> value;
    reader.ReadValue(key, value);
    return zereviz::utility::UTF16to8(value.GetValue());
}

} // namespace

// Builds the whole tree in memory, writes it to the safe save's temporary file and commits last.
// An exception on the way skips the commit.
void WriteEquivalentPaths(const PathGroups& groups)
{
    auto writer = QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
    // A fresh installation may not have its preferences folder yet.
    const zereviz::filesupport::Dir folder = zereviz::filesupport::Dir::PrefDir();
    if (!folder.Exists())
        folder.Create();
    // The safe save is opened first, so a missing writer still opens it.
    zereviz::filesupport::SafeSave save(EquivalentPathsFile());
    auto root = Checked(writer).GetDataWriter();
    uint32_t i = 0;
    // Child numbers follow the iteration order and have no gaps, which the reader depends on to
    // find the end. Two groups become Set 0 and Set 1.
    for (const PathSet& group : groups) {
        auto set = Checked(root).CreateChildWriter(kSetKey, i);
        uint32_t j = 0;
        for (const qelmetadata::Path& path : group) {
            auto node = Checked(set).CreateChildWriter(kPathKey, j);
            BE::DataWriter& w = Checked(node);
            w.WriteValue(kInternalKey, BE::SerializeableValue<bool>(path.Internal));
            WriteString(w, kNamespaceKey, path.Namespace);
            WriteString(w, kPathDescriptionKey, path.PathDescription);
            WriteString(w, kEntryNameKey, path.EntryName);
            WriteString(w, kParentIdKey, path.ParentId);
            ++j;
        }
        ++i;
    }
    // Negative results mean failure. The throw has to come before Commit, so that an incomplete
    // temporary file is not committed.
    const QDR::Result result = writer->WriteToFile(save.GetTempFile());
    if (result < 0)
        throw QDR::Exception(u"The equivalent paths could not be written.", result);
    save.Commit();
}

// The result tells whether the file exists, not whether it gave any groups: a file that cannot be
// read, or has no root, returns true and leaves the argument untouched. Groups are added to those
// already in the argument, which is not cleared here.
bool ReadEquivalentPaths(PathGroups& groups)
{
    auto reader = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
    const zereviz::filesupport::File file = EquivalentPathsFile();
    if (!file.Exists())
        return false;
    // The file holds only nodes and values: no class may be made from it.
    Checked(reader).SetAllowedClasses({});
    if (reader->ReadFromFile(file.FullPath()) < 0)
        return true;
    auto root = reader->GetDataReader();
    if (!root)
        return true;
    bool internal = false; // a node without the value reads as false
    // There is no stored count; the first index without a child ends the loop. With Set 0 and Set
    // 1 in the file, index 2 returns nothing and stops it. The Path nodes below are walked in the
    // same way.
    for (uint32_t i = 0;; ++i) {
        auto set = root->GetChildReaderAt(i);
        if (!set)
            break;
        PathSet group;
        for (uint32_t j = 0;; ++j) {
            auto node = set->GetChildReaderAt(j);
            if (!node)
                break;
            BE::SerializeableValue<bool> flag(internal);
            node->ReadValue(kInternalKey, flag);
            internal = flag.GetValue();
            qelmetadata::Path path;
            path.Internal = internal;
            path.Namespace = ReadString(*node.Get(), kNamespaceKey);
            path.PathDescription = ReadString(*node.Get(), kPathDescriptionKey);
            path.EntryName = ReadString(*node.Get(), kEntryNameKey);
            path.ParentId = ReadString(*node.Get(), kParentIdKey);
            group.insert(path); // an equal path already read stays
        }
        // A Set node without Path nodes is inserted too, as an empty group.
        groups.insert(group);
    }
    return true;
}

} // namespace QVTUI

// What the metadata dialogs share: the buffer provider that lets the
// metadata view edit a packet, the template algorithms over the metadata
// schemas, template files and the dialog's template cache, and the view's
// set-up with its groups of equivalent paths. UI thread only; nothing here
// is locked.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include <boost/shared_ptr.hpp>

#include "QDR/Exceptions.h"
#include "TollanXMP/TollanXMP.h"
#include "qelcore/String.h"
#include "qelmetadata/Metadata.h"
#include "qelmetadata/Provider.h"
#include "qelui/ui/Node.h"
#include "tunedeck/TuneDeck.h"

namespace QVTUI {

using XMPObject = TXMPMeta<std::string>;
using PathSet = std::set<qelmetadata::Path>;

// ---- the buffer provider --------------------------------------------------------------------------------

// A provider over the object parsed from a packet; the view's edits stay in
// that object until the owner takes them out with GetBuffer.
class MetadataBufferProvider : public qelmetadata::BufferProviderImpl {
public:
    explicit MetadataBufferProvider(const std::string& packet);
    // No bytes (a null pointer): a provider without an object.
    MetadataBufferProvider(const char* bytes, std::size_t length);
    ~MetadataBufferProvider() override;
    void PrepareChanges(const std::vector<qelmetadata::Path>& paths) override;
    void ChangesWritten() override;

    // The object serialised now (empty without an object). The next call
    // overwrites the string the reference names.
    const std::string& GetBuffer();

private:
    std::string mPacket;
};
using MetadataBufferProviderPtr = boost::shared_ptr<MetadataBufferProvider>;

// An empty object serialised as GetBuffer serialises.
std::string& CreateEmptyXMPPacket(std::string& packet);
// Serialised with options 0, padding 0, default newline and indent.
std::string SerializePacket(const XMPObject& object);

// ---- applying templates ----------------------------------------------------------------------------------

struct TemplateData {
    qelmetadata::SchemaList ValuedSchemas;
    PathSet ValuedPaths;
    std::string Packet;
};
using TemplateDataPtr = boost::shared_ptr<const TemplateData>;

// Walk modes of WalkStructureFields.
enum WalkMode : int {
    kWalkWrite = 0,          // writing a template
    kWalkReadPaths = 1,      // reading a template's paths
    kWalkCollectValued = 2,  // collecting valued fields
    kWalkRemoveValued = 3,   // removing valued fields
    kWalkCollectPresent = 4, // collecting present fields
};

void BuildSchemaList(qelmetadata::SchemaList& list, bool leaveOutFlagged);
const qelmetadata::SchemaList& GetTemplateSchemas();
const qelmetadata::SchemaList& GetExportTemplateSchemas();
boost::shared_ptr<qelmetadata::TypeDefinition> ResolvePropertyType(const qelmetadata::PropertyDefinition& def,
                                                                   std::string& typeId, bool& simple);
boost::shared_ptr<qelmetadata::TypeDefinition> ResolvePropertyType(const qelmetadata::FieldDefinition& def,
                                                                   std::string& typeId, bool& simple);
bool WalkStructureFields(XMPObject& object, const qelmetadata::Path& parent,
                         const boost::shared_ptr<qelmetadata::TypeDefinition>& type, PathSet& paths, int mode);
const PathSet& GetInternalPaths();
const PathSet& GetDocumentIdentifierPaths();
void BuildTemplatePacket(XMPObject& object, const PathSet& included);
void GetTemplatePaths(XMPObject& object, PathSet& paths);
TemplateDataPtr ParseTemplatePacket(const std::string& packet, PathSet& included);
XMPObject& GetInternalTemplate();
void RemoveTemplateValues(XMPObject& object, const TemplateData& data);

// ---- template files ----------------------------------------------------------------------------------------

class FileNotFoundException : public QDR::Exception {
public:
    const char* what() const noexcept override { return "The template file doesn't exist."; }
};

struct TemplateEntry {
    PathSet IncludedPaths;
    boost::shared_ptr<qelmetadata::MetaDataProvider> Provider;
    TemplateDataPtr Data;
};

// From a template's full path to its entry; looking up a new path makes an
// empty slot. The empty path is "All Metadata".
using TemplateCache = std::map<zereviz::UTF16String, std::optional<TemplateEntry>>;

// The bytes up to the first zero byte, parsed. An empty path is the empty
// template; a missing file raises FileNotFoundException, an empty one
// std::exception, a packet that does not parse XMP_Error.
TemplateDataPtr ReadTemplateFile(const zereviz::UTF16String& path, PathSet& included);

// ---- the view's set-up ---------------------------------------------------------------------------------------

// Groups of equivalent paths, each of at least two members when probed.
using PathGroups = std::set<PathSet>;
using EquivalenceMap = std::map<qelmetadata::Path, boost::shared_ptr<PathSet>>;

// The archives' custom controls: "MetadataView" and "UI_SearchBox".
qelui::ui::UI_NodeRef CreateMetadataControl(const zereviz::UTF16String& className);
// The process-wide groups: read from the file, or probed and written.
const PathGroups& GetEquivalentPaths();
void MakeEquivalenceMap(const PathGroups& groups, EquivalenceMap& map);

// Adds the groups of "EquivalentXMPPaths.xml" in the preferences folder;
// false only when the file does not exist.
TUNEDECK_EXPORT bool ReadEquivalentPaths(PathGroups& groups);
// Replaces the file with the groups; the old file stays whole on failure.
TUNEDECK_EXPORT void WriteEquivalentPaths(const PathGroups& groups);

namespace testing {
// Forgets the process-wide groups, as a new process would.
void ResetEquivalentPaths();
// How often the toolkit was probed for the groups.
int GetEquivalentProbeCount();
} // namespace testing

} // namespace QVTUI

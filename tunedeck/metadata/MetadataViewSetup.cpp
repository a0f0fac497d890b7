// The archives' custom controls and the view's groups of equivalent paths.
#include "qelmetadataui/MetadataView.h"
#include "qelui/controls/HotText.h"
#include "tunedeck/metadata/MetadataSupport.h"

namespace QVTUI {
namespace {

PathGroups gGroups;
int gProbeCount = 0;

bool InSomeGroup(const PathGroups& groups, const qelmetadata::Path& path)
{
    for (const PathSet& group : groups)
        if (group.count(path))
            return true;
    return false;
}

} // namespace

qelui::ui::UI_NodeRef CreateMetadataControl(const zereviz::UTF16String& className)
{
    if (className == u"MetadataView") {
        const auto& schemas = GetTemplateSchemas();
        qelui::ui::NodeRef<qelmetadataui::MetadataView> view(
            new qelmetadataui::MetadataView(schemas.begin(), schemas.end()));
        EquivalenceMap map;
        MakeEquivalenceMap(GetEquivalentPaths(), map);
        view->SetEquivalenceMap(map);
        return qelui::ui::UI_NodeRef(view.get());
    }
    if (className == u"UI_SearchBox")
        return qelui::ui::UI_NodeRef(static_cast<qelui::ui::UI_Node*>(new ::qelui::controls::UI_SearchBox(false)));
    return {};
}

const PathGroups& GetEquivalentPaths()
{
    if (!gGroups.empty())
        return gGroups;
    if (ReadEquivalentPaths(gGroups))
        return gGroups;
    ++gProbeCount;
    const auto& schemas = GetTemplateSchemas();
    for (const auto& schema : schemas) {
        for (const auto& property : schema->Properties) {
            const qelmetadata::Path path = qelmetadata::CreatePathFromSchemaProperty(*schema, *property);
            if (InSomeGroup(gGroups, path))
                continue;
            PathSet group;
            XMPObject probe;
            probe.SetProperty(schema->NamespaceURI.c_str(), property->Name.c_str(), "", 0);
            for (const auto& other : schemas)
                for (const auto& candidate : other->Properties)
                    if (probe.DoesPropertyExist(other->NamespaceURI.c_str(), candidate->Name.c_str()))
                        group.insert(qelmetadata::CreatePathFromSchemaProperty(*other, *candidate));
            if (group.size() > 1)
                gGroups.insert(group);
        }
    }
    WriteEquivalentPaths(gGroups);
    return gGroups;
}

void MakeEquivalenceMap(const PathGroups& groups, EquivalenceMap& map)
{
    map.clear();
    for (const PathSet& group : groups) {
        auto shared = boost::shared_ptr<PathSet>(new PathSet(group));
        for (const qelmetadata::Path& p : group)
            map[p] = shared;
    }
}

namespace testing {
void ResetEquivalentPaths() { gGroups.clear(); }
int GetEquivalentProbeCount() { return gProbeCount; }
} // namespace testing

} // namespace QVTUI

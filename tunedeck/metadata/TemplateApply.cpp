// Templates against the metadata schemas: which properties a template can
// name, which are internal, and how a set of paths becomes a template
// packet and back.
#include "tunedeck/metadata/MetadataSupport.h"

using qelmetadata::Path;
using qelmetadata::SchemaDefinition;
using qelmetadata::SchemaList;
using qelmetadata::TypeDefinition;

namespace QVTUI {
namespace {

SchemaList gTemplateSchemas;
SchemaList gExportTemplateSchemas;
PathSet gInternalPaths;
PathSet gDocumentIdentifierPaths;

bool InSet(const PathSet& paths, const Path& path) { return paths.count(path) != 0; }

boost::shared_ptr<qelmetadata::PropertyDefinition> FindProperty(const SchemaDefinition& schema, const std::string& name)
{
    for (const auto& p : schema.Properties)
        if (p->Name == name)
            return p;
    return {};
}

template <class Definition>
boost::shared_ptr<TypeDefinition> Resolve(const Definition& def, std::string& typeId, bool& simple)
{
    simple = true;
    if (def.TypeId) {
        typeId = *def.TypeId;
        const auto prim = qelmetadata::PrimitiveTypeIdAsPrimitiveType(typeId);
        auto td = qelmetadata::TypeIdDefinition(typeId);
        if (!prim && td) {
            if (!td->Primitive) {
                simple = false;
                typeId = td->TypeId;
                return td;
            }
            typeId = qelmetadata::PrimitiveTypeAsPrimitiveTypeId(*td->Primitive);
            return td;
        }
        return td;
    }
    if (def.Primitive) {
        typeId = qelmetadata::PrimitiveTypeAsPrimitiveTypeId(*def.Primitive);
        return qelmetadata::TypeIdDefinition(typeId);
    }
    return {};
}

} // namespace

void BuildSchemaList(SchemaList& list, bool leaveOutFlagged)
{
    list.clear();
    for (const auto& schema : qelmetadata::CommonSchemaDefinitions()) {
        auto copy = boost::shared_ptr<SchemaDefinition>(new SchemaDefinition());
        copy->NamespaceURI = schema->NamespaceURI;
        for (const auto& p : schema->Properties) {
            if (p->Name == "altTimecode" || (leaveOutFlagged && p->ComputedByOutput))
                continue;
            copy->Properties.push_back(
                boost::shared_ptr<qelmetadata::PropertyDefinition>(new qelmetadata::PropertyDefinition(*p)));
        }
        if (!copy->Properties.empty())
            list.push_back(copy);
    }
}

const SchemaList& GetTemplateSchemas()
{
    if (gTemplateSchemas.empty())
        BuildSchemaList(gTemplateSchemas, false);
    return gTemplateSchemas;
}

const SchemaList& GetExportTemplateSchemas()
{
    if (gExportTemplateSchemas.empty())
        BuildSchemaList(gExportTemplateSchemas, true);
    return gExportTemplateSchemas;
}

boost::shared_ptr<TypeDefinition> ResolvePropertyType(const qelmetadata::PropertyDefinition& def, std::string& typeId,
                                                      bool& simple)
{
    return Resolve(def, typeId, simple);
}

boost::shared_ptr<TypeDefinition> ResolvePropertyType(const qelmetadata::FieldDefinition& def, std::string& typeId,
                                                      bool& simple)
{
    return Resolve(def, typeId, simple);
}

bool WalkStructureFields(XMPObject& object, const Path& parent, const boost::shared_ptr<TypeDefinition>& type,
                         PathSet& paths, int mode)
{
    bool result = mode == kWalkRemoveValued;
    if (!type)
        return result;
    const char* ns = parent.Namespace.c_str();
    const char* structName = parent.PathDescription.c_str();
    for (const auto& field : type->Fields) {
        const Path fp = qelmetadata::CreatePathFromStructureField(parent, field);
        std::string typeId;
        bool simple = true;
        const auto fieldType = ResolvePropertyType(field, typeId, simple);
        const bool inPaths = InSet(paths, fp);
        const char* fns = field.NamespaceURI.c_str();
        const char* fname = field.Name.c_str();
        switch (mode) {
        case kWalkWrite:
            if (!inPaths)
                object.DeleteStructField(ns, structName, fns, fname);
            else if (!simple)
                WalkStructureFields(object, fp, fieldType, paths, mode);
            else if (!object.DoesStructFieldExist(ns, structName, fns, fname))
                object.SetStructField(ns, structName, fns, fname, "", 0);
            break;
        case kWalkReadPaths:
            if (simple) {
                if (object.DoesStructFieldExist(ns, structName, fns, fname)) {
                    paths.insert(fp);
                    result = true;
                }
            } else {
                if (WalkStructureFields(object, fp, fieldType, paths, mode))
                    result = true;
                // Once a sibling set the result, later structures are added too.
                if (result)
                    paths.insert(fp);
            }
            break;
        case kWalkCollectValued:
            if (simple) {
                std::string value;
                if (object.GetStructField(ns, structName, fns, fname, &value, nullptr) && !value.empty()) {
                    paths.insert(fp);
                    result = true;
                }
            } else if (WalkStructureFields(object, fp, fieldType, paths, mode)) {
                result = true;
            }
            break;
        case kWalkRemoveValued:
            if (inPaths)
                object.DeleteStructField(ns, structName, fns, fname);
            else if (simple || !WalkStructureFields(object, fp, fieldType, paths, mode))
                result = false;
            break;
        case kWalkCollectPresent:
            if (simple) {
                if (object.DoesStructFieldExist(ns, structName, fns, fname))
                    paths.insert(fp);
            } else {
                WalkStructureFields(object, fp, fieldType, paths, mode);
            }
            break;
        default: object.DeleteStructField(ns, structName, fns, fname); break;
        }
    }
    return result;
}

const PathSet& GetInternalPaths()
{
    if (!gInternalPaths.empty())
        return gInternalPaths;
    for (const auto& schema : GetTemplateSchemas()) {
        for (const Path& child : qelmetadata::ChildPaths(*schema)) {
            const auto def = FindProperty(*schema, child.EntryName);
            if (!def || !child.Internal)
                continue;
            std::string typeId;
            bool simple = true;
            ResolvePropertyType(*def, typeId, simple);
            if (!simple) {
                gInternalPaths.insert(child);
                for (const Path& leaf : qelmetadata::DescendantLeafPaths(child))
                    gInternalPaths.insert(leaf);
            } else {
                gInternalPaths.insert(child);
                if (child.EntryName == "DocumentID" || child.EntryName == "InstanceID")
                    gDocumentIdentifierPaths.insert(child);
            }
        }
    }
    return gInternalPaths;
}

const PathSet& GetDocumentIdentifierPaths()
{
    if (gDocumentIdentifierPaths.empty())
        GetInternalPaths();
    return gDocumentIdentifierPaths;
}

void BuildTemplatePacket(XMPObject& object, const PathSet& included)
{
    for (const auto& schema : GetTemplateSchemas()) {
        for (const Path& child : qelmetadata::ChildPaths(*schema)) {
            const char* ns = child.Namespace.c_str();
            const char* name = child.EntryName.c_str();
            const auto def = FindProperty(*schema, child.EntryName);
            if (!InSet(included, child)) {
                // An alias has no value of its own: deleting it would delete
                // its base, which the set may well include.
                if (!def || !def->IsAlias)
                    object.DeleteProperty(ns, name);
                continue;
            }
            if (!def)
                continue;
            std::string typeId;
            bool simple = true;
            const auto type = ResolvePropertyType(*def, typeId, simple);
            if (!simple) {
                PathSet paths = included;
                WalkStructureFields(object, child, type, paths, kWalkWrite);
            } else if (!object.DoesPropertyExist(ns, name)) {
                const std::string value = (typeId == "bag" || typeId == "seq") ? ";" : "";
                if (!qelmetadata::SetValue(object, child, value))
                    object.SetProperty(ns, name, "", 0);
            }
        }
    }
    object.DeleteProperty(kXMP_NS_XMP_MM, "History");
}

void GetTemplatePaths(XMPObject& object, PathSet& paths)
{
    for (const auto& schema : GetTemplateSchemas()) {
        for (const Path& child : qelmetadata::ChildPaths(*schema)) {
            const auto def = FindProperty(*schema, child.EntryName);
            if (!def)
                continue;
            std::string typeId;
            bool simple = true;
            const auto type = ResolvePropertyType(*def, typeId, simple);
            if (!simple) {
                if (WalkStructureFields(object, child, type, paths, kWalkReadPaths))
                    paths.insert(child);
            } else if (object.DoesPropertyExist(child.Namespace.c_str(), child.EntryName.c_str())) {
                paths.insert(child);
            }
        }
    }
}

TemplateDataPtr ParseTemplatePacket(const std::string& packet, PathSet& included)
{
    included.clear();
    if (packet.empty()) {
        for (const auto& schema : GetTemplateSchemas())
            for (const Path& leaf : qelmetadata::DescendantLeafPaths(*schema))
                included.insert(leaf);
        auto data = boost::shared_ptr<TemplateData>(new TemplateData());
        CreateEmptyXMPPacket(data->Packet);
        return data;
    }
    XMPObject object;
    object.ParseFromBuffer(packet.data(), XMP_StringLen(packet.size()), 0);
    auto data = boost::shared_ptr<TemplateData>(new TemplateData());
    for (const auto& schema : GetTemplateSchemas()) {
        auto kept = boost::shared_ptr<SchemaDefinition>(new SchemaDefinition());
        kept->NamespaceURI = schema->NamespaceURI;
        for (const auto& property : schema->Properties) {
            auto copy =
                boost::shared_ptr<qelmetadata::PropertyDefinition>(new qelmetadata::PropertyDefinition(*property));
            std::string typeId;
            bool simple = true;
            const auto type = ResolvePropertyType(*property, typeId, simple);
            const Path path = qelmetadata::CreatePathFromSchemaProperty(*schema, *copy);
            if (!simple) {
                WalkStructureFields(object, path, type, included, kWalkCollectPresent);
                if (WalkStructureFields(object, path, type, data->ValuedPaths, kWalkCollectValued))
                    kept->Properties.push_back(copy);
                continue;
            }
            std::string value;
            XMP_OptionBits options = 0;
            if (!object.GetProperty(schema->NamespaceURI.c_str(), property->Name.c_str(), &value, &options))
                continue;
            if (options & kXMP_PropValueIsArray) {
                value.clear();
                if (!qelmetadata::GetValue(object, path, value))
                    value.clear();
            }
            if (!value.empty()) {
                data->ValuedPaths.insert(path);
                kept->Properties.push_back(copy);
            }
            included.insert(path);
        }
        if (!kept->Properties.empty())
            data->ValuedSchemas.push_back(kept);
    }
    data->Packet = packet;
    return data;
}

XMPObject& GetInternalTemplate()
{
    static XMPObject object;
    if (!object.DoesStructFieldExist(kXMP_NS_DM, "xmpDM:startTimecode", kXMP_NS_DM, "timeValue"))
        BuildTemplatePacket(object, GetInternalPaths());
    return object;
}

void RemoveTemplateValues(XMPObject& object, const TemplateData& data)
{
    PathSet valued = data.ValuedPaths;
    for (const auto& schema : data.ValuedSchemas) {
        for (const auto& property : schema->Properties) {
            std::string typeId;
            bool simple = true;
            const auto type = ResolvePropertyType(*property, typeId, simple);
            if (simple) {
                object.DeleteProperty(schema->NamespaceURI.c_str(), property->Name.c_str());
                continue;
            }
            const Path path = qelmetadata::CreatePathFromSchemaProperty(*schema, *property);
            if (WalkStructureFields(object, path, type, valued, kWalkRemoveValued))
                object.DeleteProperty(schema->NamespaceURI.c_str(), property->Name.c_str());
        }
    }
}

} // namespace QVTUI

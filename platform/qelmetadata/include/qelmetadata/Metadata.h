// Metadata schemas: the published XMP schemas as data (properties, their
// value types and structure fields), paths into them, and reading and
// writing a path's value in an XMP object as text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "TollanXMP/TollanXMP.h"

namespace qelmetadata {

// Value types that need no structure definition.
enum class PrimitiveType { Text, Boolean, Integer, Real, Date, URI, Bag, Seq, Alt, LangAlt };

// One property of a schema, or one field of a structure: a path's keys are
// Namespace and PathDescription (the XMP path, "prefix:name[/prefix:field]").
struct Path {
    bool Internal = false;
    std::string Namespace;
    std::string PathDescription;
    std::string EntryName;
    std::string ParentId; // the parent's PathDescription; empty at the top
};
// Namespace, then PathDescription, byte by byte as unsigned; nothing else.
bool operator<(const Path& a, const Path& b);
bool operator==(const Path& a, const Path& b);

struct PropertyDefinition {
    std::string Name;
    std::optional<std::string> TypeId;
    std::optional<PrimitiveType> Primitive;
    // Every output computes the property for itself; the export-template
    // list leaves it out.
    bool ComputedByOutput = false;
    // An alias the toolkit stores under another schema's property.
    bool IsAlias = false;
};

struct FieldDefinition {
    std::string Name;
    std::string NamespaceURI;
    std::optional<std::string> TypeId;
    std::optional<PrimitiveType> Primitive;
};

struct TypeDefinition {
    std::string TypeId;
    std::optional<PrimitiveType> Primitive; // none: a structure
    std::vector<FieldDefinition> Fields;
};

struct SchemaDefinition {
    std::string NamespaceURI;
    std::vector<boost::shared_ptr<PropertyDefinition>> Properties;

    SchemaDefinition() = default;
    // A copy is complete: it shares no property definition.
    SchemaDefinition(const SchemaDefinition& other);
    SchemaDefinition& operator=(const SchemaDefinition& other);
    SchemaDefinition(SchemaDefinition&&) = default;
    SchemaDefinition& operator=(SchemaDefinition&&) = default;
};
using SchemaList = std::vector<boost::shared_ptr<SchemaDefinition>>;

// The common schemas, in order (see the README).
const SchemaList& CommonSchemaDefinitions();

// The paths of the schema's properties, in order.
std::vector<Path> ChildPaths(const SchemaDefinition& schema);
// Every leaf: simple properties and the simple fields of structures, deep.
std::vector<Path> DescendantLeafPaths(const SchemaDefinition& schema);
// The simple fields below a structure path (none for a simple path).
std::vector<Path> DescendantLeafPaths(const Path& path);
Path CreatePathFromSchemaProperty(const SchemaDefinition& schema, const PropertyDefinition& property);
Path CreatePathFromStructureField(const Path& parent, const FieldDefinition& field);

// The definition of a type id ("Dimensions", "bag", ...), or empty.
boost::shared_ptr<TypeDefinition> TypeIdDefinition(const std::string& typeId);
std::optional<PrimitiveType> PrimitiveTypeIdAsPrimitiveType(const std::string& typeId);
std::string PrimitiveTypeAsPrimitiveTypeId(PrimitiveType type);

// A path's value as text: simple values and fields as they are; arrays as
// their items joined by ";" with "\" before a ";" or "\" inside an item (";"
// alone is an array without items); language alternatives through their
// default item. False for a path the object or the schemas cannot take.
bool GetValue(const TXMPMeta<std::string>& object, const Path& path, std::string& text);
bool SetValue(TXMPMeta<std::string>& object, const Path& path, const std::string& text);

} // namespace qelmetadata

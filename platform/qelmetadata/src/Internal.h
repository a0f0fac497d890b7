// Internals of the metadata-schema library.
#pragma once

#include "qelmetadata/Metadata.h"

namespace qelmetadata {

// What a definition's type comes to: a primitive, a structure, or neither
// (an unknown type id).
struct ValueKind {
    std::optional<PrimitiveType> primitive;
    boost::shared_ptr<TypeDefinition> structure;
};
ValueKind ResolveKind(const std::optional<std::string>& typeId, const std::optional<PrimitiveType>& primitive);
// The kind of the value at the path; false when the schemas do not know it.
bool ResolvePath(const Path& path, ValueKind* kind);

} // namespace qelmetadata

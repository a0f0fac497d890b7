// The data model behind a raw handle: a tree of nodes, the namespace and alias
// registry, paths and the helpers the toolkit's calls share.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "TollanXMP/XMPCore.h"

namespace TollanXMP::model {

// One property, structure field, array item or qualifier. Array items are
// named "[]" with no namespace.
struct Node {
    std::string ns;
    std::string name;
    std::string value;
    XMP_OptionBits options = 0;
    std::vector<Node> children; // fields of a structure, items of an array
    std::vector<Node> quals;    // xml:lang first when present

    bool IsStruct() const { return options & kXMP_PropValueIsStruct; }
    bool IsArray() const { return options & kXMP_PropValueIsArray; }
    bool IsSimple() const { return !(options & kXMP_PropCompositeMask); }
    const Node* FindChild(std::string_view ns, std::string_view name) const;
    Node* FindChild(std::string_view ns, std::string_view name);
    const Node* FindQual(std::string_view ns, std::string_view name) const;
    // The value of the xml:lang qualifier, or nothing.
    const std::string* Lang() const;
    // Keeps the options word in step with the qualifier list.
    void FixQualifierFlags();
};

inline constexpr const char kItemName[] = "[]";

} // namespace TollanXMP::model

struct XMPMetaObject {
    std::atomic<int> refs{1};
    std::vector<TollanXMP::model::Node> props; // top-level properties in order
};

namespace TollanXMP::model {

XMPMetaObject& Object(XMPMetaRef ref);

[[noreturn]] void Fail(XMP_Int32 id, std::string message);

// ---- namespaces ----------------------------------------------------------
// Registers a namespace; a taken prefix gets a generated one. Answers the
// prefix in use for the URI.
std::string RegisterNamespace(std::string_view uri, std::string_view prefix);
bool PrefixForURI(std::string_view uri, std::string* prefix);
bool URIForPrefix(std::string_view prefix, std::string* uri);
// The prefix of a namespace, registering an unknown one with a generated prefix.
std::string PrefixOrRegister(std::string_view uri);

const XMP_AliasEntry* FindAlias(std::string_view ns, std::string_view name);
bool IsInternal(std::string_view ns, std::string_view name);

// ---- paths -----------------------------------------------------------------
enum class StepKind { Top, Field, Index, Last, Lang, Qualifier };
struct Step {
    StepKind kind = StepKind::Top;
    std::string ns;
    std::string name;
    XMP_Index index = 0;
    std::string lang;
    XMP_OptionBits arrayForm = kXMP_PropValueIsArray; // for arrays made on the way
};
// Parses a path under a schema namespace; aliases are replaced by their base.
std::vector<Step> ExpandPath(const char* ns, const char* path);

// Finds the node a path names, or null.
const Node* FindNode(const XMPMetaObject& object, const std::vector<Step>& steps);
// Finds or makes it; an existing node of the wrong kind on the way raises.
Node* FindOrCreateNode(XMPMetaObject& object, const std::vector<Step>& steps);
// Removes the node a path names; answers whether there was one.
bool DeleteNode(XMPMetaObject& object, const std::vector<Step>& steps);

// ---- values ------------------------------------------------------------------
// Raises for text that is not UTF-8 or holds characters XML cannot carry.
void CheckValueText(std::string_view text, std::string_view where);
bool IsValidUTF8(std::string_view text, size_t* badOffset);
bool IsXMLName(std::string_view name);
bool LangEquals(std::string_view a, std::string_view b);

// An empty value as templates see it: empty text, an array without items,
// a structure whose fields are all empty.
bool IsEmptyValue(const Node& node);

} // namespace TollanXMP::model

// Start and stop, objects, property access, namespaces, paths and value texts.
#include "Model.h"

#include <charconv>
#include <cmath>
#include <cstring>

using namespace TollanXMP::model;

namespace TollanXMP::core {

namespace {
// Guards gInitCount, which is read and written only with this lock held.
std::mutex gInitLock;
int gInitCount = 0;

std::string Where(const char* ns, const char* path)
{
    std::string w = path ? path : "";
    (void)ns;
    return "\"" + w + "\"";
}
} // namespace

// Only counts the call. The namespace registry does not depend on it, since that is built on first
// use.
bool Initialize()
{
    std::lock_guard<std::mutex> hold(gInitLock);
    ++gInitCount;
    return true;
}

void Terminate()
{
    std::lock_guard<std::mutex> hold(gInitLock);
    // The count stops at zero, so a surplus Terminate cannot cancel a later Initialize.
    if (gInitCount > 0)
        --gInitCount;
}

int InitializeCount()
{
    std::lock_guard<std::mutex> hold(gInitLock);
    return gInitCount;
}

XMPMetaRef NewObject() { return new XMPMetaObject(); }

// Only the property tree is copied. The clone has its own reference count, and later changes to
// either object do not show in the other.
XMPMetaRef CloneObject(XMPMetaRef ref)
{
    auto* copy = new XMPMetaObject();
    copy->props = Object(ref).props;
    return copy;
}

// The handle and its reference count stay valid; only Node pointers taken from the object before
// this call die.
void Erase(XMPMetaRef ref) { Object(ref).props.clear(); }

// A missing property gives false and leaves both outputs untouched, while a malformed path throws.
// For a structure or array the value is empty and the options tell its form.
bool GetProperty(XMPMetaRef ref, const char* ns, const char* path, std::string* value, XMP_OptionBits* options)
{
    const Node* n = FindNode(Object(ref), ExpandPath(ns, path));
    if (!n)
        return false;
    if (value)
        *value = n->value;
    if (options)
        *options = n->options;
    return true;
}

// Works in two modes: with structure or array bits in the options it shapes the node and takes no
// text, otherwise it stores a text in a simple node. Missing nodes along the path are made by
// FindOrCreateNode.
void SetProperty(XMPMetaRef ref, const char* ns, const char* path, const char* value, XMP_OptionBits options)
{
    XMPMetaObject& object = Object(ref);
    std::vector<Step> steps = ExpandPath(ns, path);
    std::string text = value ? value : "";
    XMP_OptionBits composite = options & (kXMP_PropArrayFormMask | kXMP_PropValueIsStruct);
    if ((options & kXMP_PropValueIsStruct) && (options & kXMP_PropArrayFormMask))
        Fail(kXMPErr_BadOptions, "a property cannot be both a structure and an array: " + Where(ns, path));
    if (composite && !text.empty())
        Fail(kXMPErr_BadOptions, "a structure or array takes no value text: " + Where(ns, path));
    // All checks that need only the arguments come before the first change to the tree, so a bad
    // text or option leaves the properties as they were.
    CheckValueText(text, Where(ns, path));
    // Removing the node first also drops its qualifiers and children, so the form checks below
    // meet a fresh node. It does not matter if there was nothing to delete.
    if (options & kXMP_DeleteExisting)
        DeleteNode(object, steps);
    // Must be read before FindOrCreateNode, after which the node is there in any case.
    bool existed = FindNode(object, steps) != nullptr;
    Node* n = FindOrCreateNode(object, steps);
    if (composite) {
        // An existing node with a text or the URI flag is refused, so no value is lost without
        // notice. A blank one may still take a form.
        if (n->IsSimple() && (existed && (!n->value.empty() || (n->options & kXMP_PropValueIsURI))))
            Fail(kXMPErr_BadXPath, "a simple value cannot become a structure or array: " + Where(ns, path));
        if (!n->IsSimple() && ((n->options & kXMP_PropCompositeMask) != (composite & kXMP_PropCompositeMask)))
            Fail(kXMPErr_BadXPath, "the form of " + Where(ns, path) + " differs");
        // The array forms build on each other, so the bits below the asked one are filled in.
        // Asking for kXMP_PropArrayIsAltText alone stores AltText, Alternate, Ordered and
        // ValueIsArray. The order matters: Alternate has to be set before the test that adds
        // Ordered.
        XMP_OptionBits form = composite;
        if (form & (kXMP_PropArrayIsOrdered | kXMP_PropArrayIsAlternate | kXMP_PropArrayIsAltText))
            form |= kXMP_PropValueIsArray;
        if (form & kXMP_PropArrayIsAltText)
            form |= kXMP_PropArrayIsAlternate;
        if (form & kXMP_PropArrayIsAlternate)
            form |= kXMP_PropArrayIsOrdered;
        // Only the form bits are replaced; others, such as the qualifier flags, belong to the node
        // and stay.
        n->options = (n->options & ~(kXMP_PropArrayFormMask | kXMP_PropValueIsStruct)) | form;
        n->value.clear();
        return;
    }
    if (!n->IsSimple())
        Fail(kXMPErr_BadXPath, Where(ns, path) + " is a structure or array and takes no value text");
    n->value = std::move(text);
    // Of the caller's options only the URI bit reaches a simple node, and leaving it out clears an
    // earlier one.
    n->options = (n->options & ~kXMP_PropValueIsURI) | (options & kXMP_PropValueIsURI);
}

// The result is dropped, so deleting a missing property is no error; a malformed path still
// throws.
void DeleteProperty(XMPMetaRef ref, const char* ns, const char* path) { DeleteNode(Object(ref), ExpandPath(ns, path)); }

bool DoesPropertyExist(XMPMetaRef ref, const char* ns, const char* path)
{
    return FindNode(Object(ref), ExpandPath(ns, path)) != nullptr;
}

// Makes the array if it is missing, then writes through SetProperty to the index one past the end,
// so an item gets the same checks as any other value.
void AppendArrayItem(XMPMetaRef ref, const char* ns, const char* arrayName, XMP_OptionBits arrayOptions,
                     const char* value, XMP_OptionBits itemOptions)
{
    XMPMetaObject& object = Object(ref);
    std::vector<Step> steps = ExpandPath(ns, arrayName);
    const Node* existing = FindNode(object, steps);
    if (!existing) {
        // Without an array form from the caller the new array is a plain unordered one.
        if (!(arrayOptions & kXMP_PropArrayFormMask))
            arrayOptions |= kXMP_PropValueIsArray;
        SetProperty(ref, ns, arrayName, nullptr, arrayOptions & (kXMP_PropArrayFormMask));
    } else if (!existing->IsArray()) {
        Fail(kXMPErr_BadXPath, Where(ns, arrayName) + " is not an array");
    }
    // Looked up again because existing is null when the array has only just been made.
    Node* array = FindOrCreateNode(object, steps);
    // One past the end is the only missing index that Walk will create: with three items the path
    // ends in "[4]".
    std::string path = ComposeArrayItemPath(ns, arrayName, static_cast<XMP_Index>(array->children.size() + 1));
    SetProperty(ref, ns, path.c_str(), value, itemOptions);
}

// A missing array counts as 0 items, but a property of another form throws.
XMP_Index CountArrayItems(XMPMetaRef ref, const char* ns, const char* arrayName)
{
    const Node* n = FindNode(Object(ref), ExpandPath(ns, arrayName));
    if (!n)
        return 0;
    if (!n->IsArray())
        Fail(kXMPErr_BadXPath, Where(ns, arrayName) + " is not an array");
    return static_cast<XMP_Index>(n->children.size());
}

// Tries four choices in falling order: the specific language, the generic one, x-default, then the
// first item. With items x-default, en-GB and fr, asking for en-US with generic en gives en-GB,
// and asking for de with no generic gives x-default.
bool GetLocalizedText(XMPMetaRef ref, const char* ns, const char* altName, const char* genericLang,
                      const char* specificLang, std::string* actualLang, std::string* value, XMP_OptionBits* options)
{
    const Node* array = FindNode(Object(ref), ExpandPath(ns, altName));
    if (!array)
        return false;
    if (!array->IsArray())
        Fail(kXMPErr_BadXPath, Where(ns, altName) + " is not a language alternative");
    std::string_view specific = specificLang ? specificLang : "";
    std::string_view generic = genericLang ? genericLang : "";
    if (specific.empty())
        Fail(kXMPErr_BadParam, "empty specific language");
    const Node* hit = nullptr;
    auto lang = [](const Node& n) -> std::string_view {
        const std::string* l = n.Lang();
        return l ? std::string_view(*l) : std::string_view();
    };
    for (const Node& item : array->children)
        if (LangEquals(lang(item), specific)) {
            hit = &item;
            break;
        }
    if (!hit && !generic.empty())
        for (const Node& item : array->children) {
            std::string_view l = lang(item);
            // The generic language matches itself or a longer tag that goes on with a hyphen: "en"
            // takes "en-GB" but not "eng".
            if (LangEquals(l, generic) || (l.size() > generic.size() && l[generic.size()] == '-' &&
                                           LangEquals(l.substr(0, generic.size()), generic))) {
                hit = &item;
                break;
            }
        }
    if (!hit)
        for (const Node& item : array->children)
            if (LangEquals(lang(item), "x-default")) {
                hit = &item;
                break;
            }
    if (!hit && !array->children.empty())
        hit = &array->children.front();
    // Reached without a hit only when the array has no items.
    if (!hit)
        return false;
    // The language found may differ from the one asked for, and is empty for an item without
    // xml:lang.
    if (actualLang)
        *actualLang = std::string(lang(*hit));
    if (value)
        *value = hit->value;
    if (options)
        *options = hit->options;
    return true;
}

void SetLocalizedText(XMPMetaRef ref, const char* ns, const char* altName, const char* genericLang,
                      const char* specificLang, const char* value, XMP_OptionBits options)
{
    (void)genericLang;
    (void)options;
    std::string specific = specificLang ? specificLang : "";
    if (specific.empty())
        Fail(kXMPErr_BadParam, "empty specific language");
    CheckValueText(value ? value : "", Where(ns, altName));
    XMPMetaObject& object = Object(ref);
    const Node* array = FindNode(object, ExpandPath(ns, altName));
    if (array && !array->IsArray())
        Fail(kXMPErr_BadXPath, Where(ns, altName) + " is not a language alternative");
    // The first text of an alternative also becomes its default.
    bool hadDefault = array && [&] {
        // Looks at the array as it was before this call writes to it; a missing array counts as
        // having no default.
        for (const Node& item : array->children)
            if (const std::string* l = item.Lang(); l && LangEquals(*l, "x-default"))
                return true;
        return false;
    }();
    std::string path = ComposeLangSelector(ns, altName, specific.c_str());
    SetProperty(ref, ns, path.c_str(), value, 0);
    // Setting "fr" on a missing alternative gives two items with the same text, x-default in front
    // and then fr. Adding "de" later leaves that default alone.
    if (!hadDefault && !LangEquals(specific, "x-default")) {
        std::string def = ComposeLangSelector(ns, altName, "x-default");
        SetProperty(ref, ns, def.c_str(), value, 0);
    }
}

// ---- namespaces -----------------------------------------------------------

bool RegisterNamespace(const char* uri, const char* suggestedPrefix, std::string* registeredPrefix)
{
    if (!uri || !*uri)
        Fail(kXMPErr_BadSchema, "empty namespace URI");
    if (!suggestedPrefix || !*suggestedPrefix)
        Fail(kXMPErr_BadParam, "empty namespace prefix");
    // "foo:" and "foo" are taken as the same request; the registry stores prefixes without the
    // colon.
    std::string asked = suggestedPrefix;
    if (asked.back() == ':')
        asked.pop_back();
    if (!IsXMLName(asked) || asked.find(':') != std::string::npos)
        Fail(kXMPErr_BadParam, "\"" + asked + "\" is not a namespace prefix");
    std::string used = model::RegisterNamespace(uri, asked);
    if (registeredPrefix)
        *registeredPrefix = used;
    // False is not a failure: the namespace is registered, but under another prefix, because the
    // URI already had one or the asked prefix belongs to another URI. Callers must then use
    // registeredPrefix.
    return used == asked;
}

// The null test has to come first, since a string_view cannot be made from a null pointer.
bool GetNamespacePrefix(const char* uri, std::string* prefix) { return uri && PrefixForURI(uri, prefix); }

bool GetNamespaceURI(const char* prefix, std::string* uri) { return prefix && URIForPrefix(prefix, uri); }

// ---- paths ---------------------------------------------------------------

namespace {
// Stops null before the callers build a std::string from the pointer, which would be undefined.
void CheckName(const char* name, const char* what)
{
    if (!name || !*name)
        Fail(kXMPErr_BadXPath, std::string("empty ") + what);
}

// Takes a name with or without a prefix. A prefixed one is returned unchanged once its prefix is
// known and, if ns is given, stands for that namespace. A bare one needs ns and gets its
// registered prefix, so the result can be read by ExpandPath, which wants a prefix on every field
// and qualifier.
std::string FieldName(const char* ns, const char* name)
{
    std::string text = name;
    size_t colon = text.find(':');
    if (colon != std::string::npos) {
        std::string uri;
        if (!URIForPrefix(text.substr(0, colon), &uri) || (ns && *ns && uri != ns))
            Fail(kXMPErr_BadXPath, "prefix of \"" + text + "\" is not the one of " + std::string(ns ? ns : ""));
        return text;
    }
    if (!ns || !*ns)
        Fail(kXMPErr_BadSchema, "no namespace for \"" + text + "\"");
    if (!IsXMLName(text))
        Fail(kXMPErr_BadXPath, "\"" + text + "\" is not an XML name");
    return PrefixOrRegister(ns) + ":" + text;
}
} // namespace

// Builds text only; whether the array or item exists is not looked at. Indexes start at 1.
std::string ComposeArrayItemPath(const char* ns, const char* arrayName, XMP_Index index)
{
    (void)ns;
    CheckName(arrayName, "array name");
    // Tested before the range check, so the special value is never judged as an ordinary index.
    if (index == kXMP_ArrayLastItem)
        return std::string(arrayName) + "[last()]";
    if (index < 1)
        Fail(kXMPErr_BadIndex, "array index " + std::to_string(index) + " of \"" + arrayName + "\"");
    return std::string(arrayName) + "[" + std::to_string(index) + "]";
}

std::string ComposeStructFieldPath(const char* ns, const char* structName, const char* fieldNS, const char* fieldName)
{
    (void)ns;
    CheckName(structName, "structure name");
    CheckName(fieldName, "field name");
    return std::string(structName) + "/" + FieldName(fieldNS, fieldName);
}

std::string ComposeQualifierPath(const char* ns, const char* propName, const char* qualNS, const char* qualName)
{
    (void)ns;
    CheckName(propName, "property name");
    CheckName(qualName, "qualifier name");
    // "/?" is the mark by which ExpandPath tells a qualifier from a field.
    return std::string(propName) + "/?" + FieldName(qualNS, qualName);
}

std::string ComposeLangSelector(const char* ns, const char* arrayName, const char* lang)
{
    (void)ns;
    CheckName(arrayName, "array name");
    if (!lang || !*lang)
        Fail(kXMPErr_BadParam, "empty language");
    std::string l = lang;
    // ExpandPath ends the language at the next quote, so one inside it would cut the selector
    // short. For "title" and "fr" the result is title[?xml:lang="fr"].
    if (l.find('"') != std::string::npos)
        Fail(kXMPErr_BadParam, "language with a quote");
    return std::string(arrayName) + "[?xml:lang=\"" + l + "\"]";
}

// ---- value texts ------------------------------------------------------------

std::string ConvertFromBool(bool value) { return value ? "True" : "False"; }

std::string ConvertFromInt(XMP_Int32 value) { return std::to_string(value); }

std::string ConvertFromInt64(XMP_Int64 value) { return std::to_string(value); }

std::string ConvertFromFloat(double value)
{
    // Infinity and NaN are refused here as they are in ConvertToFloat, so what is written can be
    // read back.
    if (!std::isfinite(value))
        Fail(kXMPErr_BadValue, "a real value must be finite");
    // The shortest text that reads back as the same double.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the end has to come from result.ptr.
    return std::string(buffer, result.ptr);
}

// Accepts true and false in any letter case, which covers the texts of ConvertFromBool, and also 1
// and 0. Null counts as empty text and throws.
bool ConvertToBool(const char* text)
{
    std::string_view t = text ? text : "";
    if (LangEquals(t, "true") || t == "1")
        return true;
    if (LangEquals(t, "false") || t == "0")
        return false;
    Fail(kXMPErr_BadParse, "\"" + std::string(t) + "\" is not a Boolean");
}

namespace {
template <class T>
T ToInteger(const char* text, const char* kind)
{
    std::string_view t = text ? text : "";
    // from_chars does not take a leading plus, so it is stepped over here.
    size_t start = (!t.empty() && t[0] == '+') ? 1 : 0;
    T value{};
    auto result = std::from_chars(t.data() + start, t.data() + t.size(), value);
    // The end check refuses left-over text such as "12a", and ec reports a number outside the
    // range of T: 2147483648 fails for 32 bits and passes for 64.
    if (t.empty() || result.ec != std::errc() || result.ptr != t.data() + t.size())
        Fail(kXMPErr_BadParse, "\"" + std::string(t) + "\" is not " + kind);
    return value;
}
} // namespace

XMP_Int32 ConvertToInt(const char* text) { return ToInteger<XMP_Int32>(text, "a 32-bit integer"); }

XMP_Int64 ConvertToInt64(const char* text) { return ToInteger<XMP_Int64>(text, "a 64-bit integer"); }

double ConvertToFloat(const char* text)
{
    std::string_view t = text ? text : "";
    size_t start = (!t.empty() && t[0] == '+') ? 1 : 0;
    double value = 0;
    auto result = std::from_chars(t.data() + start, t.data() + t.size(), value);
    // from_chars also reads "inf" and "nan", which is why the result must be tested for being
    // finite.
    if (t.empty() || result.ec != std::errc() || result.ptr != t.data() + t.size() || !std::isfinite(value))
        Fail(kXMPErr_BadParse, "\"" + std::string(t) + "\" is not a real number");
    return value;
}

} // namespace TollanXMP::core

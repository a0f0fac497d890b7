// A path's value as text in an XMP object.
#include "Internal.h"

namespace qelmetadata {

namespace {

using Meta = TXMPMeta<std::string>;

// An empty primitive equals none of these, so structures give false and callers may dereference
// k.primitive after a true result. LangAlt is left out because it is written as localized text,
// not item by item.
bool IsArrayKind(const ValueKind& k)
{
    return k.primitive == PrimitiveType::Bag || k.primitive == PrimitiveType::Seq || k.primitive == PrimitiveType::Alt;
}

XMP_OptionBits ArrayBits(PrimitiveType p)
{
    switch (p) {
    case PrimitiveType::Seq: return kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered;
    // An alternate array is also an ordered one in the toolkit's model, so Alt carries both bits.
    case PrimitiveType::Alt: return kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered | kXMP_PropArrayIsAlternate;
    default: return kXMP_PropValueIsArray;
    }
}

// Protects the separator and the escape sign itself, so that Split can undo it: the item "a;b"
// becomes "a\;b".
std::string Escape(const std::string& item)
{
    std::string out;
    for (char c : item) {
        if (c == ';' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// Reads the joined form: "a\;b;c" gives "a;b" and "c". Empty text gives one empty item, not an
// empty array, and a lone backslash at the end is kept as a character.
std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> items;
    if (text == ";")
        return items; // an array without items
    std::string item;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size())
            item += text[++i];
        else if (text[i] == ';') {
            items.push_back(item);
            item.clear();
        } else
            item += text[i];
    }
    items.push_back(item);
    return items;
}

} // namespace

// Follows the form actually stored, not just the schema: a simple value is returned as it is even
// where an array is expected. When the result is false, text is unchanged.
bool GetValue(const Meta& object, const Path& path, std::string& text)
{
    ValueKind kind;
    if (!ResolvePath(path, &kind) || kind.structure)
        return false;
    const char* ns = path.Namespace.c_str();
    const char* p = path.PathDescription.c_str();
    try {
        std::string value;
        XMP_OptionBits bits = 0;
        if (!object.GetProperty(ns, p, &value, &bits))
            return false;
        if (bits & kXMP_PropValueIsStruct)
            return false;
        if (bits & kXMP_PropValueIsArray) {
            if (kind.primitive == PrimitiveType::LangAlt || (bits & kXMP_PropArrayIsAltText)) {
                std::string lang;
                if (!object.GetLocalizedText(ns, p, "", "x-default", &lang, &value, nullptr))
                    return false;
                text = value;
                return true;
            }
            XMP_Index n = object.CountArrayItems(ns, p);
            if (n == 0) {
                text = ";";
                return true;
            }
            std::string joined;
            // Toolkit array indexes start at 1.
            for (XMP_Index i = 1; i <= n; ++i) {
                std::string item;
                XMP_OptionBits itemBits = 0;
                object.GetArrayItem(ns, p, i, &item, &itemBits);
                if (itemBits & kXMP_PropCompositeMask)
                    return false; // items without a text form
                if (i > 1)
                    joined += ';';
                joined += Escape(item);
            }
            text = joined;
            return true;
        }
        text = value;
        return true;
    } catch (const XMP_Error&) {
        return false;
    }
}

// The schema decides the form written, and a stored value of another form is removed first,
// because the toolkit does not turn one form into another.
bool SetValue(Meta& object, const Path& path, const std::string& text)
{
    ValueKind kind;
    if (!ResolvePath(path, &kind) || kind.structure)
        return false;
    const char* ns = path.Namespace.c_str();
    const char* p = path.PathDescription.c_str();
    try {
        XMP_OptionBits bits = 0;
        bool exists = object.GetProperty(ns, p, nullptr, &bits);
        if (IsArrayKind(kind)) {
            if (exists)
                object.DeleteProperty(ns, p);
            // Creating the array before adding items means that ";" leaves an empty array rather
            // than no property. The old one had to go first, or the new items would be appended to
            // it.
            object.SetProperty(ns, p, nullptr, ArrayBits(*kind.primitive));
            for (const std::string& item : Split(text))
                object.AppendArrayItem(ns, p, ArrayBits(*kind.primitive), item.c_str());
            return true;
        }
        if (kind.primitive == PrimitiveType::LangAlt) {
            // An existing alt-text array is kept so that its entries for other languages are not
            // lost with the default one.
            if (exists && !(bits & kXMP_PropArrayIsAltText))
                object.DeleteProperty(ns, p);
            object.SetLocalizedText(ns, p, "", "x-default", text.c_str());
            return true;
        }
        if (exists && (bits & kXMP_PropCompositeMask))
            object.DeleteProperty(ns, p);
        object.SetProperty(ns, p, text.c_str());
        return true;
    } catch (const XMP_Error&) {
        return false;
    }
}

} // namespace qelmetadata

// The XMP toolkit's client classes: TXMPMeta (one XMP object), TXMPUtils
// (utilities over whole objects, paths, values and dates) and TXMPDocOps
// (document identifiers and history). Class templates over the string type;
// the system uses them with std::string.
#pragma once

#include <string>
#include <vector>

#include "TollanXMP/Catalogue.h"
#include "TollanXMP/XMPCore.h"

namespace TollanXMP::detail {
// Building a std::string from a null pointer is undefined, so optional texts pass through here
// first.
inline const char* Str(const char* s) { return s ? s : ""; }
// A null `out` means that the caller does not want the result. Copying by pointer and length keeps
// zero bytes inside the text and asks no more of the string type than an `assign` of that form.
template <class tStringObj>
void Assign(tStringObj* out, const std::string& text)
{
    if (out)
        out->assign(text.data(), text.size());
}
} // namespace TollanXMP::detail

// One XMP object behind a counted handle. Copies share the object; Clone
// makes an independent one. A TXMPMeta made from a raw handle shares it.
template <class tStringObj>
class TXMPMeta {
public:
    // Counted start and stop. The toolkit's tables are built at first use, so
    // objects work before Initialize and after the last Terminate too.
    static bool Initialize(void* clientMemory = nullptr, void* reserved = nullptr)
    {
        (void)clientMemory;
        (void)reserved;
        return TollanXMP::core::Initialize();
    }
    static void Terminate() { TollanXMP::core::Terminate(); }

    // The new object arrives with one reference, which this TXMPMeta takes over; counting it again
    // would keep the object alive for ever.
    TXMPMeta() : mRef(TollanXMP::core::NewObject()) {}
    // Once the delegated constructor has finished, the object counts as built, so if the parse
    // throws, the destructor still runs and releases the reference.
    TXMPMeta(XMP_StringPtr buffer, XMP_StringLen length) : TXMPMeta() { ParseFromBuffer(buffer, length); }
    explicit TXMPMeta(XMPMetaRef object) : mRef(object)
    {
        // Checked before counting. A throw here does not run the destructor, so no reference is
        // given back that was never taken.
        if (!mRef)
            throw XMP_Error(kXMPErr_BadObject, "TXMPMeta made from a null handle");
        XMPMeta_IncrementRefCount(mRef);
    }
    TXMPMeta(const TXMPMeta& other) : mRef(other.mRef) { XMPMeta_IncrementRefCount(mRef); }
    TXMPMeta& operator=(const TXMPMeta& other)
    {
        // The new reference is taken before the old one is given back. In a self-assignment with a
        // count of 1 the count goes to 2 and back to 1; the other order would reach 0 and destroy
        // the object still in use.
        XMPMeta_IncrementRefCount(other.mRef);
        XMPMeta_DecrementRefCount(mRef);
        mRef = other.mRef;
        return *this;
    }
    ~TXMPMeta() { XMPMeta_DecrementRefCount(mRef); }

    // The raw handle; not counted (take a reference with XMPMeta_IncrementRefCount).
    XMPMetaRef GetInternalRef() const { return mRef; }
    // The result shares nothing with this object: later changes to either one do not show in the
    // other.
    TXMPMeta Clone(XMP_OptionBits options = 0) const
    {
        (void)options;
        XMPMetaRef copy = TollanXMP::core::CloneObject(mRef);
        TXMPMeta result(copy);
        // The copy comes with one reference of its own and `result` has added a second. Giving
        // back the first leaves the count at 1, owned by `result`; without this line the copy
        // would leak.
        XMPMeta_DecrementRefCount(copy);
        return result;
    }
    // Acts on the shared object, so every TXMPMeta copied from this one, or made from its raw
    // handle, sees the change.
    void Erase() { TollanXMP::core::Erase(mRef); }

    // ---- namespaces ---------------------------------------------------------
    static bool RegisterNamespace(XMP_StringPtr uri, XMP_StringPtr suggestedPrefix, tStringObj* registeredPrefix)
    {
        std::string prefix;
        bool asked = TollanXMP::core::RegisterNamespace(uri, suggestedPrefix, &prefix);
        // Passed on whatever the answer is, because the prefix registered can differ from the one
        // suggested. The two lookups below leave the caller's string alone when they find nothing.
        TollanXMP::detail::Assign(registeredPrefix, prefix);
        return asked;
    }
    static bool GetNamespacePrefix(XMP_StringPtr uri, tStringObj* prefix)
    {
        std::string text;
        bool found = TollanXMP::core::GetNamespacePrefix(uri, &text);
        // On a miss the caller's string keeps its old content, so the return value must be checked
        // before it is used.
        if (found)
            TollanXMP::detail::Assign(prefix, text);
        return found;
    }
    static bool GetNamespaceURI(XMP_StringPtr prefix, tStringObj* uri)
    {
        std::string text;
        bool found = TollanXMP::core::GetNamespaceURI(prefix, &text);
        if (found)
            TollanXMP::detail::Assign(uri, text);
        return found;
    }

    // ---- parse and serialise --------------------------------------------------
    void ParseFromBuffer(XMP_StringPtr buffer, XMP_StringLen length, XMP_OptionBits options = 0)
    {
        // Parses into the object this handle shares, so its other holders see the result as well.
        TollanXMP::core::ParseFromBuffer(mRef, buffer, length, options);
    }
    void SerializeToBuffer(tStringObj* packet, XMP_OptionBits options, XMP_StringLen padding, XMP_StringPtr newline,
                           XMP_StringPtr indent = "", XMP_Index baseIndent = 0) const
    {
        TollanXMP::detail::Assign(
            packet, TollanXMP::core::SerializeToBuffer(mRef, options, padding, newline, indent, baseIndent));
    }
    // The short form, with empty newline and indent texts. A call that gives a newline goes to the
    // overload above, where that argument has no default.
    void SerializeToBuffer(tStringObj* packet, XMP_OptionBits options = 0, XMP_StringLen padding = 0) const
    {
        SerializeToBuffer(packet, options, padding, "", "", 0);
    }

    // ---- properties -----------------------------------------------------------
    bool GetProperty(XMP_StringPtr ns, XMP_StringPtr path, tStringObj* value, XMP_OptionBits* options) const
    {
        std::string text;
        bool found = TollanXMP::core::GetProperty(mRef, ns, path, &text, options);
        if (found)
            TollanXMP::detail::Assign(value, text);
        return found;
    }
    void SetProperty(XMP_StringPtr ns, XMP_StringPtr path, XMP_StringPtr value, XMP_OptionBits options = 0)
    {
        TollanXMP::core::SetProperty(mRef, ns, path, value, options);
    }
    void SetProperty(XMP_StringPtr ns, XMP_StringPtr path, const tStringObj& value, XMP_OptionBits options = 0)
    {
        // Handed over as a zero-terminated text, so a zero byte inside the string ends the value
        // there. The other string overloads share this limit.
        SetProperty(ns, path, value.c_str(), options);
    }
    void DeleteProperty(XMP_StringPtr ns, XMP_StringPtr path) { TollanXMP::core::DeleteProperty(mRef, ns, path); }
    bool DoesPropertyExist(XMP_StringPtr ns, XMP_StringPtr path) const
    {
        return TollanXMP::core::DoesPropertyExist(mRef, ns, path);
    }

    // ---- arrays ---------------------------------------------------------------
    bool GetArrayItem(XMP_StringPtr ns, XMP_StringPtr arrayName, XMP_Index index, tStringObj* value,
                      XMP_OptionBits* options) const
    {
        // The temporary path lives until the whole call has returned, so its c_str() stays valid
        // throughout.
        return GetProperty(ns, ItemPath(ns, arrayName, index).c_str(), value, options);
    }
    void SetArrayItem(XMP_StringPtr ns, XMP_StringPtr arrayName, XMP_Index index, XMP_StringPtr value,
                      XMP_OptionBits options = 0)
    {
        SetProperty(ns, ItemPath(ns, arrayName, index).c_str(), value, options);
    }
    void SetArrayItem(XMP_StringPtr ns, XMP_StringPtr arrayName, XMP_Index index, const tStringObj& value,
                      XMP_OptionBits options = 0)
    {
        SetArrayItem(ns, arrayName, index, value.c_str(), options);
    }
    // Goes to the core directly because the new item has no index yet from which ItemPath could
    // make a path. It takes two option words, one for the array and one for the item.
    void AppendArrayItem(XMP_StringPtr ns, XMP_StringPtr arrayName, XMP_OptionBits arrayOptions, XMP_StringPtr value,
                         XMP_OptionBits options = 0)
    {
        TollanXMP::core::AppendArrayItem(mRef, ns, arrayName, arrayOptions, value, options);
    }
    void AppendArrayItem(XMP_StringPtr ns, XMP_StringPtr arrayName, XMP_OptionBits arrayOptions,
                         const tStringObj& value, XMP_OptionBits options = 0)
    {
        AppendArrayItem(ns, arrayName, arrayOptions, value.c_str(), options);
    }
    void DeleteArrayItem(XMP_StringPtr ns, XMP_StringPtr arrayName, XMP_Index index)
    {
        DeleteProperty(ns, ItemPath(ns, arrayName, index).c_str());
    }
    bool DoesArrayItemExist(XMP_StringPtr ns, XMP_StringPtr arrayName, XMP_Index index) const
    {
        return DoesPropertyExist(ns, ItemPath(ns, arrayName, index).c_str());
    }
    XMP_Index CountArrayItems(XMP_StringPtr ns, XMP_StringPtr arrayName) const
    {
        return TollanXMP::core::CountArrayItems(mRef, ns, arrayName);
    }

    // ---- structure fields -------------------------------------------------------
    bool GetStructField(XMP_StringPtr ns, XMP_StringPtr structName, XMP_StringPtr fieldNS, XMP_StringPtr fieldName,
                        tStringObj* value, XMP_OptionBits* options) const
    {
        return GetProperty(ns, FieldPath(ns, structName, fieldNS, fieldName).c_str(), value, options);
    }
    void SetStructField(XMP_StringPtr ns, XMP_StringPtr structName, XMP_StringPtr fieldNS, XMP_StringPtr fieldName,
                        XMP_StringPtr value, XMP_OptionBits options = 0)
    {
        SetProperty(ns, FieldPath(ns, structName, fieldNS, fieldName).c_str(), value, options);
    }
    void SetStructField(XMP_StringPtr ns, XMP_StringPtr structName, XMP_StringPtr fieldNS, XMP_StringPtr fieldName,
                        const tStringObj& value, XMP_OptionBits options = 0)
    {
        SetStructField(ns, structName, fieldNS, fieldName, value.c_str(), options);
    }
    void DeleteStructField(XMP_StringPtr ns, XMP_StringPtr structName, XMP_StringPtr fieldNS, XMP_StringPtr fieldName)
    {
        DeleteProperty(ns, FieldPath(ns, structName, fieldNS, fieldName).c_str());
    }
    bool DoesStructFieldExist(XMP_StringPtr ns, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                              XMP_StringPtr fieldName) const
    {
        return DoesPropertyExist(ns, FieldPath(ns, structName, fieldNS, fieldName).c_str());
    }

    // ---- qualifiers -----------------------------------------------------------
    bool GetQualifier(XMP_StringPtr ns, XMP_StringPtr propName, XMP_StringPtr qualNS, XMP_StringPtr qualName,
                      tStringObj* value, XMP_OptionBits* options) const
    {
        return GetProperty(ns, QualPath(ns, propName, qualNS, qualName).c_str(), value, options);
    }
    void SetQualifier(XMP_StringPtr ns, XMP_StringPtr propName, XMP_StringPtr qualNS, XMP_StringPtr qualName,
                      XMP_StringPtr value, XMP_OptionBits options = 0)
    {
        // Tested first so that a mistyped property name is reported instead of being handed to
        // SetProperty with a qualifier path. The getter, the delete and the existence test make no
        // such check.
        if (!DoesPropertyExist(ns, propName))
            throw XMP_Error(kXMPErr_BadXPath,
                            std::string("qualifier of a missing property ") + TollanXMP::detail::Str(propName));
        SetProperty(ns, QualPath(ns, propName, qualNS, qualName).c_str(), value, options);
    }
    void DeleteQualifier(XMP_StringPtr ns, XMP_StringPtr propName, XMP_StringPtr qualNS, XMP_StringPtr qualName)
    {
        DeleteProperty(ns, QualPath(ns, propName, qualNS, qualName).c_str());
    }
    bool DoesQualifierExist(XMP_StringPtr ns, XMP_StringPtr propName, XMP_StringPtr qualNS,
                            XMP_StringPtr qualName) const
    {
        return DoesPropertyExist(ns, QualPath(ns, propName, qualNS, qualName).c_str());
    }

    // ---- language alternatives ------------------------------------------------------
    bool GetLocalizedText(XMP_StringPtr ns, XMP_StringPtr altName, XMP_StringPtr genericLang,
                          XMP_StringPtr specificLang, tStringObj* actualLang, tStringObj* value,
                          XMP_OptionBits* options) const
    {
        // Collected in local strings first, so that both outputs change together on a hit and
        // neither changes on a miss.
        std::string lang, text;
        bool found =
            TollanXMP::core::GetLocalizedText(mRef, ns, altName, genericLang, specificLang, &lang, &text, options);
        if (found) {
            TollanXMP::detail::Assign(actualLang, lang);
            TollanXMP::detail::Assign(value, text);
        }
        return found;
    }
    // `genericLang` and `specificLang` follow the order of GetLocalizedText; both are plain texts,
    // so swapping them compiles without complaint.
    void SetLocalizedText(XMP_StringPtr ns, XMP_StringPtr altName, XMP_StringPtr genericLang,
                          XMP_StringPtr specificLang, XMP_StringPtr value, XMP_OptionBits options = 0)
    {
        TollanXMP::core::SetLocalizedText(mRef, ns, altName, genericLang, specificLang, value, options);
    }
    void SetLocalizedText(XMP_StringPtr ns, XMP_StringPtr altName, XMP_StringPtr genericLang,
                          XMP_StringPtr specificLang, const tStringObj& value, XMP_OptionBits options = 0)
    {
        SetLocalizedText(ns, altName, genericLang, specificLang, value.c_str(), options);
    }

    // ---- typed values ---------------------------------------------------------
    bool GetProperty_Bool(XMP_StringPtr ns, XMP_StringPtr path, bool* value, XMP_OptionBits* options) const
    {
        // The conversion runs only for a simple value that was found. With a null `value` the text
        // is not parsed, so the call then tests presence and form but not whether the text is a
        // Boolean. The other typed getters work alike.
        return GetTyped(ns, path, options, [&](const char* t) {
            if (value)
                *value = TollanXMP::core::ConvertToBool(t);
        });
    }
    bool GetProperty_Int(XMP_StringPtr ns, XMP_StringPtr path, XMP_Int32* value, XMP_OptionBits* options) const
    {
        return GetTyped(ns, path, options, [&](const char* t) {
            if (value)
                *value = TollanXMP::core::ConvertToInt(t);
        });
    }
    bool GetProperty_Int64(XMP_StringPtr ns, XMP_StringPtr path, XMP_Int64* value, XMP_OptionBits* options) const
    {
        return GetTyped(ns, path, options, [&](const char* t) {
            if (value)
                *value = TollanXMP::core::ConvertToInt64(t);
        });
    }
    bool GetProperty_Float(XMP_StringPtr ns, XMP_StringPtr path, double* value, XMP_OptionBits* options) const
    {
        return GetTyped(ns, path, options, [&](const char* t) {
            if (value)
                *value = TollanXMP::core::ConvertToFloat(t);
        });
    }
    bool GetProperty_Date(XMP_StringPtr ns, XMP_StringPtr path, XMP_DateTime* value, XMP_OptionBits* options) const
    {
        return GetTyped(ns, path, options, [&](const char* t) {
            if (value)
                *value = TollanXMP::core::ConvertToDate(t);
        });
    }
    // Typed values are stored as text. The setters use the same core conversions as TXMPUtils, so
    // a value written here and one converted there and set as text are the same.
    void SetProperty_Bool(XMP_StringPtr ns, XMP_StringPtr path, bool value, XMP_OptionBits options = 0)
    {
        SetProperty(ns, path, TollanXMP::core::ConvertFromBool(value).c_str(), options);
    }
    void SetProperty_Int(XMP_StringPtr ns, XMP_StringPtr path, XMP_Int32 value, XMP_OptionBits options = 0)
    {
        SetProperty(ns, path, TollanXMP::core::ConvertFromInt(value).c_str(), options);
    }
    void SetProperty_Int64(XMP_StringPtr ns, XMP_StringPtr path, XMP_Int64 value, XMP_OptionBits options = 0)
    {
        SetProperty(ns, path, TollanXMP::core::ConvertFromInt64(value).c_str(), options);
    }
    void SetProperty_Float(XMP_StringPtr ns, XMP_StringPtr path, double value, XMP_OptionBits options = 0)
    {
        SetProperty(ns, path, TollanXMP::core::ConvertFromFloat(value).c_str(), options);
    }
    void SetProperty_Date(XMP_StringPtr ns, XMP_StringPtr path, const XMP_DateTime& value, XMP_OptionBits options = 0)
    {
        SetProperty(ns, path, TollanXMP::core::ConvertFromDate(value).c_str(), options);
    }

private:
    // Static, as are the next two: a path depends on the names given and not on the object, so
    // composing one does not show that the item exists.
    static std::string ItemPath(XMP_StringPtr ns, XMP_StringPtr arrayName, XMP_Index index)
    {
        return TollanXMP::core::ComposeArrayItemPath(ns, arrayName, index);
    }
    static std::string FieldPath(XMP_StringPtr ns, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                                 XMP_StringPtr fieldName)
    {
        return TollanXMP::core::ComposeStructFieldPath(ns, structName, fieldNS, fieldName);
    }
    static std::string QualPath(XMP_StringPtr ns, XMP_StringPtr propName, XMP_StringPtr qualNS, XMP_StringPtr qualName)
    {
        return TollanXMP::core::ComposeQualifierPath(ns, propName, qualNS, qualName);
    }
    // Shared by the typed getters, which differ only in the conversion they pass. It looks up,
    // refuses composites, converts, and reports the options last. A missing property gives false
    // and touches no output.
    template <class F>
    bool GetTyped(XMP_StringPtr ns, XMP_StringPtr path, XMP_OptionBits* options, F convert) const
    {
        std::string text;
        // Read into a local because the composite test needs the options even when the caller
        // passes null for them.
        XMP_OptionBits bits = 0;
        if (!TollanXMP::core::GetProperty(mRef, ns, path, &text, &bits))
            return false;
        // The mask is 0x100 | 0x200 = 0x300. An ordered array with options 0x600 leaves 0x200 and
        // throws; a URI value with options 0x2 leaves 0 and goes on to the conversion.
        if (bits & kXMP_PropCompositeMask)
            throw XMP_Error(kXMPErr_BadXPath,
                            std::string("typed read of a structure or array: ") + TollanXMP::detail::Str(path));
        // A conversion that throws leaves the caller's options unset, since they are written after
        // it.
        convert(text.c_str());
        if (options)
            *options = bits;
        return true;
    }

    // Holds one counted reference, taken in the constructors and given back in the destructor. The
    // calls on this object hand it to the core without counting again.
    XMPMetaRef mRef;
};

// Utilities over whole objects, paths, value texts and dates.
template <class tStringObj>
class TXMPUtils {
public:
    using Meta = TXMPMeta<tStringObj>;

    // Gives the same path that the item calls of TXMPMeta build internally, so the result can be
    // passed to GetProperty or extended by another compose call.
    static void ComposeArrayItemPath(XMP_StringPtr ns, XMP_StringPtr arrayName, XMP_Index index, tStringObj* path)
    {
        TollanXMP::detail::Assign(path, TollanXMP::core::ComposeArrayItemPath(ns, arrayName, index));
    }
    static void ComposeStructFieldPath(XMP_StringPtr ns, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                                       XMP_StringPtr fieldName, tStringObj* path)
    {
        TollanXMP::detail::Assign(path, TollanXMP::core::ComposeStructFieldPath(ns, structName, fieldNS, fieldName));
    }
    static void ComposeQualifierPath(XMP_StringPtr ns, XMP_StringPtr propName, XMP_StringPtr qualNS,
                                     XMP_StringPtr qualName, tStringObj* path)
    {
        TollanXMP::detail::Assign(path, TollanXMP::core::ComposeQualifierPath(ns, propName, qualNS, qualName));
    }
    // Names an array item by its language instead of its index; TXMPMeta has no matching call, so
    // the path is used with its property calls.
    static void ComposeLangSelector(XMP_StringPtr ns, XMP_StringPtr arrayName, XMP_StringPtr lang, tStringObj* path)
    {
        TollanXMP::detail::Assign(path, TollanXMP::core::ComposeLangSelector(ns, arrayName, lang));
    }

    static void ConvertFromBool(bool value, tStringObj* text)
    {
        TollanXMP::detail::Assign(text, TollanXMP::core::ConvertFromBool(value));
    }
    static void ConvertFromInt(XMP_Int32 value, tStringObj* text)
    {
        TollanXMP::detail::Assign(text, TollanXMP::core::ConvertFromInt(value));
    }
    static void ConvertFromInt64(XMP_Int64 value, tStringObj* text)
    {
        TollanXMP::detail::Assign(text, TollanXMP::core::ConvertFromInt64(value));
    }
    static void ConvertFromFloat(double value, tStringObj* text)
    {
        TollanXMP::detail::Assign(text, TollanXMP::core::ConvertFromFloat(value));
    }
    static void ConvertFromDate(const XMP_DateTime& value, tStringObj* text)
    {
        TollanXMP::detail::Assign(text, TollanXMP::core::ConvertFromDate(value));
    }
    // Uses the conversion behind GetProperty_Bool, so a text means the same in both. The same
    // holds for the number and date conversions below.
    static bool ConvertToBool(XMP_StringPtr text) { return TollanXMP::core::ConvertToBool(text); }
    static XMP_Int32 ConvertToInt(XMP_StringPtr text) { return TollanXMP::core::ConvertToInt(text); }
    static XMP_Int64 ConvertToInt64(XMP_StringPtr text) { return TollanXMP::core::ConvertToInt64(text); }
    static double ConvertToFloat(XMP_StringPtr text) { return TollanXMP::core::ConvertToFloat(text); }
    static void ConvertToDate(XMP_StringPtr text, XMP_DateTime* value)
    {
        *value = TollanXMP::core::ConvertToDate(text);
    }

    static void CurrentDateTime(XMP_DateTime* time) { TollanXMP::core::CurrentDateTime(time); }
    // Changes the time in place; a caller that still needs the original must copy it first.
    static void ConvertToUTCTime(XMP_DateTime* time) { TollanXMP::core::ConvertToUTCTime(time); }
    static void ConvertToLocalTime(XMP_DateTime* time) { TollanXMP::core::ConvertToLocalTime(time); }
    static int CompareDateTime(const XMP_DateTime& left, const XMP_DateTime& right)
    {
        return TollanXMP::core::CompareDateTime(left, right);
    }

    // A null destination is refused by Ref before the core is entered, so nothing is half done.
    // The three calls below check their target in the same way.
    static void AppendProperties(const Meta& source, Meta* destination, XMP_OptionBits options = 0)
    {
        TollanXMP::core::AppendProperties(source.GetInternalRef(), Ref(destination), options);
    }
    // The result goes into `working`; what happens to each property is chosen by the kXMPTemplate_
    // bits, which can be combined. Argument order differs from AppendProperties: here the object
    // that changes comes first.
    static void ApplyTemplate(Meta* working, const Meta& templ, XMP_OptionBits actions)
    {
        TollanXMP::core::ApplyTemplate(Ref(working), templ.GetInternalRef(), actions);
    }
    // Called with the object alone, both names are null and reach the core as such, not as empty
    // texts.
    static void RemoveProperties(Meta* object, XMP_StringPtr ns = nullptr, XMP_StringPtr name = nullptr,
                                 XMP_OptionBits options = 0)
    {
        TollanXMP::core::RemoveProperties(Ref(object), ns, name, options);
    }
    // The destination namespace and root may be left out; they then arrive in the core as null.
    static void DuplicateSubtree(const Meta& source, Meta* destination, XMP_StringPtr sourceNS,
                                 XMP_StringPtr sourceRoot, XMP_StringPtr destNS = nullptr,
                                 XMP_StringPtr destRoot = nullptr, XMP_OptionBits options = 0)
    {
        TollanXMP::core::DuplicateSubtree(source.GetInternalRef(), Ref(destination), sourceNS, sourceRoot, destNS,
                                          destRoot, options);
    }

private:
    // Returns an uncounted handle, good for the length of the call because the caller's TXMPMeta
    // keeps its own reference.
    static XMPMetaRef Ref(Meta* object)
    {
        if (!object)
            throw XMP_Error(kXMPErr_BadParam, "null XMP object");
        return object->GetInternalRef();
    }
};

// Document operations on one XMP object: identifiers, noted changes and what
// a save records (see the README for the exact properties).
template <class tStringObj>
class TXMPDocOps {
public:
    using Meta = TXMPMeta<tStringObj>;

    // `mMeta` starts with an empty object of its own, so there is always a handle; `mOpen` is what
    // tells a tracked object from this placeholder.
    TXMPDocOps() = default;

    // Starts tracking the object (shared, not copied); forgets earlier notes.
    void OpenXMP(Meta* object, XMP_StringPtr mimeType, XMP_StringPtr filePath = nullptr,
                 const XMP_DateTime* fileTime = nullptr)
    {
        (void)filePath;
        (void)fileTime;
        if (!object)
            throw XMP_Error(kXMPErr_BadParam, "OpenXMP without an XMP object");
        // The assignment adds a reference: identifiers and history written later appear in the
        // caller's object, and the object stays alive even if the caller's TXMPMeta goes first.
        mMeta = *object;
        mMimeType = TollanXMP::detail::Str(mimeType);
        mChanges.clear();
        mOpen = true;
    }
    void NoteChange(XMP_StringPtr part)
    {
        CheckOpen("NoteChange");
        std::string text = TollanXMP::detail::Str(part);
        // A part noted before is dropped, so the list holds each part once, in the order first
        // noted: "a", "b", "a" leaves "a", "b". The search is linear. A null part is kept as an
        // empty text and makes the object dirty too.
        for (const std::string& known : mChanges)
            if (known == text)
                return;
        mChanges.push_back(text);
    }
    // Reflects the notes alone. A property set directly on the object does not make it dirty until
    // NoteChange is called.
    bool IsDirty() const { return !mChanges.empty(); }
    void EnsureIDsExist(XMP_OptionBits options = 0)
    {
        (void)options;
        CheckOpen("EnsureIDsExist");
        // Does not touch the notes, so identifiers added here leave IsDirty as it was.
        TollanXMP::core::EnsureIDsExist(mMeta.GetInternalRef());
    }
    void PrepareForSave(XMP_StringPtr mimeType, XMP_StringPtr filePath = nullptr,
                        const XMP_DateTime* fileTime = nullptr, XMP_OptionBits options = 0)
    {
        (void)filePath;
        (void)options;
        CheckOpen("PrepareForSave");
        // A null or empty type keeps the one given to OpenXMP or to an earlier save.
        if (mimeType && *mimeType)
            mMimeType = mimeType;
        TollanXMP::core::PrepareForSave(mMeta.GetInternalRef(), mChanges, fileTime);
        // Cleared after the core has used the list. If PrepareForSave throws, the notes remain and
        // a second try records the same changes.
        mChanges.clear();
    }
    // Returns another handle to the tracked object, not a clone, so edits through it reach the
    // same object. Before OpenXMP it is the empty placeholder.
    Meta GetMeta() const { return mMeta; }

private:
    // Guards the calls that would otherwise work on the placeholder object without anyone
    // noticing. IsDirty and GetMeta do without it.
    void CheckOpen(const char* call) const
    {
        if (!mOpen)
            throw XMP_Error(kXMPErr_BadObject, std::string(call) + " before OpenXMP");
    }

    Meta mMeta;
    std::string mMimeType;
    // Parts noted since OpenXMP or the last completed save; an empty list means not dirty.
    std::vector<std::string> mChanges;
    // Set by OpenXMP and never cleared, so noting and saving can be repeated on the same object.
    bool mOpen = false;
};

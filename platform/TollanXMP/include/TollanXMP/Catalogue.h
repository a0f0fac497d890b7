// Every constant of the XMP toolkit stand-in in one place: option bits,
// template actions, error codes, namespace URIs, the raw object handle and
// the tables of internal properties and aliases.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- basic types ------------------------------------------------------------
typedef int8_t XMP_Int8;
typedef int32_t XMP_Int32;
typedef int64_t XMP_Int64;
typedef uint8_t XMP_Uns8;
typedef uint32_t XMP_Uns32;
typedef uint32_t XMP_StringLen;
typedef int32_t XMP_Index;
typedef uint32_t XMP_OptionBits;
typedef bool XMP_Bool;
typedef const char* XMP_StringPtr;

// The raw XMP object. A TXMPMeta holds one counted reference to it; code that
// keeps a raw handle beyond the life of its TXMPMeta takes its own reference
// with XMPMeta_IncrementRefCount and gives it back with
// XMPMeta_DecrementRefCount. The object goes with its last reference.
struct XMPMetaObject;
typedef XMPMetaObject* XMPMetaRef;
void XMPMeta_IncrementRefCount(XMPMetaRef object);
void XMPMeta_DecrementRefCount(XMPMetaRef object);

// ---- property options (the options word of a node) -------------------------
enum : XMP_OptionBits {
    kXMP_NoOptions = 0,
    kXMP_PropValueIsURI = 0x00000002,
    kXMP_PropHasQualifiers = 0x00000010,
    kXMP_PropIsQualifier = 0x00000020,
    kXMP_PropHasLang = 0x00000040,
    kXMP_PropHasType = 0x00000080,
    kXMP_PropValueIsStruct = 0x00000100,
    kXMP_PropValueIsArray = 0x00000200,
    kXMP_PropArrayIsUnordered = kXMP_PropValueIsArray,
    kXMP_PropArrayIsOrdered = 0x00000400,
    kXMP_PropArrayIsAlternate = 0x00000800,
    kXMP_PropArrayIsAltText = 0x00001000,
    kXMP_PropIsAlias = 0x00010000,
    kXMP_PropHasAliases = 0x00020000,
    kXMP_PropIsInternal = 0x00040000,
    kXMP_PropCompositeMask = kXMP_PropValueIsStruct | kXMP_PropValueIsArray,
    kXMP_PropArrayFormMask =
        kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered | kXMP_PropArrayIsAlternate | kXMP_PropArrayIsAltText,

    // Options of the set calls that are not stored in the node.
    kXMP_InsertBeforeItem = 0x00004000,
    kXMP_InsertAfterItem = 0x00008000,
    kXMP_DeleteExisting = 0x20000000,
};

// Array index meaning the last item (ComposeArrayItemPath gives "[last()]").
enum : XMP_Index { kXMP_ArrayLastItem = -1 };

// ---- TXMPUtils options ------------------------------------------------------
enum : XMP_OptionBits {
    // AppendProperties and RemoveProperties: internal properties take part.
    kXMPUtil_DoAllProperties = 0x0001,
};

// Template actions of TXMPUtils::ApplyTemplate.
enum : XMP_OptionBits {
    kXMPTemplate_IncludeInternalProperties = 0x0001,
    kXMPTemplate_ReplaceExistingProperties = 0x0002,
    kXMPTemplate_ReplaceWithDeleteEmpty = 0x0004,
    kXMPTemplate_AddNewProperties = 0x0008,
    kXMPTemplate_ClearUnnamedProperties = 0x0010,
};

// ---- date and time ----------------------------------------------------------
enum : XMP_Int8 {
    kXMP_TimeWestOfUTC = -1,
    kXMP_TimeIsUTC = 0,
    kXMP_TimeEastOfUTC = +1,
};

// ---- error codes (XMP_Error::GetID) -----------------------------------------
enum : XMP_Int32 {
    kXMPErr_Unknown = 0,
    kXMPErr_BadObject = 3, // an object without a raw handle
    kXMPErr_BadParam = 4,  // a null or empty argument where one is needed
    kXMPErr_BadValue = 5,  // a value that cannot be stored or converted
    kXMPErr_InternalFailure = 9,
    kXMPErr_ExternalFailure = 11, // the XML library failed to start
    kXMPErr_NoMemory = 15,
    kXMPErr_BadSchema = 101,  // an unregistered or empty namespace URI
    kXMPErr_BadXPath = 102,   // a malformed path, or a prefix of another namespace
    kXMPErr_BadOptions = 103, // options that contradict each other or the node
    kXMPErr_BadIndex = 104,   // an array index out of range
    kXMPErr_BadParse = 106,   // a date, number or Boolean text that does not parse
    kXMPErr_BadSerialize = 107,
    kXMPErr_BadFileFormat = 108,
    kXMPErr_NoFileHandler = 109,
    kXMPErr_BadXML = 201,     // not well-formed XML, a refused DTD, too deep a nesting
    kXMPErr_BadRDF = 202,     // XML that is not the RDF that XMP allows
    kXMPErr_BadXMP = 203,     // RDF that breaks the XMP data model (duplicates, aliases)
    kXMPErr_BadUnicode = 205, // invalid UTF-8
};

// ---- packet -------------------------------------------------------------------
inline constexpr const char kXMP_PacketID[] = "W5M0MpCehiHzreSzNTczkc9d";
inline constexpr XMP_StringLen kXMP_DefaultPadding = 2048;
inline constexpr XMP_StringLen kXMP_PaddingLineLength = 100; // bytes, line end included
inline constexpr int kXMP_MaxElementDepth = 256;             // nesting refused beyond it

// ---- namespaces -------------------------------------------------------------
inline constexpr const char kXMP_NS_Meta[] = "adobe:ns:meta/";
inline constexpr const char kXMP_NS_RDF[] = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr const char kXMP_NS_XML[] = "http://www.w3.org/XML/1998/namespace";
inline constexpr const char kXMP_NS_XMP[] = "http://ns.adobe.com/xap/1.0/";
inline constexpr const char kXMP_NS_XMP_Rights[] = "http://ns.adobe.com/xap/1.0/rights/";
inline constexpr const char kXMP_NS_XMP_MM[] = "http://ns.adobe.com/xap/1.0/mm/";
inline constexpr const char kXMP_NS_XMP_BJ[] = "http://ns.adobe.com/xap/1.0/bj/";
inline constexpr const char kXMP_NS_XMP_Note[] = "http://ns.adobe.com/xmp/note/";
inline constexpr const char kXMP_NS_DM[] = "http://ns.adobe.com/xmp/1.0/DynamicMedia/";
inline constexpr const char kXMP_NS_DC[] = "http://purl.org/dc/elements/1.1/";
inline constexpr const char kXMP_NS_TIFF[] = "http://ns.adobe.com/tiff/1.0/";
inline constexpr const char kXMP_NS_EXIF[] = "http://ns.adobe.com/exif/1.0/";
inline constexpr const char kXMP_NS_XMP_Dimensions[] = "http://ns.adobe.com/xap/1.0/sType/Dimensions#";
inline constexpr const char kXMP_NS_XMP_ResourceEvent[] = "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#";
inline constexpr const char kXMP_NS_XMP_ResourceRef[] = "http://ns.adobe.com/xap/1.0/sType/ResourceRef#";
inline constexpr const char kXMP_NS_XMP_Version[] = "http://ns.adobe.com/xap/1.0/sType/Version#";
inline constexpr const char kXMP_NS_XMP_Graphics[] = "http://ns.adobe.com/xap/1.0/g/";
inline constexpr const char kXMP_NS_XMP_Image[] = "http://ns.adobe.com/xap/1.0/g/img/";
inline constexpr const char kXMP_NS_XMP_Font[] = "http://ns.adobe.com/xap/1.0/sType/Font#";

// The namespaces known at start-up with their preferred prefixes.
struct XMP_NamespaceEntry {
    const char* uri;
    const char* prefix;
};
inline constexpr XMP_NamespaceEntry kXMP_StandardNamespaces[] = {
    {kXMP_NS_XML, "xml"},
    {kXMP_NS_RDF, "rdf"},
    {kXMP_NS_Meta, "x"},
    {kXMP_NS_DC, "dc"},
    {kXMP_NS_XMP, "xmp"},
    {kXMP_NS_XMP_Rights, "xmpRights"},
    {kXMP_NS_XMP_MM, "xmpMM"},
    {kXMP_NS_XMP_BJ, "xmpBJ"},
    {kXMP_NS_XMP_Note, "xmpNote"},
    {kXMP_NS_DM, "xmpDM"},
    {kXMP_NS_TIFF, "tiff"},
    {kXMP_NS_EXIF, "exif"},
    {kXMP_NS_XMP_Dimensions, "stDim"},
    {kXMP_NS_XMP_ResourceEvent, "stEvt"},
    {kXMP_NS_XMP_ResourceRef, "stRef"},
    {kXMP_NS_XMP_Version, "stVer"},
    {kXMP_NS_XMP_Graphics, "xmpG"},
    {kXMP_NS_XMP_Image, "xmpGImg"},
    {kXMP_NS_XMP_Font, "stFnt"},
};

// ---- aliases ----------------------------------------------------------------
// An alias stands for its base: every access to the alias acts on the base.
enum XMP_AliasForm : int {
    kXMP_AliasDirect = 0,     // the alias is the base property itself
    kXMP_AliasArrayFirst = 1, // the alias is the first item of the base array (ordered)
    kXMP_AliasAltDefault = 2, // the alias is the "x-default" item of the base language alternative
};
struct XMP_AliasEntry {
    const char* aliasNS;
    const char* aliasName;
    const char* baseNS;
    const char* baseName;
    XMP_AliasForm form;
};
inline constexpr XMP_AliasEntry kXMP_Aliases[] = {
    {kXMP_NS_XMP, "Author", kXMP_NS_DC, "creator", kXMP_AliasArrayFirst},
    {kXMP_NS_XMP, "Authors", kXMP_NS_DC, "creator", kXMP_AliasDirect},
    {kXMP_NS_XMP, "Description", kXMP_NS_DC, "description", kXMP_AliasDirect},
    {kXMP_NS_XMP, "Format", kXMP_NS_DC, "format", kXMP_AliasDirect},
    {kXMP_NS_XMP, "Keywords", kXMP_NS_DC, "subject", kXMP_AliasDirect},
    {kXMP_NS_XMP, "Locale", kXMP_NS_DC, "language", kXMP_AliasDirect},
    {kXMP_NS_XMP, "Title", kXMP_NS_DC, "title", kXMP_AliasDirect},
    {kXMP_NS_XMP_Rights, "Copyright", kXMP_NS_DC, "rights", kXMP_AliasDirect},
    {kXMP_NS_TIFF, "Artist", kXMP_NS_DC, "creator", kXMP_AliasArrayFirst},
    {kXMP_NS_TIFF, "Copyright", kXMP_NS_DC, "rights", kXMP_AliasDirect},
    {kXMP_NS_TIFF, "DateTime", kXMP_NS_XMP, "ModifyDate", kXMP_AliasDirect},
    {kXMP_NS_TIFF, "ImageDescription", kXMP_NS_DC, "description", kXMP_AliasDirect},
    {kXMP_NS_TIFF, "Software", kXMP_NS_XMP, "CreatorTool", kXMP_AliasDirect},
    {kXMP_NS_EXIF, "DateTimeDigitized", kXMP_NS_XMP, "CreateDate", kXMP_AliasDirect},
};

// ---- internal properties ----------------------------------------------------
// Top-level properties that the published schemas class as internal (set by
// applications, not by people). Properties of other schemas, and properties of
// these schemas that are not listed, are external. The metadata-schema library
// reads this table for its own internal marks.
struct XMP_PropertyName {
    const char* ns;
    const char* name;
};
inline constexpr XMP_PropertyName kXMP_InternalProperties[] = {
    {kXMP_NS_DC, "format"},

    {kXMP_NS_XMP, "BaseURL"},
    {kXMP_NS_XMP, "CreateDate"},
    {kXMP_NS_XMP, "CreatorTool"},
    {kXMP_NS_XMP, "MetadataDate"},
    {kXMP_NS_XMP, "ModifyDate"},
    {kXMP_NS_XMP, "Thumbnails"},

    {kXMP_NS_XMP_MM, "DerivedFrom"},
    {kXMP_NS_XMP_MM, "DocumentID"},
    {kXMP_NS_XMP_MM, "History"},
    {kXMP_NS_XMP_MM, "Ingredients"},
    {kXMP_NS_XMP_MM, "InstanceID"},
    {kXMP_NS_XMP_MM, "ManagedFrom"},
    {kXMP_NS_XMP_MM, "Manager"},
    {kXMP_NS_XMP_MM, "ManageTo"},
    {kXMP_NS_XMP_MM, "ManageUI"},
    {kXMP_NS_XMP_MM, "ManagerVariant"},
    {kXMP_NS_XMP_MM, "OriginalDocumentID"},
    {kXMP_NS_XMP_MM, "Pantry"},
    {kXMP_NS_XMP_MM, "RenditionClass"},
    {kXMP_NS_XMP_MM, "RenditionParams"},
    {kXMP_NS_XMP_MM, "VersionID"},
    {kXMP_NS_XMP_MM, "Versions"},

    {kXMP_NS_DM, "absPeakAudioFilePath"},
    {kXMP_NS_DM, "altTimecode"},
    {kXMP_NS_DM, "audioChannelType"},
    {kXMP_NS_DM, "audioCompressor"},
    {kXMP_NS_DM, "audioModDate"},
    {kXMP_NS_DM, "audioSampleRate"},
    {kXMP_NS_DM, "audioSampleType"},
    {kXMP_NS_DM, "beatSpliceParams"},
    {kXMP_NS_DM, "contributedMedia"},
    {kXMP_NS_DM, "duration"},
    {kXMP_NS_DM, "fileDataRate"},
    {kXMP_NS_DM, "introTime"},
    {kXMP_NS_DM, "markers"},
    {kXMP_NS_DM, "outCue"},
    {kXMP_NS_DM, "projectRef"},
    {kXMP_NS_DM, "pullDown"},
    {kXMP_NS_DM, "relativePeakAudioFilePath"},
    {kXMP_NS_DM, "relativeTimestamp"},
    {kXMP_NS_DM, "resampleParams"},
    {kXMP_NS_DM, "startTimecode"},
    {kXMP_NS_DM, "timeScaleParams"},
    {kXMP_NS_DM, "Tracks"},
    {kXMP_NS_DM, "videoColorSpace"},
    {kXMP_NS_DM, "videoCompressor"},
    {kXMP_NS_DM, "videoFieldOrder"},
    {kXMP_NS_DM, "videoFrameRate"},
    {kXMP_NS_DM, "videoFrameSize"},
    {kXMP_NS_DM, "videoModDate"},
    {kXMP_NS_DM, "videoPixelAspectRatio"},
    {kXMP_NS_DM, "videoPixelDepth"},
};

// True when the top-level property (namespace URI, local name) is internal.
bool XMP_IsInternalProperty(const char* ns, const char* name);

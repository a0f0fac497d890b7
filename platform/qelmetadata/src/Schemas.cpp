// The common schemas as data, their types, and paths into them.
#include <cstring>
#include <map>
#include <mutex>

#include "qelmetadata/Metadata.h"
#include "Internal.h"

namespace qelmetadata {

namespace {

using P = PrimitiveType;

// One property row, filled by position. A structure id in typeId overrides primitive, so the Text
// in {"duration", "Time", P::Text} is a filler that BuildSchemas drops. The flags come last and
// default to false; a row that sets alias must therefore spell out computed first, as DateTime
// does with "false, true".
struct Prop {
    const char* name;
    const char* typeId; // a structure or array type id, or null
    // This also supplies the kind when typeId is a primitive id such as "seq", so in those rows
    // the two columns have to agree: "seq" goes with P::Seq.
    P primitive;        // used when typeId is null
    bool computed = false;
    bool alias = false;
};
// One field row of a structure. It names its own namespace because that can differ from the one of
// the property holding the structure: videoFrameSize belongs to kDM, while its fields w, h and
// unit belong to kXMP_NS_XMP_Dimensions.
struct Field {
    const char* ns;
    const char* name;
    const char* typeId;
    P primitive;
};
// One namespace and its properties. The namespace must be registered with the toolkit before paths
// are made from it, since Prefix raises XMP_Error for one that is not.
struct Schema {
    const char* ns;
    std::vector<Prop> props;
};

constexpr const char* kG = kXMP_NS_XMP_Graphics;
constexpr const char* kDM = kXMP_NS_DM;

// Structure types and their fields, as the published schemas give them.
const std::map<std::string, std::vector<Field>>& StructureTypes()
{
    // The keys are the ids that typeId columns refer to, and the spelling must match exactly,
    // because TypeIdDefinition finds a structure by comparing strings. A field may name another
    // structure, as riseInTimeDuration does with Time; Leaves then goes down into it. A field
    // marked "seq" stays a single leaf, and its row says nothing about the type of its items.
    static const std::map<std::string, std::vector<Field>> types = {
        {"Dimensions",
         {{kXMP_NS_XMP_Dimensions, "w", nullptr, P::Real},
          {kXMP_NS_XMP_Dimensions, "h", nullptr, P::Real},
          {kXMP_NS_XMP_Dimensions, "unit", nullptr, P::Text}}},
        {"Timecode", {{kDM, "timeFormat", nullptr, P::Text}, {kDM, "timeValue", nullptr, P::Text}}},
        {"Time", {{kDM, "value", nullptr, P::Integer}, {kDM, "scale", nullptr, P::Text}}},
        {"ResourceRef",
         {{kXMP_NS_XMP_ResourceRef, "instanceID", nullptr, P::URI},
          {kXMP_NS_XMP_ResourceRef, "documentID", nullptr, P::URI},
          {kXMP_NS_XMP_ResourceRef, "originalDocumentID", nullptr, P::URI},
          {kXMP_NS_XMP_ResourceRef, "versionID", nullptr, P::Text},
          {kXMP_NS_XMP_ResourceRef, "renditionClass", nullptr, P::Text},
          {kXMP_NS_XMP_ResourceRef, "renditionParams", nullptr, P::Text},
          {kXMP_NS_XMP_ResourceRef, "filePath", nullptr, P::URI},
          {kXMP_NS_XMP_ResourceRef, "fromPart", nullptr, P::Text},
          {kXMP_NS_XMP_ResourceRef, "toPart", nullptr, P::Text},
          {kXMP_NS_XMP_ResourceRef, "partMapping", nullptr, P::Text},
          {kXMP_NS_XMP_ResourceRef, "maskMarkers", nullptr, P::Text},
          {kXMP_NS_XMP_ResourceRef, "lastModifyDate", nullptr, P::Date},
          {kXMP_NS_XMP_ResourceRef, "manager", nullptr, P::Text},
          {kXMP_NS_XMP_ResourceRef, "managerVariant", nullptr, P::Text},
          {kXMP_NS_XMP_ResourceRef, "manageTo", nullptr, P::URI},
          {kXMP_NS_XMP_ResourceRef, "manageUI", nullptr, P::URI}}},
        {"ResourceEvent",
         {{kXMP_NS_XMP_ResourceEvent, "action", nullptr, P::Text},
          {kXMP_NS_XMP_ResourceEvent, "changed", nullptr, P::Text},
          {kXMP_NS_XMP_ResourceEvent, "instanceID", nullptr, P::URI},
          {kXMP_NS_XMP_ResourceEvent, "parameters", nullptr, P::Text},
          {kXMP_NS_XMP_ResourceEvent, "softwareAgent", nullptr, P::Text},
          {kXMP_NS_XMP_ResourceEvent, "when", nullptr, P::Date}}},
        {"Track",
         {{kDM, "trackName", nullptr, P::Text},
          {kDM, "trackType", nullptr, P::Text},
          {kDM, "frameRate", nullptr, P::Text},
          {kDM, "markers", "seq", P::Seq}}},
        {"Marker",
         {{kDM, "startTime", nullptr, P::Text},
          {kDM, "duration", nullptr, P::Text},
          {kDM, "comment", nullptr, P::Text},
          {kDM, "name", nullptr, P::Text},
          {kDM, "location", nullptr, P::URI},
          {kDM, "target", nullptr, P::Text},
          {kDM, "type", nullptr, P::Text},
          {kDM, "cuePointType", nullptr, P::Text},
          {kDM, "cuePointParams", "seq", P::Seq},
          {kDM, "probability", nullptr, P::Real},
          {kDM, "speaker", nullptr, P::Text}}},
        {"CuePointParam", {{kDM, "key", nullptr, P::Text}, {kDM, "value", nullptr, P::Text}}},
        {"BeatSpliceStretch",
         {{kDM, "riseInDecibel", nullptr, P::Real},
          {kDM, "riseInTimeDuration", "Time", P::Text},
          {kDM, "useFileBeatsMarker", nullptr, P::Boolean}}},
        {"ResampleStretch", {{kDM, "quality", nullptr, P::Text}}},
        {"TimeScaleStretch",
         {{kDM, "quality", nullptr, P::Text},
          {kDM, "frameSize", nullptr, P::Real},
          {kDM, "frameOverlappingPercentage", nullptr, P::Real}}},
        {"ProjectLink", {{kDM, "path", nullptr, P::URI}, {kDM, "type", nullptr, P::Text}}},
        {"Colorant",
         {{kG, "swatchName", nullptr, P::Text},
          {kG, "mode", nullptr, P::Text},
          {kG, "type", nullptr, P::Text},
          {kG, "cyan", nullptr, P::Real},
          {kG, "magenta", nullptr, P::Real},
          {kG, "yellow", nullptr, P::Real},
          {kG, "black", nullptr, P::Real},
          {kG, "red", nullptr, P::Integer},
          {kG, "green", nullptr, P::Integer},
          {kG, "blue", nullptr, P::Integer},
          {kG, "L", nullptr, P::Real},
          {kG, "A", nullptr, P::Integer},
          {kG, "B", nullptr, P::Integer}}},
    };
    return types;
}

const std::vector<Schema>& Schemas()
{
    // Row order is kept by BuildSchemas and so becomes the order of the paths that ChildPaths and
    // DescendantLeafPaths return. Names are compared with case when a path is resolved. Array rows
    // state just the form of the container: History is a Seq, with no link to ResourceEvent, so
    // its items are not opened into leaves.
    static const std::vector<Schema> schemas = {
        {kXMP_NS_DC,
         {{"contributor", "bag", P::Bag},
          {"coverage", nullptr, P::Text},
          {"creator", "seq", P::Seq},
          {"date", "seq", P::Seq},
          {"description", nullptr, P::LangAlt},
          {"format", nullptr, P::Text, true},
          {"identifier", nullptr, P::Text},
          {"language", "bag", P::Bag},
          {"publisher", "bag", P::Bag},
          {"relation", "bag", P::Bag},
          {"rights", nullptr, P::LangAlt},
          {"source", nullptr, P::Text},
          {"subject", "bag", P::Bag},
          {"title", nullptr, P::LangAlt},
          {"type", "bag", P::Bag}}},
        {kXMP_NS_XMP,
         {{"BaseURL", nullptr, P::URI},
          {"CreateDate", nullptr, P::Date, true},
          {"CreatorTool", nullptr, P::Text},
          {"Identifier", "bag", P::Bag},
          {"Label", nullptr, P::Text},
          {"MetadataDate", nullptr, P::Date, true},
          {"ModifyDate", nullptr, P::Date, true},
          {"Nickname", nullptr, P::Text},
          {"Rating", nullptr, P::Real},
          {"Thumbnails", "alt", P::Alt}}},
        {kXMP_NS_XMP_Rights,
         {{"Certificate", nullptr, P::URI},
          {"Marked", nullptr, P::Boolean},
          {"Owner", "bag", P::Bag},
          {"UsageTerms", nullptr, P::LangAlt},
          {"WebStatement", nullptr, P::URI}}},
        {kXMP_NS_XMP_MM,
         {{"DerivedFrom", "ResourceRef", P::Text},
          {"DocumentID", nullptr, P::URI, true},
          {"History", "seq", P::Seq},
          {"Ingredients", "bag", P::Bag},
          {"InstanceID", nullptr, P::URI, true},
          {"ManagedFrom", "ResourceRef", P::Text},
          {"Manager", nullptr, P::Text},
          {"ManageTo", nullptr, P::URI},
          {"ManageUI", nullptr, P::URI},
          {"ManagerVariant", nullptr, P::Text},
          {"OriginalDocumentID", nullptr, P::Text},
          {"Pantry", "bag", P::Bag},
          {"RenditionClass", nullptr, P::Text},
          {"RenditionParams", nullptr, P::Text},
          {"VersionID", nullptr, P::Text},
          {"Versions", "seq", P::Seq}}},
        {kXMP_NS_DM,
         {{"absPeakAudioFilePath", nullptr, P::URI},
          {"album", nullptr, P::Text},
          {"altTapeName", nullptr, P::Text},
          {"altTimecode", "Timecode", P::Text, true},
          {"artist", nullptr, P::Text},
          {"audioChannelType", nullptr, P::Text, true},
          {"audioCompressor", nullptr, P::Text},
          {"audioModDate", nullptr, P::Date},
          {"audioSampleRate", nullptr, P::Integer, true},
          {"audioSampleType", nullptr, P::Text, true},
          {"beatSpliceParams", "BeatSpliceStretch", P::Text},
          {"cameraAngle", nullptr, P::Text},
          {"cameraLabel", nullptr, P::Text},
          {"cameraModel", nullptr, P::Text},
          {"cameraMove", nullptr, P::Text},
          {"client", nullptr, P::Text},
          {"comment", nullptr, P::Text},
          {"composer", nullptr, P::Text},
          {"contributedMedia", "bag", P::Bag},
          {"director", nullptr, P::Text},
          {"directorPhotography", nullptr, P::Text},
          {"discNumber", nullptr, P::Text},
          {"duration", "Time", P::Text},
          {"engineer", nullptr, P::Text},
          {"fileDataRate", nullptr, P::Text},
          {"genre", nullptr, P::Text},
          {"good", nullptr, P::Boolean},
          {"instrument", nullptr, P::Text},
          {"introTime", "Time", P::Text},
          {"key", nullptr, P::Text},
          {"logComment", nullptr, P::Text},
          {"loop", nullptr, P::Boolean},
          {"lyrics", nullptr, P::Text},
          {"markers", "seq", P::Seq},
          {"numberOfBeats", nullptr, P::Real},
          {"outCue", "Time", P::Text},
          {"partOfCompilation", nullptr, P::Boolean},
          {"previewRenderOriginalHadNoAlpha", nullptr, P::Boolean, true},
          {"projectName", nullptr, P::Text},
          {"projectRef", "ProjectLink", P::Text},
          {"pullDown", nullptr, P::Text},
          {"relativePeakAudioFilePath", nullptr, P::URI},
          {"relativeTimestamp", "Time", P::Text},
          {"releaseDate", nullptr, P::Date},
          {"resampleParams", "ResampleStretch", P::Text},
          {"scaleType", nullptr, P::Text},
          {"scene", nullptr, P::Text},
          {"shotDate", nullptr, P::Date},
          {"shotDay", nullptr, P::Text},
          {"shotLocation", nullptr, P::Text},
          {"shotName", nullptr, P::Text},
          {"shotNumber", nullptr, P::Text},
          {"shotSize", nullptr, P::Text},
          {"speakerPlacement", nullptr, P::Text},
          {"startTimecode", "Timecode", P::Text, true},
          {"stretchMode", nullptr, P::Text},
          {"takeNumber", nullptr, P::Integer},
          {"tapeName", nullptr, P::Text},
          {"tempo", nullptr, P::Real},
          {"timeScaleParams", "TimeScaleStretch", P::Text},
          {"timeSignature", nullptr, P::Text},
          {"trackNumber", nullptr, P::Integer},
          {"Tracks", "bag", P::Bag},
          {"videoAlphaMode", nullptr, P::Text},
          {"videoAlphaPremultipleColor", "Colorant", P::Text},
          {"videoAlphaUnityIsTransparent", nullptr, P::Boolean},
          {"videoColorSpace", nullptr, P::Text},
          {"videoCompressor", nullptr, P::Text},
          {"videoFieldOrder", nullptr, P::Text, true},
          {"videoFrameRate", nullptr, P::Text, true},
          {"videoFrameSize", "Dimensions", P::Text, true},
          {"videoModDate", nullptr, P::Date},
          {"videoPixelAspectRatio", nullptr, P::Text, true},
          {"videoPixelDepth", nullptr, P::Text}}},
        // TIFF: its text properties are aliases the toolkit stores in dc and xmp.
        {kXMP_NS_TIFF,
         {{"ImageWidth", nullptr, P::Integer},
          {"ImageLength", nullptr, P::Integer},
          {"BitsPerSample", "seq", P::Seq},
          {"Compression", nullptr, P::Integer},
          {"PhotometricInterpretation", nullptr, P::Integer},
          {"Orientation", nullptr, P::Integer},
          {"SamplesPerPixel", nullptr, P::Integer},
          {"PlanarConfiguration", nullptr, P::Integer},
          {"YCbCrSubSampling", "seq", P::Seq},
          {"YCbCrPositioning", nullptr, P::Integer},
          {"XResolution", nullptr, P::Text},
          {"YResolution", nullptr, P::Text},
          {"ResolutionUnit", nullptr, P::Integer},
          {"TransferFunction", "seq", P::Seq},
          {"WhitePoint", "seq", P::Seq},
          {"PrimaryChromaticities", "seq", P::Seq},
          {"YCbCrCoefficients", "seq", P::Seq},
          {"ReferenceBlackWhite", "seq", P::Seq},
          {"DateTime", nullptr, P::Date, false, true},
          {"ImageDescription", nullptr, P::LangAlt, false, true},
          {"Make", nullptr, P::Text},
          {"Model", nullptr, P::Text},
          {"Software", nullptr, P::Text, false, true},
          {"Artist", nullptr, P::Text, false, true},
          {"Copyright", nullptr, P::LangAlt, false, true}}},
    };
    return schemas;
}

// Searched in both directions, by id and by type. Each id and each type stands here once, so a
// scan that stops at the first match gives a single answer. An id in this table takes precedence
// over a structure of the same name, because the callers test for a primitive first.
const std::pair<const char*, PrimitiveType> kPrimitiveIds[] = {
    {"text", P::Text}, {"boolean", P::Boolean}, {"integer", P::Integer}, {"real", P::Real}, {"date", P::Date},
    {"uri", P::URI},   {"bag", P::Bag},         {"seq", P::Seq},         {"alt", P::Alt},   {"langAlt", P::LangAlt},
};

// Turns the rows into definition objects that share nothing with the tables. It needs no toolkit
// call, so the list can be built before any namespace is looked up; prefixes come into play when
// paths are created.
SchemaList BuildSchemas()
{
    SchemaList list;
    for (const Schema& s : Schemas()) {
        auto schema = boost::shared_ptr<SchemaDefinition>(new SchemaDefinition);
        schema->NamespaceURI = s.ns;
        for (const Prop& p : s.props) {
            auto def = boost::shared_ptr<PropertyDefinition>(new PropertyDefinition);
            def->Name = p.name;
            // Exactly one of TypeId and Primitive is set. "creator" has the type id "seq", which
            // is a primitive id, so it gets Primitive = Seq and no TypeId; "duration" has "Time",
            // which is not, so it gets TypeId = "Time" and its Text is ignored.
            if (p.typeId && !PrimitiveTypeIdAsPrimitiveType(p.typeId))
                def->TypeId = p.typeId;
            else
                def->Primitive = p.primitive;
            def->ComputedByOutput = p.computed;
            def->IsAlias = p.alias;
            schema->Properties.push_back(def);
        }
        list.push_back(schema);
    }
    return list;
}

// Gives the registered prefix without its colon, for callers that add their own. An unregistered
// namespace raises an error instead of yielding a path such as ":title" that could not be resolved
// again.
std::string Prefix(const std::string& ns)
{
    std::string prefix;
    if (!TXMPMeta<std::string>::GetNamespacePrefix(ns.c_str(), &prefix))
        throw XMP_Error(kXMPErr_BadSchema, "namespace without a prefix: " + ns);
    // The toolkit hands prefixes out with the colon attached, "dc:" for Dublin Core; leaving it on
    // would give "dc::title" in the paths built from it.
    if (!prefix.empty() && prefix.back() == ':')
        prefix.pop_back();
    return prefix;
}

// Appends the leaves below parent to out in field order, depth first, and leaves what is already
// there alone. For beatSpliceParams that is riseInDecibel, then value and scale under
// riseInTimeDuration, then useFileBeatsMarker: four paths from three fields.
void Leaves(const Path& parent, const TypeDefinition& type, std::vector<Path>& out, int depth)
{
    // Bounds the recursion should a structure come to contain itself. The first call passes 0, so
    // nine levels of structure are opened and anything deeper is left out without an error. The
    // present tables reach depth 1, with Time inside BeatSpliceStretch.
    if (depth > 8)
        return;
    for (const FieldDefinition& f : type.Fields) {
        Path fp = CreatePathFromStructureField(parent, f);
        ValueKind kind = ResolveKind(f.TypeId, f.Primitive);
        // A field whose type id is unknown has no structure either, so it is listed as a leaf
        // rather than dropped.
        if (kind.structure)
            Leaves(fp, *kind.structure, out, depth + 1);
        else
            out.push_back(fp);
    }
}

} // namespace

// ---- paths ----------------------------------------------------------------------

bool operator<(const Path& a, const Path& b)
{
    // Compares the common part first and lets the shorter string win a tie, so "xmp:Rating" sorts
    // before "xmp:RatingX". The order depends on byte values alone and not on the locale.
    auto less = [](const std::string& x, const std::string& y) {
        std::size_t n = std::min(x.size(), y.size());
        int c = std::memcmp(x.data(), y.data(), n); // unsigned bytes
        return c != 0 ? c < 0 : x.size() < y.size();
    };
    // Namespace decides first, which keeps the paths of one schema together in a sorted container.
    // Internal, EntryName and ParentId take no part, in line with operator==, so two paths are
    // equivalent under this order exactly when they compare equal.
    if (a.Namespace != b.Namespace)
        return less(a.Namespace, b.Namespace);
    return less(a.PathDescription, b.PathDescription);
}

// Identity is the namespace plus the full description. A path put together by hand with just these
// two members matches one made by the Create functions, whatever its other members hold.
bool operator==(const Path& a, const Path& b)
{
    return a.Namespace == b.Namespace && a.PathDescription == b.PathDescription;
}

// Copies each property object, not just the pointer to it, so that changing a property of the copy
// leaves the source as it was. This matters for the shared list of CommonSchemaDefinitions. The
// pointers in other.Properties must not be null, as each is dereferenced.
SchemaDefinition::SchemaDefinition(const SchemaDefinition& other) : NamespaceURI(other.NamespaceURI)
{
    for (const auto& p : other.Properties)
        Properties.push_back(boost::shared_ptr<PropertyDefinition>(new PropertyDefinition(*p)));
}

SchemaDefinition& SchemaDefinition::operator=(const SchemaDefinition& other)
{
    if (this != &other) {
        SchemaDefinition copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The list is built at the first call and kept until the program ends; the language makes that
// first call thread-safe. The reference stays valid, which lets ResolvePath hold a plain pointer
// into it.
const SchemaList& CommonSchemaDefinitions()
{
    static const SchemaList list = BuildSchemas();
    return list;
}

// Makes a top-level path: "title" in the Dublin Core schema gives the description "dc:title" and
// the entry name "title". ParentId is not set, since the property has no path above it. Raises
// XMP_Error when the schema's namespace has no registered prefix.
Path CreatePathFromSchemaProperty(const SchemaDefinition& schema, const PropertyDefinition& property)
{
    Path p;
    p.Internal = XMP_IsInternalProperty(schema.NamespaceURI.c_str(), property.Name.c_str());
    p.Namespace = schema.NamespaceURI;
    p.PathDescription = Prefix(schema.NamespaceURI) + ":" + property.Name;
    p.EntryName = property.Name;
    return p;
}

// Adds one step to the parent's description: "xmpDM:videoFrameSize" and the field w give
// "xmpDM:videoFrameSize/stDim:w", with the former as ParentId.
Path CreatePathFromStructureField(const Path& parent, const FieldDefinition& field)
{
    Path p;
    p.Internal = parent.Internal; // fields take their property's class
    // This stays the schema's namespace even if the field has another one. The toolkit looks a
    // path up under the namespace of its first step, and ResolvePath rejects a path whose first
    // prefix does not belong to this namespace. The field's own namespace survives as the prefix
    // in the description.
    p.Namespace = parent.Namespace;
    p.PathDescription = parent.PathDescription + "/" + Prefix(field.NamespaceURI) + ":" + field.Name;
    p.EntryName = field.Name;
    p.ParentId = parent.PathDescription;
    return p;
}

// Gives one path for each property and does not open structures: videoFrameSize is one entry here,
// but three in DescendantLeafPaths. Computed and alias properties are included, so a caller that
// does not want them has to filter by the definition.
std::vector<Path> ChildPaths(const SchemaDefinition& schema)
{
    std::vector<Path> out;
    for (const auto& p : schema.Properties)
        out.push_back(CreatePathFromSchemaProperty(schema, *p));
    return out;
}

// Replaces each structured property by its leaves and keeps the others as they are. Arrays count
// as leaves, since their items have no paths here. The structure's own path is not in the result.
std::vector<Path> DescendantLeafPaths(const SchemaDefinition& schema)
{
    std::vector<Path> out;
    for (const auto& p : schema.Properties) {
        Path path = CreatePathFromSchemaProperty(schema, *p);
        ValueKind kind = ResolveKind(p->TypeId, p->Primitive);
        if (kind.structure)
            Leaves(path, *kind.structure, out, 0);
        else
            out.push_back(path);
    }
    return out;
}

// Works from a path alone, resolving it against the common schemas. The result is empty both for a
// path the schemas do not know and for one that is already a leaf; the path itself is not returned
// in either case.
std::vector<Path> DescendantLeafPaths(const Path& path)
{
    std::vector<Path> out;
    ValueKind kind;
    if (ResolvePath(path, &kind) && kind.structure)
        Leaves(path, *kind.structure, out, 0);
    return out;
}

// ---- types ------------------------------------------------------------------------

boost::shared_ptr<TypeDefinition> TypeIdDefinition(const std::string& typeId)
{
    static std::once_flag once;
    static std::map<std::string, boost::shared_ptr<TypeDefinition>> table;
    // Fills the table once even if several threads arrive together. After that it is only read, so
    // the lookup below needs no lock.
    std::call_once(once, [] {
        for (const auto& [id, fields] : StructureTypes()) {
            auto def = boost::shared_ptr<TypeDefinition>(new TypeDefinition);
            def->TypeId = id;
            for (const Field& f : fields) {
                FieldDefinition fd;
                fd.Name = f.name;
                fd.NamespaceURI = f.ns;
                // The same rule as in BuildSchemas: "markers" with "seq" becomes a primitive
                // field, "riseInTimeDuration" with "Time" keeps its type id.
                if (f.typeId && !PrimitiveTypeIdAsPrimitiveType(f.typeId))
                    fd.TypeId = f.typeId;
                else
                    fd.Primitive = f.primitive;
                def->Fields.push_back(fd);
            }
            table[id] = def;
        }
        // Primitive ids get definitions too, with Primitive set and no fields, so a caller can
        // look up "text" in the same way as "Time".
        for (const auto& [id, primitive] : kPrimitiveIds) {
            auto def = boost::shared_ptr<TypeDefinition>(new TypeDefinition);
            def->TypeId = id;
            def->Primitive = primitive;
            table[id] = def;
        }
    });
    auto it = table.find(typeId);
    // An unknown id gives a null pointer, which callers must test. A known one gives the shared
    // definition itself, so a change made through it would be seen by every later lookup.
    return it == table.end() ? boost::shared_ptr<TypeDefinition>() : it->second;
}

// An empty result means "not a primitive", which covers structure ids and unknown ids alike;
// TypeIdDefinition tells those two apart. The comparison is exact: "langAlt" matches, "LangAlt"
// does not.
std::optional<PrimitiveType> PrimitiveTypeIdAsPrimitiveType(const std::string& typeId)
{
    for (const auto& [id, primitive] : kPrimitiveIds)
        if (typeId == id)
            return primitive;
    return std::nullopt;
}

std::string PrimitiveTypeAsPrimitiveTypeId(PrimitiveType type)
{
    for (const auto& [id, primitive] : kPrimitiveIds)
        if (primitive == type)
            return id;
    // Reached for a type without a row in kPrimitiveIds, which is then treated as text.
    return "text";
}

// ---- resolving a path -------------------------------------------------------------

ValueKind ResolveKind(const std::optional<std::string>& typeId, const std::optional<PrimitiveType>& primitive)
{
    ValueKind kind;
    // A type id takes precedence over the primitive passed beside it. With no type id the
    // primitive is handed on as it is, and if that is empty too the kind has neither part, the
    // same result as for an unknown id.
    if (typeId) {
        if (auto prim = PrimitiveTypeIdAsPrimitiveType(*typeId)) {
            kind.primitive = prim;
            return kind;
        }
        auto td = TypeIdDefinition(*typeId);
        if (!td)
            return kind; // unknown
        if (td->Primitive)
            kind.primitive = td->Primitive;
        else
            kind.structure = td;
        return kind;
    }
    kind.primitive = primitive;
    return kind;
}

// Splits the description into steps, turns each prefix into its URI, then walks from the property
// down through the structure fields. For "xmpDM:duration/xmpDM:scale", duration resolves to the
// structure Time and its field scale to Text. Array indexes are not understood: "dc:creator[1]"
// looks for a property of that literal name and fails.
bool ResolvePath(const Path& path, ValueKind* kind)
{
    const SchemaDefinition* schema = nullptr;
    for (const auto& s : CommonSchemaDefinitions())
        if (s->NamespaceURI == path.Namespace)
            schema = s.get();
    if (!schema)
        return false;
    // Steps "prefix:name" separated by "/".
    std::vector<std::pair<std::string, std::string>> steps;
    std::size_t at = 0;
    const std::string& d = path.PathDescription;
    // The bound includes d.size() so that an empty description or a trailing "/" still yields an
    // empty step, which the colon test rejects; "dc:title/" thus fails instead of passing as
    // "dc:title".
    while (at <= d.size()) {
        std::size_t slash = d.find('/', at);
        std::string step = d.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        std::size_t colon = step.find(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == step.size())
            return false;
        std::string uri;
        // Steps are compared by URI, as prefixes are only the toolkit's current names for
        // namespaces. An unregistered prefix makes the path unknown.
        if (!TXMPMeta<std::string>::GetNamespaceURI(step.substr(0, colon).c_str(), &uri))
            return false;
        steps.emplace_back(uri, step.substr(colon + 1));
        if (slash == std::string::npos)
            break;
        at = slash + 1;
    }
    if (steps.empty() || steps[0].first != path.Namespace)
        return false;
    ValueKind current;
    bool found = false;
    for (const auto& p : schema->Properties)
        if (p->Name == steps[0].second) {
            current = ResolveKind(p->TypeId, p->Primitive);
            found = true;
            break;
        }
    if (!found)
        return false;
    // Each further step needs a structure to look into, so a path that goes on below a primitive
    // or an array, such as "dc:title/dc:x", is refused.
    for (std::size_t i = 1; i < steps.size(); ++i) {
        if (!current.structure)
            return false;
        const FieldDefinition* field = nullptr;
        for (const FieldDefinition& f : current.structure->Fields)
            if (f.NamespaceURI == steps[i].first && f.Name == steps[i].second)
                field = &f;
        if (!field)
            return false;
        current = ResolveKind(field->TypeId, field->Primitive);
    }
    // A type id that no table knows leaves both parts empty and counts as a failure. The caller's
    // kind is written only on success, and then has exactly one part set.
    if (!current.primitive && !current.structure)
        return false;
    *kind = current;
    return true;
}

} // namespace qelmetadata

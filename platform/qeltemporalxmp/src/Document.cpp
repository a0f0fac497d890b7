// The temporal document: tracks, ingredients, pantry and part texts.
#include <set>

#include "Detail.h"

namespace qeltemporalxmp {

using namespace detail;

namespace {

// Keeps a document's packet, mMeta, and the track and ingredient lists read from it in step.
// OpenXMP fills the lists and ties the tracks to mMeta, and the editing calls throw until it has
// run. An edit writes the packet first and its list afterwards, so a list position plus one stays
// the item's index in the packet array. Adding an ingredient also stores its source in one flat
// pantry keyed by instance identifier. ParsePart and ComposePart translate between tick times and
// the part texts that ingredients carry.
constexpr const char* kMM = kXMP_NS_XMP_MM;
constexpr const char* kDM = kXMP_NS_DM;
const std::string kEmpty;
const char kChange[] = "/metadata";

using Utils = TXMPUtils<std::string>;

// Both values are per thread, so a fault armed on one thread does not fire on another.
thread_local testing::FaultCall tFaultCall = testing::FaultCall::None;
thread_local int tFaultSkip = 0;

// XMP arrays count from 1, so the third track is "xmpDM:Tracks[3]".
std::string Item(const char* array, XMP_Index index) { return std::string(array) + "[" + std::to_string(index) + "]"; }

// False both when the property is absent and when it has some other form. The null value pointer
// asks for the option bits alone.
bool IsArray(const Meta& meta, const char* ns, const char* name)
{
    XMP_OptionBits bits = 0;
    return meta.GetProperty(ns, name, nullptr, &bits) && (bits & kXMP_PropValueIsArray);
}

// Quotes the whole part text, not the rest at the reading position. The noreturn mark lets callers
// use it as the end of a branch.
[[noreturn]] void BadPart(const char* text, const char* why)
{
    throw XMP_Error(kXMPErr_BadValue, std::string("part \"") + text + "\": " + why);
}

// One "count[f num[s den]]" of a part text at p; advances p.
void ParseTime(const char* text, const char*& p, XMP_Int64& ticks, XMP_Int64& num, XMP_Int64& den)
{
    // Reads digits from p and leaves p on the first other character. The limit is tested after
    // each digit, so value stays far inside Wide however long the text is.
    auto number = [&](const char* what) {
        if (*p < '0' || *p > '9')
            BadPart(text, what);
        Wide value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + (*p++ - '0');
            if (value > Wide(kMaxTime))
                BadPart(text, "number too large");
        }
        return XMP_Int64(value);
    };
    XMP_Int64 count = number("a frame count is missing");
    // A count without "f" is taken as ticks. With a rate, "60f30000s1001" gives num 30000 and den
    // 1001, thus 60 * 1001 / 30000 = 2.002 seconds' worth of ticks.
    num = kTickRate;
    den = 1;
    if (*p == 'f') {
        ++p;
        num = number("a rate is missing after \"f\"");
        if (*p == 's') {
            ++p;
            den = number("a rate denominator is missing after \"s\"");
        }
        // FramesToTicks divides by num, so a zero has to be stopped before the conversion.
        if (num == 0 || den == 0)
            BadPart(text, "a zero rate");
    }
    ticks = FramesToTicks(count, num, den);
}

} // namespace

// ---- shared helpers -------------------------------------------------------------

namespace detail {

// Writes *value only on success, so a caller's preset survives a failure. Signs, spaces and
// decimal points all fail.
bool ParseCount(const std::string& text, XMP_Int64* value)
{
    // Nineteen digits fit easily in Wide, so the sum below cannot overflow before it is compared
    // with kMaxTime.
    if (text.empty() || text.size() > 19)
        return false;
    Wide v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v > Wide(kMaxTime))
        return false;
    *value = XMP_Int64(v);
    return true;
}

bool ParseRate(const std::string& text, XMP_Int64* num, XMP_Int64* den)
{
    if (text.size() < 2 || text[0] != 'f')
        return false;
    // For "f30000s1001" s is 6, so the five characters from position 1 are the numerator and the
    // rest after "s" the denominator. "f24s" fails because ParseCount refuses an empty text, while
    // plain "f24" keeps the denominator 1.
    std::size_t s = text.find('s');
    XMP_Int64 n = 0, d = 1;
    if (!ParseCount(text.substr(1, s == std::string::npos ? std::string::npos : s - 1), &n))
        return false;
    if (s != std::string::npos && !ParseCount(text.substr(s + 1), &d))
        return false;
    // Zero passes ParseCount but is no rate, and the numerator later serves as a divisor.
    if (n <= 0 || d <= 0)
        return false;
    *num = n;
    *den = d;
    return true;
}

std::string ComposeRate(XMP_Int64 num, XMP_Int64 den)
{
    std::string text = "f" + std::to_string(num);
    // A denominator of 1 is left out, which ParseRate reads back as 1: 24/1 becomes "f24" and
    // 30000/1001 becomes "f30000s1001".
    if (den != 1)
        text += "s" + std::to_string(den);
    return text;
}

// Returns an empty string for a missing property and for a struct or array alike, so callers
// cannot tell these from a property that is present but empty.
std::string Get(const Meta& meta, const char* ns, const std::string& path)
{
    std::string value;
    XMP_OptionBits bits = 0;
    if (!meta.GetProperty(ns, path.c_str(), &value, &bits) || (bits & kXMP_PropCompositeMask))
        return std::string();
    return value;
}

void CheckFault(FaultCall call)
{
    if (tFaultCall != call || call == FaultCall::None)
        return;
    // With a skip of 2, the first two matching calls pass and the third throws. Calls of other
    // kinds do not use up the count.
    if (tFaultSkip > 0) {
        --tFaultSkip;
        return;
    }
    // Disarmed before the throw, so one FailCall causes one failure and a retry goes through.
    tFaultCall = testing::FaultCall::None;
    throw XMP_Error(kXMPErr_InternalFailure, "fault injected by a test");
}

} // namespace detail

namespace testing {
void FailCall(FaultCall call, int skip)
{
    tFaultCall = call;
    tFaultSkip = skip;
}
void ClearFault()
{
    tFaultCall = testing::FaultCall::None;
    tFaultSkip = 0;
}
} // namespace testing

// ---- ingredients ----------------------------------------------------------------

const std::string& XMP_internalIngredient::GetIngredientField(int field) const
{
    // An unknown field yields a reference to the static kEmpty, which outlives the call, instead
    // of an error.
    switch (field) {
    case kFieldDocumentID: return mDocumentID;
    case kFieldInstanceID: return mInstanceID;
    case kFieldFilePath: return mFilePath;
    case kFieldFromPart: return mFromPart;
    case kFieldToPart: return mToPart;
    case kFieldPartMapping: return mPartMapping;
    case kFieldMaskMarkers: return mMaskMarkers;
    default: return kEmpty;
    }
}

// ---- the document ---------------------------------------------------------------

void XMPDocOpsTemporal::CheckOpen(const char* call) const
{
    if (!mOpen)
        throw XMP_Error(kXMPErr_BadObject, std::string(call) + " before OpenXMP");
}

void XMPDocOpsTemporal::OpenXMP(Meta* object, XMP_StringPtr mimeType, XMP_OptionBits options)
{
    (void)options;
    TXMPDocOps<std::string>::OpenXMP(object, mimeType);
    mMeta = *object;
    // ReadTracks returns tracks that are not tied to a packet. The loop below gives them the
    // address of this document's mMeta, and from then on their marker edits are written there too.
    mTracks = ReadTracks(mMeta);
    for (XMPTrack& track : mTracks)
        track.mMeta = &mMeta;
    ReadIngredients();
    // Set last, so an opening that throws does not itself mark the document as open.
    mOpen = true;
}

// Rebuilds the list from the packet. An item is kept even if all its fields are empty, because
// RemoveIngredient derives the packet index from the list position.
void XMPDocOpsTemporal::ReadIngredients()
{
    mIngredients.clear();
    if (!IsArray(mMeta, kMM, "xmpMM:Ingredients"))
        return;
    XMP_Index n = mMeta.CountArrayItems(kMM, "xmpMM:Ingredients");
    for (XMP_Index i = 1; i <= n; ++i) {
        std::string base = Item("xmpMM:Ingredients", i) + "/stRef:";
        XMP_internalIngredient in;
        in.mDocumentID = Get(mMeta, kMM, base + "documentID");
        in.mInstanceID = Get(mMeta, kMM, base + "instanceID");
        in.mFilePath = Get(mMeta, kMM, base + "filePath");
        in.mFromPart = Get(mMeta, kMM, base + "fromPart");
        in.mToPart = Get(mMeta, kMM, base + "toPart");
        in.mPartMapping = Get(mMeta, kMM, base + "partMapping");
        in.mMaskMarkers = Get(mMeta, kMM, base + "maskMarkers");
        mIngredients.push_back(std::move(in));
    }
}

// Writes an empty track struct to the packet, then a matching list entry, and finally passes the
// markers through AddMarker, which stores them in both places. The given track is only read; the
// result points to the document's own track.
XMPTrackList::iterator XMPDocOpsTemporal::AddTrack(const std::string& name, const XMPTrack& track)
{
    CheckOpen("AddTrack");
    CheckFault(FaultCall::AddTrack);
    if (!IsArray(mMeta, kDM, "xmpDM:Tracks"))
        mMeta.SetProperty(kDM, "xmpDM:Tracks", nullptr, kXMP_PropValueIsArray);
    // Tells the handler below whether the append took effect; if the append itself failed, there
    // is no item to delete.
    XMP_Index before = mMeta.CountArrayItems(kDM, "xmpDM:Tracks");
    XMP_Index index = before + 1;
    try {
        mMeta.AppendArrayItem(kDM, "xmpDM:Tracks", kXMP_PropValueIsArray, nullptr, kXMP_PropValueIsStruct);
        std::string base = Item("xmpDM:Tracks", index);
        mMeta.SetProperty(kDM, (base + "/xmpDM:trackName").c_str(), name.c_str());
        if (!track.GetTrackType().empty())
            mMeta.SetProperty(kDM, (base + "/xmpDM:trackType").c_str(), track.GetTrackType().c_str());
        // A track read with an unreadable rate carries kTickRate over 1, so its copy is written
        // with the tick rate.
        mMeta.SetProperty(kDM, (base + "/xmpDM:frameRate").c_str(),
                          ComposeRate(track.mRateNum, track.mRateDen).c_str());
        mMeta.SetProperty(kDM, (base + "/xmpDM:markers").c_str(), nullptr,
                          kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered);
    } catch (...) {
        // A half-written track would take the index of the next one.
        if (mMeta.CountArrayItems(kDM, "xmpDM:Tracks") > before)
            mMeta.DeleteProperty(kDM, "xmpDM:Tracks[last()]");
        throw;
    }

    // The constructor takes the numerator alone, so the denominator is set separately.
    XMPTrack added(track.mRateNum, track.mType);
    added.mRateDen = track.mRateDen;
    added.mName = name;
    added.mMeta = &mMeta;
    added.mIndex = index;
    auto at = mTracks.insert(mTracks.end(), std::move(added));
    // Markers in packet order, so that the packet reads back as it was given.
    std::map<uint64_t, const XMPTemporalMetadataInfo*> bySerial;
    // mMarkers is sorted by start time while mOrder holds serials in the order of adding, so the
    // serial links the two. If starts 50 and 10 were added in that order, the map yields 10 first
    // but the loop over mOrder writes 50 first.
    for (const auto& [start, marker] : track.mMarkers)
        bySerial.emplace(marker.mSerial, &marker);
    for (uint64_t serial : track.mOrder)
        at->AddMarker(*bySerial.at(serial));
    return at;
}

// Tracks write their edits to the packet as they happen, so only the change remains to be noted.
void XMPDocOpsTemporal::TrackListChanged()
{
    CheckOpen("TrackListChanged");
    NoteChange(kChange);
}

// Needs an iterator to an element, not the end. Later ingredients move down by one in the packet
// and in the list alike.
XMPIngredientList::iterator XMPDocOpsTemporal::RemoveIngredient(XMPIngredientList::iterator at)
{
    CheckOpen("RemoveIngredient");
    CheckFault(FaultCall::RemoveIngredient);
    // Taken before the erase, while the position still matches the packet: the third element gives
    // index 3.
    XMP_Index index = XMP_Index(std::distance(mIngredients.begin(), at)) + 1;
    mMeta.DeleteProperty(kMM, Item("xmpMM:Ingredients", index).c_str());
    return mIngredients.erase(at);
}

void XMPDocOpsTemporal::IngredientListChanged()
{
    CheckOpen("IngredientListChanged");
    NoteChange(kChange);
}

void XMPDocOpsTemporal::PantryListChanged()
{
    CheckOpen("PantryListChanged");
    NoteChange(kChange);
}

// Records which part of the source is used and where it lands, then stores the source's metadata
// in the pantry. The four times are in ticks.
void XMPDocOpsTemporal::AddIngredientXMPTemporal(Meta& source, XMP_Int64 sourceStart, XMP_Int64 sourceDuration,
                                                 XMP_Int64 targetStart, XMP_Int64 targetDuration,
                                                 XMP_StringPtr filePath, XMP_StringPtr partMapping,
                                                 XMP_StringPtr maskMarkers)
{
    CheckOpen("AddIngredientXMPTemporal");
    // The ingredient refers to its source by these identifiers and the pantry is searched by
    // instance identifier. Missing ones are created in the caller's source, which is why it is not
    // const.
    if (Get(source, kMM, "xmpMM:InstanceID").empty() || Get(source, kMM, "xmpMM:DocumentID").empty())
        TollanXMP::core::EnsureIDsExist(source.GetInternalRef());
    std::string instanceID = Get(source, kMM, "xmpMM:InstanceID");
    std::string documentID = Get(source, kMM, "xmpMM:DocumentID");

    XMP_internalIngredient in;
    in.mInstanceID = instanceID;
    in.mDocumentID = documentID;
    in.mFromPart = ComposePart(sourceStart, sourceDuration);
    in.mToPart = ComposePart(targetStart, targetDuration);
    in.mFilePath = filePath ? filePath : "";
    in.mPartMapping = partMapping ? partMapping : "";
    in.mMaskMarkers = maskMarkers ? maskMarkers : "";

    if (!IsArray(mMeta, kMM, "xmpMM:Ingredients"))
        mMeta.SetProperty(kMM, "xmpMM:Ingredients", nullptr, kXMP_PropValueIsArray);
    XMP_Index before = mMeta.CountArrayItems(kMM, "xmpMM:Ingredients");
    try {
        mMeta.AppendArrayItem(kMM, "xmpMM:Ingredients", kXMP_PropValueIsArray, nullptr, kXMP_PropValueIsStruct);
        std::string base = "xmpMM:Ingredients[last()]/stRef:";
        const std::pair<const char*, const std::string*> fields[] = {
            {"instanceID", &in.mInstanceID},   {"documentID", &in.mDocumentID}, {"fromPart", &in.mFromPart},
            {"toPart", &in.mToPart},           {"filePath", &in.mFilePath},     {"partMapping", &in.mPartMapping},
            {"maskMarkers", &in.mMaskMarkers},
        };
        // Empty fields are left out; Get returns an empty string for them when the list is read
        // again.
        for (const auto& [name, value] : fields)
            if (!value->empty())
                mMeta.SetProperty(kMM, (base + name).c_str(), value->c_str());
    } catch (...) {
        // A half-written ingredient would shift every later removal.
        if (mMeta.CountArrayItems(kMM, "xmpMM:Ingredients") > before)
            mMeta.DeleteProperty(kMM, "xmpMM:Ingredients[last()]");
        throw;
    }
    // Moved only after the packet writes, since fields points into in.
    mIngredients.push_back(std::move(in));

    // The pantry: one item per instance identifier. The source's own items
    // join first; the source itself goes in without a pantry of its own.
    if (!IsArray(mMeta, kMM, "xmpMM:Pantry"))
        mMeta.SetProperty(kMM, "xmpMM:Pantry", nullptr, kXMP_PropValueIsArray);
    // Maps instance identifiers to pantry indexes; emplace keeps the first of two equal ones. The
    // indexes stay valid because items are only appended or replaced in place below.
    std::map<std::string, XMP_Index> known;
    XMP_Index count = mMeta.CountArrayItems(kMM, "xmpMM:Pantry");
    for (XMP_Index i = 1; i <= count; ++i) {
        std::string id = Get(mMeta, kMM, Item("xmpMM:Pantry", i) + "/xmpMM:InstanceID");
        if (!id.empty())
            known.emplace(id, i);
    }
    if (IsArray(source, kMM, "xmpMM:Pantry")) {
        XMP_Index n = source.CountArrayItems(kMM, "xmpMM:Pantry");
        for (XMP_Index i = 1; i <= n; ++i) {
            std::string item = Item("xmpMM:Pantry", i);
            std::string id = Get(source, kMM, item + "/xmpMM:InstanceID");
            // Known items are left as they are, and the source's own identifier is left to the
            // final step. If the pantry holds a and b, and source c brings b and d, then b is
            // skipped, d becomes item 3 and c item 4.
            if (id == instanceID || (!id.empty() && known.count(id)))
                continue;
            XMP_Index to = mMeta.CountArrayItems(kMM, "xmpMM:Pantry") + 1;
            Utils::DuplicateSubtree(source, &mMeta, kMM, item.c_str(), kMM, Item("xmpMM:Pantry", to).c_str());
            if (!id.empty())
                known.emplace(id, to);
        }
    }
    // Works on a clone so that dropping the nested pantry leaves the caller's source whole.
    Meta copy = source.Clone();
    copy.DeleteProperty(kMM, "xmpMM:Pantry");
    auto same = known.find(instanceID);
    // A source already in the pantry is replaced at its old index, so adding it twice refreshes
    // its entry rather than making a second one.
    XMP_Index to = same != known.end() ? same->second : mMeta.CountArrayItems(kMM, "xmpMM:Pantry") + 1;
    Utils::DuplicateSubtree(copy, &mMeta, "*", "*", kMM, Item("xmpMM:Pantry", to).c_str(), kXMP_DeleteExisting);
    NoteChange(kChange);
}

// Lifts each pantry item into a packet of its own, because ApplyTemplate works on whole packets,
// and writes the result back to the same index.
void XMPDocOpsTemporal::ApplyTemplateToPantry(const Meta& templ, XMP_OptionBits actions)
{
    CheckOpen("ApplyTemplateToPantry");
    if (!IsArray(mMeta, kMM, "xmpMM:Pantry"))
        return;
    XMP_Index n = mMeta.CountArrayItems(kMM, "xmpMM:Pantry");
    for (XMP_Index i = 1; i <= n; ++i) {
        std::string item = Item("xmpMM:Pantry", i);
        Meta source;
        Utils::DuplicateSubtree(mMeta, &source, kMM, item.c_str(), "*", "*");
        Utils::ApplyTemplate(&source, templ, actions);
        // kXMP_DeleteExisting clears the old item first; otherwise properties removed by the
        // template would survive.
        Utils::DuplicateSubtree(source, &mMeta, "*", "*", kMM, item.c_str(), kXMP_DeleteExisting);
    }
    NoteChange(kChange);
}

// ---- part texts -------------------------------------------------------------------

void XMPDocOpsTemporal::ParsePart(XMP_StringPtr text, XMP_Int64& start, XMP_Int64& startRateNum,
                                  XMP_Int64& startRateDen, XMP_Int64& duration, XMP_Int64& durationRateNum,
                                  XMP_Int64& durationRateDen)
{
    // The outputs first describe the whole span: start 0, open duration. A null text or one with
    // another prefix ends there.
    start = 0;
    startRateNum = durationRateNum = kTickRate;
    startRateDen = durationRateDen = 1;
    duration = kMaxTime;
    static constexpr char kPrefix[] = "time:";
    if (!text || std::string_view(text).substr(0, 5) != kPrefix)
        return; // the whole span
    const char* p = text + 5;
    // Parsed into locals, so a text that throws halfway leaves the whole span in the outputs.
    // "time:48f24d24f24" gives a start of 2 * kTickRate and a duration of kTickRate; without the
    // "d" part the duration stays open.
    XMP_Int64 s, sn, sd;
    ParseTime(text, p, s, sn, sd);
    XMP_Int64 d = kMaxTime, dn = kTickRate, dd = 1;
    if (*p == 'd') {
        ++p;
        ParseTime(text, p, d, dn, dd);
    }
    if (*p != '\0')
        BadPart(text, "unexpected text after the times");
    start = s;
    startRateNum = sn;
    startRateDen = sd;
    duration = d;
    durationRateNum = dn;
    durationRateDen = dd;
}

// Writes ticks with the tick rate spelled out, so ParsePart returns the same numbers. Negative
// values become 0 because the text has no sign, and a duration of kMaxTime is expressed by leaving
// out the "d" part.
std::string XMPDocOpsTemporal::ComposePart(XMP_Int64 start, XMP_Int64 duration)
{
    std::string rate = ComposeRate(kTickRate, 1);
    std::string text = "time:" + std::to_string(start < 0 ? 0 : start) + rate;
    if (duration != kMaxTime)
        text += "d" + std::to_string(duration < 0 ? 0 : duration) + rate;
    return text;
}

} // namespace qeltemporalxmp

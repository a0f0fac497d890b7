#include "plugloader/MarkerCallbackHandler.h"

#include <cstring>
#include <functional>
#include <string>

#include "BE/Sequence.h"
#include "QDR/Exceptions.h"
#include "QDR/StringUtils.h"
#include "zq/MarkerHelpers.h"

namespace Zq {

namespace {

// Shared by every handler: a text answer stays valid until the next request.
struct TextBuffers {
    std::string comment, chapter, url, target, name;
    void Clear()
    {
        comment.clear();
        chapter.clear();
        url.clear();
        target.clear();
        name.clear();
    }
};
TextBuffers gText;

void WriteText(void* output, const std::string& text)
{
    const char* p = text.c_str();
    std::memcpy(output, &p, sizeof p);
}

void WriteInt32(void* output, int32_t value) { std::memcpy(output, &value, sizeof value); }

// Low word first, as two 32-bit words.
void WriteTicks(void* output, qelmediatypes::TickTime time)
{
    const uint64_t ticks = uint64_t(time.GetTicks());
    const uint32_t words[2] = {uint32_t(ticks), uint32_t(ticks >> 32)};
    std::memcpy(output, words, sizeof words);
}

bool IsTextCode(int code)
{
    return code == kMarkerData_Comment || code == kMarkerData_Chapter || code == kMarkerData_URL ||
           code == kMarkerData_Target || code == kMarkerData_Name;
}

} // namespace

void MarkerCallbackHandler::Init(const QDR::InterfaceRef<BE::IMarkerOwner>& owner)
{
    if (!owner)
        return;
    mOwner = QDR::MakeWeakReference(owner.Get());
    // Nothing else sets the rate; a sequence's own rate makes frame
    // numbers mean that sequence's frames.
    if (auto sequence = QDR::QueryInterfaceRef<BE::ISequence>(owner))
        mFrameRate = sequence->GetVideoFrameRate();
}

QDR::InterfaceRef<BE::IMarkerOwner> MarkerCallbackHandler::GetMarkerOwner() const
{
    if (mOwner.IsEmpty())
        return {};
    return mOwner.Upgrade<BE::IMarkerOwner>();
}

void MarkerCallbackHandler::AppendEntry(QDR::QDRUnknown* object)
{
    MarkerEntry entry;
    entry.marker = QDR::MakeWeakReference(object);
    entry.index = int32_t(mMarkers.size());
    mMarkers.push_back(std::move(entry));
}

void* MarkerCallbackHandler::GetFirstMarker()
{
    auto owner = GetMarkerOwner();
    if (!owner)
        return NoMarker();
    if (mMarkers.empty()) {
        mSequenceMarkerCount = 0;
        if (BE::IMarkersRef markers = owner->GetMarkers()) {
            std::vector<BE::IMarkerRef> list;
            markers->GetMarkers(list);
            for (const BE::IMarkerRef& marker : list) {
                AppendEntry(marker.Get_NoThrow());
                // Counted as they go, so entries kept after a failure
                // still read as ordinary markers.
                mSequenceMarkerCount = uint32_t(mMarkers.size());
            }
        }
        auto dvdFace = QDR::QueryInterfaceRef<BE::ISequenceDVDMarkers>(QDR::QueryInterfaceRef<BE::ISequence>(owner));
        if (dvdFace) {
            if (BE::IDVDMarkersRef dvd = dvdFace->GetDVDMarkers()) {
                std::vector<BE::IDVDMarkerRef> list;
                dvd->GetDVDMarkers(list);
                for (const BE::IDVDMarkerRef& marker : list)
                    AppendEntry(marker.Get_NoThrow());
            }
        }
    }
    return mMarkers.empty() ? NoMarker() : static_cast<void*>(&mMarkers.front());
}

const MarkerCallbackHandler::MarkerEntry* MarkerCallbackHandler::Entry(void* handle) const
{
    if (!handle || handle == NoMarker() || mMarkers.empty())
        return nullptr;
    // A plug-in hands the pointer back; only entries of this list count.
    const auto* entry = static_cast<const MarkerEntry*>(handle);
    const std::less<const MarkerEntry*> before;
    if (before(entry, mMarkers.data()) || !before(entry, mMarkers.data() + mMarkers.size()))
        return nullptr;
    const auto offset = reinterpret_cast<const char*>(entry) - reinterpret_cast<const char*>(mMarkers.data());
    return offset % sizeof(MarkerEntry) == 0 ? entry : nullptr;
}

void* MarkerCallbackHandler::GetNextMarker(void* handle)
{
    if (mOwner.IsEmpty())
        return NoMarker();
    const MarkerEntry* entry = Entry(handle);
    if (!entry)
        return NoMarker();
    const uint32_t index = uint32_t(entry->index);
    if (index < uint32_t(mMarkers.size() - 1))
        return &mMarkers[index + 1];
    return NoMarker();
}

void MarkerCallbackHandler::GetMarkerDataCallback(void* handle, int code, void* output)
{
    const MarkerEntry* entry = Entry(handle);
    if (!entry || !output)
        return;
    const bool isDVD = uint32_t(entry->index) >= mSequenceMarkerCount;

    if (code == kMarkerData_Type) {
        bool chapter = false;
        if (!isDVD)
            if (auto marker = entry->marker.Upgrade<BE::IMarker>())
                chapter = IsChapterMarker(marker);
        WriteInt32(output, isDVD || chapter ? 1 : 0);
        return;
    }

    // Cleared to the answer's own width: a pointer for text, 64 bits for
    // times (so a dead marker's time reads 0, not half a value), else the
    // 32-bit word an unknown code may only have room for.
    if (IsTextCode(code))
        std::memset(output, 0, sizeof(void*));
    else if (code == kMarkerData_Time || code == kMarkerData_Duration)
        WriteTicks(output, qelmediatypes::kTime_Zero);
    else
        WriteInt32(output, 0);

    if (!isDVD) {
        auto marker = entry->marker.Upgrade<BE::IMarker>();
        if (!marker)
            return;
        gText.Clear();
        const zereviz::UTF16String textName = GetMarkerTextName(marker);
        if (IsChapterMarker(marker))
            gText.chapter = QDR::MakeStdString(textName);
        zereviz::UTF16String url, target;
        GetWebLinkMarkerData(marker, url, target);
        gText.url = QDR::MakeStdString(url);
        gText.target = QDR::MakeStdString(target);
        gText.name = QDR::MakeStdString(marker->GetName());
        if (gText.name.empty())
            gText.name = QDR::MakeStdString(textName);
        gText.comment = QDR::MakeStdString(marker->GetComment());

        const std::string* text = nullptr;
        switch (code) {
        case kMarkerData_Comment: text = &gText.comment; break;
        case kMarkerData_Chapter: text = &gText.chapter; break;
        case kMarkerData_URL: text = &gText.url; break;
        case kMarkerData_Target: text = &gText.target; break;
        case kMarkerData_Name: text = &gText.name; break;
        case kMarkerData_Time: WriteTicks(output, marker->GetStartTime()); return;
        case kMarkerData_Duration: WriteTicks(output, marker->GetDuration()); return;
        default: return;
        }
        if (!text->empty())
            WriteText(output, *text);
        return;
    }

    auto dvd = entry->marker.Upgrade<BE::IDVDMarker>();
    if (!dvd)
        return;
    gText.name = QDR::MakeStdString(dvd->GetName());
    switch (code) {
    case kMarkerData_DVDType:
        switch (dvd->GetDVDMarkerType()) {
        case BE::DVDMarkerTypes::kDVDMarkerType_Scene: WriteInt32(output, 1); break;
        case BE::DVDMarkerTypes::kDVDMarkerType_MainMenu: WriteInt32(output, 0); break;
        case BE::DVDMarkerTypes::kDVDMarkerType_StopPoint: WriteInt32(output, 2); break;
        default: break;
        }
        break;
    case kMarkerData_Name: WriteText(output, gText.name); break;
    case kMarkerData_Time: WriteTicks(output, dvd->GetTime()); break;
    default: break;
    }
}

bool MarkerCallbackHandler::FrameIsOnMarker(int frame)
{
    auto owner = GetMarkerOwner();
    if (!owner)
        return false;
    BE::IMarkersRef markers = owner->GetMarkers();
    if (!markers)
        return false;
    const qelmediatypes::TickTime t(int64_t(frame), mFrameRate);
    const qelmediatypes::TickTime oneFrame = mFrameRate.GetFrameDuration();
    std::vector<BE::IMarkerRef> list;
    markers->GetMarkersAtTime(t, list);
    for (const BE::IMarkerRef& marker : list) {
        const qelmediatypes::TickTime s = marker->GetStartTime();
        if (s <= t && t < s + oneFrame)
            return true;
    }
    return false;
}

} // namespace Zq

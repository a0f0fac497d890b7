// The parse handler of cue-point files: checks the element rules as the
// core library's parser reports the document, and collects the completed
// cue points. The first broken rule ends the reading.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qelcore/XmlParser.h"
#include "transcodecore/CuePointRecord.h"

namespace TranscodeCore {

// The cue-point file's bytes for the list, in the list's order; throws on
// any failure of the XML library.
std::string SerializeCuePointDocument(const CuePointList& cuePoints);

} // namespace TranscodeCore

namespace TranscodeCore::FLVCuePointXMLParser {

// A millisecond count in ticks.
inline constexpr int64_t kTicksPerMillisecond = 254016000;
// The largest whole millisecond the tick range holds: longer times read as it.
inline constexpr uint64_t kMaxMilliseconds = uint64_t(INT64_MAX) / uint64_t(kTicksPerMillisecond);

// The text of a Time element in milliseconds: leading white space skipped,
// the digits up to the first other character, 0 without digits; a number
// past kMaxMilliseconds reads as kMaxMilliseconds.
uint64_t ReadMilliseconds(const zereviz::UTF16String& text);

class FLVCuePointXMLHandler : public zereviz::xml::XMLParseHandler {
public:
    enum Element : int { kRoot = 0, kCuePoint, kTime, kType, kParameters, kParameter, kName, kValue, kUnknown = -1 };

    void StartElement(const zereviz::UTF16String& name) override;
    void EndElement(const zereviz::UTF16String& name) override;
    void Characters(const zereviz::UTF16String& text) override;
    void EndDocument() override {}

    // 0, or the first error recorded.
    int32_t GetStatus() const { return mStatus; }
    // Takes the last completed cue point; false when none are left.
    bool TakeLast(CuePoint& out);

private:
    static Element Lookup(const zereviz::UTF16String& name);
    bool Accepts(Element element) const;
    void Fail();
    void ResetCuePoint();

    int mDepth = 0;
    std::vector<Element> mStack;
    zereviz::UTF16String mText;
    CuePoint mCuePoint;
    zereviz::UTF16String mParamName;
    zereviz::UTF16String mParamValue;
    bool mRootSeen = false;
    bool mTimeSeen = false;
    bool mTypeSeen = false;
    bool mTypeValid = false;
    bool mNameSeen = false;
    bool mParamNameSeen = false;
    bool mParamValueSeen = false;
    std::vector<CuePoint> mCompleted;
    int32_t mStatus = 0;
};

} // namespace TranscodeCore::FLVCuePointXMLParser

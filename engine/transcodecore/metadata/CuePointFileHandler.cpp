/*
 * Turns the element events of a cue-point document into CuePoint records. StartElement admits an
 * element by its depth and pushes it on mStack, Characters gathers text in mText, and EndElement
 * pops the element and files the text into the record being built. A record reaches mCompleted
 * when its CuePoint closes with a name, a valid type and a time. After the first failure the event
 * methods do no more, but TakeLast still hands out records completed earlier, so GetStatus has to
 * be checked as well.
 */
#include "CuePointFileHandler.h"

#include <utility>

namespace TranscodeCore::FLVCuePointXMLParser {

namespace {

constexpr int32_t kBadFile = int32_t(0xA01401F5);

struct NamedElement {
    const char16_t* name;
    FLVCuePointXMLHandler::Element id;
};
constexpr NamedElement kElementTable[] = {
    {u"FLVCoreCuePoints", FLVCuePointXMLHandler::kRoot},
    {u"CuePoint", FLVCuePointXMLHandler::kCuePoint},
    {u"Time", FLVCuePointXMLHandler::kTime},
    {u"Type", FLVCuePointXMLHandler::kType},
    {u"Parameters", FLVCuePointXMLHandler::kParameters},
    {u"Parameter", FLVCuePointXMLHandler::kParameter},
    {u"Name", FLVCuePointXMLHandler::kName},
    {u"Value", FLVCuePointXMLHandler::kValue},
};

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r'; }

} // namespace

uint64_t ReadMilliseconds(const zereviz::UTF16String& text)
{
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // Saturate instead of wrapping into some other time.
        const uint64_t digit = uint64_t(text[i] - u'0');
        // Tested before multiplying, so value * 10 + digit can neither pass the limit nor wrap.
        // Once saturated, value fails this test for each later digit and stays at the limit.
        if (value > (kMaxMilliseconds - digit) / 10) {
            value = kMaxMilliseconds;
            continue;
        }
        value = value * 10 + digit;
    }
    return value;
}

FLVCuePointXMLHandler::Element FLVCuePointXMLHandler::Lookup(const zereviz::UTF16String& name)
{
    for (const NamedElement& entry : kElementTable)
        if (name == entry.name)
            return entry.id;
    return kUnknown;
}

void FLVCuePointXMLHandler::Fail()
{
    if (mStatus == 0)
        mStatus = kBadFile;
}

bool FLVCuePointXMLHandler::Accepts(Element element) const
{
    // mDepth counts the open elements: 0 before the root, 1 inside it, 2 inside a cue point, 4
    // inside a Parameter. A second Time or cue point Name is admitted and replaces the first.
    switch (element) {
    case kRoot: return mDepth == 0 && !mRootSeen;
    case kCuePoint: return mDepth == 1;
    case kTime: return mDepth == 2;
    case kType: return mDepth == 2 && !mTypeSeen;
    case kParameters: return mDepth == 2;
    case kParameter: return mDepth == 3;
    case kName: return mDepth == 2 || (mDepth == 4 && !mParamNameSeen);
    case kValue: return mDepth == 4 && !mParamValueSeen;
    default: return false;
    }
}

void FLVCuePointXMLHandler::StartElement(const zereviz::UTF16String& name)
{
    // Drops the white space between tags, so a leaf element ends up with just the text since its
    // own start tag.
    mText.clear();
    if (mStatus != 0)
        return;
    const Element element = Lookup(name);
    if (!Accepts(element)) {
        Fail();
        return;
    }
    if (element == kRoot)
        mRootSeen = true;
    mStack.push_back(element);
    ++mDepth;
}

void FLVCuePointXMLHandler::Characters(const zereviz::UTF16String& text)
{
    if (mStatus == 0)
        mText += text;
}

void FLVCuePointXMLHandler::ResetCuePoint()
{
    mCuePoint = CuePoint();
    mTimeSeen = mTypeSeen = mTypeValid = mNameSeen = false;
}

void FLVCuePointXMLHandler::EndElement(const zereviz::UTF16String& name)
{
    if (mStatus != 0)
        return;
    const Element element = Lookup(name);
    if (element == kUnknown || mStack.empty() || mStack.back() != element) {
        Fail();
        return;
    }
    // Popped before the switch, so mDepth is again the value Accepts saw: 2 for a cue point's
    // Name, 4 for a parameter's.
    mStack.pop_back();
    --mDepth;
    switch (element) {
    case kTime:
        // The cap in ReadMilliseconds keeps this product within int64_t.
        mCuePoint.time = qelmediatypes::TickTime::TicksToTime(int64_t(ReadMilliseconds(mText)) * kTicksPerMillisecond);
        mTimeSeen = true;
        break;
    case kType:
        // The match is exact, case and spaces included. Other text leaves mTypeValid false, which
        // fails the file only when the CuePoint closes.
        if (mText == u"navigation") {
            mCuePoint.type = 1;
            mTypeValid = true;
        } else if (mText == u"event" || mText == u"actionscript") {
            mCuePoint.type = 0;
            mTypeValid = true;
        }
        mTypeSeen = true;
        break;
    case kName:
        if (mDepth == 2) {
            mCuePoint.name = mText;
            mNameSeen = true;
        } else {
            mParamName = mText;
            mParamNameSeen = true;
        }
        break;
    case kValue:
        mParamValue = mText;
        mParamValueSeen = true;
        break;
    case kParameter:
        if (mParamNameSeen && mParamValueSeen)
            mCuePoint.parameters.emplace_back(mParamName, mParamValue);
        else
            Fail();
        // Cleared for the next Parameter, whose Name and Value Accepts would otherwise refuse.
        mParamNameSeen = mParamValueSeen = false;
        break;
    case kCuePoint:
        if (mNameSeen && mTypeValid && mTimeSeen)
            mCompleted.push_back(std::move(mCuePoint));
        else
            Fail();
        // Gives the next cue point a fresh record after the move and lets Accepts admit a Type
        // again.
        ResetCuePoint();
        break;
    default: break;
    }
}

bool FLVCuePointXMLHandler::TakeLast(CuePoint& out)
{
    if (mCompleted.empty())
        return false;
    // Taken from the back, so repeated calls return the cue points in reverse order of completion.
    out = std::move(mCompleted.back());
    mCompleted.pop_back();
    return true;
}

} // namespace TranscodeCore::FLVCuePointXMLParser

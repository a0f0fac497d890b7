// The header element of preset files of earlier versions: UTF-16 text read
// in chunks until a tag holding "Header" turns up.
#include "transcodecore/MediaHelpers.h"

#include <cstring>

#include "QDR/File.h"

namespace TranscodeCore {

namespace {

constexpr uint32_t kChunkBytes = 2048;
// No header is anywhere near this long; text kept for an open tag beyond it
// ends the search.
constexpr size_t kMaxOpenTagBytes = size_t(1) << 20;

bool IsNameChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-' ||
           c == u':' || c == u'.';
}

// The quoted value after the key; empty when the key or the quotes are
// missing. A key inside a longer attribute name does not count.
zereviz::UTF16String ValueOf(const zereviz::UTF16String& tag, std::u16string_view key)
{
    for (size_t at = tag.find(key); at != zereviz::UTF16String::npos; at = tag.find(key, at + 1)) {
        const size_t after = at + key.size();
        if ((at > 0 && IsNameChar(tag[at - 1])) || (after < tag.size() && IsNameChar(tag[after])))
            continue;
        const size_t open = tag.find(u'"', after + 1);
        if (open == zereviz::UTF16String::npos)
            return {};
        const size_t close = tag.find(u'"', open + 1);
        if (close == zereviz::UTF16String::npos)
            return {};
        return tag.substr(open + 1, close - open - 1);
    }
    return {};
}

} // namespace

bool ReadLegacyPresetHeader(LegacyPresetHeader& outHeader, const zereviz::UTF16String& path)
{
    QDR::File file;
    if (file.Open(path) < 0)
        return false;
    zereviz::UTF16String text;
    uint8_t buffer[kChunkBytes + 1];
    size_t carried = 0; // an odd byte waiting for its partner
    for (;;) {
        uint32_t got = 0;
        if (file.Read(buffer + carried, kChunkBytes, &got) < 0)
            return false;
        if (got == 0)
            return false; // the end; a last odd byte is ignored
        const size_t total = carried + got;
        const size_t units = total / 2;
        const size_t oldSize = text.size();
        text.resize(oldSize + units);
        for (size_t i = 0; i < units; ++i)
            text[oldSize + i] = char16_t(buffer[2 * i] | (uint16_t(buffer[2 * i + 1]) << 8));
        carried = total % 2;
        if (carried)
            buffer[0] = buffer[total - 1];

        for (;;) {
            const size_t lt = text.find(u'<');
            if (lt == zereviz::UTF16String::npos) {
                text.clear(); // no tag starts in it
                break;
            }
            text.erase(0, lt);
            const size_t gt = text.find(u'>');
            if (gt == zereviz::UTF16String::npos) {
                if (text.size() * sizeof(char16_t) > kMaxOpenTagBytes)
                    return false;
                break; // the tag goes on in the next chunk
            }
            const zereviz::UTF16String tag = text.substr(0, gt + 1);
            if (tag.find(u"Header") != zereviz::UTF16String::npos) {
                outHeader.mWriterFormatName = ValueOf(tag, u"WriterFormatName");
                outHeader.mName = ValueOf(tag, u"Name");
                outHeader.mComments = ValueOf(tag, u"Header Comments");
                return true;
            }
            text.erase(0, gt + 1);
        }
    }
}

} // namespace TranscodeCore

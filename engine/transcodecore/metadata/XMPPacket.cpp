/*
 * Converts between XMP blobs and objects, and edits comma-separated type lists. SplitTypeList is
 * the one reader of these lists: HasType and RemoveType both go through it, and RemoveType writes
 * names with QuoteTypeName so that the same reader gets them back. Nothing here keeps state
 * between calls.
 */
#include "XMPInternal.h"

#include <boost/tokenizer.hpp>

namespace TranscodeCore {

XMPMeta ParsePacket(const Kvx::BinaryData& packet)
{
    XMPMeta object;
    object.ParseFromBuffer(packet.empty() ? "" : reinterpret_cast<const char*>(packet.data()),
                           XMP_StringLen(packet.size()), 0);
    return object;
}

std::string SerializePacket(const XMPMeta& object)
{
    std::string text;
    object.SerializeToBuffer(&text, 0, 0, "", "", 0);
    return text;
}

void StorePacket(const XMPMeta& object, Kvx::BinaryData& packet)
{
    // Serialising and building the new blob both come before the assignment, so a throw from
    // either leaves the caller's bytes alone.
    const std::string text = SerializePacket(object);
    Kvx::BinaryData fresh = text.empty() ? Kvx::BinaryData() : Kvx::BinaryData(text.data(), text.size());
    packet = std::move(fresh);
}

std::vector<std::string> SplitTypeList(const std::string& types)
{
    std::vector<std::string> names;
    boost::escaped_list_separator<char> separator('\\', ',', '"');
    try {
        boost::tokenizer<boost::escaped_list_separator<char>> tokens(types, separator);
        for (const std::string& name : tokens)
            names.push_back(name);
    } catch (const boost::escaped_list_error&) {
        // A dangling escape or an unknown escape ends the readable part.
    }
    return names;
}

bool HasType(const std::string& types, const std::string& name)
{
    for (const std::string& each : SplitTypeList(types))
        if (each == name)
            return true;
    return false;
}

namespace {
std::string QuoteTypeName(const std::string& name)
{
    if (name.find_first_of(",\"\\") == std::string::npos)
        return name;
    // The name a,b is written as "a,b"; a quote or backslash inside the name also gets a backslash
    // in front.
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}
} // namespace

std::string RemoveType(const std::string& types, const std::string& name)
{
    std::string joined;
    // Testing joined for emptiness would not do: after an empty first name it is still empty, yet
    // the next name needs its comma, as in ,x.
    bool first = true;
    for (const std::string& each : SplitTypeList(types)) {
        if (each == name)
            continue;
        if (!first)
            joined += ',';
        joined += QuoteTypeName(each);
        first = false;
    }
    return joined;
}

} // namespace TranscodeCore

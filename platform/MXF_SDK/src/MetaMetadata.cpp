#include "MXF_SDK/MetaMetadata.h"

#include <cstring>
#include <sstream>

#include "MXF_SDK/Exceptions.h"
#include "QDR/File.h"

namespace MXF::SDK::MetaMetadata {

using Exceptions::BaseException;

namespace {
const char* const kTypeNames[] = {
    "",         "UInt8",          "UInt16",      "UInt32",         "UInt64",
    "Int8",     "Int16",          "Int32",       "Int64",          "Boolean",
    "Rational", "TimeStamp",      "UTF16String", "UUID",           "UL",
    "UMID",     "ProductVersion", "StrongRef",   "StrongRefArray", "StrongRefBatch",
    "WeakRef",  "WeakRefArray",   "ULBatch",     "Int32Array",     "Raw",
};
constexpr size_t kTypeCount = sizeof kTypeNames / sizeof kTypeNames[0];
} // namespace

PropertyType propertyTypeFromName(const std::string& name)
{
    for (size_t i = 1; i < kTypeCount; ++i)
        if (name == kTypeNames[i])
            return PropertyType(i);
    return PropertyType(0);
}

Types::UniversalLabel Dictionary::versionless(const Types::UniversalLabel& label)
{
    Types::UniversalLabel out = label;
    out.bytes[7] = 0;
    return out;
}

void Dictionary::clear() { *this = Dictionary(); }

void Dictionary::addSet(const SetDefinition& set)
{
    mSetByKey[versionless(set.key)] = mSets.size();
    mSetByName[set.name] = mSets.size();
    mSets.push_back(set);
}

void Dictionary::addProperty(const PropertyDefinition& property)
{
    size_t at = mProperties.size();
    mProperties.push_back(property);
    mPropertyByLabel.emplace(versionless(property.label), at);
    mPropertyByName[property.name] = at;
    if (property.localTag)
        mPropertyByTag[{property.set, property.localTag}] = at;
}

const SetDefinition* Dictionary::findSet(const Types::UniversalLabel& key) const
{
    auto it = mSetByKey.find(versionless(key));
    return it == mSetByKey.end() ? nullptr : &mSets[it->second];
}

const SetDefinition* Dictionary::findSetByName(const std::string& name) const
{
    auto it = mSetByName.find(name);
    return it == mSetByName.end() ? nullptr : &mSets[it->second];
}

const PropertyDefinition* Dictionary::findProperty(const Types::UniversalLabel& label) const
{
    auto it = mPropertyByLabel.find(versionless(label));
    return it == mPropertyByLabel.end() ? nullptr : &mProperties[it->second];
}

const PropertyDefinition* Dictionary::findPropertyByName(const std::string& name) const
{
    auto it = mPropertyByName.find(name);
    return it == mPropertyByName.end() ? nullptr : &mProperties[it->second];
}

const PropertyDefinition* Dictionary::findStaticTag(const std::string& set, uint16_t tag) const
{
    std::string at = set;
    for (int depth = 0; depth < 32 && !at.empty(); ++depth) {
        auto it = mPropertyByTag.find({at, tag});
        if (it != mPropertyByTag.end())
            return &mProperties[it->second];
        const SetDefinition* def = findSetByName(at);
        if (!def)
            break;
        at = def->parent;
    }
    return nullptr;
}

bool Dictionary::derivesFrom(const std::string& set, const std::string& ancestor) const
{
    std::string at = set;
    for (int depth = 0; depth < 32 && !at.empty(); ++depth) {
        if (at == ancestor)
            return true;
        const SetDefinition* def = findSetByName(at);
        if (!def)
            break;
        at = def->parent;
    }
    return false;
}

namespace Loading {

namespace {
constexpr char kMagic[8] = {'Q', 'M', 'X', 'F', 'D', 'I', 'C', 'T'};
constexpr uint32_t kFormatVersion = 1;

uint32_t crc32(const uint8_t* bytes, size_t size)
{
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

struct In {
    const uint8_t* p;
    size_t size;
    size_t at = 0;
    void need(size_t n)
    {
        if (size - at < n)
            throw BaseException("the dictionary file is cut short");
    }
    uint32_t u(size_t n)
    {
        need(n);
        uint32_t v = 0;
        for (size_t i = 0; i < n; ++i)
            v = (v << 8) | p[at++];
        return v;
    }
    std::string text()
    {
        size_t n = u(1);
        need(n);
        std::string s(reinterpret_cast<const char*>(p + at), n);
        at += n;
        return s;
    }
    Types::UniversalLabel label()
    {
        need(16);
        Types::UniversalLabel l(p + at);
        at += 16;
        return l;
    }
};

void put(std::vector<uint8_t>& out, uint32_t v, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out.push_back(uint8_t(v >> (8 * (n - 1 - i))));
}
void putText(std::vector<uint8_t>& out, const std::string& s)
{
    if (s.size() > 255)
        throw BaseException("dictionary name longer than 255 bytes: " + s);
    out.push_back(uint8_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}
} // namespace

std::vector<uint8_t> BinaryLoader::save(const Dictionary& dictionary)
{
    std::vector<uint8_t> out(kMagic, kMagic + 8);
    put(out, kFormatVersion, 4);
    put(out, uint32_t(dictionary.sets().size()), 4);
    put(out, uint32_t(dictionary.properties().size()), 4);
    for (const auto& s : dictionary.sets()) {
        out.insert(out.end(), s.key.data(), s.key.data() + 16);
        putText(out, s.name);
        putText(out, s.parent);
    }
    for (const auto& p : dictionary.properties()) {
        out.insert(out.end(), p.label.data(), p.label.data() + 16);
        put(out, p.localTag, 2);
        out.push_back(uint8_t(p.type));
        putText(out, p.set);
        putText(out, p.name.substr(p.set.size() + 1));
    }
    put(out, crc32(out.data(), out.size()), 4);
    return out;
}

void BinaryLoader::loadBytes(const uint8_t* bytes, size_t size, Dictionary& dictionary)
{
    dictionary.clear();
    if (size < 24 || std::memcmp(bytes, kMagic, 8) != 0)
        throw BaseException("not a dictionary file");
    uint32_t stored = 0;
    for (size_t i = 0; i < 4; ++i)
        stored = (stored << 8) | bytes[size - 4 + i];
    if (crc32(bytes, size - 4) != stored)
        throw BaseException("the dictionary file is damaged (checksum)");
    In in{bytes, size - 4, 8};
    if (in.u(4) != kFormatVersion)
        throw BaseException("the dictionary file has another format version");
    uint32_t sets = in.u(4), properties = in.u(4);
    Dictionary loaded;
    for (uint32_t i = 0; i < sets; ++i) {
        SetDefinition s;
        s.key = in.label();
        s.name = in.text();
        s.parent = in.text();
        loaded.addSet(s);
    }
    for (uint32_t i = 0; i < properties; ++i) {
        PropertyDefinition p;
        p.label = in.label();
        p.localTag = uint16_t(in.u(2));
        uint32_t type = in.u(1);
        if (type == 0 || type >= kTypeCount)
            throw BaseException("the dictionary file names an unknown property type");
        p.type = PropertyType(type);
        p.set = in.text();
        p.name = p.set + "." + in.text();
        if (!loaded.findSetByName(p.set))
            throw BaseException("the dictionary file has a property of an unknown set: " + p.name);
        loaded.addProperty(p);
    }
    if (in.at != in.size)
        throw BaseException("the dictionary file has bytes after its tables");
    dictionary = std::move(loaded);
}

void BinaryLoader::load(const zereviz::UTF16String& path, Dictionary& dictionary)
{
    dictionary.clear();
    QDR::File file;
    if (file.Open(path, QDR::File::kAccessRead) < 0)
        throw BaseException("cannot open the dictionary file \"" + zereviz::utility::UTF16to8(path) + "\"");
    uint64_t size = 0;
    if (file.SizeOnDisk(size) < 0 || size > (64u << 20))
        throw BaseException("cannot read the dictionary file \"" + zereviz::utility::UTF16to8(path) + "\"");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    uint32_t got = 0;
    if (size && (file.Read(bytes.data(), uint32_t(size), &got) < 0 || got != size))
        throw BaseException("cannot read the dictionary file \"" + zereviz::utility::UTF16to8(path) + "\"");
    loadBytes(bytes.data(), bytes.size(), dictionary);
}

void parseTextTable(const std::string& text, Dictionary& dictionary)
{
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) {
        throw BaseException("dictionary table line " + std::to_string(number) + ": " + why);
    };
    while (std::getline(lines, line)) {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "set") {
            SetDefinition s;
            std::string key;
            words >> s.name >> s.parent >> key;
            if (s.parent == "-")
                s.parent.clear();
            if (!Types::parseDotted(key, s.key.data(), 16))
                fail("bad key \"" + key + "\"");
            if (dictionary.findSetByName(s.name))
                fail("set named twice: " + s.name);
            if (!s.parent.empty() && !dictionary.findSetByName(s.parent))
                fail("parent not defined before: " + s.parent);
            dictionary.addSet(s);
        } else if (kind == "prop") {
            PropertyDefinition p;
            std::string name, tag, type, label;
            words >> p.set >> name >> tag >> type >> label;
            if (!dictionary.findSetByName(p.set))
                fail("unknown set " + p.set);
            p.name = p.set + "." + name;
            char* end = nullptr;
            unsigned long t = std::strtoul(tag.c_str(), &end, 16);
            if (tag.size() != 4 || *end || t > 0xffff)
                fail("bad tag \"" + tag + "\"");
            p.localTag = uint16_t(t);
            p.type = propertyTypeFromName(type);
            if (p.type == PropertyType(0))
                fail("unknown type \"" + type + "\"");
            if (!Types::parseDotted(label, p.label.data(), 16))
                fail("bad label \"" + label + "\"");
            dictionary.addProperty(p);
        } else {
            fail("neither set nor prop");
        }
    }
}

} // namespace Loading

} // namespace MXF::SDK::MetaMetadata

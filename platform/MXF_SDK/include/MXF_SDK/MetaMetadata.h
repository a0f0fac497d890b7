// The metadata dictionary: every set key, property label, static local tag
// and property type the kit knows, loaded from "mxf_file.bin".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "MXF_SDK/Types.h"
#include "qelcore/String.h"

namespace MXF::SDK::MetaMetadata {

enum class PropertyType : uint8_t {
    UInt8 = 1,
    UInt16,
    UInt32,
    UInt64,
    Int8,
    Int16,
    Int32,
    Int64,
    Boolean,
    Rational,
    TimeStamp,
    UTF16String,
    UUID,
    UL,
    UMID,
    ProductVersion,
    StrongRef,
    StrongRefArray,
    StrongRefBatch,
    WeakRef,
    WeakRefArray,
    ULBatch,
    Int32Array,
    Raw,
};
// "UInt8", "StrongRefBatch", ...; 0 for a name not known.
PropertyType propertyTypeFromName(const std::string& name);

struct SetDefinition {
    std::string name;
    Types::UniversalLabel key;
    std::string parent; // empty at the root
};

struct PropertyDefinition {
    std::string set;  // the set that defines it
    std::string name; // "<set>.<property>"
    Types::UniversalLabel label;
    uint16_t localTag = 0; // 0: dynamic, from each file's primer
    PropertyType type = PropertyType::Raw;
};

class Dictionary {
public:
    bool empty() const { return mSets.empty(); }
    void clear();
    void addSet(const SetDefinition& set);
    void addProperty(const PropertyDefinition& property);

    // By key or label, ignoring the registry version byte; null when unknown.
    const SetDefinition* findSet(const Types::UniversalLabel& key) const;
    const SetDefinition* findSetByName(const std::string& name) const;
    const PropertyDefinition* findProperty(const Types::UniversalLabel& label) const;
    const PropertyDefinition* findPropertyByName(const std::string& name) const;
    // A static tag of the set or one of its ancestors.
    const PropertyDefinition* findStaticTag(const std::string& set, uint16_t tag) const;
    // Whether `set` is `ancestor` or derives from it.
    bool derivesFrom(const std::string& set, const std::string& ancestor) const;

    const std::vector<SetDefinition>& sets() const { return mSets; }
    const std::vector<PropertyDefinition>& properties() const { return mProperties; }

private:
    static Types::UniversalLabel versionless(const Types::UniversalLabel& label);
    std::vector<SetDefinition> mSets;
    std::vector<PropertyDefinition> mProperties;
    std::map<Types::UniversalLabel, size_t> mSetByKey;
    std::map<std::string, size_t> mSetByName;
    std::map<Types::UniversalLabel, size_t> mPropertyByLabel;
    std::map<std::string, size_t> mPropertyByName;
    std::map<std::pair<std::string, uint16_t>, size_t> mPropertyByTag;
};

namespace Loading {
// The dictionary file's form is in the kit's README.
class BinaryLoader {
public:
    // Fills `dictionary` from the file; throws BaseException for a missing,
    // short or damaged file (the dictionary is then left empty).
    static void load(const zereviz::UTF16String& path, Dictionary& dictionary);
    // The same from bytes in memory.
    static void loadBytes(const uint8_t* bytes, size_t size, Dictionary& dictionary);
    // The file's bytes for a dictionary (what the build's table compiler writes).
    static std::vector<uint8_t> save(const Dictionary& dictionary);
};
// Reads the text table; throws BaseException naming the bad line.
void parseTextTable(const std::string& text, Dictionary& dictionary);
} // namespace Loading

} // namespace MXF::SDK::MetaMetadata

// Builds the header metadata of an OP-Atom file: preface, identification,
// content storage, the material package with its timecode track, and for
// each essence source the file package, its descriptor and the essence
// container data.
#pragma once

#include <cstdint>

#include "MXF_SDK/GenericContainer.h"
#include "MXF_SDK/Metadata.h"
#include "MXF_SDK/MetaMetadata.h"
#include "MXF_SDK/Templates.h"
#include "MXF_SDK/Types.h"
#include "MXF_SDK/Utils.h"

namespace MXF::SDK::OPBuilders {

using Templates::SharedPtr;

class OPAtomBuilder;

// The material package being built; essence is added to it.
class MaterialPackageBuilder {
public:
    // Adds the essence from `position` for `length` edit units (-1: to its
    // end): an essence track here, the file package with its descriptor
    // and the essence container data. One essence source per package.
    void addEssenceSource(const SharedPtr<GenericContainer::EssenceSource>& source, int64_t position, int64_t length);
    SharedPtr<Metadata::Structural::MaterialPackage> package() const { return mPackage; }

private:
    friend class OPAtomBuilder;
    OPAtomBuilder* mBuilder = nullptr;
    SharedPtr<Metadata::Structural::MaterialPackage> mPackage;
};

class OPAtomBuilder {
public:
    // The identification is written into the Identification set.
    OPAtomBuilder(const SharedPtr<MetaMetadata::Dictionary>& dictionary, const char16_t* companyName,
                  const char16_t* productName, const char16_t* versionString, const Types::UUID& productUID,
                  const Types::ProductVersion& productVersion, const Types::TimeStamp& date);
    SharedPtr<Metadata::PartitionMetadata> metadata() const { return mMetadata; }
    // The material package with a timecode track at `packageRate`
    // starting at `start`.
    SharedPtr<MaterialPackageBuilder> createMaterialPackage(const Utils::TimeCode& start,
                                                            const Types::Rational& packageRate);
    // Brings durations and the preface's essence container labels up to
    // date with what the essence sources have delivered.
    void update();

private:
    friend class MaterialPackageBuilder;
    void addEssence(MaterialPackageBuilder& package, const SharedPtr<GenericContainer::EssenceSource>& source,
                    int64_t position, int64_t length);
    struct Essence {
        SharedPtr<GenericContainer::EssenceSource> source;
        int64_t position = 0, length = -1;
        std::vector<SharedPtr<Metadata::InterchangeObject>> durationSets; // components and sequences
        SharedPtr<Metadata::Structural::FileDescriptor> descriptor;
    };
    SharedPtr<Metadata::PartitionMetadata> mMetadata;
    SharedPtr<Metadata::InterchangeObject> mPreface, mContentStorage;
    std::vector<Essence> mEssences;
    std::vector<SharedPtr<Metadata::InterchangeObject>> mTimecodeSets;
    Types::Rational mPackageRate{25, 1};
    Types::TimeStamp mDate;
};

} // namespace MXF::SDK::OPBuilders

// Fixtures of the Backend tests: a temporary home folder per test, and a
// small serialisable class that stores one value of every type, a byte
// block, a nested child and a list of children.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "BE/Backend.h"
#include "BE/XMLFile.h"
#include "QDR/ObjectImpl.h"

namespace betest {

struct Point {
    int32_t x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

inline constexpr QDR::CLSID kSampleClassID = Kvx::detail::MakeGuid("6B1E3F0A-8C44-4D7E-9B52-3A1F0C9D2E10");
inline constexpr QDR::CLSID kVersionedClassID = Kvx::detail::MakeGuid("6B1E3F0A-8C44-4D7E-9B52-3A1F0C9D2E11");
inline constexpr QDR::CLSID kUnregisteredClassID = Kvx::detail::MakeGuid("6B1E3F0A-8C44-4D7E-9B52-3A1F0C9D2E12");

// How many samples the class factory has made, to show what a refused file
// did not create.
extern std::atomic<int> gSamplesCreated;

class Sample : public QDR::ObjectImpl<Sample, BE::ISerializeable> {
public:
    bool b = false;
    int32_t i = 0;
    uint32_t u = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    float f = 0;
    double d = 0;
    zereviz::UTF16String s;
    zereviz::utility::Guid g;
    Point p;
    std::vector<uint8_t> bytes;
    QDR::InterfaceRef<Sample> child;
    std::vector<QDR::InterfaceRef<Sample>> items;
    uint32_t readVersion = 0;

    QDR::Result Read(uint32_t version, BE::DataReader& r) override;
    QDR::Result Write(BE::DataWriter& w) override;
    uint32_t GetVersion() override { return 3; }
    QDR::CLSID GetClassID() override { return kSampleClassID; }
    QDR::ImmutableString GetClassName() override { return "Sample"; }

    // Fields only, children compared deeply.
    bool Equals(const Sample& o) const;
};

// Refuses versions below 2 on reading, as a class whose old layout it no
// longer knows; writes the version set in sWriteVersion.
class Versioned : public QDR::ObjectImpl<Versioned, BE::ISerializeable> {
public:
    static inline uint32_t sWriteVersion = 2;
    QDR::Result Read(uint32_t version, BE::DataReader&) override
    {
        if (version < 2)
            throw BE::exIncomingObjectVersionTooOld(GetClassName(), version);
        return QDR::kSuccess;
    }
    QDR::Result Write(BE::DataWriter&) override { return QDR::kSuccess; }
    uint32_t GetVersion() override { return sWriteVersion; }
    QDR::CLSID GetClassID() override { return kVersionedClassID; }
    QDR::ImmutableString GetClassName() override { return "Versioned"; }
};

// A tree with every value type filled and two levels of nesting.
QDR::InterfaceRef<Sample> MakeSampleTree();

// Each test runs in its own home folder with the Backend started.
class BackendTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    zereviz::UTF16String PathOf(const std::string& name) const;
    std::string ReadText(const std::string& name) const;
    void WriteText(const std::string& name, const std::string& text) const;
    // Runs xmllint against the schema; empty when the file passes.
    std::string SchemaErrors(const std::string& name) const;

    QDR::InterfaceRef<BE::IXMLFileReader> NewReader(const std::vector<QDR::CLSID>& allowed = {kSampleClassID,
                                                                                              kVersionedClassID});

    std::filesystem::path mHome;
};

} // namespace betest

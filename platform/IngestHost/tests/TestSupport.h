// Shared pieces of the importer host's tests: a temporary folder per test,
// clip files for the test importer, and the host started with it loaded.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "IngestHost/ImporterFactory.h"
#include "IngestHost/IngestHost.h"
#include "FrameKit/VideoFrame.h"
#include "QDR/ClassFactory.h"
#include "TestClip.h"
#include "sdk/HBBasicSuite.h"
#include "sdk/Importer.h"

namespace ingesttest {

// A fresh folder, removed with its content afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return mPath; }
    std::string File(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

// Writes a clip file: the header line, then each setting line as given.
std::string WriteClip(const TempDir& dir, const std::string& name, const std::string& settings);

std::u16string U16(const std::string& s);

// IngestHost started and the test importer loaded, for one test.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QDR::InterfaceRef<Zq::IImporterFactory> Factory();
    // Opens through the factory; the result of OpenFile.
    QDR::Result Open(const std::string& path, BE::Deprecated::IMediaInfoRef& out);
    TempDir mDir;
};

} // namespace ingesttest

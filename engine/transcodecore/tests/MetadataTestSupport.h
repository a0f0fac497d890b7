// Shared pieces of the metadata tests: packets from and to text, the
// toolkit's own checks on a packet, an exporter module double and a
// sequence with content.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Kvx/BinaryData.h"
#include "QDR/ObjectImpl.h"
#include "PresetTestSupport.h"
#include "TestSupport.h"
#include "XMPInternal.h"
#include "writerhost/ExporterModule.h"

namespace mdtest {

Kvx::BinaryData Packet(const std::string& text);
std::string Text(const Kvx::BinaryData& packet);
TranscodeCore::XMPMeta Parse(const Kvx::BinaryData& packet);

// An rdf:Description body wrapped into a full packet, with the namespaces
// the tests use declared.
std::string Wrap(const std::string& body);

// xmllint accepts the packet and the toolkit parses it back.
::testing::AssertionResult IsWellFormed(const Kvx::BinaryData& packet);
// The output of "exiftool -struct -j" for the packet saved as a .xmp file.
std::string ExifToolStruct(const tctest::TempDir& dir, const Kvx::BinaryData& packet);

std::string Property(const TranscodeCore::XMPMeta& xmp, const char* ns, const char* path);

constexpr uint32_t FourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint32_t(uint8_t(code[3]));
}

// An exporter module that answers only its class ID and file type.
using FakeModule = tctest::TestModule;

} // namespace mdtest

// Test helpers: fixtures made at run time with ffmpeg (kept in the build
// folder, made once and shared by the test processes), outside readers'
// answers, and the dictionary of the build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "MXF_SDK/MXF_SDK.h"

namespace MxfTest {

// The build's "dictionaries" folder, with its trailing separator.
std::string DictionaryFolder();
MXF::SDK::Templates::SharedPtr<MXF::SDK::MetaMetadata::Dictionary> LoadDictionary();

// A folder of its own for this test process (removed at exit).
std::string ScratchFolder();

// Runs a command through the shell; its standard output, and the exit
// status in `status`.
std::string Run(const std::string& command, int* status = nullptr);
// Whether a program is on the path.
bool HaveTool(const std::string& name);

// An ffmpeg output made once: `args` are ffmpeg's arguments before the
// output path. Empty when ffmpeg fails.
std::string Fixture(const std::string& name, const std::string& args);

std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// `ffprobe -show_streams` (or -show_format with `format`) of the first
// stream as key=value pairs; empty values for missing keys.
std::string Probe(const std::string& path, const std::string& key, bool format = false);

// Header metadata of a file: the walk the card importer makes over the
// first partition with final metadata.
MXF::SDK::Templates::SharedPtr<MXF::SDK::Metadata::PartitionMetadata>
ReadMetadata(const MXF::SDK::Templates::SharedPtr<MXF::SDK::MXFIO::Reader>& reader,
             const MXF::SDK::Templates::SharedPtr<MXF::SDK::MetaMetadata::Dictionary>& dictionary);

} // namespace MxfTest

/*
 * Turns text into metadata packets and back, and checks packets with the XMP parser and with
 * outside command-line tools. The tool checks share one path: the packet is saved to a numbered
 * file in a temporary directory, a shell command is run on it, and the command's output is
 * returned as text. The directory must therefore outlive the command.
 */
#include "MetadataTestSupport.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <sys/wait.h>

namespace mdtest {

Kvx::BinaryData Packet(const std::string& text)
{
    return text.empty() ? Kvx::BinaryData() : Kvx::BinaryData(text.data(), text.size());
}

std::string Text(const Kvx::BinaryData& packet) { return std::string(packet.begin(), packet.end()); }

TranscodeCore::XMPMeta Parse(const Kvx::BinaryData& packet) { return TranscodeCore::ParsePacket(packet); }

// The body is pasted in unescaped, so it must be valid XML and may use the prefixes declared here.
std::string Wrap(const std::string& body)
{
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
           " xmlns:xmpDM=\"http://ns.adobe.com/xmp/1.0/DynamicMedia/\""
           " xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\""
           " xmlns:stRef=\"http://ns.adobe.com/xap/1.0/sType/ResourceRef#\">" +
           body + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

namespace {
// The status is the wait status from pclose, or -1 if the command could not be started; zero means
// success.
std::string Run(const std::string& command, int* status)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        *status = -1;
        return output;
    }
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    *status = ::pclose(pipe);
    return output;
}

std::string Save(const tctest::TempDir& dir, const Kvx::BinaryData& packet)
{
    // The counter keeps several packets saved in one directory from overwriting each other.
    static int count = 0;
    std::string path = dir.File("packet" + std::to_string(++count) + ".xmp");
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // tool opens it.
    std::ofstream(path, std::ios::binary) << Text(packet);
    return path;
}
} // namespace

::testing::AssertionResult IsWellFormed(const Kvx::BinaryData& packet)
{
    if (packet.empty())
        return ::testing::AssertionFailure() << "empty packet";
    try {
        (void)TranscodeCore::ParsePacket(packet);
    } catch (const XMP_Error& e) {
        return ::testing::AssertionFailure() << "does not parse back: " << e.GetErrMsg();
    }
    const std::string xmllint = QVT_XMLLINT;
    // With no tool configured, parsing back is the whole check.
    if (!xmllint.empty()) {
        tctest::TempDir dir;
        int status = 0;
        const std::string out = Run(xmllint + " --noout '" + Save(dir, packet) + "' 2>&1", &status);
        if (status != 0)
            return ::testing::AssertionFailure() << "xmllint: " << out;
    }
    return ::testing::AssertionSuccess();
}

std::string ExifToolStruct(const tctest::TempDir& dir, const Kvx::BinaryData& packet)
{
    int status = 0;
    const std::string exiftool = QVT_EXIFTOOL;
    return Run(exiftool + " -struct -j '" + Save(dir, packet) + "' 2>&1", &status);
}

std::string Property(const TranscodeCore::XMPMeta& xmp, const char* ns, const char* path)
{
    // An absent property and an empty one both give an empty string.
    std::string value;
    xmp.GetProperty(ns, path, &value, nullptr);
    return value;
}

} // namespace mdtest

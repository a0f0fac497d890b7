// The XML property files (and strings) that hold a serialised tree: presets,
// the queue, watch folders, caches and the Backend's own preferences.
//
// A reader only creates the classes it is allowed to: SetAllowedClasses
// before reading names every class ID the kind of file may nest. A document
// that names any other class is refused whole, so no file can make the
// reader create an arbitrary registered class.
#pragma once

#include <string>
#include <vector>

#include "BE/Serialization.h"

namespace BE {

inline constexpr QDR::Result kResultXMLOpenFailed = int32_t(0xA0110101);      // the file cannot be read
inline constexpr QDR::Result kResultXMLMalformed = int32_t(0xA0110102);       // not well-formed XML, or truncated
inline constexpr QDR::Result kResultXMLNotPropertyTree = int32_t(0xA0110103); // XML, but not this format
inline constexpr QDR::Result kResultXMLClassNotAllowed = int32_t(0xA0110104); // names a class outside the allow-list
inline constexpr QDR::Result kResultXMLWriteFailed = int32_t(0xA0110105);     // the file cannot be written
inline constexpr QDR::Result kResultXMLNothingRead = int32_t(0xA0110106);     // no document has been read

class IXMLFileWriter : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IXMLFileWriter;
    // The root node of the document held in memory.
    virtual QDR::InterfaceRef<DataWriter> GetDataWriter() = 0;
    // Writes the document to `path` atomically (a temporary file renamed
    // over it); an existing file stays whole when this fails.
    virtual QDR::Result WriteToFile(const zereviz::UTF16String& path) = 0;
    // The document's text (UTF-8), as WriteToFile would write it.
    virtual std::string GetText() = 0;
};

class IXMLFileReader : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IXMLFileReader;
    // Reads and checks the whole file; on any failure nothing is kept and
    // the data reader is empty.
    virtual QDR::Result ReadFromFile(const zereviz::UTF16String& path) = 0;
    virtual QDR::InterfaceRef<DataReader> GetDataReader() = 0;
    // The classes nested objects may be; none until set.
    virtual void SetAllowedClasses(const std::vector<QDR::CLSID>& classIDs) = 0;
    // As ReadFromFile, from text held in memory.
    virtual QDR::Result ReadFromText(const std::string& utf8) = 0;
};

// One object in a string of the same format, for copy and paste.
class IXMLStringWriter : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IXMLStringWriter;
    virtual QDR::Result WriteObjectToString(const Key& key, QDR::InterfaceRef<ISerializeable> object,
                                            std::string& outText) = 0;
};

class IXMLStringReader : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IXMLStringReader;
    virtual void SetAllowedClasses(const std::vector<QDR::CLSID>& classIDs) = 0;
    // The object stored under `key`; empty with a failure result when the
    // text is refused.
    virtual QDR::Result ReadObjectFromString(const std::string& text, const Key& key,
                                             QDR::InterfaceRef<QDR::QDRUnknown>& outObject) = 0;
};

} // namespace BE

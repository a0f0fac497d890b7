// LWLib (stand-in): the vector-illustration file library that LwFxgImporter
// calls: start and stop, document recognition, open and close, and the
// suites handed out through the basic suite, over a document format of the
// stand-in's own (README). Suites are tables of entries called by place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/HBBasicSuite.h"

extern "C" {

typedef int32_t LWErr;
struct LWUnicodeStringObject;
struct LWFilePathObject;
struct LWDocumentObject;
struct LWFxgSaveSettingsObject;
struct LWWarningsObject;
typedef LWUnicodeStringObject* LWUnicodeString;
typedef LWFilePathObject* LWFilePath;
typedef LWDocumentObject* LWDocument;
typedef LWFxgSaveSettingsObject* LWFxgSaveSettings;
typedef LWWarningsObject* LWWarnings;

// Four-character results.
constexpr LWErr kLWErrStop = 0x53544F50;          // 'STOP'
constexpr LWErr kLWErrBadParameter = 0x5041524D;  // 'PARM'
constexpr LWErr kLWErrFile = 0x46494C45;          // 'FILE'
constexpr LWErr kLWErrNoDocument = 0x4E4F4443;    // 'NODC'

// The suites by name and version.
#define kLWFilePathSuite "LW File Path Suite"
#define kLWFilePathSuiteVersion 2
#define kLWUnicodeStringSuite "LW Unicode String Suite"
#define kLWUnicodeStringSuiteVersion 6
#define kLWDocumentSuite "LW Document Suite"
#define kLWDocumentSuiteVersion 12
#define kLWFxgFileFormatSuite "LW FXG File Format Suite"
#define kLWFxgFileFormatSuiteVersion 2
#define kHBBlocksSuite "HB Blocks Suite"
#define kHBBlocksSuiteVersion 2

// The document suite's size record: width and height first.
struct LWDocumentSize {
  float width;
  float height;
  float reserved[2];
};

// Entry types by suite and place (the entries the importer calls).
typedef LWErr (*LWUStringFromText)(LWUnicodeString* out, const char* text, int32_t bytes, int32_t encoding);  // 0
typedef LWErr (*LWUStringFromUnits)(LWUnicodeString* out, const char16_t* units, int32_t count);              // 1
typedef LWErr (*LWUStringDispose)(LWUnicodeString string);                                                    // 3
typedef int32_t (*LWUStringUnits)(LWUnicodeString string, const char16_t** outUnits);                         // 32
typedef LWErr (*LWFilePathDispose)(LWFilePath path);                                                          // 1
typedef LWErr (*LWFilePathFromString)(LWUnicodeString string, int32_t native, LWFilePath* out);               // 15
typedef LWErr (*LWDocumentGetSize)(LWDocumentSize* out);                                                      // 10
typedef LWErr (*LWFxgNewSettings)(LWFxgSaveSettings* out);                                                    // 0
typedef LWErr (*LWFxgDisposeSettings)(LWFxgSaveSettings settings);                                            // 1
typedef LWErr (*LWFxgSetValue)(LWFxgSaveSettings settings, int32_t value);             // 3 5 7 9 11 13 15 19 21 25
typedef LWErr (*LWFxgSetTwoValues)(LWFxgSaveSettings settings, int32_t a, int32_t b);  // 17
typedef LWErr (*LWFxgSave)(void* reserved, LWFilePath destination, LWFxgSaveSettings settings, int32_t flag,
                           LWUnicodeString empty, LWUnicodeString progress, LWWarnings* outWarnings);  // 22
typedef LWErr (*LWFxgDisposeWarnings)(LWWarnings warnings);                                            // 26
typedef int32_t (*LWFxgWarningCount)(LWWarnings warnings);                                             // 27
typedef LWErr (*LWFxgGetWarning)(LWWarnings warnings, int32_t index, LWUnicodeString* out);            // 28

// The basic suite, or null on failure. Texts are zero-terminated UTF-16.
HBBasicSuite* LWLInitializeWithCustomPluginPath(const char16_t* client, const char16_t* pluginFolder);
void LWLTerminate();
// 1 when the file is a document of this library.
int32_t LWLIsLWFile(const LWFilePath* path);
// (path, 1, out document) -> 0; the opened document is the one the
// document and FXG suites work on.
LWErr LWLOpenDocument(const LWFilePath* path, int32_t flags, LWDocument* out);
void LWLCloseDocument(LWDocument document);
}

namespace LWLib {
// The namespace of the FXG documents the save writes.
constexpr const char* kFxgNamespace = "urn:qvt:fxg:2008";
}  // namespace LWLib

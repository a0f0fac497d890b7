// The system-wide class store: a server library's registration export
// records its class IDs under "clsid\{ID}\InprocServer32" (default value: the
// library's path) in the classes root of the key store; creation by class
// ID loads that library and calls its creation export. Registrations
// persist, so a class registered once is creatable in every later process.
#pragma once

#include "QDR/InterfaceRef.h"
#include "QDR/QDRUnknown.h"
#include "qelcore/String.h"

namespace QDR {

inline constexpr Result kResultClassNotRegisteredInStore = int32_t(0xA00A0004);
// The server library has no creation export, or it created nothing.
inline constexpr Result kResultClassServerFailed = int32_t(0xA00A0005);

namespace ClassStore {

// Exports of a server library (extern "C"):
//   Result DllRegisterServer();  records the library's classes (RecordClass...)
//   Result DllUnregisterServer(); erases them
//   Result QDRCreateClassObject(const QDR::CLSID* classID, const QDR::IID* iid, void** out);
inline constexpr const char* kRegisterExport = "DllRegisterServer";
inline constexpr const char* kUnregisterExport = "DllUnregisterServer";
inline constexpr const char* kCreateExport = "QDRCreateClassObject";
using RegisterServerFunc = Result (*)();
using CreateClassObjectFunc = Result (*)(const CLSID* classID, const IID* iid, void** out);

// "clsid\{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in the classes root.
zereviz::UTF16String ClassKeyPath(const CLSID& classID);

// Loads the library and calls its registration export; the export's result,
// or a module failure, or kResultClassServerFailed without the export.
Result RegisterServer(const zereviz::UTF16String& libraryPath);
Result UnregisterServer(const zereviz::UTF16String& libraryPath);

// For registration exports: records the class under the given library, or
// under the library holding `addressInLibrary`.
Result RecordClass(const CLSID& classID, const zereviz::UTF16String& libraryPath);
Result RecordClassForAddress(const CLSID& classID, const void* addressInLibrary);
Result EraseClass(const CLSID& classID);

// The recorded library path; kResultClassNotRegisteredInStore when none.
Result FindServerPath(const CLSID& classID, zereviz::UTF16String& out);

// Creates the class from its recorded library and queries it for iid. The
// library stays loaded for the rest of the process.
Result CreateInstance(const CLSID& classID, const IID& iid, void** out);

template <class T>
InterfaceRef<T> CreateInstanceRef(const CLSID& classID)
{
    void* out = nullptr;
    InterfaceRef<T> ref;
    if (CreateInstance(classID, T::kIID, &out) == kSuccess && out)
        ref.Attach(static_cast<T*>(out));
    return ref;
}

} // namespace ClassStore
} // namespace QDR

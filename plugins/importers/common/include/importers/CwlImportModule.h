// The glue of the importers built on one module class per clip: the only
// export `xImportEntry`, one instance of the importer class T per clip kept
// in the host's records, the routing of each selector to an operation of T,
// the answers that need no instance, and one alert per kind of exception
// that escapes T. T derives from CwlImportModule<T> and declares only the
// operations it has; what it lacks is answered by the glue.
//
// Operations T may declare (static ones need no instance):
//   static int32_t Initialize(void* info);                                  0
//   static int32_t Shutdown();                                              1
//   int32_t CloseFile(void* fileRef);                                       8
//   int32_t DisposeFile(void* fileRef);                                     9
//   static int32_t DescribeFormat(QDR::Module*, importStdParms*, void* index, void* record); 14
//   int32_t ReadAudio(void* p1, void* p2);                                 25
//   int32_t DescribePixelFormat(void* index, uint32_t* code);              27
//   int32_t GetFileInfo(void* p1, void* p2);                               37
//   int32_t OpenFile(void* fileRef, void* access);                         39
//   int32_t GetPreferredSize(void* p1);                                    45
//   int32_t ReadFrame(void* p1, void* p2);                                 47
//   int32_t CopyMediaFile(void* p1);                                       51
//   static int32_t GetSubtypeList(importStdParms*, void* fileType, void* p2); 54
//   int32_t GetDestinationPath(void* p1);                                  56
//   static int32_t GetContentId(importStdParms*, void* p1);                57
//
// T may also route selectors of its own, asked before the table above:
//   static bool OwnSelector(int32_t selector, importStdParms*, void* p1, void* p2,
//                           int32_t& result, const void*& instance);
// true when T answered (`result`); `instance` names the object the selector
// works on, for the alert texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <typeinfo>

#include "QDR/Module.h"
#include "QDR/ModuleResources.h"
#include "importers/ImporterCommon.h"
#include "sdk/Importer.h"

namespace importers {

// When the plug-in gives up its module object: only at unload, or also
// after shut-down (the module object is null for later calls).
enum class CwlModuleRelease { AtUnload, AfterShutdown };

// Process-wide state of one plug-in (each plug-in links its own copy).
struct CwlGlueState {
    bool creationAlertShown = false;
    bool exceptionAlertShown = false;
    bool otherExceptionAlertShown = false;
    bool inEntry = false;
};
CwlGlueState& GetGlueState();

// "class " and the demangled name of a type.
std::string CwlTypeName(const std::type_info& type);
// The alert texts.
std::string CwlCreationAlertText(const std::string& typeName, const char* what);
std::string CwlExceptionAlertText(const void* instance, int32_t selector, const char* what);
std::string CwlUnknownExceptionAlertText(const void* instance, int32_t selector);
// Shows the alert once per flag; true asks the caller to rethrow.
bool CwlAlert(bool& shown, const std::string& text);

// Where each selector's record keeps the instance (byte offsets of the
// 64-bit records).
inline constexpr size_t kCwlAudioInstanceOffset = offsetof(ImportAudioRequest, privateData);
inline constexpr size_t kCwlInfoInstanceOffset = offsetof(ImportFileInfoRecord, privateData);
inline constexpr size_t kCwlOpenInstanceOffset = offsetof(ImportFileAccessRecord, privateData);
static_assert(kCwlAudioInstanceOffset == 20 && kCwlInfoInstanceOffset == 198 && kCwlOpenInstanceOffset == 36);

inline void* CwlLoadInstance(const void* record, size_t offset)
{
    return record ? reinterpret_cast<void*>(LoadSlot(static_cast<const uint8_t*>(record) + offset)) : nullptr;
}
inline void CwlStoreInstance(void* record, size_t offset, const void* instance)
{
    if (record)
        StoreSlot(static_cast<uint8_t*>(record) + offset, int64_t(reinterpret_cast<intptr_t>(instance)));
}

template <class T, CwlModuleRelease Release = CwlModuleRelease::AtUnload>
class CwlImportModule {
public:
    using Glue = CwlImportModule;
    CwlImportModule() = default;
    CwlImportModule(const CwlImportModule&) = delete;
    CwlImportModule& operator=(const CwlImportModule&) = delete;
    virtual ~CwlImportModule() = default;
    virtual void Set(importStdParms* stdParms) { mStdParms = stdParms; }

    importStdParms* GetStdParms() const { return mStdParms; }

    // The body of xImportEntry: no exception leaves it.
    static int32_t Entry(int32_t selector, importStdParms* stdParms, void* param1, void* param2) noexcept
    {
        CwlGlueState& state = GetGlueState();
        state.inEntry = true;
        int32_t result;
        try {
            result = Dispatch(GetModuleObject(), selector, stdParms, param1, param2);
        } catch (...) {
            result = kImportResultUnsupported;
        }
        state.inEntry = false;
        return ForwardFailure(stdParms, result);
    }

private:
    static T* Create(importStdParms* stdParms)
    {
        T* instance = nullptr;
        try {
            instance = new T();
            instance->Set(stdParms);
        } catch (const std::exception& e) {
            delete instance;
            if (CwlAlert(GetGlueState().creationAlertShown, CwlCreationAlertText(CwlTypeName(typeid(T)), e.what())))
                throw;
            return nullptr;
        }
        return instance;
    }

    static T* From(void* p) { return static_cast<T*>(static_cast<CwlImportModule*>(p)); }
    static T* At(void* record, size_t offset) { return From(CwlLoadInstance(record, offset)); }

    static int32_t Dispatch(QDR::Module* module, int32_t selector, importStdParms* stdParms, void* param1, void* param2)
    {
        int32_t result = kImportResultUnsupported;
        const void* noted = nullptr;
        try {
            if constexpr (requires(int32_t & r, const void*& n) {
                              T::OwnSelector(selector, stdParms, param1, param2, r, n);
                          }) {
                if (T::OwnSelector(selector, stdParms, param1, param2, result, noted))
                    return result;
            }
            switch (selector) {
            case kImportSelStartup:
                if constexpr (requires { T::Initialize(param1); })
                    result = T::Initialize(param1);
                break;
            case kImportSelShutdown:
                if constexpr (requires { T::Shutdown(); })
                    result = T::Shutdown();
                if constexpr (Release == CwlModuleRelease::AfterShutdown)
                    ReleaseModuleObject();
                break;
            case kImportSelCloseFile:
                noted = param2;
                if constexpr (requires(T & t) { t.CloseFile(param1); })
                    if (param2)
                        result = From(param2)->CloseFile(param1);
                break;
            case kImportSelDispose: {
                noted = param2;
                if (!param2)
                    break;
                T* t = From(param2);
                if constexpr (requires { t->DisposeFile(param1); })
                    result = t->DisposeFile(param1);
                delete t;
                break;
            }
            case kImportSelGetFormat:
                if constexpr (requires { T::DescribeFormat(module, stdParms, param1, param2); })
                    result = T::DescribeFormat(module, stdParms, param1, param2);
                break;
            case kImportSelReadAudio:
                noted = CwlLoadInstance(param2, kCwlAudioInstanceOffset);
                if constexpr (requires(T & t) { t.ReadAudio(param1, param2); }) {
                    if (T* t = At(param2, kCwlAudioInstanceOffset))
                        result = t->ReadAudio(param1, param2);
                }
                break;
            case kImportSelGetPixelFormat: {
                noted = CwlLoadInstance(param2, 0);
                T* t = At(param2, 0);
                if constexpr (requires(uint32_t * code) { t->DescribePixelFormat(param1, code); }) {
                    result = t ? t->DescribePixelFormat(param1,
                                                        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(param2) + 8))
                               : kImportResultNoSuite;
                } else {
                    result = t ? kImportResultNoInstance : kImportResultNoSuite;
                }
                break;
            }
            case kImportSelGetFileInfo: {
                if constexpr (requires(T & t) { t.GetFileInfo(param1, param2); }) {
                    if (!param2)
                        break;
                    T* t = At(param2, kCwlInfoInstanceOffset);
                    if (!t) {
                        t = Create(stdParms);
                        if (!t) {
                            result = kImportResultNoInstance;
                            break;
                        }
                        CwlStoreInstance(param2, kCwlInfoInstanceOffset, static_cast<CwlImportModule*>(t));
                    }
                    result = t->GetFileInfo(param1, param2);
                }
                break;
            }
            case kImportSelOpenFile: {
                if constexpr (requires(T & t) { t.OpenFile(param1, param2); }) {
                    if (!param2)
                        break;
                    if (T* t = At(param2, kCwlOpenInstanceOffset)) {
                        result = t->OpenFile(param1, param2);
                        break;
                    }
                    T* t = Create(stdParms);
                    if (!t) {
                        result = kImportResultNoInstance;
                        break;
                    }
                    // A throwing open must not strand the fresh instance.
                    try {
                        result = t->OpenFile(param1, param2);
                    } catch (...) {
                        delete t;
                        throw;
                    }
                    if (result == kImportResultSuccess) {
                        CwlStoreInstance(param2, kCwlOpenInstanceOffset, static_cast<CwlImportModule*>(t));
                    } else {
                        delete t;
                        CwlStoreInstance(param2, kCwlOpenInstanceOffset, nullptr);
                    }
                }
                break;
            }
            case kImportSelGetFrameSize:
                noted = CwlLoadInstance(param1, 0);
                if constexpr (requires(T & t) { t.GetPreferredSize(param1); }) {
                    if (T* t = At(param1, 0))
                        result = t->GetPreferredSize(param1);
                }
                break;
            case kImportSelGetFrame:
                noted = CwlLoadInstance(param2, 0);
                if constexpr (requires(T & t) { t.ReadFrame(param1, param2); }) {
                    if (T* t = At(param2, 0))
                        result = t->ReadFrame(param1, param2);
                }
                break;
            case kImportSelCopyFile:
                noted = CwlLoadInstance(param1, 0);
                if constexpr (requires(T & t) { t.CopyMediaFile(param1); }) {
                    if (T* t = At(param1, 0))
                        result = t->CopyMediaFile(param1);
                }
                break;
            case kImportSelGetSubtypes:
                if constexpr (requires { T::GetSubtypeList(stdParms, param1, param2); })
                    result = T::GetSubtypeList(stdParms, param1, param2);
                break;
            case kImportSelGetDestinationPath: {
                noted = CwlLoadInstance(param1, 0);
                T* t = At(param1, 0);
                if constexpr (requires { t->GetDestinationPath(param1); })
                    result = t ? t->GetDestinationPath(param1) : kImportResultNoSuite;
                else
                    result = t ? kImportResultUnsupported : kImportResultNoSuite;
                break;
            }
            case kImportSelGetContentState:
                if constexpr (requires { T::GetContentId(stdParms, param1); })
                    result = T::GetContentId(stdParms, param1);
                break;
            case kImportSelConstant28: result = kImportResultConstant28; break;
            case kImportSelConstant36: result = kImportResultConstant36; break;
            default: break;
            }
        } catch (const std::exception& e) {
            if (CwlAlert(GetGlueState().exceptionAlertShown, CwlExceptionAlertText(noted, selector, e.what())))
                throw;
        } catch (...) {
            if (CwlAlert(GetGlueState().otherExceptionAlertShown, CwlUnknownExceptionAlertText(noted, selector)))
                throw;
        }
        return result;
    }

    importStdParms* mStdParms = nullptr;
};

} // namespace importers

// The resources IngestHost loads an importer by ("TYPE" 1000 naming an
// importer, "IMPT" 1000 with its file type) and the entry, the plug-in's
// only export.
#define CWL_IMPORT_PLUGIN(T, a, b, c, d)                                                                          \
    QDR_MODULE_RESOURCE(gCwlImporterCode, "IMPT", 1000, 0x00, 0x00, (d), (c), (b), (a));                          \
    QDR_MODULE_RESOURCE(gCwlImporterType, "TYPE", 1000, 0x00, 0x00, 'T', 'P', 'M', 'I');                          \
    extern "C" __attribute__((visibility("default"))) int32_t xImportEntry(int32_t selector, importStdParms* std, \
                                                                           void* param1, void* param2)            \
    {                                                                                                             \
        return T::Glue::Entry(selector, std, param1, param2);                                                     \
    }

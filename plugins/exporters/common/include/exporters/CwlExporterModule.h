// The glue compiled into every exporter plug-in: a fresh module of the
// exporter class T for each call of xSDKExport, given the host's suites,
// the selector routed to T, and any escaping exception turned into -100
// with at most one alert per kind per process.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "AudioExportHandler.h"
#include "sdk/ExportSuites.h"
#include "sdk/Exporter.h"
#include "sdk/HostMediaSuites.h"
#include "sdk/SequenceAudioSuite.h"

namespace cwl {

inline constexpr int32_t kNotSupported = -100;

// The two process-wide alert flags of the plug-in (one per kind).
bool& StandardExceptionAlertShown();
bool& UnknownExceptionAlertShown();
// Reports through the foundation library's one-time alert; true: rethrow.
bool AlertUnhandledException(bool& shown, const std::string& text);
// Whether the load-time registration with the module object took place.
bool ModuleRegistered();

// A counted reference to an audio export handler: a 32-bit counter and the
// handler. The last release frees the handler's buffers, the handler and
// the counter.
class AudioExportHandlerRef {
public:
    AudioExportHandlerRef() = default;
    explicit AudioExportHandlerRef(AudioExportHandler* handler)
    {
        if (handler) {
            mCount = new std::atomic<int32_t>(1);
            mHandler = handler;
        }
    }
    AudioExportHandlerRef(const AudioExportHandlerRef& other) : mCount(other.mCount), mHandler(other.mHandler)
    {
        if (mCount)
            mCount->fetch_add(1);
    }
    AudioExportHandlerRef& operator=(const AudioExportHandlerRef& other)
    {
        if (this != &other) {
            AudioExportHandlerRef copy(other);
            Swap(copy);
        }
        return *this;
    }
    ~AudioExportHandlerRef() { Reset(); }

    void Reset()
    {
        // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): a count the analyser cannot follow keeps the counter
        if (mCount && mCount->fetch_sub(1) == 1) {
            delete mHandler;
            delete mCount;
        }
        mCount = nullptr;
        mHandler = nullptr;
    } // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): another reference still holds the handler
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): a count the analyser cannot follow keeps the handler
    AudioExportHandler* Get() const { return mHandler; }
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): a count the analyser cannot follow keeps the handler
    AudioExportHandler* operator->() const { return mHandler; }
    explicit operator bool() const { return mHandler != nullptr; }

private:
    void Swap(AudioExportHandlerRef& other)
    {
        std::swap(mCount, other.mCount);
        std::swap(mHandler, other.mHandler);
    }
    std::atomic<int32_t>* mCount = nullptr;
    AudioExportHandler* mHandler = nullptr;
};

// Parameter identifiers the exporters share.
inline constexpr char kVideoWidth[] = "KSTVVideoWidth";
inline constexpr char kVideoHeight[] = "KSTVVideoHeight";
inline constexpr char kVideoFieldType[] = "KSTVVideoFieldType";
inline constexpr char kVideoAspect[] = "KSTVVideoAspect";
inline constexpr char kStillSequence[] = "KSTVStillSequence";
inline constexpr char kVideoFPS[] = "KSTVVideoFPS";
inline constexpr char kVideoQuality[] = "KSTVVideoQuality";

template <class T>
class CwlExporterModule {
public:
    CwlExporterModule() = default;
    virtual ~CwlExporterModule() = default;
    CwlExporterModule(const CwlExporterModule&) = delete;
    CwlExporterModule& operator=(const CwlExporterModule&) = delete;

    virtual int32_t WriteOutputExtension(exportStdParms*, void*) { return kNotSupported; }
    virtual int32_t RunExport() = 0;

    // Stores the standard record and acquires the twelve suites in their
    // fixed order; without a basic suite every pointer stays null.
    void AcquireSuites(exportStdParms* stdParms)
    {
        mStdParms = stdParms;
        HBBasicSuite* basic = stdParms && stdParms->getBasicSuite ? stdParms->getBasicSuite() : nullptr;
        if (!basic || !basic->AcquireSuite)
            return;
        auto get = [basic](const char* name, int32_t version, auto*& out) {
            const void* suite = nullptr;
            basic->AcquireSuite(name, version, &suite);
            out = static_cast<std::remove_reference_t<decltype(out)>>(suite);
        };
        get(kFwlSequenceRenderSuite, kFwlSequenceRenderSuiteVersion, mSequenceRenderSuite);
        get(kExportInfoSuite, kExportInfoSuiteVersion, mExportInfoSuite);
        get(kExportParamSuite, kExportParamSuiteVersion3, mExportParamSuite);
        get(kExportFileSuite, kExportFileSuiteVersion, mExportFileSuite);
        get(kCwlMemoryManagerSuite, kCwlMemoryManagerSuiteVersion, mMemoryManagerSuite);
        get(kCwlTimeSuite, kCwlTimeSuiteVersion, mTimeSuite);
        get(kSequenceAudioSuiteName, kSequenceAudioSuiteVersion, mSequenceAudioSuite);
        get(kExportProgressSuite, kExportProgressSuiteVersion2, mExportProgressSuite);
        get(kExportPrivateStandardParamSuite, kExportPrivateStandardParamSuiteVersion, mStandardParamSuite);
        get(kCwlVOviCreator2Suite, kCwlVOviCreator2SuiteVersion, mVOviCreatorSuite);
        get(kCwlVOviSuite, kCwlVOviSuiteVersion, mVOviSuite);
        get(kFwlStringSuite, kFwlStringSuiteVersion, mStringSuite);
    }

    void SetExportRecord(exExportRec* record)
    {
        mExportRecord = record;
        if (record) {
            mStartTime = record->startTime;
            mEndTime = record->endTime;
        }
    }

protected:
    // The zeroed value record of one parameter (group index of the module).
    exParamValueRec ReadParam(uint32_t exporterID, const char* identifier) const
    {
        exParamValueRec value;
        std::memset(&value, 0, sizeof(value));
        if (mExportParamSuite && mExportParamSuite->base.GetParamValue)
            mExportParamSuite->base.GetParamValue(exporterID, uint32_t(mGroupIndex), identifier, &value);
        return value;
    }
    int32_t ReadInt(uint32_t exporterID, const char* identifier) const
    {
        return ReadParam(exporterID, identifier).value.intValue;
    }

    int32_t GetWidth(uint32_t id) const { return ReadInt(id, kVideoWidth); }
    int32_t GetHeight(uint32_t id) const { return ReadInt(id, kVideoHeight); }
    int32_t GetFieldType(uint32_t id) const
    {
        const int32_t v = ReadInt(id, kVideoFieldType);
        return v == 1 || v == 2 ? v : 0;
    }
    void GetPixelAspect(uint32_t id, int32_t& num, int32_t& den) const
    {
        const exParamValueRec v = ReadParam(id, kVideoAspect);
        num = v.value.pointValue.x;
        den = v.value.pointValue.y;
    }
    bool GetStillSequence(uint32_t id) const { return ReadInt(id, kStillSequence) != 0; }

    int64_t GetFrameDuration(uint32_t id) const
    {
        if (!mTimeSuite || !mTimeSuite->GetTicksPerSecond)
            return 1;
        int64_t ticks = 0;
        mTimeSuite->GetTicksPerSecond(&ticks);
        const exParamValueRec v = ReadParam(id, kVideoFPS);
        uint32_t type = 0;
        if (mExportParamSuite && mExportParamSuite->base.GetParamType)
            mExportParamSuite->base.GetParamType(id, uint32_t(mGroupIndex), kVideoFPS, &type);
        if (type == exParamType_float)
            return v.value.floatValue != 0.0 ? int64_t(double(ticks) / v.value.floatValue) : 1;
        if (type == exParamType_ticksFrameRate || type == exParamType_ticksTime) {
            if (v.value.timeValue > 0 && v.value.timeValue <= ticks)
                return v.value.timeValue;
            return int64_t(double(ticks) / 29.97);
        }
        return 1;
    }

    // The answers most exporters give to the output-settings and
    // still-sequence queries; an exporter's own handler calls them.
    int32_t AnswerStandardOutputSettings(exQueryExportOutputSettingsRec* rec) const
    {
        if (mStandardParamSuite)
            mStandardParamSuite->GetStandardOutputSettings(rec->head.exporterID, rec);
        return 0;
    }
    int32_t AnswerStillSequence(exQueryStillSequenceRec* rec) const
    {
        const uint32_t id = rec->head.exporterID;
        rec->exportAsStillSequence = GetStillSequence(id) ? 1 : 0;
        if (rec->exportAsStillSequence)
            rec->exportFrameRate = GetFrameDuration(id);
        return 0;
    }

    // A still exporter's render request: one BGRA frame at the export's
    // size and aspect, quality 4 when the export asks for the best, else 3.
    SequenceRender_ParamsRec StillRenderParams(const exExportRec* rec) const
    {
        static constexpr uint32_t kBGRA[1] = {0x61726762}; // 'bgra'
        SequenceRender_ParamsRec params{};
        params.pixelFormats = kBGRA;
        params.pixelFormatCount = 1;
        params.width = GetWidth(rec->exporterID);
        params.height = GetHeight(rec->exporterID);
        GetPixelAspect(rec->exporterID, params.pixelAspectNum, params.pixelAspectDen);
        params.quality = rec->maximumRenderQuality ? 4 : 3;
        params.quality2 = params.quality;
        return params;
    }

    // "KSTVVideoFPS" shows only while "KSTVStillSequence" is on.
    void ApplyFrameRateVisibility(uint32_t id) const
    {
        if (!mExportParamSuite)
            return;
        const bool hide = !GetStillSequence(id);
        exParamValueRec fps = ReadParam(id, kVideoFPS);
        if ((fps.hidden != 0) != hide) {
            fps.hidden = hide ? 1 : 0;
            if (mExportParamSuite->base.ChangeParam)
                mExportParamSuite->base.ChangeParam(id, uint32_t(mGroupIndex), kVideoFPS, &fps);
        }
    }

public:
    AudioExportHandlerRef mAudioHandler;
    exportStdParms* mStdParms = nullptr;
    exExportRec* mExportRecord = nullptr;
    const SequenceRenderSuite3* mSequenceRenderSuite = nullptr;
    const exParamSuite3* mExportParamSuite = nullptr;
    const exInfoSuite1* mExportInfoSuite = nullptr;
    const exFileSuite1* mExportFileSuite = nullptr;
    const CwlMemoryManagerSuite3* mMemoryManagerSuite = nullptr;
    const CwlTimeSuite1* mTimeSuite = nullptr;
    const CwlVOviCreator2Suite3* mVOviCreatorSuite = nullptr;
    const CwlVOviSuite1* mVOviSuite = nullptr;
    const SequenceAudioSuite* mSequenceAudioSuite = nullptr;
    const exProgressSuite2* mExportProgressSuite = nullptr;
    const exPrivateStandardParamSuite1* mStandardParamSuite = nullptr;
    const FwlStringSuite1* mStringSuite = nullptr;
    int64_t mStartTime = 0;
    int64_t mEndTime = 0;
    int32_t mGroupIndex = 0;
};

namespace detail {

template <class T, class R>
int32_t Route(T& m, int32_t selector, R* record)
{
    switch (selector) {
    case exSelBeginInstance:
        if constexpr (requires { m.BeginInstance(static_cast<exInstanceRec*>(nullptr)); })
            return m.BeginInstance(static_cast<exInstanceRec*>(record));
        break;
    case exSelGenerateDefaultParams:
        if constexpr (requires { m.GenerateDefaultParams(static_cast<exGenerateDefaultParamRec*>(nullptr)); })
            return m.GenerateDefaultParams(static_cast<exGenerateDefaultParamRec*>(record));
        break;
    case exSelPostProcessParams:
        if constexpr (requires { m.PostProcessParams(static_cast<exPostProcessParamsRec*>(nullptr)); })
            return m.PostProcessParams(static_cast<exPostProcessParamsRec*>(record));
        break;
    case exSelParamChanged:
        if constexpr (requires { m.ParamChanged(static_cast<exParamChangedRec*>(nullptr)); })
            return m.ParamChanged(static_cast<exParamChangedRec*>(record));
        break;
    case exSelGetParamSummary:
        if constexpr (requires { m.GetParamSummary(static_cast<exParamSummaryRec*>(nullptr)); })
            return m.GetParamSummary(static_cast<exParamSummaryRec*>(record));
        break;
    case exSelParamButton:
        if constexpr (requires { m.ParamButton(static_cast<exParamButtonRec*>(nullptr)); })
            return m.ParamButton(static_cast<exParamButtonRec*>(record));
        break;
    case exSelEndInstance:
        if constexpr (requires { m.EndInstance(static_cast<exInstanceRec*>(nullptr)); })
            return m.EndInstance(static_cast<exInstanceRec*>(record));
        break;
    case exSelExport: m.SetExportRecord(static_cast<exExportRec*>(record)); return m.RunExport();
    case exSelQueryOutputFileExtension: return m.WriteOutputExtension(m.mStdParms, record);
    case exSelQueryOutputFileList:
        if constexpr (requires { m.QueryOutputFileList(static_cast<exQueryOutputFileListRec*>(nullptr)); })
            return m.QueryOutputFileList(static_cast<exQueryOutputFileListRec*>(record));
        break;
    case exSelQueryStillSequence:
        if constexpr (requires { m.QueryStillSequence(static_cast<exQueryStillSequenceRec*>(nullptr)); })
            return m.QueryStillSequence(static_cast<exQueryStillSequenceRec*>(record));
        break;
    case exSelQueryExportOutputSettings:
        if constexpr (requires { m.QueryOutputSettings(static_cast<exQueryExportOutputSettingsRec*>(nullptr)); })
            return m.QueryOutputSettings(static_cast<exQueryExportOutputSettingsRec*>(record));
        break;
    default: break;
    }
    return kNotSupported;
}

} // namespace detail

// One call of the entry. T provides static Startup(exportStdParms*,
// ExporterInfoRecord*) and, optionally, static Shutdown(); the member
// handlers it lacks answer -100.
template <class T>
int32_t Dispatch(int32_t selector, exportStdParms* stdParms, void* record)
{
    int32_t result = kNotSupported;
    try {
        if (selector == exSelStartup)
            return T::Startup(stdParms, static_cast<ExporterInfoRecord*>(record));
        if (selector == exSelShutdown) {
            if constexpr (requires { T::Shutdown(); })
                result = T::Shutdown();
            return result;
        }
        if (selector < exSelStartup || selector > exSelQueryExportOutputSettings)
            return result;
        T module;
        module.AcquireSuites(stdParms);
        result = detail::Route(module, selector, record);
    } catch (const std::exception& e) {
        if (!StandardExceptionAlertShown()) {
            const std::string text = std::string("plugin.CwlExporterModule ") + " Threw an EXCEPTION during " +
                                     " inSelector" + ":" + std::to_string(selector) + ". what() returned " + e.what() +
                                     "\n";
            if (AlertUnhandledException(StandardExceptionAlertShown(), text))
                throw;
        }
    } catch (...) {
        if (!UnknownExceptionAlertShown()) {
            const std::string text = std::string("plugin.CwlExporterModule ") + " Threw an unknown EXCEPTION during " +
                                     " inSelector" + ":" + std::to_string(selector) + "\n";
            if (AlertUnhandledException(UnknownExceptionAlertShown(), text))
                throw;
        }
    }
    return result;
}

// Copies a UTF-16 text into a 256-unit record field, always terminated.
inline void CopyText(exUnichar* field, const char16_t* text, size_t length, bool terminate = true)
{
    const size_t n = length < 255 ? length : 255;
    for (size_t i = 0; i < n; ++i)
        field[i] = exUnichar(text[i]);
    if (terminate)
        field[n] = 0;
}
inline void CopyText(exUnichar* field, const char* ascii)
{
    size_t i = 0;
    for (; ascii[i] && i < 255; ++i)
        field[i] = exUnichar(uint8_t(ascii[i]));
    field[i] = 0;
}

} // namespace cwl

// The plug-in's one entry point.
#define CWL_EXPORTER_ENTRY(T)                                                                                         \
    extern "C" __attribute__((visibility("default"))) exResult xSDKExport(int32_t selector, exportStdParms* stdParms, \
                                                                          void* param1, void* /*param2*/)             \
    {                                                                                                                 \
        return cwl::Dispatch<T>(selector, stdParms, param1);                                                          \
    }

// The export session (Zq::IExporter), the export settings it is made
// from, its render-container faces, and the exporter factory that makes it.
#pragma once

#include <functional>
#include <vector>

#include "BE/Sequence.h"
#include "Kvx/ExporterParam.h"
#include "qelmediatypes/FrameRate.h"
#include "qelmediatypes/PixelAspectRatio.h"
#include "qelmediatypes/TickTime.h"
#include "writerhost/ChangedParam.h"
#include "writerhost/ExporterModule.h"

namespace Zq {

using zereviz::UTF16String;
using qelmediatypes::TickTime;

using ProgressCallback = std::function<void(float)>;
using CompletionCallback = std::function<void()>;

// One export session as its callers see it. The trailing numbers are positions in the interface's
// call table, which follows declaration order, so moving or inserting a method shifts every later
// one and breaks callers built against the old order. Add new methods after the last.
class IExporter : public QDR::QDRUnknown {
public:
    // Ties the ID in Catalogue.h to exactly this list of methods: code that asks for the interface
    // by ID trusts the order below, so the two have to change together.
    static constexpr QDR::IID kIID = kIID_IExporter;
    // The range comes in here, because CreateExporter takes no start or end. `argument` is typed
    // only as the base interface, so the compiler can't check what a caller passes.
    virtual int32_t BeginInstance(const UTF16String& outputPath, TickTime start, TickTime end,
                                  QDR::InterfaceRef<QDR::QDRUnknown> argument) = 0;                // 4
    virtual void SetStartTime(TickTime time, bool flag) = 0;                                       // 5
    virtual bool IsComplete() = 0;                                                                 // 6
    virtual bool WaitForCompletion(int32_t milliseconds) = 0;                                      // 7
    virtual bool Start() = 0;                                                                      // 8
    // Stopping is not the same as having ended: a stopped run stays on its thread, holding its
    // session, until the plug-in returns. Code that needs the thread gone has
    // WriterHost::WaitForExportRuns, which covers all runs and takes a time limit.
    virtual void Abort() = 0;                                                                      // 9
    // Takes the wanted state and is no toggle, so a caller need not ask IsPaused first.
    virtual void SetPaused(bool paused) = 0;                                                       // 10
    virtual bool IsPaused() = 0;                                                                   // 11
    // What the source has and what the caller wants exported are separate settings: this pair
    // describes the source, the SetExport pair below the request.
    virtual void SetSourceHasVideo(bool) = 0;                                                      // 12
    virtual void SetSourceHasAudio(bool) = 0;                                                      // 13
    virtual void SetExportAudio(bool) = 0;                                                         // 14
    virtual void SetExportVideo(bool) = 0;                                                         // 15
    virtual void SetRenderOption(bool value, uint32_t number) = 0;                                 // 16
    virtual void SetRenderFlag(bool value) = 0;                                                    // 17
    virtual void SetReserveMetaDataSpace(uint32_t value) = 0;                                      // 18
    virtual void SetMaximumRenderQuality(bool value) = 0;                                          // 19
    virtual void GenerateDefaultParams(QDR::InterfaceRef<Kvx::IExporterParamContainer>& out) = 0;  // 20
    virtual void SetParamContainer(QDR::InterfaceRef<Kvx::IExporterParamContainer> container) = 0; // 21
    virtual void GetParamContainer(QDR::InterfaceRef<Kvx::IExporterParamContainer>& out) = 0;      // 22
    virtual int32_t PostProcessParams(bool exportVideo, bool exportAudio) = 0;                     // 23
    // The parameter is named by its multi-group and identifier strings, not by a reference.
    // `changed` and `rebuild` are separate answers, so read both; ParamButton below has only the
    // first.
    virtual void ParamChanged(bool exportVideo, bool exportAudio, const UTF16String& multiGroup,
                              const UTF16String& identifier, bool& changed, bool& rebuild) = 0; // 24
    virtual int32_t ParamButton(bool exportVideo, bool exportAudio, const UTF16String& multiGroup,
                                const UTF16String& identifier, bool& changed) = 0; // 25
    // Returns a reference to the list itself, not a copy: later edits show through it, and it must
    // not be kept beyond the list's owner. The entries form a tree, so a loop over the top level
    // alone misses changes recorded deeper; follow GetChildren on each entry.
    virtual ChangedParamList& GetChangedParams() = 0;                              // 26
    virtual int32_t GenerateSummary(bool exportVideo, bool exportAudio, UTF16String& video, UTF16String& audio,
                                    UTF16String& bitrate) = 0;                                    // 27
    // A session result, which is a different set of values from an export result; MapExportResult
    // translates from the second to the first.
    virtual int32_t GetResult() = 0;                                                              // 28
    virtual int32_t QueryOutputFileList(std::vector<UTF16String>& out) = 0;                       // 29
    virtual int32_t QueryOutputExtension(UTF16String& out) = 0;                                   // 30
    virtual void SetExportInfoText(const UTF16String& text) = 0;                                  // 31
    // Picks the multi-group by index, whereas ParamChanged and ParamButton pick it by identifier
    // string.
    virtual void MultiGroupChanged(uint32_t index, bool& changed, bool& rebuild) = 0;             // 32
    virtual void GetSystemPresetParams(QDR::InterfaceRef<Kvx::IExporterParamContainer>& out) = 0; // 33
    virtual QDR::ImmutableString GetStationName() = 0;                                            // 34
    virtual UTF16String GetDescription() = 0;                                                     // 35
    virtual void SetRendererQuery(bool on) = 0;                                                   // 36
    // The nine values after `multiGroup` are outputs passed by reference, so a caller has to
    // supply a variable for each, even when it asks about video or audio alone.
    virtual int32_t QueryOutputSettings(bool exportVideo, bool exportAudio, uint32_t multiGroup, uint32_t& width,
                                        uint32_t& height, qelmediatypes::FrameRate& rate,
                                        qelmediatypes::PixelAspectRatio& par, int32_t& fieldType, double& sampleRate,
                                        int32_t& sampleType, int32_t& channelType,
                                        uint32_t& lastValue) = 0;                                                // 37
    // Here the two flags are outputs, unlike in the calls above that take them by value: the
    // caller's variables can be overwritten.
    virtual int32_t LoadLegacyParamsFromFile(const UTF16String& path, bool& exportVideo, bool& exportAudio) = 0; // 38
    // Gives the number of extensions, which the caller needs before fetching them one at a time by
    // index with the next method.
    virtual int32_t CountNativeProfileExtensions(uint32_t& count) = 0;                                           // 39
    virtual int32_t GetNativeProfileExtension(uint32_t index, UTF16String& out) = 0;                             // 40
    virtual bool ValidateOutputSettings() = 0;                                                                   // 41
    virtual bool IsRendererQueryPending() = 0;                                                                   // 42
    virtual void GetPreviewFrame(QDR::InterfaceRef<QDR::QDRUnknown>& out) = 0;                                   // 43
    // Anything the callback captures by reference must outlive its last call, and a run can go on
    // after a stop request. The throttle clock is a uint32_t of milliseconds that wraps after
    // about 49.7 days; unsigned subtraction still gives the elapsed time across the wrap, as 5 -
    // 4294967290 is 11.
    virtual void SetProgressCallback(ProgressCallback callback) = 0;                                             // 44
    virtual void SetCompletionCallback(CompletionCallback callback) = 0;                                         // 45
    // The returned reference is counted, so holding it keeps the session alive.
    virtual QDR::InterfaceRef<IExporter> GetSelfReference() = 0;                                                 // 46
    virtual bool WantsNoProgressBar() = 0;                                                                       // 47
};
using IExporterRef = QDR::InterfaceRef<IExporter>;

// The caller's export settings, read through these five operations.
class IExportSettings : public QDR::QDRUnknown {
public:
    // Together with the file type this forms the key that FindModule searches by; kUnknownClassID
    // (0x3F3F3F3F) stands for no particular class.
    virtual uint32_t GetClassID() = 0;                                               // 4
    virtual uint32_t GetFileType() = 0;                                              // 5
    virtual QDR::InterfaceRef<Kvx::IExporterParamContainer> GetParamContainer() = 0; // 6
    // CreateExporter has no counterpart for these two flags, so its callers state them on the
    // session through SetExportVideo and SetExportAudio.
    virtual bool GetExportVideo() = 0;                                               // 7
    virtual bool GetExportAudio() = 0;                                               // 8
};

// The render container through which the outside video renderer serves a
// plug-in's frame requests: the video renderer library declares it (the
// session implements that declaration); only a build without that library
// has this one, and nothing there calls it.
#if !WRITERHOST_VISIONRENDER_IDS
class IVideoRenderContainer : public QDR::QDRUnknown {
public:
    // Without the library's header WRITERHOST_VISIONRENDER_IDS stays undefined, which #if reads as
    // 0, so this class and its ID in Catalogue.h are compiled in together or not at all.
    static constexpr QDR::IID kIID = kIID_IVideoRenderContainer;
    virtual void CreateFrameRenderer(QDR::InterfaceRef<QDR::QDRUnknown>& out,
                                     const qelmediatypes::FrameRate& rate) = 0;         // 4
    // Takes back a renderer obtained from CreateFrameRenderer.
    virtual void ReleaseFrameRenderer(QDR::InterfaceRef<QDR::QDRUnknown> renderer) = 0; // 5
};
#endif

class IExporterFactory : public QDR::QDRUnknown {
public:
    // The same value serves as kExporterModuleFactoryKey, so changing this ID also changes the key
    // used with PlugLoader.
    static constexpr QDR::IID kIID = kIID_IExporterFactory;
    // The list holds counted references, so modules in it outlive ClearExporterModuleList for as
    // long as the caller keeps it.
    virtual void GetExporterModules(ExporterModuleList& out, bool includeHidden) = 0;                      // 4
    virtual void GetAudioExporterModules(int32_t unused, ExporterModuleList& out, bool includeHidden) = 0; // 5
    virtual void GetStillExporterModules(ExporterModuleList& out, bool includeHidden) = 0;                 // 6
    virtual void CreateExporterForChildClip(IExporterRef& out, QDR::InterfaceRef<BE::IChildClip> childClip,
                                            QDR::InterfaceRef<IExportSettings> settings) = 0; // 7
    virtual void CreateExporterForMasterClip(IExporterRef& out, QDR::InterfaceRef<QDR::QDRUnknown> masterClip,
                                             QDR::InterfaceRef<IExportSettings> settings) = 0; // 8
    virtual void CreateExporterForSequence(IExporterRef& out, QDR::InterfaceRef<BE::ISequence> sequence,
                                           QDR::InterfaceRef<IExportSettings> settings) = 0; // 9
    // Sources carry no clip or sequence to take a range from, hence the explicit `start` and
    // `end`.
    virtual void CreateExporterForSources(IExporterRef& out, QDR::InterfaceRef<BE::IVideoSegmentProvider> video,
                                          QDR::InterfaceRef<BE::IAudioGenerator> audio,
                                          QDR::InterfaceRef<QDR::QDRUnknown> markerOwner,
                                          QDR::InterfaceRef<IExportSettings> settings, bool clipSource, TickTime start,
                                          TickTime end) = 0; // 10
    virtual void CreateExporter(IExporterRef& out, QDR::InterfaceRef<BE::IVideoSegmentProvider> video,
                                QDR::InterfaceRef<BE::IAudioGenerator> audio,
                                QDR::InterfaceRef<QDR::QDRUnknown> markerOwner, uint32_t fileType, uint32_t classID,
                                QDR::InterfaceRef<Kvx::IExporterParamContainer> params, bool clipSource,
                                bool unused) = 0;                                                              // 11
    virtual void FindModule(IExporterModuleRef& out, uint32_t fileType, uint32_t classID, bool exactOnly) = 0; // 12
    virtual QDR::InterfaceRef<IExporterFactory> GetSelfReference() = 0;                                        // 13
};

// A new exporter factory, as the class factory makes it.
QDR::InterfaceRef<IExporterFactory> CreateExporterFactory();

// The session result for an export result.
int32_t MapExportResult(int32_t exportResult);

namespace detail {
// The clock of the progress throttle, in milliseconds of a monotonic clock;
// tests replace it (an empty function restores the real one).
void SetProgressClock(std::function<uint32_t()> clock);
} // namespace detail

} // namespace Zq

// The library-level entry points of the exporter host.
#pragma once

#include <chrono>
#include <cstddef>

#include "QDR/InterfaceRef.h"
#include "sdk/Exporter.h"
#include "writerhost/Catalogue.h"

namespace Zq {

struct QVTExportModuleInfo;

// The exporter wrapper the host executable registers; its exporters are
// reached through it. Slots as WriterHost calls them.
class IQVTWrapper : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IQVTWrapper;
    virtual void GetWriterList(void* outList) = 0; // 4
    virtual void Initialize() = 0;                 // 5
    virtual void Shutdown() = 0;                   // 6
};

namespace WriterHost {
// Counted: the first call registers the classes, suites and the module
// factory; every call starts the libraries below (the video renderer, the
// importer host and audio support, in that order). Always 0.
int Initialize();
// Counted down; the libraries below are stopped on every call (audio
// support, the importer host, the video renderer), the registered wrapper
// is released by the last. Always 0.
int Shutdown();
// Throws QDR::NullInterfaceException for a null wrapper (the old one is
// released first).
int RegisterQVTWrapper(QDR::InterfaceRef<IQVTWrapper> wrapper);
int LoadQVTPlugins();
int UnloadQVTPlugins();
// The start count, for tests.
int GetStartCount();
// Export runs on their own threads that have not ended, a stopped one
// included: it goes on until the plug-in returns and lets its session go.
size_t ExportRunsUnderWay();
// Waits until every such run has ended, at most `bound`; false when one
// still runs then.
bool WaitForExportRuns(std::chrono::milliseconds bound);
} // namespace WriterHost

} // namespace Zq

// A vector-illustration importer whose Import answers options[5] (which the
// real one never reads), for the result mapping of the natives.
#include "lwfxgimporter/LwFxgPlugInInterface.h"

namespace {
class Scripted final : public LwFxgPlugInInterface {
public:
  bool Initialize(const SharedWString&) override { return true; }
  void Terminate() override {}
  bool CanImport(const SharedWString&) override { return true; }
  int32_t Import(const SharedWString&, const SharedWString&, const std::vector<int32_t>& options,
                 LwFxgWarnings**) override {
    return options.size() > 5 ? options[5] : 0;
  }
  int32_t GetDocumentInfo(const SharedWString&, int32_t*, int32_t*, int32_t*) override { return 0; }
  int32_t FreeWarnings(LwFxgWarnings* warnings) override {
    delete warnings;
    return 0;
  }
};
Scripted* gScripted = nullptr;
}  // namespace

extern "C" __attribute__((visibility("default"))) LwFxgPlugInInterface* LWFXGGetImporterInterface(LwFxgLookupProc) {
  if (!gScripted) gScripted = new Scripted;
  return gScripted;
}

extern "C" __attribute__((visibility("default"))) void LWFXGTerminate() {
  delete gScripted;
  gScripted = nullptr;
}

// The interface LwFxgImporter hands out: converts vector-illustration
// documents to FXG files, reports their size and the conversion's warnings.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "lwfxgimporter/SharedWString.h"

using LwFxgWarnings = std::list<SharedWString>;
using LwFxgLookupProc = void* (*)(const char* component, const char* proc, const char* procAgain);

// Result codes of Import and GetDocumentInfo.
enum LwFxgResult : int32_t {
  kLwFxgSuccess = 0,
  kLwFxgCancelled = 1,
  kLwFxgSaveFailed = 2,
  kLwFxgNoSettings = 3,
  kLwFxgNotADocument = 4,
  kLwFxgCannotOpen = 5,
  kLwFxgSettingFailed = 6,
  kLwFxgWarningUnreadable = 7,
};

class LwFxgPlugInInterface {
public:
  virtual ~LwFxgPlugInInterface() = default;
  virtual bool Initialize(const SharedWString& pluginFolder) = 0;
  virtual void Terminate() = 0;
  virtual bool CanImport(const SharedWString& path) = 0;
  // Stores a new list through `warnings` only when there is a warning.
  virtual int32_t Import(const SharedWString& source, const SharedWString& fxgPath, const std::vector<int32_t>& options,
                         LwFxgWarnings** warnings) = 0;
  virtual int32_t GetDocumentInfo(const SharedWString& path, int32_t* width, int32_t* height, int32_t* valid) = 0;
  // Frees a list Import made; null is accepted. Answers 0.
  virtual int32_t FreeWarnings(LwFxgWarnings* warnings) = 0;
};

extern "C" {
// The one importer, made at the first call with that call's lookup.
LwFxgPlugInInterface* LWFXGGetImporterInterface(LwFxgLookupProc lookup);
// Deletes the importer and stops the broker glue; safe when nothing was made.
void LWFXGTerminate();
}

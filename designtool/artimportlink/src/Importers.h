// The artwork importers: one per file extension, each over a plug-in file
// loaded from the library folder, and the registry that makes them.
#pragma once

#include <jni.h>

#include <cstdint>
#include <list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "QDR/Module.h"
#include "lwfxgimporter/SharedWString.h"

class LwFxgPlugInInterface;
namespace PixmoorReader {
class QRIPlugInInterface_v3;
}
namespace QRI {
class QRILoaderInterface;
class FileNameUtilInterface;
}  // namespace QRI

namespace ArtImportLink {

using OptionList = std::vector<int32_t>;

class ArtworkImporter {
public:
  virtual ~ArtworkImporter();
  virtual bool IsBound() = 0;
  virtual void Bind() = 0;
  virtual void Unbind() = 0;
  virtual bool Initialize(const SharedWString& folder) = 0;
  virtual bool CanImport(const SharedWString& path) = 0;
  virtual int32_t GetDocumentInfo(const SharedWString& path, OptionList& info) = 0;
  virtual int32_t DisplayDialog(const SharedWString& path, const OptionList& options, int32_t parameter) = 0;
  virtual int32_t ImportArtworkFile(JNIEnv* env, const SharedWString& path, jobject provider, std::ostream& output,
                                    std::string& text, const OptionList& options, int32_t parameter) = 0;
  virtual int32_t ImportLWFile(const SharedWString& path, const SharedWString& outputPath, const OptionList& options,
                               std::list<SharedWString>& warnings) = 0;

  // Loads the plug-in file and binds it; true when bound.
  bool Load(const SharedWString& modulePath);

protected:
  void* Export(const char* name) const;
  QDR::ObjectPtr<QDR::Module> mModule;
};

class ArtworkImporterLWFXG final : public ArtworkImporter {
public:
  ~ArtworkImporterLWFXG() override;
  bool IsBound() override { return mInterface != nullptr; }
  void Bind() override;
  void Unbind() override;
  bool Initialize(const SharedWString& folder) override;
  bool CanImport(const SharedWString& path) override;
  int32_t GetDocumentInfo(const SharedWString& path, OptionList& info) override;
  int32_t DisplayDialog(const SharedWString&, const OptionList&, int32_t) override { return 5; }
  int32_t ImportArtworkFile(JNIEnv*, const SharedWString&, jobject, std::ostream&, std::string&, const OptionList&,
                            int32_t) override {
    return 5;
  }
  int32_t ImportLWFile(const SharedWString& path, const SharedWString& outputPath, const OptionList& options,
                       std::list<SharedWString>& warnings) override;

  static int32_t MapResult(int32_t r);

private:
  LwFxgPlugInInterface* mInterface = nullptr;
};

class ArtworkImporterQRI : public ArtworkImporter {
public:
  int32_t DisplayDialog(const SharedWString& path, const OptionList& options, int32_t parameter) override;
  int32_t ImportArtworkFile(JNIEnv* env, const SharedWString& path, jobject provider, std::ostream& output,
                            std::string& text, const OptionList& options, int32_t parameter) override;
  virtual int32_t PrepareImport(const SharedWString& path) = 0;
  virtual void SetAssetRootFolder(const char16_t* folder) = 0;
  virtual int32_t WriteAllMedia(QRI::FileNameUtilInterface* names) = 0;
  virtual int32_t ClearAllMedia() = 0;
  virtual int32_t Import(const SharedWString& path) = 0;

  bool SessionOpen() const { return mSessionOpen; }

protected:
  void BeginSession(const OptionList& options, int32_t parameter);
  void EndSession();

  QRI::QRILoaderInterface* mLoader = nullptr;
  bool mSessionOpen = false;
};

class ArtworkImporterQRIv3 final : public ArtworkImporterQRI {
public:
  ~ArtworkImporterQRIv3() override;
  bool IsBound() override { return mPlugIn != nullptr; }
  void Bind() override;
  void Unbind() override {}
  bool Initialize(const SharedWString& folder) override;
  bool CanImport(const SharedWString& path) override;
  int32_t GetDocumentInfo(const SharedWString& path, OptionList& info) override;
  int32_t ImportLWFile(const SharedWString&, const SharedWString&, const OptionList&,
                       std::list<SharedWString>&) override {
    return 5;
  }
  int32_t PrepareImport(const SharedWString& path) override;
  void SetAssetRootFolder(const char16_t* folder) override;
  int32_t WriteAllMedia(QRI::FileNameUtilInterface* names) override;
  int32_t ClearAllMedia() override;
  int32_t Import(const SharedWString& path) override;

  static int32_t MapResult(int32_t r);

private:
  PixmoorReader::QRIPlugInInterface_v3* mPlugIn = nullptr;
};

class ArtworkImporterRegistry {
public:
  ArtworkImporterRegistry() = default;
  ~ArtworkImporterRegistry();
  ArtworkImporterRegistry(const ArtworkImporterRegistry&) = delete;
  ArtworkImporterRegistry& operator=(const ArtworkImporterRegistry&) = delete;

  // "psd" and "lw", compared whole and with case; null for any other.
  ArtworkImporter* ImporterForExtension(const SharedWString& extension);
  ArtworkImporter* GetQRIImporter();
  ArtworkImporter* GetLWFXGImporter();

  void SetFolder(const SharedWString& folder) { mFolder = folder; }
  const SharedWString& Folder() const { return mFolder; }

  // The plug-in file paths, empty when the folder is not absolute (or the
  // locale is not a plain name): such paths would resolve against the
  // process's current folder or leave the PixmoorReader folder.
  std::u16string QRIModulePath() const;
  std::u16string LWFXGModulePath() const;

private:
  ArtworkImporterQRIv3* mQRI = nullptr;
  ArtworkImporterLWFXG* mLWFXG = nullptr;
  SharedWString mFolder;
};

// The process's registry, made at first use.
ArtworkImporterRegistry& Registry();
void DeleteRegistry();

// A locale text that names one folder: not empty, not "." or "..", without
// '/', '\' or a NUL unit.
bool IsPlainLocale(const std::u16string& locale);

}  // namespace ArtImportLink

/*
 * Loads two import modules on demand and puts them behind one importer interface. The registry
 * picks an importer by extension, builds its module path from the configured folder, then loads,
 * binds and initializes it, and keeps it for later calls. The layered-image importer works in
 * sessions: options are set, the file is imported, media and document are written, and the session
 * is closed. Each importer translates its module's result codes into the codes the host knows.
 * Deleting the registry destroys the importers, whose destructors call the terminate entries.
 */
#include "Importers.h"

#include "FileOperations.h"
#include "LibrarySet.h"
#include "OutsideLibraries.h"
#include "State.h"

#include "PixmoorReader/PixmoorReader.h"
#include "QRILoaderLibrary_v3/QRILoader.h"
#include "lwfxgimporter/LwFxgPlugInInterface.h"

namespace ArtImportLink {

namespace {
using GetLoaderProc = QRI::QRILoaderInterface* (*)(QRI::BrokerLookup);
using PlainProc = void (*)();
using AssetRootProc = void (*)(const char16_t*);
using WriteMediaProc = int32_t (*)(QRI::FileNameUtilInterface*);
using ClearMediaProc = int32_t (*)();
using GetLwFxgProc = LwFxgPlugInInterface* (*)(LwFxgLookupProc);
using GetQRIProc = int32_t (*)(PixmoorReader::QRIPlugInInterface_v3**);

// An embedded NUL is refused because it would cut the path short wherever it is read as a C
// string.
bool IsAbsoluteFolder(const std::u16string& folder) {
  return !folder.empty() && folder[0] == u'/' && folder.find(u'\0') == std::u16string::npos;
}

// Needs a folder that is not empty, since back() on an empty string is undefined; the path
// builders check IsAbsoluteFolder first.
std::u16string WithSeparator(std::u16string folder) {
  if (folder.back() != u'/') folder += u'/';
  return folder;
}

// Arrays shorter than expected are tolerated: a missing slot reads as 0, and SetInfo drops a write
// to it. With three elements, slots 1 and 2 are filled and slot 3 is skipped.
int32_t InfoAt(const OptionList& info, size_t i) { return i < info.size() ? info[i] : 0; }
void SetInfo(OptionList& info, size_t i, int32_t v) {
  if (i < info.size()) info[i] = v;
}
}  // namespace

// ---- ArtworkImporter ----

ArtworkImporter::~ArtworkImporter() = default;

bool ArtworkImporter::Load(const SharedWString& modulePath) {
  if (IsBound()) return true;
  QDR::ObjectPtr<QDR::Module> module;
  if (QDR::Module::Load(modulePath.str(), module) == QDR::kSuccess && module) {
    // The module must be stored before Bind, because Bind finds its entries through Export, which
    // reads mModule.
    mModule = module;
    Bind();
  }
  return IsBound();
}

void* ArtworkImporter::Export(const char* name) const { return mModule ? mModule->GetProcAddress(name) : nullptr; }

// ---- ArtworkImporterLWFXG ----

ArtworkImporterLWFXG::~ArtworkImporterLWFXG() { Unbind(); }

void ArtworkImporterLWFXG::Bind() {
  if (auto get = reinterpret_cast<GetLwFxgProc>(Export("LWFXGGetImporterInterface")))
    mInterface = get(LibrarySet::Start());
}

void ArtworkImporterLWFXG::Unbind() {
  if (auto terminate = reinterpret_cast<PlainProc>(Export("LWFXGTerminate"))) terminate();
  mInterface = nullptr;
}

bool ArtworkImporterLWFXG::Initialize(const SharedWString& folder) {
  return mInterface ? mInterface->Initialize(folder) : false;
}

// The interface is used without a null check here and in the calls below. That holds because the
// registry keeps this importer only after Initialize succeeded, which needs a bound interface.
bool ArtworkImporterLWFXG::CanImport(const SharedWString& path) { return mInterface->CanImport(path); }

int32_t ArtworkImporterLWFXG::GetDocumentInfo(const SharedWString& path, OptionList& info) {
  int32_t w = InfoAt(info, 1), h = InfoAt(info, 2), v = InfoAt(info, 3);
  int32_t r = mInterface->GetDocumentInfo(path, &w, &h, &v);
  if (r == 0) {
    SetInfo(info, 1, w);
    SetInfo(info, 2, h);
    SetInfo(info, 3, 1);
  }
  return MapResult(r);
}

int32_t ArtworkImporterLWFXG::ImportLWFile(const SharedWString& path, const SharedWString& outputPath,
                                           const OptionList& options, std::list<SharedWString>& warnings) {
  LwFxgWarnings* list = nullptr;
  int32_t r = mInterface->Import(path, outputPath, options, &list);
  if (list) {
    // The list is the other library's: copied here, freed there.
    try {
      // Builds each string anew from its characters, so the copies do not depend on the list that
      // is freed next.
      for (const SharedWString& w : *list) warnings.push_back(SharedWString(w.view()));
    } catch (...) {
      mInterface->FreeWarnings(list);
      throw;
    }
    mInterface->FreeWarnings(list);
  }
  return MapResult(r);
}

// Codes 0 to 3 pass through and the rest are renumbered: 4 becomes 8, the answer CanImportImpl
// gives for a file it cannot import. An unknown code such as 7 becomes 10, so it is not mistaken
// for the natives' own 7.
int32_t ArtworkImporterLWFXG::MapResult(int32_t r) {
  switch (r) {
    case 0:
    case 1:
    case 2:
    case 3: return r;
    case 4: return 8;
    case 5: return 9;
    case 6: return 4;
    default: return 10;
  }
}

// ---- ArtworkImporterQRI ----

void ArtworkImporterQRI::BeginSession(const OptionList& options, int32_t parameter) {
  mLoader->OpenSession(0);
  mLoader->SetOptions(options);
  mLoader->SetImportParameter(parameter);
  // Set last, so a throw in one of the calls above does not mark the session as open.
  mSessionOpen = true;
}

void ArtworkImporterQRI::EndSession() {
  ClearAllMedia();
  mLoader->CloseSession();
  mSessionOpen = false;
}

int32_t ArtworkImporterQRI::DisplayDialog(const SharedWString& path, const OptionList& options, int32_t parameter) {
  if (!CanImport(path)) return 8;
  BeginSession(options, parameter);
  int32_t r = PrepareImport(path);
  // Only result 1 ends the session here. Otherwise it stays open, and the following
  // ImportArtworkFile works with the options and parameter given to this call.
  if (r == 1) EndSession();
  return r;
}

int32_t ArtworkImporterQRI::ImportArtworkFile(JNIEnv* env, const SharedWString& path, jobject provider,
                                              std::ostream& output, std::string& text, const OptionList& options,
                                              int32_t parameter) {
  if (path.empty() || !provider) return 4;
  if (!CanImport(path)) return 8;
  // A session left open by DisplayDialog is used as it is, and the options passed to this call are
  // then ignored.
  if (!mSessionOpen) BeginSession(options, parameter);
  int32_t r = Import(path);
  FileNameUtil names(env, provider);
  // Media, document and text must all be taken before EndSession, which clears the media and
  // closes the loader's session. They are written whatever Import returned; its code is only
  // handed back at the end.
  WriteAllMedia(&names);
  mLoader->WriteDocument(output);
  text = mLoader->GetText();
  EndSession();
  return r;
}

// ---- ArtworkImporterQRIv3 ----

ArtworkImporterQRIv3::~ArtworkImporterQRIv3() {
  mPlugIn = nullptr;
  try {
    // A loader is present only if Initialize obtained one, so an importer that was loaded but
    // never initialized skips the terminate call.
    if (mLoader) Entry<PlainProc>(OutsideLibrary::QRILoader, "QRI2XMLv3Terminate")();
  } catch (...) {
    // A loader without its terminate entry is left as it is.
  }
  mLoader = nullptr;
}

void ArtworkImporterQRIv3::Bind() {
  if (auto get = reinterpret_cast<GetQRIProc>(Export("QRIv3GetImporterInterface"))) get(&mPlugIn);
}

// Bind must have run before this, as it supplies mPlugIn. The loader comes next because the
// plug-in is initialized with the loader's host modules.
bool ArtworkImporterQRIv3::Initialize(const SharedWString&) {
  if (!mPlugIn) return false;
  mLoader = Entry<GetLoaderProc>(OutsideLibrary::QRILoader, "GetQRI2XMLv3Interface")(LibrarySet::Start());
  if (!mLoader) return false;
  return mPlugIn->Initialize(mLoader->HostModules());
}

bool ArtworkImporterQRIv3::CanImport(const SharedWString& path) { return mPlugIn->CanImport(path.c_str()); }

int32_t ArtworkImporterQRIv3::GetDocumentInfo(const SharedWString& path, OptionList& info) {
  int32_t w = InfoAt(info, 1), h = InfoAt(info, 2), c = InfoAt(info, 3);
  int32_t r = mPlugIn->GetDocumentInfo(path.c_str(), &w, &h, &c);
  if (r == 0) {
    SetInfo(info, 1, w);
    SetInfo(info, 2, h);
    SetInfo(info, 3, c);
  }
  return MapResult(r);
}

int32_t ArtworkImporterQRIv3::PrepareImport(const SharedWString& path) {
  return MapResult(mPlugIn->PrepareImport(path.c_str()));
}

void ArtworkImporterQRIv3::SetAssetRootFolder(const char16_t* folder) {
  Entry<AssetRootProc>(OutsideLibrary::QRILoader, "setAssetRootFolder_v3")(folder);
}

int32_t ArtworkImporterQRIv3::WriteAllMedia(QRI::FileNameUtilInterface* names) {
  return Entry<WriteMediaProc>(OutsideLibrary::QRILoader, "writeAllMedia_v3")(names);
}

int32_t ArtworkImporterQRIv3::ClearAllMedia() {
  return Entry<ClearMediaProc>(OutsideLibrary::QRILoader, "clearAllMedia_v3")();
}

int32_t ArtworkImporterQRIv3::Import(const SharedWString& path) {
  return MapResult(mPlugIn->Import(path.c_str(), nullptr));
}

// Codes outside 0 to 3 become 10; a 6 from the plug-in, for instance, cannot pass for the natives'
// "no importer".
int32_t ArtworkImporterQRIv3::MapResult(int32_t r) { return r >= 0 && r <= 3 ? r : 10; }

// ---- registry ----

bool IsPlainLocale(const std::u16string& locale) {
  if (locale.empty() || locale == u"." || locale == u"..") return false;
  // The locale becomes one folder name in the module path, so separators and NUL are refused:
  // "en_US" passes, "a/b" does not. The explicit length 3 keeps the NUL in the search set, where a
  // plain literal would end before it.
  return locale.find_first_of(std::u16string(u"/\\\0", 3)) == std::u16string::npos;
}

ArtworkImporterRegistry::~ArtworkImporterRegistry() {
  delete mQRI;
  delete mLWFXG;
}

// The match is exact, with no dot and in lower case: "psd" finds an importer, while "PSD" and
// ".psd" give null.
ArtworkImporter* ArtworkImporterRegistry::ImporterForExtension(const SharedWString& extension) {
  if (extension.view() == u"psd") return GetQRIImporter();
  if (extension.view() == u"lw") return GetLWFXGImporter();
  return nullptr;
}

std::u16string ArtworkImporterRegistry::QRIModulePath() const {
  const std::u16string folder = mFolder.str();
  const std::u16string& locale = LocaleText();
  if (!IsAbsoluteFolder(folder) || !IsPlainLocale(locale)) return {};
  // Folder "/opt/app" with locale "en_US" gives "/opt/app/PixmoorReader/en_US/PixmoorReader.dll".
  return WithSeparator(folder) + u"PixmoorReader/" + locale + u"/PixmoorReader.dll";
}

std::u16string ArtworkImporterRegistry::LWFXGModulePath() const {
  const std::u16string folder = mFolder.str();
  if (!IsAbsoluteFolder(folder)) return {};
  return WithSeparator(folder) + u"LwFxgImporter.dll";
}

ArtworkImporter* ArtworkImporterRegistry::GetQRIImporter() {
  if (mQRI) return mQRI;
  LibrarySet::StartLayeredImageLibrary();
  const std::u16string path = QRIModulePath();
  // A failure is not remembered: mQRI stays null, so the next request goes through the whole start
  // again.
  if (path.empty()) return nullptr;
  auto importer = std::make_unique<ArtworkImporterQRIv3>();
  // NOLINTNEXTLINE(clang-analyzer-unix.Malloc): counted buffers, whose count the analyzer cannot follow
  if (!importer->Load(SharedWString(path))) return nullptr;
  importer->Initialize(mFolder);
  mQRI = importer.release();
  return mQRI;
}

ArtworkImporter* ArtworkImporterRegistry::GetLWFXGImporter() {
  if (mLWFXG) return mLWFXG;
  const std::u16string path = LWFXGModulePath();
  if (path.empty()) return nullptr;
  auto importer = std::make_unique<ArtworkImporterLWFXG>();
  // NOLINTNEXTLINE(clang-analyzer-unix.Malloc): counted buffers, whose count the analyzer cannot follow
  if (!importer->Load(SharedWString(path))) return nullptr;
  // Returning early destroys the importer through its unique_ptr, which also calls the module's
  // terminate entry if it exports one.
  if (!importer->Initialize(mFolder)) return nullptr;
  mLWFXG = importer.release();
  return mLWFXG;
}

namespace {
ArtworkImporterRegistry* gRegistry = nullptr;
}

ArtworkImporterRegistry& Registry() {
  if (!gRegistry) gRegistry = new ArtworkImporterRegistry;
  return *gRegistry;
}

// References and importer pointers obtained earlier dangle after this. A later Registry() call
// makes a new registry, which loads its modules afresh.
void DeleteRegistry() {
  delete gRegistry;
  gRegistry = nullptr;
}

}  // namespace ArtImportLink

#include "OutsideLibraries.h"

#include "QDR/Module.h"
#include "Win32/ModuleFiles.h"

#include <map>
#include <optional>
#include <vector>

namespace ArtImportLink {

namespace {

struct Row {
  OutsideLibrary library;
  const char* file;
};
const Row kFiles[] = {
    {OutsideLibrary::Kux, "libKux.so"},
    {OutsideLibrary::KuxUtils, "libKuxUtils.so"},
    {OutsideLibrary::Krmc, "libKrmc.so"},
    {OutsideLibrary::Zplg, "libZplg.so"},
    {OutsideLibrary::Wqvr, "libWqvr.so"},
    {OutsideLibrary::Qwtm, "libQwtm.so"},
    {OutsideLibrary::Typewell, "libTypewell.so"},
    {OutsideLibrary::TollanPDFL, "libTollanPDFL.so"},
    {OutsideLibrary::PDFHarbor, "libPDFHarbor.so"},
    {OutsideLibrary::TollanGXL, "libTollanGXL.so"},
    {OutsideLibrary::QRILoader, "libQRILoaderLibrary_v3.so"},
};

std::optional<std::u16string>& SetFolder() {
  static std::optional<std::u16string> folder;
  return folder;
}

// Bound libraries are never unloaded, as a delay-loaded library stays.
std::map<OutsideLibrary, QDR::ObjectPtr<QDR::Module>>& Bound() {
  static auto* bound = new std::map<OutsideLibrary, QDR::ObjectPtr<QDR::Module>>;
  return *bound;
}

std::u16string OwnFolder() {
  static const int anchor = 0;
  std::u16string path;
  if (!Win32::GetModulePathOf(&anchor, &path)) return {};
  auto slash = path.rfind(u'/');
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

}  // namespace

const char* LibraryFileName(OutsideLibrary library) {
  for (const Row& r : kFiles)
    if (r.library == library) return r.file;
  return "";
}

void SetLibraryFolder(const std::u16string& folder) { SetFolder() = folder; }
void ClearLibraryFolder() { SetFolder().reset(); }

std::u16string LibraryFolder() { return SetFolder() ? *SetFolder() : OwnFolder(); }

void* BindEntry(OutsideLibrary library, const char* entry) {
  const char* file = LibraryFileName(library);
  auto& bound = Bound();
  auto it = bound.find(library);
  if (it == bound.end()) {
    std::u16string folder = LibraryFolder();
    if (folder.empty() || folder[0] != u'/' || folder.find(u'\0') != std::u16string::npos)
      throw DelayLoadFailure(std::string(file) + ": no absolute library folder");
    while (folder.size() > 1 && folder.back() == u'/') folder.pop_back();
    std::u16string path = folder + u"/" + Win32::PathFromUtf8(file);
    QDR::ObjectPtr<QDR::Module> module;
    if (QDR::Module::Load(path, module) != QDR::kSuccess || !module)
      throw DelayLoadFailure(std::string(file) + ": library not found in " + Win32::PathToUtf8(folder));
    it = bound.emplace(library, module).first;
  }
  void* address = it->second->GetProcAddress(entry);
  if (!address) throw DelayLoadFailure(std::string(file) + ": no entry " + entry);
  return address;
}

namespace testing {
void ForgetBoundLibraries() {
  static auto* kept = new std::vector<QDR::ObjectPtr<QDR::Module>>;
  for (auto& entry : Bound()) kept->push_back(entry.second);
  Bound().clear();
}
}  // namespace testing

}  // namespace ArtImportLink

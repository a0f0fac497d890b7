// Font queries over the font engine's broker interfaces, for the Java host.
#pragma once

#include <string>
#include <vector>

namespace ArtImportLink {

struct FontStyleRecord {
  std::u16string familyName, styleName, postScriptName, swfFontName;
  bool bold = false;
  bool italic = false;
};

class FontService {
public:
  // The process's service, made at the first query (with its font set).
  static FontService& Instance();

  // A counted font dictionary (the caller releases it), or null.
  void* FindFontByName(const std::u16string& name);
  bool GetFontPath(const std::u16string& name, std::u16string* path);
  std::u16string GetFamilyName(const std::u16string& name);
  std::u16string GetFullName(const std::u16string& name);
  int32_t GetFontType(const std::u16string& name);
  bool GetSWFFontDesc(const std::u16string& name, std::u16string* swfName, bool* bold, bool* italic);
  std::u16string LookupDeviceFont(const std::u16string& name, bool bold, bool italic);
  std::u16string FindPostScriptName(const std::u16string& family, bool bold, bool italic);
  std::vector<std::vector<FontStyleRecord>> ListFonts();

private:
  FontService();
  void* DirectLookup(const char* name);
  void* mFontSet = nullptr;
};

// Font types that take part in SWF descriptions and the font list.
bool IsQualifyingFontType(int32_t type);

}  // namespace ArtImportLink

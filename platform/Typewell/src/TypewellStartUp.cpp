// The start and stop entries over Typewell::Start, recorded with the
// resource paths so tests see what the caller handed over.
#include "Typewell/TypewellStartUp.h"

#include "Kux/StandInCalls.h"
#include "Typewell/Typewell.h"
#include "TypewellFontQueries.h"

#include <string>

using namespace Kux::standins;

// The call is recorded before any check, so a refused call appears in the record too. It answers 1
// only after the engine has started and then its font queries are registered; a null lookup
// answers 0 without starting anything.
extern "C" int32_t TypewellStartUp(void* lookup, int32_t flags, int32_t reserved, const TypewellResourcePaths* paths) {
  std::string line =
      "TypewellStartUp(" + Pointer(lookup) + ", " + std::to_string(flags) + ", " + std::to_string(reserved) + ", ";
  if (!paths) {
    line += "0)";
  } else {
    line += "{" + std::to_string(paths->version);
    // Eight fields in a fixed order, a null one written as 0, so a field's place in the line tells
    // which one it is.
    for (const char16_t* p : {paths->osFontList, paths->commonFontList, paths->zero1, paths->fontNames,
                              paths->unicodeFolder, paths->zero2, paths->cmapsFolder, paths->cmapsList})
      line += ", " + (p ? Utf16Text(p) : std::string("0"));
    line += "})";
  }
  Record(line);
  if (Answer("TypewellStartUp", 1) == 0 || !lookup) return 0;
  auto broker = reinterpret_cast<Typewell::LookupProc>(lookup);
  if (!Typewell::Start(broker)) return 0;
  return Typewell::detail::RegisterFontQueries(broker) ? 1 : 0;
}

extern "C" int32_t TypewellShutDown() {
  Record("TypewellShutDown()");
  return int32_t(Answer("TypewellShutDown", 1));
}

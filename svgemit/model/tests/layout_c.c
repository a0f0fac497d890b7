/* The interface records' layout as a C11 client sees it. */
#include "svgemit/SVGInterfaceRecords.h"

#include <stddef.h>

typedef struct SVGLayoutEntry {
  const char* record;
  const char* field; /* null for the record's size */
  size_t value;
} SVGLayoutEntry;

#define SVG_RECORD_SIZE(rec, s32, s64) {#rec, NULL, sizeof(rec)},
#define SVG_RECORD_FIELD(rec, f, o32, o64) {#rec, #f, offsetof(rec, f)},
static const SVGLayoutEntry kEntries[] = {
#include "svgemit/SVGInterfaceLayout.inc"
};
#undef SVG_RECORD_SIZE
#undef SVG_RECORD_FIELD

const SVGLayoutEntry* SVGLayoutFromC(size_t* count) {
  *count = sizeof kEntries / sizeof kEntries[0];
  return kEntries;
}

/* ctutil: sort and search with a client context, number/text conversion
   that does not depend on the locale, sfnt dates and a bit count. */
#ifndef FONTLIBS_CTUTIL_H
#define FONTLIBS_CTUTIL_H

#include <time.h>

#include "fontlibs/fontlib.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*ctutilCompare)(const void* a, const void* b, void* ctx);

void ctutil_sort(void* base, size_t count, size_t size, ctutilCompare cmp, void* ctx);
/* 1 when found (index of the match), else 0 with the insertion index. */
int ctutil_search(const void* key, const void* base, size_t count, size_t size, ctutilCompare cmp, size_t* index,
                  void* ctx);
double ctutil_text_to_double(const char* text, char** end);
/* buf must hold at least 50 bytes. */
void ctutil_double_to_text(char* buf, double value, int width, int precision);
void ctutil_date_to_sfnt(const struct tm* date, unsigned char sfnt[8]);
void ctutil_sfnt_to_date(struct tm* date, const unsigned char sfnt[8]);
int ctutil_count_bits(uint32_t value);
void ctutil_get_version(FontVersionCallbacks* cb);

#ifdef __cplusplus
}
#endif

#endif

// ctutil: locale-independent number text, sort and search with context.
#include "fontlibs/ctutil.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "modcore.h"

using namespace fontlibs;

namespace {

// Works in chunks of at most 256 bytes, so the element size has no limit: 600 bytes take passes of
// 256, 256 and 88. The two elements must not overlap, because memcpy moves them.
void SwapElements(char* a, char* b, size_t size)
{
    char tmp[256];
    while (size > 0) {
        size_t n = size < sizeof tmp ? size : sizeof tmp;
        std::memcpy(tmp, a, n);
        std::memcpy(a, b, n);
        std::memcpy(b, tmp, n);
        a += n;
        b += n;
        size -= n;
    }
}

} // namespace

extern "C" {

// In-place quicksort with the last element as pivot. It is not stable: elements that compare equal
// may change places.
void ctutil_sort(void* base, size_t count, size_t size, ctutilCompare cmp, void* ctx)
{
    if (count < 2 || size == 0)
        return;
    char* b = static_cast<char*>(base);
    long first = 0;
    long last = (long)count - 1;
    auto at = [&](long i) { return b + (size_t)i * size; };
    // Recurse into the smaller part, loop on the larger: log depth.
    struct Range {
        long first, last;
    };
    while (last > first) {
        // The pivot stays in slot last while the scans run. j starts one below it and i stops at
        // it, so no swap moves it before the partition is done.
        char* pivot = at(last);
        long i = first;
        long j = last - 1;
        for (;;) {
            while (i < last && cmp(at(i), pivot, ctx) < 0)
                ++i;
            while (j > first && cmp(at(j), pivot, ctx) > 0)
                --j;
            if (i >= j)
                break;
            SwapElements(at(i), at(j), size);
            ++i;
            --j;
        }
        // Everything before i is now at most the pivot and everything after it at least the pivot,
        // so slot i is the pivot's final place. With 3 1 2 the scans swap 3 and 1, i ends at 1,
        // and this swap gives 1 2 3.
        if (i != last)
            SwapElements(at(i), pivot, size);
        Range left{first, i - 1}, right{i + 1, last};
        if (left.last - left.first < right.last - right.first) {
            if (left.last > left.first)
                ctutil_sort(at(left.first), (size_t)(left.last - left.first + 1), size, cmp, ctx);
            first = right.first;
            last = right.last;
        } else {
            if (right.last > right.first)
                ctutil_sort(at(right.first), (size_t)(right.last - right.first + 1), size, cmp, ctx);
            first = left.first;
            last = left.last;
        }
    }
}

// Binary search over an array sorted by the same cmp, which gets the key as its first argument. A
// hit returns 1, with the index of any one of several equal elements. A miss returns 0 and the
// place to insert the key: 25 in 10 20 30 gives index 2, an empty array 0.
int ctutil_search(const void* key, const void* base, size_t count, size_t size, ctutilCompare cmp, size_t* index,
                  void* ctx)
{
    long low = 0;
    long high = (long)count - 1;
    const char* b = static_cast<const char*>(base);
    while (low <= high) {
        long mid = (low + high) / 2;
        int c = cmp(key, b + (size_t)mid * size, ctx);
        if (c > 0)
            low = mid + 1;
        else if (c < 0)
            high = mid - 1;
        else {
            *index = (size_t)mid;
            return 1;
        }
    }
    *index = (size_t)low;
    return 0;
}

// strtod follows the current locale: where the separator is a comma, 0.5 reads as 0 and stops at
// the point, which is what triggers the retry.
double ctutil_text_to_double(const char* text, char** end)
{
    char* stop;
    double value = std::strtod(text, &stop);
    if (*stop == '.') {
        // The C library expects another separator: find where the number
        // ends, then retry with the separator flipped.
        char* numEnd = stop + 1;
        while (*numEnd >= '0' && *numEnd <= '9')
            ++numEnd;
        if ((*numEnd == 'e' || *numEnd == 'E')) {
            const char* q = numEnd + 1;
            if (*q == '+' || *q == '-')
                ++q;
            if (*q >= '0' && *q <= '9') {
                while (*q >= '0' && *q <= '9')
                    ++q;
                numEnd = const_cast<char*>(q);
            }
        }
        size_t len = (size_t)(numEnd - text);
        if (len < 50) {
            char copy[50];
            std::memcpy(copy, text, len);
            copy[len] = '\0';
            size_t point = (size_t)(stop - text);
            for (int attempt = 0; attempt < 6; ++attempt) {
                copy[point] = copy[point] == ',' ? '.' : ',';
                char* e2;
                double v2 = std::strtod(copy, &e2);
                // Accept only a parse that uses up the whole copy; otherwise the first result
                // stands, as it does for numbers of 50 characters or more.
                if (e2 == copy + len) {
                    if (end)
                        *end = numEnd;
                    return v2;
                }
            }
        }
    }
    if (end)
        *end = stop;
    return value;
}

void ctutil_double_to_text(char* buf, double value, int width, int precision)
{
    if (width == 0 && precision == 0)
        std::snprintf(buf, 50, "%g", value);
    else if (width == 0 && precision > 0)
        std::snprintf(buf, 50, "%.*g", precision, value);
    else if (width > 0 && precision == 0)
        std::snprintf(buf, 50, "%*g", width, value);
    else
        std::snprintf(buf, 50, "%*.*g", width, precision, value);
    if (char* comma = std::strchr(buf, ','))
        *comma = '.';
}

void ctutil_date_to_sfnt(const struct tm* date, unsigned char sfnt[8])
{
    long y = date->tm_year;
    long m = date->tm_mon;
    long f = m >= 2 ? 1 : 0;
    // Years are taken to start in March, so that the leap day comes last; f is 0 for January and
    // February, which belong to the year before. The result counts days from 1 January 1904: for 1
    // January 1970 it is 1 + 428 + 17 + 0 + 25550 - 1889 = 24107.
    long days = date->tm_mday + ((m + 14 - 12 * f) * 306) / 10 + (y - 1 + f) / 4 + 365 * f + 365 * y - 1889;
    uint32_t secs = (uint32_t)(((days * 24 + date->tm_hour) * 60 + date->tm_min) * 60 + date->tm_sec);
    sfnt[0] = sfnt[1] = sfnt[2] = sfnt[3] = 0;
    sfnt[4] = (unsigned char)(secs >> 24);
    sfnt[5] = (unsigned char)(secs >> 16);
    sfnt[6] = (unsigned char)(secs >> 8);
    sfnt[7] = (unsigned char)secs;
}

void ctutil_sfnt_to_date(struct tm* date, const unsigned char sfnt[8])
{
    uint32_t secs = ((uint32_t)sfnt[4] << 24) | ((uint32_t)sfnt[5] << 16) | ((uint32_t)sfnt[6] << 8) | sfnt[7];
    long d = (long)(secs / 86400);
    long rem = (long)(secs % 86400);
    long b = d + 1524;
    long c = (long)std::floor((b - 122.1) / 365.25);
    long c365 = (long)std::floor(365.25 * c);
    // e runs from 4 for March to 15 for February, and c is the year that began in March, so
    // January and February add one to it. Day 24107 gives c = 69 and e = 14, hence 1 January 1970.
    long e = (long)std::floor((b - c365) / 30.6001);
    date->tm_mday = (int)(b - c365 - (long)std::floor(30.6001 * e));
    date->tm_mon = (int)(e < 14 ? e - 2 : e - 14);
    date->tm_year = (int)(c + (e > 13 ? 1 : 0));
    date->tm_wday = (int)((d + 5) % 7);
    date->tm_yday = (int)(d + (e < 14 ? 365 : 0) - c365 + 1095);
    date->tm_hour = (int)(rem / 3600);
    date->tm_min = (int)(rem / 60 % 60);
    date->tm_sec = (int)(rem % 60);
    date->tm_isdst = 0;
}

int ctutil_count_bits(uint32_t value)
{
    int n = 0;
    while (value) {
        // Clears the lowest set bit, so the loop runs once per set bit: 12 becomes 8, then 0.
        value &= value - 1;
        ++n;
    }
    return n;
}

void ctutil_get_version(FontVersionCallbacks* cb) { ReportVersion(cb, CTUTIL_VERSION_BIT, CTUTIL_VERSION, "ctutil"); }

} // extern "C"

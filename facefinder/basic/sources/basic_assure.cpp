/*
 * Writes the failed condition and its place to stderr, then aborts the process.
 */
#include "basic_assure.h"

#include <cstdio>
#include <cstdlib>

namespace basic {

void assure_failed(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "basic::assure_failed(%s, %s, %d)\n", condition, file, line);
    std::fflush(stderr);
    std::abort();
}

} // namespace basic

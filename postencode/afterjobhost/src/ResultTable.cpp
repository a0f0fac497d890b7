#include "afterjobhost/Results.h"

#include <iterator>

namespace AfterJobHost {

namespace {
constexpr ResultRow kRows[] = {
#include "ResultTable.inc"
};
static_assert(std::size(kRows) == 129);
} // namespace

const ResultRow* GetResultTable(std::size_t* count)
{
    if (count != nullptr)
        *count = std::size(kRows);
    return kRows;
}

const char* FindResultKey(VResult code)
{
    for (const ResultRow& row : kRows)
        if (row.code == code)
            return row.key;
    return kRows[0].key;
}

} // namespace AfterJobHost

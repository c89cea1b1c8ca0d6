#include "platform/excel/Workbook.h"

namespace vexcel {

int Sheet::columnCount() const
{
    int n = headers.size();
    for (const auto &r : rows)
        n = std::max(n, int(r.size()));
    return n;
}

} // namespace vexcel

// libFuzzer driver: the Excel 2007 (.xlsx) reader on any bytes.
#include "WorkbookFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzWorkbook(data, size, QStringLiteral("xlsx"));
}

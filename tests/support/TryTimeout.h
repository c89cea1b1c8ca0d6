#pragma once
// Read into every test before its own code (see vel_add_test): the QTRY_ checks without a
// timeout of their own wait up to 30 s instead of Qt's 5 s. Windows load on worker threads,
// and a sanitizer build on a machine busy with the other tests can take longer than 5 s over a
// load that holds at once on a quiet one. A check that holds returns at once all the same.
#include <QtTest/qtestcase.h>

#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 30000)
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, 30000)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 30000)

#include "IsoDateText.h"

namespace vdb {

namespace {

// The number written by the n decimal digits of t from `from`; -1 when one is no digit.
int digitsAt(QStringView t, int from, int n)
{
    int v = 0;
    for (int i = from; i < from + n; ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

} // namespace

QDate leadingIsoDate(QStringView t)
{
    if (t.size() < 10 || t[4] != u'-' || t[7] != u'-')
        return {};
    const int y = digitsAt(t, 0, 4), m = digitsAt(t, 5, 2), d = digitsAt(t, 8, 2);
    return y >= 0 && m >= 0 && d >= 0 ? QDate(y, m, d) : QDate();
}

bool isoDateTimeText(QStringView t, QDate *date, QTime *time)
{
    if ((t.size() != 16 && t.size() != 19) || t[10] != u' ' || t[13] != u':')
        return false;
    if (t.size() == 19 && t[16] != u':')
        return false;
    *date = leadingIsoDate(t);
    const int h = digitsAt(t, 11, 2), mi = digitsAt(t, 14, 2), s = t.size() == 19 ? digitsAt(t, 17, 2) : 0;
    if (!date->isValid() || h < 0 || mi < 0 || s < 0)
        return false;
    *time = QTime(h, mi, s);
    return time->isValid();
}

} // namespace vdb

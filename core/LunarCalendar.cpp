/*
 * Converts a Gregorian date into a lunar date by counting days from kBase and walking the month
 * lengths packed in kLunarYearInfo, then formats it as a stem-branch year with its animal, a month
 * and a day name. monthCount and monthLength decode one year's entry, ToLunarDate does the walk,
 * and LunarDateText only formats the result.
 */
#include "LunarCalendar.h"

namespace {

const char16_t *const kWeekdays[7] = {u"星期天", u"星期一", u"星期二", u"星期三",
                                      u"星期四", u"星期五", u"星期六"};
const char16_t kStems[] = u"甲乙丙丁戊己庚辛壬癸";
const char16_t kBranches[] = u"子丑寅卯辰巳午未申酉戌亥";
const char16_t kAnimals[] = u"鼠牛虎兔龙蛇马羊猴鸡狗猪";
const char16_t kMonthNames[] = u"正二三四五六七八九十冬腊";
const char16_t *const kDayNames[30] = {
    u"初一", u"初二", u"初三", u"初四", u"初五", u"初六", u"初七", u"初八", u"初九", u"初十",
    u"十一", u"十二", u"十三", u"十四", u"十五", u"十六", u"十七", u"十八", u"十九", u"二十",
    u"廿一", u"廿二", u"廿三", u"廿四", u"廿五", u"廿六", u"廿七", u"廿八", u"廿九", u"三十"};

// 正月初一 of the first lunar year in the table.
const QDate kBase(1900, 1, 31);

int monthCount(unsigned int info)
{
    // Any nonzero leap month in bits 16 and up gives 13 months.
    return (info >> 16) ? 13 : 12;
}

int monthLength(unsigned int info, int index)
{
    // Index 0 reads the highest month bit: bit 11 in a 12-month year, bit 12 in a 13-month year.
    // Index 11 of a 12-month year reads bit 0.
    return (info >> (monthCount(info) - 1 - index)) & 1 ? 30 : 29;
}

} // namespace

QString WeekdayText(const QDate &date)
{
    if (!date.isValid())
        return QString();
    // dayOfWeek gives 1 to 7 with Sunday as 7, so %7 turns Sunday into 0, the first name.
    return QString::fromUtf16(kWeekdays[date.dayOfWeek() % 7]);
}

bool ToLunarDate(const QDate &date, LunarDate *lunar)
{
    if (!date.isValid())
        return false;
    const qint64 n = kBase.daysTo(date);
    // Dates before kBase are outside the table.
    if (n < 0)
        return false;
    qint64 g = 0;
    for (int y = 0; y < kLunarYearCount; ++y) {
        const unsigned int info = kLunarYearInfo[y];
        const int leapMonth = int(info >> 16);
        const int count = monthCount(info);
        for (int i = 0; i < count; ++i) {
            const int len = monthLength(info, i);
            if (g + len > n) {
                if (lunar) {
                    lunar->year = kLunarFirstYear + y;
                    lunar->leap = leapMonth > 0 && i == leapMonth;
                    // With leap month 4, indexes 0 to 3 are months 1 to 4. Index 4 is the leap
                    // fourth month (leap true, month 4), and index 5 is month 5.
                    lunar->month = (leapMonth == 0 || i < leapMonth) ? i + 1 : i;
                    lunar->day = int(n - g) + 1;
                }
                return true;
            }
            g += len;
        }
    }
    // Past the last month of the last year in the table.
    return false;
}

QString LunarDateText(const QDate &date)
{
    LunarDate l;
    if (!ToLunarDate(date, &l))
        return QString();
    const int cycle = l.year - 4;   // 4 AD was a 甲子 year
    // Taking 2020 as an example, the cycle is 2016. 2016%10 is 6, which gives 庚, and 2016%12 is 0,
    // which gives 子 and 鼠, so the year reads 庚子(鼠).
    const int stem = ((cycle % 10) + 10) % 10;
    const int branch = ((cycle % 12) + 12) % 12;
    QString s;
    s += QChar(kStems[stem]);
    s += QChar(kBranches[branch]);
    s += QLatin1Char('(');
    s += QChar(kAnimals[branch]);
    s += QLatin1Char(')');
    s += QChar(u'年');
    if (l.leap)
        s += QChar(u'闰');
    // Month 1 reads 正, 11 reads 冬 and 12 reads 腊.
    s += QChar(kMonthNames[l.month - 1]);
    s += QChar(u'月');
    s += QString::fromUtf16(kDayNames[l.day - 1]);
    return s;
}

QString LunarDateText()
{
    return LunarDateText(QDate::currentDate());
}

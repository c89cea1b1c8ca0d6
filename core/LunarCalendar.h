#pragma once
// Calendar texts of the status bar: the weekday name and the date in the Chinese lunisolar
// calendar (农历), such as 辛巳(蛇)年闰四月初一. Pure computations on built-in tables, good
// from 1900-01-31 to the end of the lunar year 2100 (early 2101). Any thread.

#include <QDate>
#include <QString>

// Lunar years in the table: the year that begins on 1900-01-31 and the 200 after it.
constexpr int kLunarFirstYear = 1900;
constexpr int kLunarYearCount = 201;
// Per lunar year: bits 16-19 the leap month (0 = none); the lowest 12 bits (13 with a leap
// month) the month lengths, first month in the highest of these bits, 1 = 30 days,
// 0 = 29 days; a leap month's bit follows the bit of the month it repeats.
extern const unsigned int kLunarYearInfo[kLunarYearCount];

struct LunarDate
{
    int year = 0;        // the Gregorian year in which this lunar year begins
    int month = 0;       // 1 to 12
    bool leap = false;   // a leap month (闰), repeating `month`
    int day = 0;         // 1 to 30
};

// "星期天", "星期一" ... "星期六".
QString WeekdayText(const QDate &date);

// The lunar date of a day; false outside the table.
bool ToLunarDate(const QDate &date, LunarDate *lunar);

// Year text + month text + day name, for example 庚子(鼠)年腊月三十; empty outside the table.
QString LunarDateText(const QDate &date);
// The same for today (the system date).
QString LunarDateText();

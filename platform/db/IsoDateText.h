#pragma once
// Dates and times as the data files store them ("yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss"), read by
// hand: the format parsers are the slowest part of reading pages of bills and of the reports
// that show them, since they ask for the time zone at every try.
#include <QDate>
#include <QStringView>
#include <QTime>

namespace vdb {

// The date of a text that starts "yyyy-MM-dd"; invalid for any other text.
QDate leadingIsoDate(QStringView t);

// A text of exactly "yyyy-MM-dd HH:mm:ss" or "yyyy-MM-dd HH:mm" as its date and time; false
// for any other text.
bool isoDateTimeText(QStringView t, QDate *date, QTime *time);

} // namespace vdb

#pragma once
// Creates the three keyed data files of the program from the shipped SQL (data/datacfg,
// data/gridcfg, data/updatecfg; each folder's *.sql files run in name order) and copies
// the shipped folders (Print, Print_bak, Template, Navigator) beside the program.

#include <QString>

namespace vdata {

enum class Which { Business, Grid, Update };

QString fileName(Which w);          // "TP_datacfg6.3.mdb", ...
// The SQL of one file, all its scripts joined in order.
QString shippedSql(Which w);
// One script of the shipped SQL by its name under data/ ("datacfg/10_rows.sql"); empty when
// there is none.
QString shippedScript(const QString &name);

// Creates one data file at path, keyed with key, from the shipped SQL. An existing file is
// replaced only when replace is true (the new file is built beside it and renamed into
// place). Returns an empty text on success, else the fault.
QString createDataFile(Which w, const QString &path, const QString &key, bool replace);

// Creates the three files in dir: the business file only when it is missing (it holds the
// shop's books), the layout and upgrade files every time (they are the program's own).
QString createDataFiles(const QString &dir, const QString &key, bool replaceBusiness = false);

// Copies the shipped folders from srcRoot into dir. Print keeps files a shop has changed;
// the others are refreshed.
QString installShippedFolders(const QString &srcRoot, const QString &dir);

} // namespace vdata

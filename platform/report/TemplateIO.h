#pragma once
// Reading and writing report templates (".fr3" files holding the XML of TEMPLATE_FORMAT.md).
// Files are written whole or not at all.

#include "ReportModel.h"

#include <QByteArray>
#include <QString>

namespace vrep {

// The decoded pixels of all the pictures of one template together (about 256 MB at four bytes
// each); every object naming one picture shares one decoded copy. Every picture goes through the
// program's one picture rule (platform/picture/PictureRule.h); a picture past the budget, or
// refused by the rule, is left empty and named in the template's problems with the reason.
constexpr qint64 kMaxTemplatePicturePixels = 64 * 1000 * 1000;

// Parses template XML into report (replaced). False with a reason in *error on a fault;
// report is then left empty.
bool readTemplate(const QByteArray &xml, Report &report, QString *error = nullptr,
                  const QString &baseDir = QString());
QByteArray writeTemplate(const Report &report);

// Loads a template file. False with a reason when the file is missing, unreadable or not a
// template; report is then left empty (never the previous template).
bool loadTemplateFile(const QString &path, Report &report, QString *error = nullptr);
// Saves a template file (a temporary file renamed into place). False with a reason.
bool saveTemplateFile(const QString &path, const Report &report, QString *error = nullptr);

QString colorText(const QColor &c);         // "#rrggbb", "#aarrggbb" or "none"
QColor colorFromText(const QString &s);     // invalid for "none" or an empty text

} // namespace vrep

#pragma once
// Fonts of report objects. Templates name the Windows fonts shops know (宋体, 黑体, 楷体,
// 微软雅黑, ...); here they map to the installed Chinese fonts, so that Chinese never shows
// as boxes.

#include "ReportModel.h"

#include <QFont>
#include <QStringList>

namespace vrep {

// The longest family name a font may have (names run to a few dozen characters). Finding a
// font takes time that grows with the square of its name's length: a longer name is not
// looked for, the default family is used instead.
constexpr int kMaxFontFamilyChars = 100;
// The font of a spec at its point size (for measuring at a reference resolution).
QFont makeFont(const FontSpec &spec);
// The same font sized for a device whose logical resolution is deviceDpi, drawn at
// pixelsPerMm device pixels per millimetre.
QFont makeDeviceFont(const FontSpec &spec, double pixelsPerMm, double deviceDpi);
// The families offered in the designer: the common Chinese names first, then installed ones.
QStringList reportFontFamilies();
// Installs the substitutions once (called by makeFont).
void installFontSubstitutions();

} // namespace vrep

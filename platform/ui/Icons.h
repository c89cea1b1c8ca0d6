#pragma once
// The program's own icons (platform/ui/icons/*.svg, embedded). A name without an SVG of its
// own falls back to the installed icon theme.

#include <QIcon>
#include <QString>

namespace vui {

// The icon of that name (":/vui/icons/<name>.svg"), else the theme icon of that name, else
// an empty icon.
QIcon icon(const QString &name);
// True when the program ships an SVG of that name.
bool hasIcon(const QString &name);
// Makes sure the embedded icons of a static library are registered (called by the widgets).
void initResources();

} // namespace vui

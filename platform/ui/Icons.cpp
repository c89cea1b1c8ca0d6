/*
 * Registers the embedded icon resources once, then looks icons up by name, preferring the
 * program's own SVG under :/vui/icons/ and falling back to the theme icon.
 */
#include "Icons.h"

#include <QFile>

static void vuiInitIcons()
{
    Q_INIT_RESOURCE(ribbon_icons);
}

namespace vui {

void initResources()
{
    static bool done = false;
    if (!done) {
        done = true;
        vuiInitIcons();
    }
}

bool hasIcon(const QString &name)
{
    initResources();
    return QFile::exists(QStringLiteral(":/vui/icons/") + name + QStringLiteral(".svg"));
}

QIcon icon(const QString &name)
{
    if (hasIcon(name))
        return QIcon(QStringLiteral(":/vui/icons/") + name + QStringLiteral(".svg"));
    return QIcon::fromTheme(name);
}

} // namespace vui

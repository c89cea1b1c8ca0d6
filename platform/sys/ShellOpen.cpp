#include "ShellOpen.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace vsys {

bool shellOpen(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

QString calculatorProgram()
{
    static const char *const candidates[] = {"gnome-calculator", "kcalc", "mate-calc", "galculator",
                                             "qalculate-qt", "qalculate-gtk", "xcalc"};
    for (const char *c : candidates) {
        const QString p = QStandardPaths::findExecutable(QString::fromLatin1(c));
        if (!p.isEmpty())
            return p;
    }
    return QString();
}

bool openCalculator()
{
    const QString p = calculatorProgram();
    if (p.isEmpty())
        return false;
    return QProcess::startDetached(p, {});
}

} // namespace vsys

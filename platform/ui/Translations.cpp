#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vui {

bool installQtChinese(QCoreApplication &app)
{
    // Lives as long as the application: the translator must outlive every window.
    static QTranslator *translator = nullptr;
    if (translator)
        return true;
    auto *t = new QTranslator(&app);
    if (!t->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    app.installTranslator(t);
    translator = t;
    return true;
}

} // namespace vui

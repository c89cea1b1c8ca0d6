// Writes the import templates into <program folder>/Template: for goods, customers and
// suppliers one workbook in each format (.xls and .xlsx).
#include "core/ImportData.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: mkimporttemplates <program folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder + QStringLiteral("/Template"));
    for (int kind : {ikGoods, ikCustomers, ikSuppliers}) {
        for (bool xlsx : {false, true}) {
            const QString path = folder + ImportTemplateName(kind, xlsx);
            QString error;
            if (!WriteImportTemplate(kind, path, xlsx, &error)) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(error));
                return 1;
            }
        }
    }
    return 0;
}

#pragma once
// The body of the workbook fuzz drivers: the bytes as a file of the given suffix, read the way
// the import wizard reads a chosen file: opened once, its sheet names, then each of its first
// sheets read, whole and as the wizard keeps them.
#include "core/ImportData.h"
#include "platform/excel/Workbook.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

inline int fuzzWorkbook(const uint8_t *data, size_t size, const QString &suffix)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.") + suffix);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    // lower ceilings keep each run short; the bounds of the XML and the records stay as shipped
    vexcel::ReadOptions o;
    o.maxSheetBytes = qint64(16) << 20;
    o.maxSharedStringBytes = qint64(16) << 20;
    o.maxCells = 1000000;
    vexcel::WorkbookFile book;
    QString error;
    if (!book.open(path, &error, o)) {
        if (error.isEmpty())
            std::abort();   // a refusal always says why
        return 0;
    }
    const QStringList names = book.sheetNames(&error);
    for (int i = 0; i < std::min<int>(int(names.size()), 3); ++i) {
        o.sheet = i;
        QVector<QVector<QVariant>> rows;
        error.clear();
        if (!book.read(&rows, &error, o) && error.isEmpty())
            std::abort();
        // and kept as the wizard keeps it: shared strings by number, each row as it comes
        ImportSheet sheet;
        vexcel::ReadOptions kept = o;
        sheet.attach(&kept);
        error.clear();
        if (!book.read(&rows, &error, kept) && error.isEmpty())
            std::abort();
        for (int r = 0; r < sheet.rowCount(); ++r)
            if (sheet.row(r).size() > 16384)
                std::abort();
    }
    return 0;
}

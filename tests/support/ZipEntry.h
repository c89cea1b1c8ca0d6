#pragma once
// Reading one entry of a zip file (an XLSX workbook) in tests. Header-only: only the tests
// that link libzip include it.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <zip.h>

// The bytes of the entry `name` of the zip file at path; empty when the file or the entry
// cannot be opened.
inline QByteArray unzipEntry(const QString &path, const char *name)
{
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return QByteArray();
    QByteArray out;
    if (zip_file_t *f = zip_fopen(z, name, 0)) {
        char buf[4096];
        zip_int64_t n;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0)
            out.append(buf, int(n));
        zip_fclose(f);
    }
    zip_discard(z);
    return out;
}

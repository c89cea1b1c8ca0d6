#pragma once
// Reading one entry of a zip file (an XLSX workbook) and writing a zip file in tests. Header-only: only the tests
// that link libzip include it.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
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

// Writes a zip file of the entries (name, bytes), deflated; false when it cannot.
inline bool writeZipEntries(const QString &path, const QList<QPair<QString, QByteArray>> &entries)
{
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return false;
    for (const auto &e : entries) {
        zip_source_t *s = zip_source_buffer(z, e.second.constData(), zip_uint64_t(e.second.size()), 0);
        if (!s || zip_file_add(z, e.first.toUtf8().constData(), s, ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(s);
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;   // the buffers are read here, while `entries` still holds them
}

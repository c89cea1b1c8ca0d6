// Excel 2003 workbooks read through FreeXL.

#include "platform/excel/ExcelCommon.h"
#include "platform/excel/Workbook.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>
#include <freexl.h>

namespace vexcel {

namespace {

QString freexlError(int rc)
{
    switch (rc) {
    case FREEXL_FILE_NOT_FOUND: return QStringLiteral("文件不存在");
    case FREEXL_INSUFFICIENT_MEMORY: return QStringLiteral("内存不足");
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_BIFF_INVALID_BOF:
    case FREEXL_BIFF_INVALID_SST:
    default: return QStringLiteral("无法读取Excel文件（错误 %1）").arg(rc);
    }
}

struct Handle {
    const void *h = nullptr;
    ~Handle()
    {
        if (h)
            freexl_close(h);
    }
};

} // namespace

bool readXls(const QString &path, QVector<QVector<QVariant>> *rows, QString *error,
             const ReadOptions &options)
{
    auto fail = [error](const QString &msg) {
        if (error)
            *error = msg;
        return false;
    };
    rows->clear();
    Handle h;
    const QByteArray p = QFile::encodeName(path);
    int rc = freexl_open(p.constData(), &h.h);
    if (rc != FREEXL_OK) {
        h.h = nullptr;
        return fail(freexlError(rc));
    }
    unsigned int sheets = 0;
    if (freexl_get_info(h.h, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK)
        return fail(QStringLiteral("无法读取工作表"));
    if (options.sheet < 0 || unsigned(options.sheet) >= sheets)
        return fail(QStringLiteral("工作表不存在"));
    if (freexl_select_active_worksheet(h.h, quint16(options.sheet)) != FREEXL_OK)
        return fail(QStringLiteral("无法读取工作表"));
    unsigned int nRows = 0;
    unsigned short nCols = 0;
    if (freexl_worksheet_dimensions(h.h, &nRows, &nCols) != FREEXL_OK)
        return fail(QStringLiteral("无法读取工作表"));
    rows->reserve(int(nRows));
    for (unsigned int r = 0; r < nRows; ++r) {
        QVector<QVariant> row(nCols);
        int last = -1;
        for (unsigned short c = 0; c < nCols; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(h.h, r, c, &cell) != FREEXL_OK)
                continue;
            QVariant v;
            switch (cell.type) {
            case FREEXL_CELL_INT:
                v = QVariant(qlonglong(cell.value.int_value));
                break;
            case FREEXL_CELL_DOUBLE:
                v = normaliseNumber(cell.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                v = QString::fromUtf8(cell.value.text_value);
                break;
            case FREEXL_CELL_DATE:
                v = QDate::fromString(QString::fromLatin1(cell.value.text_value), QStringLiteral("yyyy-MM-dd"));
                break;
            case FREEXL_CELL_DATETIME:
                v = QDateTime::fromString(QString::fromLatin1(cell.value.text_value),
                                          QStringLiteral("yyyy-MM-dd hh:mm:ss"));
                break;
            case FREEXL_CELL_TIME:
                v = QTime::fromString(QString::fromLatin1(cell.value.text_value), QStringLiteral("hh:mm:ss"));
                break;
            default:
                break;
            }
            if (!v.isNull()) {
                row[c] = v;
                last = c;
            }
        }
        row.resize(last + 1);
        rows->append(std::move(row));
    }
    return true;
}

QStringList xlsSheetNames(const QString &path, QString *error)
{
    Handle h;
    const QByteArray p = QFile::encodeName(path);
    const int rc = freexl_open_info(p.constData(), &h.h);
    if (rc != FREEXL_OK) {
        h.h = nullptr;
        if (error)
            *error = freexlError(rc);
        return {};
    }
    unsigned int sheets = 0;
    freexl_get_info(h.h, FREEXL_BIFF_SHEET_COUNT, &sheets);
    QStringList out;
    for (unsigned int i = 0; i < sheets; ++i) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(h.h, quint16(i), &name) == FREEXL_OK && name)
            out << QString::fromUtf8(name);
    }
    return out;
}

} // namespace vexcel

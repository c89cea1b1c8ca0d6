// Excel 2007 workbooks through libxlsxwriter, in its constant-memory mode (rows go to a
// temporary file as they are written). The workbook is written beside the target and put in
// its place only when it is complete.

#include "platform/excel/ExcelCommon.h"
#include "platform/excel/FileTarget.h"
#include "platform/excel/Workbook.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <xlsxwriter.h>

namespace vexcel {

// Writes all source rows and splits them over as many sheets as needed, each with its own bold
// header row. On any failure it returns false and, when error is non-null, puts the message there.
// It returns true only after the finished temporary file has been committed to path.
bool writeXlsx(const SheetSource &src, const QString &path, QString *error)
{
    auto fail = [error](const QString &msg) {
        if (error)
            *error = msg;
        return false;
    };
    FileTarget target(path);
    if (!target.ok())
        return fail(target.error());

    // The temporary path is passed through QFile::encodeName so that the C library receives the
    // local 8-bit form of the file name.
    const QByteArray tmpName = QFile::encodeName(target.tempPath());
    lxw_workbook_options opt = {};
    opt.constant_memory = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(tmpName.constData(), &opt);
    if (!wb)
        return fail(QStringLiteral("无法创建工作簿"));

    // Excel allows at most 16384 columns, so any source columns beyond that are not written.
    const int cols = std::min(src.columnCount(), 16384);
    const int rows = src.rowCount();
    // A sheet holds 1048576 rows and one is taken by the header, so 1048575 data rows fit on each
    // sheet.
    const int perSheet = 1048575;   // rows below the header
    // Example: 2,100,000 rows gives (2,100,000 + 1,048,574) / 1,048,575 = 3 sheets. Zero rows
    // still gives one sheet, which holds only the header.
    const int sheetCount = std::max(1, (rows + perSheet - 1) / perSheet);

    lxw_format *headerFmt = workbook_add_format(wb);
    format_set_bold(headerFmt);
    // Bold rows that have no number format share the header's bold format rather than adding
    // another one.
    lxw_format *boldFmt = headerFmt;
    QHash<QString, lxw_format *> fmts;   // number format + bold flag
    // Caches one workbook format per pair of number format and bold flag. The bold flag is kept as
    // a "\x01" suffix on the key. An empty format string returns boldFmt for bold rows and null
    // for plain ones.
    auto numFmt = [&](const QString &f, bool bold) -> lxw_format * {
        if (f.isEmpty())
            return bold ? boldFmt : nullptr;
        const QString key = f + (bold ? QStringLiteral("\x01") : QString());
        auto it = fmts.constFind(key);
        if (it != fmts.constEnd())
            return *it;
        lxw_format *x = workbook_add_format(wb);
        format_set_num_format(x, f.toUtf8().constData());
        if (bold)
            format_set_bold(x);
        fmts.insert(key, x);
        return x;
    };
    // Column number formats are read once here instead of once per cell.
    QVector<QString> colFormat(cols);
    for (int c = 0; c < cols; ++c)
        colFormat[c] = src.numberFormat(c);
    // The dash and the space are escaped with a backslash so that Excel treats them as literal
    // characters in the number format code.
    const QString dateFmt = QStringLiteral("yyyy\\-mm\\-dd");
    const QString dtFmt = QStringLiteral("yyyy\\-mm\\-dd\\ hh:mm:ss");

    lxw_error err = LXW_NO_ERROR;
    for (int sh = 0; sh < sheetCount && err == LXW_NO_ERROR; ++sh) {
        const QByteArray name = safeSheetName(src.sheetName(), sh).toUtf8();
        lxw_worksheet *ws = workbook_add_worksheet(wb, name.constData());
        if (!ws) {
            workbook_close(wb);
            return fail(QStringLiteral("无法创建工作表"));
        }
        for (int c = 0; c < cols; ++c) {
            const int px = src.columnWidth(c);
            if (px > 0)
                worksheet_set_column_pixels(ws, lxw_col_t(c), lxw_col_t(c), uint32_t(px), nullptr);
        }
        for (int c = 0; c < cols; ++c) {
            // 32767 is Excel's limit on the text in one cell. left() counts UTF-16 units and cuts
            // the text before it is converted to UTF-8.
            const QByteArray h = src.header(c).left(32767).toUtf8();
            worksheet_write_string(ws, 0, lxw_col_t(c), h.constData(), headerFmt);
        }
        // Example: on sheet 1 the first row is 1,048,575, and count is whatever is left of rows,
        // up to perSheet.
        const int first = sh * perSheet;
        const int count = std::min(perSheet, rows - first);
        for (int i = 0; i < count && err == LXW_NO_ERROR; ++i) {
            const int r = first + i;
            // The source can stop the export at any row; the workbook is closed and the stop
            // message is returned.
            if (!src.keepGoing(r)) {
                workbook_close(wb);
                return fail(stoppedText());
            }
            const bool bold = src.rowBold(r);
            // Row 0 is the header. In constant-memory mode rows must be written in ascending
            // order, and i only increases.
            const lxw_row_t xr = lxw_row_t(i + 1);
            for (int c = 0; c < cols; ++c) {
                const QVariant v = src.cell(r, c);
                // Null or invalid values leave the cell blank.
                if (v.isNull() || !v.isValid())
                    continue;
                switch (v.typeId()) {
                case QMetaType::Bool:
                    err = worksheet_write_boolean(ws, xr, lxw_col_t(c), v.toBool() ? 1 : 0,
                                                  bold ? boldFmt : nullptr);
                    break;
                case QMetaType::Int:
                case QMetaType::UInt:
                case QMetaType::LongLong:
                case QMetaType::ULongLong:
                case QMetaType::Double:
                case QMetaType::Float:
                    err = worksheet_write_number(ws, xr, lxw_col_t(c), v.toDouble(),
                                                 numFmt(colFormat[c], bold));
                    break;
                case QMetaType::QDate:
                    // A date becomes a serial number shown through dateFmt. An invalid date leaves
                    // the cell blank, and the same holds for date-times.
                    if (v.toDate().isValid())
                        err = worksheet_write_number(ws, xr, lxw_col_t(c), excelSerial(v.toDate()),
                                                     numFmt(dateFmt, bold));
                    break;
                case QMetaType::QDateTime:
                    if (v.toDateTime().isValid())
                        err = worksheet_write_number(ws, xr, lxw_col_t(c),
                                                     excelSerial(v.toDateTime()), numFmt(dtFmt, bold));
                    break;
                default: {
                    // Every other type is written as its string form, and an empty string leaves
                    // the cell blank.
                    const QString t = v.toString();
                    if (t.isEmpty())
                        break;
                    const QByteArray u = t.left(32767).toUtf8();
                    err = worksheet_write_string(ws, xr, lxw_col_t(c), u.constData(),
                                                 bold ? boldFmt : nullptr);
                    break;
                }
                }
                // The column loop stops here, and the row and sheet loops stop because they check
                // err.
                if (err != LXW_NO_ERROR)
                    break;
            }
        }
    }
    // The workbook is closed in every case before the result is reported. A write error is
    // reported before a close error.
    const lxw_error closeErr = workbook_close(wb);
    if (err != LXW_NO_ERROR)
        return fail(QString::fromUtf8(lxw_strerror(err)));
    if (closeErr != LXW_NO_ERROR)
        return fail(QString::fromUtf8(lxw_strerror(closeErr)));
    if (!target.commit())
        return fail(target.error());
    return true;
}

} // namespace vexcel

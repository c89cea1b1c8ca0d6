#include "platform/grid/GridExport.h"
#include "platform/grid/DataGrid.h"
#include "platform/grid/GridFormat.h"
#include "platform/grid/GridModel.h"

#include "platform/db/MemTable.h"
#include "platform/db/WriteFault.h"
#include "platform/excel/Workbook.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStringConverter>
#include <QTextStream>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>

namespace vgrid {

// ---------------------------------------------------------------------------
// Filter and file names

QStringList exportFilterEntries()
{
    return {QStringLiteral("Excel2007 文件(*.xlsx)"), QStringLiteral("Excel2003 文件(*.xls)"),
            QStringLiteral("文本文件(*.txt)"), QStringLiteral("HTML文件(*.html)"),
            QStringLiteral("XML文件(*.xml)")};
}

QString exportFilter()
{
    return exportFilterEntries().join(QStringLiteral(";;"));
}

ExportFormat exportFormatForFilter(int index)
{
    return index >= 1 && index <= 5 ? ExportFormat(index) : ExportFormat::Xlsx;
}

ExportFormat exportFormatForFilterText(const QString &entry)
{
    const int i = exportFilterEntries().indexOf(entry);
    return exportFormatForFilter(i + 1);
}

QString exportExtension(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Xlsx: return QStringLiteral("xlsx");
    case ExportFormat::Xls: return QStringLiteral("xls");
    case ExportFormat::Text: return QStringLiteral("txt");
    case ExportFormat::Html: return QStringLiteral("html");
    case ExportFormat::Xml: return QStringLiteral("xml");
    }
    return QStringLiteral("xlsx");
}

QString withExportExtension(const QString &pathIn, ExportFormat format)
{
    const QString path = pathIn.trimmed();
    if (path.isEmpty())
        return path;
    const QString ext = exportExtension(format);
    const int slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot > slash + 1) {
        const QString suffix = path.mid(dot + 1).toLower();
        if (suffix == ext)
            return path;
        static const QStringList known = {QStringLiteral("xlsx"), QStringLiteral("xls"), QStringLiteral("txt"),
                                          QStringLiteral("csv"),  QStringLiteral("html"), QStringLiteral("htm"),
                                          QStringLiteral("xml")};
        if (known.contains(suffix))
            return path.left(dot + 1) + ext;
    }
    if (path.endsWith(QLatin1Char('.')))
        return path + ext;
    return path + QLatin1Char('.') + ext;
}

// ---------------------------------------------------------------------------
// What is exported: columns and lines

namespace {

struct ExportLine {
    enum Kind { Data, Group, GroupFooter, Footer };
    Kind kind;
    int index;   // table row or group
};

class ExportSheet : public vexcel::SheetSource {
public:
    ExportSheet(const vdb::MemTable &table, const QVector<GridColumn> &allColumns, const GridModel *model,
                const ExportOptions &options)
        : m_table(&table), m_model(model), m_options(options)
    {
        if (model) {
            for (int c = 0; c < model->columnCountRaw(); ++c)
                if (model->column(c).visible) {
                    m_cols << model->column(c);
                    m_modelCol << c;
                }
        } else {
            for (const GridColumn &c : allColumns)
                if (c.visible)
                    m_cols << c;
            std::stable_sort(m_cols.begin(), m_cols.end(),
                             [](const GridColumn &a, const GridColumn &b) { return a.order < b.order; });
        }
        for (const GridColumn &c : m_cols) {
            const int f = table.fieldIndex(c.field);
            m_field << f;
            m_type << (f >= 0 ? table.field(f).type : vdb::FieldType::Text);
        }
    }

    std::vector<ExportLine> lines;

    QString sheetName() const override { return m_options.sheetName; }
    int columnCount() const override { return m_cols.size(); }
    int rowCount() const override { return int(lines.size()); }
    QString header(int c) const override { return m_cols[c].caption; }
    int columnWidth(int c) const override { return m_cols[c].width; }
    bool rowBold(int r) const override { return lines[size_t(r)].kind != ExportLine::Data; }
    bool isGroupLine(int r) const { return lines[size_t(r)].kind == ExportLine::Group; }
    Qt::Alignment alignment(int c) const
    {
        const Qt::Alignment a = m_cols[c].alignment & Qt::AlignHorizontal_Mask;
        return a ? a : defaultAlignment(c);
    }
    Qt::Alignment defaultAlignment(int c) const
    {
        if (m_cols[c].editor == EditorKind::CheckBox)
            return Qt::AlignHCenter;
        if (isNumericType(m_type[c]) && m_cols[c].editor != EditorKind::ImageCombo)
            return Qt::AlignRight;
        return Qt::AlignLeft;
    }

    QString numberFormat(int c) const override
    {
        const GridColumn &col = m_cols[c];
        if (!isNumericType(m_type[c]) || col.editor == EditorKind::ImageCombo)
            return QString();
        return excelNumberFormat(col.displayFormat,
                                 col.editor == EditorKind::Currency ? col.decimals : -1);
    }

    QVariant raw(int row, int c) const
    {
        const int f = m_field[c];
        if (f < 0 || row < 0 || row >= m_table->rowCount())
            return QVariant();
        return m_table->value(row, f);
    }

    // Takes what the lines need from the grid (the rows of a copy of its table, the group and
    // footer lines as they show now), so that the sheet can be written on another thread.
    void freeze(const vdb::MemTable &table)
    {
        m_ownTable = std::make_shared<const vdb::MemTable>(table);
        m_table = m_ownTable.get();
        if (!m_model)
            return;
        const int cols = columnCount();
        for (size_t r = 0; r < lines.size(); ++r) {
            if (lines[r].kind == ExportLine::Data)
                continue;
            FrozenLine f;
            f.cells.reserve(cols);
            f.texts.reserve(cols);
            for (int c = 0; c < cols; ++c) {
                f.cells << cell(int(r), c);
                f.texts << text(int(r), c);
            }
            m_frozen.push_back(std::move(f));
            lines[r].index = int(m_frozen.size()) - 1;
        }
        m_model = nullptr;
    }

    // Asked before each line is written: every 1024 lines the options' progress hears how far
    // the writing is and may stop it.
    bool keepGoing(int row) const override
    {
        if (!m_options.progress || (row & 1023) != 0)
            return true;
        return m_options.progress(row, rowCount());
    }
    void setProgress(const std::function<bool(int, int)> &progress) { m_options.progress = progress; }

    // Native value for workbooks.
    QVariant cell(int r, int c) const override
    {
        const ExportLine &l = lines[size_t(r)];
        if (l.kind != ExportLine::Data && !m_model)
            return m_frozen[size_t(l.index)].cells.value(c);
        switch (l.kind) {
        case ExportLine::Data: {
            const GridColumn &col = m_cols[c];
            const QVariant v = raw(l.index, c);
            if (v.isNull())
                return QVariant();
            switch (col.editor) {
            case EditorKind::Image:
                return QVariant();
            case EditorKind::ImageCombo:
                return cellText(col, v, m_type[c]);
            case EditorKind::CheckBox:
                return QVariant(vdb::coerce(v, vdb::FieldType::Bool).toBool());
            default:
                break;
            }
            if (m_type[c] == vdb::FieldType::DateTime && v.typeId() == QMetaType::QDateTime
                && (col.editor == EditorKind::Date) && v.toDateTime().time() == QTime(0, 0))
                return v.toDateTime().date();
            // a figure is stored as the grid shows it (money to its decimals), not with the
            // binary remainder of its sums
            if (v.typeId() == QMetaType::Double)
                return shownNumber(columnNumberFormat(col), v.toDouble());
            return v;
        }
        case ExportLine::Group:
            return c == 0 ? QVariant(m_model->groupText(l.index)) : QVariant();
        case ExportLine::GroupFooter:
        case ExportLine::Footer: {
            const GridColumn &col = m_cols[c];
            const SummaryItem &s = l.kind == ExportLine::Footer ? col.footer : col.groupSummary;
            if (!s.isSet() || (l.kind == ExportLine::GroupFooter && s.position != SummaryPosition::Footer))
                return QVariant();
            const QVariant v = l.kind == ExportLine::Footer ? m_model->footerValue(m_modelCol[c])
                                                              : m_model->groupValue(l.index, m_modelCol[c]);
            const QVector<NumberPattern> p = parseNumberFormat(s.format);
            if (!s.format.isEmpty() && !p[0].hasDigits)
                return p[0].literal;
            if (v.typeId() == QMetaType::Double)
                return shownNumber(s.format.isEmpty() ? columnNumberFormat(col) : s.format, v.toDouble());
            if (v.typeId() == QMetaType::LongLong)
                return v;
            return summaryText(s, v, m_type[c], col);
        }
        }
        return QVariant();
    }

    // Text as the grid shows it.
    QString text(int r, int c) const
    {
        const ExportLine &l = lines[size_t(r)];
        if (l.kind != ExportLine::Data && !m_model)
            return m_frozen[size_t(l.index)].texts.value(c);
        switch (l.kind) {
        case ExportLine::Data: {
            const GridColumn &col = m_cols[c];
            const QVariant v = raw(l.index, c);
            if (col.editor == EditorKind::CheckBox)
                return v.isNull() ? QString()
                                  : (vdb::coerce(v, vdb::FieldType::Bool).toBool() ? QStringLiteral("True")
                                                                                   : QStringLiteral("False"));
            return cellText(col, v, m_type[c]);
        }
        case ExportLine::Group:
            return c == 0 ? m_model->groupText(l.index) : QString();
        case ExportLine::GroupFooter:
            return m_model->groupSummaryText(l.index, m_modelCol[c]);
        case ExportLine::Footer:
            return m_model->footerText(m_modelCol[c]);
        }
        return QString();
    }

    // Text as the grid shows it, for the text formats that a spreadsheet opens too: a text
    // it would take for a formula (a leading =, +, - or @) gets an apostrophe in front, as a
    // spreadsheet itself keeps such a text; numbers, dates and summaries stay as they are.
    QString safeText(int r, int c) const
    {
        QString t = text(r, c);
        if (t.isEmpty() || !QStringView(u"=+-@").contains(t.front()))
            return t;
        if (cell(r, c).typeId() != QMetaType::QString)
            return t;
        return t.prepend(QLatin1Char('\''));
    }

private:
    struct FrozenLine {
        QVector<QVariant> cells;
        QStringList texts;
    };
    const vdb::MemTable *m_table;
    std::shared_ptr<const vdb::MemTable> m_ownTable;
    std::vector<FrozenLine> m_frozen;
    const GridModel *m_model;
    ExportOptions m_options;
    QVector<GridColumn> m_cols;
    QVector<int> m_modelCol;
    QVector<int> m_field;
    QVector<vdb::FieldType> m_type;
};

bool fail(QString *error, const QString &msg)
{
    if (error)
        *error = msg;
    return false;
}

// Writes a UTF-8 text file as a whole, so a failed or stopped export leaves no half-written
// file: body writes the content, behind a byte-order mark when bom is set, and returns false
// when the sheet's progress stopped it.
bool writeUtf8File(const QString &path, bool bom, QString *error, const std::function<bool(QTextStream &)> &body)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return fail(error, f.errorString());
    QTextStream out(&f);
    out.setEncoding(QStringConverter::Utf8);
    out.setGenerateByteOrderMark(bom);
    if (!body(out))
        return fail(error, vexcel::stoppedText());
    out.flush();
    if (out.status() != QTextStream::Ok)
        return fail(error, f.errorString());
    if (!f.commit())
        return fail(error, f.errorString());
    return true;
}

QString csvField(const QString &s, QChar sep)
{
    if (s.contains(sep) || s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\n'))
        || s.contains(QLatin1Char('\r'))) {
        QString q = s;
        q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + q + QLatin1Char('"');
    }
    return s;
}

bool writeText(const ExportSheet &s, const QString &path, QChar sep, QString *error)
{
    return writeUtf8File(path, true, error, [&](QTextStream &out) {
        const int cols = s.columnCount();
        for (int c = 0; c < cols; ++c) {
            if (c)
                out << sep;
            out << csvField(s.header(c), sep);
        }
        out << "\r\n";
        for (int r = 0; r < s.rowCount(); ++r) {
            if (!s.keepGoing(r))
                return false;
            for (int c = 0; c < cols; ++c) {
                if (c)
                    out << sep;
                out << csvField(s.safeText(r, c), sep);
            }
            out << "\r\n";
        }
        return true;
    });
}

QString html(const QString &s)
{
    return s.toHtmlEscaped();
}

bool writeHtml(const ExportSheet &s, const QString &path, const QString &title, QString *error)
{
    return writeUtf8File(path, false, error, [&](QTextStream &out) {
        const int cols = s.columnCount();
        out << "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" << html(title) << "</title>\n"
            << "<style>\n"
            << "table{border-collapse:collapse;font-family:Tahoma,SimSun,sans-serif;font-size:12px}\n"
            << "th,td{border:1px solid #a0a0a0;padding:2px 6px;white-space:nowrap}\n"
            << "th{background:#f0f0f0;font-weight:normal}\n"
            << ".r{text-align:right}\n.c{text-align:center}\n"
            << "tr.g td{font-weight:bold;color:#0000ff}\ntr.s td{font-weight:bold}\n"
            << "</style>\n</head>\n<body>\n<table>\n<thead>\n<tr>";
        for (int c = 0; c < cols; ++c)
            out << "<th>" << html(s.header(c)) << "</th>";
        out << "</tr>\n</thead>\n<tbody>\n";
        auto cls = [&](int c) -> QString {
            const Qt::Alignment a = s.alignment(c);
            if (a & Qt::AlignRight)
                return QStringLiteral(" class=\"r\"");
            if (a & Qt::AlignHCenter)
                return QStringLiteral(" class=\"c\"");
            return QString();
        };
        for (int r = 0; r < s.rowCount(); ++r) {
            if (!s.keepGoing(r))
                return false;
            if (s.isGroupLine(r)) {
                out << "<tr class=\"g\"><td colspan=\"" << cols << "\">" << html(s.safeText(r, 0)) << "</td></tr>\n";
                continue;
            }
            out << (s.rowBold(r) ? "<tr class=\"s\">" : "<tr>");
            for (int c = 0; c < cols; ++c)
                out << "<td" << cls(c) << ">" << html(s.safeText(r, c)) << "</td>";
            out << "</tr>\n";
        }
        out << "</tbody>\n</table>\n</body>\n</html>\n";
        return true;
    });
}

QString xmlEscape(const QString &s)
{
    QString out = s.toHtmlEscaped();
    out.replace(QLatin1String("\r\n"), QLatin1String("&#10;"));
    out.replace(QLatin1Char('\n'), QLatin1String("&#10;"));
    out.replace(QLatin1Char('\r'), QLatin1String("&#10;"));
    // characters XML 1.0 cannot carry
    QString clean;
    clean.reserve(out.size());
    for (QChar ch : out)
        if (ch.unicode() >= 0x20 || ch == QLatin1Char('\t'))
            clean += ch;
    return clean;
}

// A number without an exponent where one is not needed ("1000000", "0.125").
QString plainNumber(double v)
{
    const double a = std::fabs(v);
    if (a != 0 && (a >= 1e15 || a < 1e-6))
        return QString::number(v, 'g', QLocale::FloatingPointShortest);
    QString s = QString::number(v, 'f', 15 - std::max(0, int(std::floor(std::log10(std::max(a, 1.0))))));
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

// Excel 2003 XML spreadsheet (SpreadsheetML), which Excel and LibreOffice open as a workbook.
bool writeXml(const ExportSheet &s, const QString &path, const QString &sheetName, QString *error)
{
    return writeUtf8File(path, false, error, [&](QTextStream &out) {
        const int cols = s.columnCount();
        QStringList formats;
        QVector<int> colStyle(cols, -1);
        for (int c = 0; c < cols; ++c) {
            const QString nf = s.numberFormat(c);
            if (nf.isEmpty())
                continue;
            int i = formats.indexOf(nf);
            if (i < 0) {
                formats << nf;
                i = formats.size() - 1;
            }
            colStyle[c] = i;
        }
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
            << "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
               "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
            << " <Styles>\n"
            << "  <Style ss:ID=\"h\"><Font ss:Bold=\"1\"/></Style>\n"
            << "  <Style ss:ID=\"d\"><NumberFormat ss:Format=\"yyyy\\-mm\\-dd\"/></Style>\n"
            << "  <Style ss:ID=\"t\"><NumberFormat ss:Format=\"yyyy\\-mm\\-dd\\ hh:mm:ss\"/></Style>\n";
        for (int i = 0; i < formats.size(); ++i)
            out << "  <Style ss:ID=\"n" << i << "\"><NumberFormat ss:Format=\"" << xmlEscape(formats[i])
                << "\"/></Style>\n";
        out << " </Styles>\n <Worksheet ss:Name=\"" << xmlEscape(sheetName.left(31)) << "\">\n  <Table>\n";
        for (int c = 0; c < cols; ++c)
            out << "   <Column ss:Width=\"" << QString::number(s.columnWidth(c) * 0.75, 'g', 6) << "\"/>\n";
        out << "   <Row>";
        for (int c = 0; c < cols; ++c)
            out << "<Cell ss:StyleID=\"h\"><Data ss:Type=\"String\">" << xmlEscape(s.header(c)) << "</Data></Cell>";
        out << "</Row>\n";
        for (int r = 0; r < s.rowCount(); ++r) {
            if (!s.keepGoing(r))
                return false;
            out << "   <Row>";
            const bool bold = s.rowBold(r);
            int next = 0;   // column the next written cell would stand in without an index
            for (int c = 0; c < cols; ++c) {
                const QVariant v = s.cell(r, c);
                if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()))
                    continue;
                QString type, data, style;
                switch (v.typeId()) {
                case QMetaType::Bool:
                    type = QStringLiteral("Boolean");
                    data = v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
                    break;
                case QMetaType::Int:
                case QMetaType::LongLong:
                case QMetaType::UInt:
                case QMetaType::ULongLong:
                case QMetaType::Double:
                    type = QStringLiteral("Number");
                    data = plainNumber(v.toDouble());
                    if (colStyle[c] >= 0)
                        style = QStringLiteral("n%1").arg(colStyle[c]);
                    break;
                case QMetaType::QDate:
                    type = QStringLiteral("DateTime");
                    data = v.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T00:00:00.000");
                    style = QStringLiteral("d");
                    break;
                case QMetaType::QDateTime:
                    type = QStringLiteral("DateTime");
                    data = v.toDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"));
                    style = QStringLiteral("t");
                    break;
                default:
                    type = QStringLiteral("String");
                    data = xmlEscape(v.toString());
                    if (bold)
                        style = QStringLiteral("h");
                    break;
                }
                out << "<Cell";
                if (c != next)
                    out << " ss:Index=\"" << (c + 1) << "\"";
                if (!style.isEmpty())
                    out << " ss:StyleID=\"" << style << "\"";
                out << "><Data ss:Type=\"" << type << "\">" << data << "</Data></Cell>";
                next = c + 1;
            }
            out << "</Row>\n";
        }
        out << "  </Table>\n </Worksheet>\n</Workbook>\n";
        return true;
    });
}

bool writeSheetAs(const ExportSheet &s, ExportFormat format, const QString &path, QString *error,
                  const ExportOptions &options)
{
    switch (format) {
    case ExportFormat::Xlsx: return vexcel::writeXlsx(s, path, error);
    case ExportFormat::Xls: return vexcel::writeXls(s, path, error);
    case ExportFormat::Text: return writeText(s, path, options.textSeparator, error);
    case ExportFormat::Html: return writeHtml(s, path, options.sheetName, error);
    case ExportFormat::Xml: return writeXml(s, path, options.sheetName, error);
    }
    return fail(error, QStringLiteral("未知的导出格式"));
}

// The reason of a failed write for the operator, "原因：" + the program's reason for a full
// disk or a read-only file or folder; the writers' own Chinese texts stay as they are, a
// library's English text does not reach the operator.
QString failureReason(const QString &text, int err)
{
    vdb::WriteFault fault = vdb::WriteFault::None;
    // The file calls' texts (QFile, std::filesystem) are the C library's texts of an errno.
    for (int e : {ENOSPC, EDQUOT, EROFS, EACCES, EPERM}) {
        if (text == QString::fromLocal8Bit(std::strerror(e)))
            fault = vdb::writeFaultOfErrno(e);
    }
    if (fault == vdb::WriteFault::None)
        fault = vdb::writeFaultOfErrno(err);   // a library's own text (the xlsx writer's zip errors)
    if (fault != vdb::WriteFault::None)
        return QStringLiteral("原因：") + vdb::writeFaultText(fault);
    if (text.isEmpty())
        return text;
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return text;
    }
    return QStringLiteral("原因：无法写入文件。");
}

bool writeSheet(const ExportSheet &s, ExportFormat format, const QString &path, QString *error,
                const ExportOptions &options)
{
    if (path.trimmed().isEmpty())
        return fail(error, QStringLiteral("文件名为空"));
    QString text;
    errno = 0;
    if (writeSheetAs(s, format, path, &text, options))
        return true;
    return fail(error, failureReason(text, errno));
}

} // namespace

// ---------------------------------------------------------------------------

bool exportTable(const vdb::MemTable &table, const QVector<GridColumn> &columns, const QVector<int> &rows,
                 ExportFormat format, const QString &path, QString *error, const ExportOptions &options)
{
    ExportSheet s(table, columns, nullptr, options);
    s.lines.reserve(size_t(rows.size()));
    for (int r : rows)
        if (r >= 0 && r < table.rowCount())
            s.lines.push_back(ExportLine{ExportLine::Data, r});
    return writeSheet(s, format, path, error, options);
}

bool exportTable(const vdb::MemTable &table, const QVector<GridColumn> &columns, ExportFormat format,
                 const QString &path, QString *error, const ExportOptions &options)
{
    ExportSheet s(table, columns, nullptr, options);
    s.lines.reserve(size_t(table.rowCount()));
    for (int r = 0; r < table.rowCount(); ++r)
        s.lines.push_back(ExportLine{ExportLine::Data, r});
    return writeSheet(s, format, path, error, options);
}

struct GridSnapshotData {
    GridSnapshotData(const vdb::MemTable &table, const QVector<GridColumn> &columns, const GridModel *model,
                     const ExportOptions &options)
        : sheet(table, columns, model, options), options(options)
    {
    }
    ExportSheet sheet;
    ExportOptions options;
};

int GridSnapshot::lineCount() const
{
    return d ? d->sheet.rowCount() : 0;
}

GridSnapshot snapshotGrid(const DataGrid &grid, const ExportOptions &options)
{
    GridSnapshot snap;
    const auto *model = qobject_cast<const GridModel *>(grid.model());
    const vdb::MemTable *table = grid.table();
    if (!model || !table) {
        static const vdb::MemTable empty;
        snap.d = std::make_shared<GridSnapshotData>(empty, grid.columns(), nullptr, options);
        return snap;
    }
    snap.d = std::make_shared<GridSnapshotData>(*table, QVector<GridColumn>{}, model, options);
    ExportSheet &s = snap.d->sheet;
    const QVector<int> rows = grid.exportRows();
    if (model->isGrouped() && options.includeSummaries) {
        // Every group expanded; with ticks only groups holding a ticked row.
        std::vector<quint8> take(size_t(table->rowCount()), 0);
        for (int r : rows)
            if (r >= 0 && size_t(r) < take.size())
                take[size_t(r)] = 1;
        const auto lines = model->expandedLines();
        // A group is kept when any of its rows is exported.
        std::vector<quint8> keepGroup(size_t(model->groupCount()), 0);
        for (int r : rows)
            for (int g = model->groupOfRow(r); g >= 0; g = model->groupParent(g))
                keepGroup[size_t(g)] = 1;
        for (const auto &l : lines) {
            switch (l.first) {
            case GridModel::GroupLine:
                if (keepGroup[size_t(l.second)])
                    s.lines.push_back(ExportLine{ExportLine::Group, l.second});
                break;
            case GridModel::GroupFooterLine:
                if (keepGroup[size_t(l.second)])
                    s.lines.push_back(ExportLine{ExportLine::GroupFooter, l.second});
                break;
            case GridModel::DataLine:
                if (take[size_t(l.second)])
                    s.lines.push_back(ExportLine{ExportLine::Data, l.second});
                break;
            }
        }
    } else {
        s.lines.reserve(size_t(rows.size()));
        for (int r : rows)
            s.lines.push_back(ExportLine{ExportLine::Data, r});
    }
    if (options.includeSummaries && grid.isFooterVisible() && model->hasFooterSummaries())
        s.lines.push_back(ExportLine{ExportLine::Footer, -1});
    s.freeze(*table);
    return snap;
}

bool writeGridSnapshot(const GridSnapshot &snapshot, ExportFormat format, const QString &path, QString *error,
                       const std::function<bool(int done, int total)> &progress)
{
    if (!snapshot.d)
        return fail(error, QStringLiteral("没有可导出的数据"));
    snapshot.d->sheet.setProgress(progress);
    return writeSheet(snapshot.d->sheet, format, path, error, snapshot.d->options);
}

bool exportGrid(const DataGrid &grid, ExportFormat format, const QString &path, QString *error,
                const ExportOptions &options)
{
    return writeGridSnapshot(snapshotGrid(grid, options), format, path, error, options.progress);
}

} // namespace vgrid

// Excel 2007 workbooks read with libzip and QXmlStreamReader: the workbook's sheet list and
// relationships, the shared strings, the cell styles (to tell dates from numbers) and one
// sheet's cells (shared, inline and formula strings, numbers, booleans, ISO dates).

#include "platform/excel/ExcelCommon.h"
#include "platform/excel/Workbook.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <zip.h>

namespace vexcel {

namespace {

class Zip {
public:
    explicit Zip(const QString &path)
    {
        int err = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    }
    ~Zip()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    bool ok() const { return m_zip != nullptr; }
    bool has(const QString &name) const
    {
        return zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
    }
    QByteArray read(const QString &name) const
    {
        const zip_int64_t idx = zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
        if (idx < 0)
            return QByteArray();
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_zip, zip_uint64_t(idx), 0, &st) != 0)
            return QByteArray();
        zip_file_t *f = zip_fopen_index(m_zip, zip_uint64_t(idx), 0);
        if (!f)
            return QByteArray();
        QByteArray out;
        if (st.valid & ZIP_STAT_SIZE)
            out.reserve(int(st.size));
        char buf[65536];
        zip_int64_t n;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0)
            out.append(buf, int(n));
        zip_fclose(f);
        return out;
    }

private:
    zip_t *m_zip = nullptr;
};

// Text of an <si> or <is> element: its <t> children and the <t> of its <r> runs; phonetic
// runs (<rPh>) are left out. The reader stands on the start element.
QString readRichText(QXmlStreamReader &x)
{
    const QStringView outer = x.name();
    const QString outerName = outer.toString();
    QString text;
    int phonetic = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (x.name() == QLatin1String("t") && phonetic == 0)
                text += x.readElementText();
        } else if (x.isEndElement()) {
            if (x.name() == QLatin1String("rPh"))
                --phonetic;
            else if (x.name() == outerName)
                break;
        }
    }
    return text;
}

struct SheetRef {
    QString name;
    QString rid;
};

QVector<SheetRef> workbookSheets(const Zip &z)
{
    QVector<SheetRef> out;
    QXmlStreamReader x(z.read(QStringLiteral("xl/workbook.xml")));
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("sheet")) {
            SheetRef s;
            s.name = x.attributes().value(QLatin1String("name")).toString();
            for (const QXmlStreamAttribute &a : x.attributes())
                if (a.name() == QLatin1String("id"))
                    s.rid = a.value().toString();
            out << s;
        }
    }
    return out;
}

QString sheetPath(const Zip &z, const QString &rid)
{
    QXmlStreamReader x(z.read(QStringLiteral("xl/_rels/workbook.xml.rels")));
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("Relationship")
            && x.attributes().value(QLatin1String("Id")) == rid) {
            QString t = x.attributes().value(QLatin1String("Target")).toString();
            if (t.startsWith(QLatin1Char('/')))
                return t.mid(1);
            return QStringLiteral("xl/") + t;
        }
    }
    return QString();
}

QVector<QString> sharedStrings(const Zip &z)
{
    QVector<QString> out;
    QXmlStreamReader x(z.read(QStringLiteral("xl/sharedStrings.xml")));
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("si"))
            out << readRichText(x);
    }
    return out;
}

// For each cell style index: does it show a date?
QVector<bool> dateStyles(const Zip &z)
{
    QHash<int, bool> custom;
    QVector<bool> out;
    QXmlStreamReader x(z.read(QStringLiteral("xl/styles.xml")));
    bool inCellXfs = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("numFmt")) {
                custom.insert(x.attributes().value(QLatin1String("numFmtId")).toInt(),
                              isDateFormat(x.attributes().value(QLatin1String("formatCode")).toString()));
            } else if (x.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && x.name() == QLatin1String("xf")) {
                const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                out << (custom.contains(id) ? custom.value(id) : isBuiltinDateFormat(id));
            }
        } else if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    return out;
}

// "BC12" -> column 54 (0-based); -1 when there are no letters.
int columnOfRef(QStringView ref)
{
    int col = 0;
    int i = 0;
    for (; i < ref.size(); ++i) {
        const QChar c = ref[i];
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            col = col * 26 + (c.unicode() - 'A' + 1);
        else if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            col = col * 26 + (c.unicode() - 'a' + 1);
        else
            break;
    }
    return i == 0 ? -1 : col - 1;
}

int rowOfRef(QStringView ref)
{
    int i = 0;
    while (i < ref.size() && ref[i].isLetter())
        ++i;
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    return ok ? r - 1 : -1;
}

} // namespace

bool readXlsx(const QString &path, QVector<QVector<QVariant>> *rows, QString *error,
              const ReadOptions &options)
{
    auto fail = [error](const QString &msg) {
        if (error)
            *error = msg;
        return false;
    };
    rows->clear();
    if (!QFile::exists(path))
        return fail(QStringLiteral("文件不存在"));
    Zip z(path);
    if (!z.ok() || !z.has(QStringLiteral("xl/workbook.xml")))
        return fail(QStringLiteral("不是Excel2007文件"));
    const QVector<SheetRef> sheets = workbookSheets(z);
    if (options.sheet < 0 || options.sheet >= sheets.size())
        return fail(QStringLiteral("工作表不存在"));
    const QString sp = sheetPath(z, sheets[options.sheet].rid);
    if (sp.isEmpty() || !z.has(sp))
        return fail(QStringLiteral("工作表不存在"));
    const QVector<QString> sst = sharedStrings(z);
    const QVector<bool> dates = dateStyles(z);

    QXmlStreamReader x(z.read(sp));
    int nextRow = 0;
    int nextCol = 0;
    QVector<QVariant> *cur = nullptr;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        if (x.name() == QLatin1String("row")) {
            int r = nextRow;
            const QStringView rr = x.attributes().value(QLatin1String("r"));
            if (!rr.isEmpty())
                r = rr.toInt() - 1;
            if (r < rows->size())
                r = rows->size();   // rows out of order: keep going below
            while (rows->size() <= r)
                rows->append(QVector<QVariant>());
            cur = &(*rows)[r];
            nextRow = r + 1;
            nextCol = 0;
        } else if (x.name() == QLatin1String("c") && cur) {
            const QXmlStreamAttributes at = x.attributes();
            int col = nextCol;
            const QStringView ref = at.value(QLatin1String("r"));
            if (!ref.isEmpty()) {
                const int c = columnOfRef(ref);
                if (c >= 0)
                    col = c;
                const int r = rowOfRef(ref);
                Q_UNUSED(r);
            }
            nextCol = col + 1;
            const QString t = at.value(QLatin1String("t")).toString();
            const int style = at.value(QLatin1String("s")).toInt();
            QString v;
            QString inlineText;
            bool hasInline = false;
            while (!x.atEnd()) {
                x.readNext();
                if (x.isStartElement()) {
                    if (x.name() == QLatin1String("v")) {
                        v = x.readElementText();
                    } else if (x.name() == QLatin1String("is")) {
                        inlineText = readRichText(x);
                        hasInline = true;
                    }
                } else if (x.isEndElement() && x.name() == QLatin1String("c")) {
                    break;
                }
            }
            QVariant value;
            if (t == QLatin1String("s")) {
                bool ok = false;
                const int i = v.toInt(&ok);
                if (ok && i >= 0 && i < sst.size())
                    value = sst[i];
            } else if (t == QLatin1String("inlineStr")) {
                if (hasInline)
                    value = inlineText;
            } else if (t == QLatin1String("str") || t == QLatin1String("e")) {
                value = v;
            } else if (t == QLatin1String("b")) {
                if (!v.isEmpty())
                    value = QVariant(v.trimmed() == QLatin1String("1"));
            } else if (t == QLatin1String("d")) {
                const QDateTime dt = QDateTime::fromString(v, Qt::ISODate);
                if (dt.isValid())
                    value = dt.time() == QTime(0, 0) ? QVariant(dt.date()) : QVariant(dt);
                else if (QDate::fromString(v, Qt::ISODate).isValid())
                    value = QDate::fromString(v, Qt::ISODate);
            } else if (!v.isEmpty()) {
                bool ok = false;
                const double d = v.toDouble(&ok);
                if (ok) {
                    if (style >= 0 && style < dates.size() && dates[style]) {
                        const QDateTime dt = fromExcelSerial(d);
                        value = dt.time() == QTime(0, 0) ? QVariant(dt.date()) : QVariant(dt);
                    } else {
                        value = normaliseNumber(d);
                    }
                }
            }
            if (!value.isNull() && !(value.typeId() == QMetaType::QString && value.toString().isEmpty())) {
                if (cur->size() <= col)
                    cur->resize(col + 1);
                (*cur)[col] = value;
            }
        }
    }
    if (x.hasError() && x.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        return fail(QStringLiteral("工作表内容有误：") + x.errorString());
    return true;
}

QStringList xlsxSheetNames(const QString &path, QString *error)
{
    Zip z(path);
    if (!z.ok() || !z.has(QStringLiteral("xl/workbook.xml"))) {
        if (error)
            *error = QStringLiteral("不是Excel2007文件");
        return {};
    }
    QStringList out;
    for (const SheetRef &s : workbookSheets(z))
        out << s.name;
    return out;
}

} // namespace vexcel

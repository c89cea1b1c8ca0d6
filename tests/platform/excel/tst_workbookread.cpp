// The workbook readers against outside files: hostile workbooks made here (cell references
// past the sheet, huge row numbers, unpacking past the ceilings, bad shared-string indexes,
// broken and looping .xls containers, cut and scrambled files), workbooks as LibreOffice
// writes them (fixtures/), and every cell kind the program's own writers put in a file read
// back whole.

#include "platform/excel/Workbook.h"
#include "platform/excel/ExcelCommon.h"
#include "ZipEntry.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <tuple>

using Rows = QVector<QVector<QVariant>>;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool putFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

const QByteArray kSheetHead = "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/"
                              "2006/main\"><sheetData>";
const QByteArray kSheetTail = "</sheetData></worksheet>";
const QByteArray kWorkbook =
    "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
    "<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";

// A one-sheet .xlsx of the whole sheet XML, the shared strings, the workbook XML and the
// styles given.
QByteArray xlsxOf(const QString &dir, const QByteArray &sheet, const QByteArray &sharedXml = QByteArray(),
                  const QByteArray &workbook = kWorkbook, const QByteArray &styles = QByteArray())
{
    const QByteArray rels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
    QList<QPair<QString, QByteArray>> entries{{QStringLiteral("xl/workbook.xml"), workbook},
                                              {QStringLiteral("xl/_rels/workbook.xml.rels"), rels},
                                              {QStringLiteral("xl/worksheets/sheet1.xml"), sheet}};
    if (!sharedXml.isEmpty())
        entries << qMakePair(QStringLiteral("xl/sharedStrings.xml"), sharedXml);
    if (!styles.isEmpty())
        entries << qMakePair(QStringLiteral("xl/styles.xml"), styles);
    const QString p = dir + QStringLiteral("/build.xlsx");
    if (!writeZipEntries(p, entries))
        return QByteArray();
    return fileBytes(p);
}

// A one-sheet .xlsx around the given sheetData rows and shared strings.
QByteArray xlsxBytes(const QString &dir, const QByteArray &sheetRows, const QByteArray &sharedXml = QByteArray())
{
    return xlsxOf(dir, kSheetHead + sheetRows + kSheetTail, sharedXml);
}

const QByteArray kTwoStrings =
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>编号</t></si><si><t>名称</t></si></sst>";

// An .xls of our writer: a header, three rows of text and numbers, a long string that
// continues over records.
QByteArray xlsBytes(const QString &dir)
{
    vexcel::Sheet s;
    s.headers = {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("单价")};
    s.rows = {{QStringLiteral("CP1"), QStringLiteral("写真"), 12.5},
              {QStringLiteral("CP2"), QString(9000, QChar(0x559D)), 3},
              {QStringLiteral("CP3"), QStringLiteral("名片"), -1}};
    const QString p = dir + QStringLiteral("/base.xls");
    return vexcel::writeXls(s, p) ? fileBytes(p) : QByteArray();
}

quint32 le32(const QByteArray &b, int at)
{
    quint32 v;
    std::memcpy(&v, b.constData() + at, 4);
    return qFromLittleEndian(v);
}
void set32(QByteArray &b, int at, quint32 v)
{
    v = qToLittleEndian(v);
    std::memcpy(b.data() + at, &v, 4);
}
void set16(QByteArray &b, int at, quint16 v)
{
    v = qToLittleEndian(v);
    std::memcpy(b.data() + at, &v, 2);
}

// Our writer puts the workbook stream in one run from sector 0 (file offset 512): the file
// offset of the data of the first record `id` after `from`, -1 for none.
int xlsRecord(const QByteArray &b, quint16 id, int from = 512)
{
    for (int at = from; at + 4 <= b.size();) {
        quint16 rid, len;
        std::memcpy(&rid, b.constData() + at, 2);
        std::memcpy(&len, b.constData() + at + 2, 2);
        if (rid == id)
            return at + 4;
        if (rid == 0 && len == 0)
            return -1;
        at += 4 + len;
    }
    return -1;
}

// The FAT entry of sector s (our writer: one FAT sector, named first in the header).
int fatEntry(const QByteArray &b, quint32 s)
{
    return int((le32(b, 0x4C) + 1) * 512 + 4 * s);
}

void record(QByteArray &out, quint16 id, const QByteArray &data)
{
    out.append(char(id & 0xFF)).append(char(id >> 8));
    out.append(char(data.size() & 0xFF)).append(char(data.size() >> 8));
    out.append(data);
}
QByteArray le(std::initializer_list<int> bytes)
{
    QByteArray b;
    for (int v : bytes)
        b.append(char(v));
    return b;
}

// An .xls of our writer whose sheet is replaced by the given records (BOF and EOF added).
QByteArray xlsWithSheet(const QString &dir, const QByteArray &cells)
{
    vexcel::Sheet s;
    s.headers = {QStringLiteral("H")};
    const QString p = dir + QStringLiteral("/small.xls");
    if (!vexcel::writeXls(s, p))
        return QByteArray();
    QByteArray b = fileBytes(p);
    const int bs = xlsRecord(b, 0x0085);
    const int sheetStart = int(le32(b, bs));
    QByteArray stream = b.mid(512, sheetStart);
    record(stream, 0x0809, le({0x00, 0x06, 0x10, 0x00, 0xBB, 0x0D, 0xCC, 0x07, 0, 0, 0, 0, 6, 0, 0, 0}));
    stream += cells;
    record(stream, 0x000A, QByteArray());
    if (stream.size() > 4096)
        return QByteArray();
    stream.append(QByteArray(4096 - stream.size(), '\0'));
    b.replace(512, 4096, stream);
    return b;
}

// A version 3 compound file (512-byte sectors) whose only stream is the workbook stream given:
// the stream's sectors, the FAT after them, the directory last; or with streamLast the FAT,
// the directory and the stream, as Excel lays out many files.
QByteArray xlsContainer(QByteArray stream, bool streamLast = false)
{
    // zeros after the records up to a size past the mini stream's
    const int size = std::max(int(stream.size()), 4096);
    stream.append(QByteArray((size + 511) / 512 * 512 - stream.size(), '\0'));
    const int ns = int(stream.size()) / 512;
    int nf = 1;
    while (ns + nf + 1 > nf * 128)
        ++nf;
    // the first sector of the stream, of the FAT and of the directory
    const int s0 = streamLast ? nf + 1 : 0, f0 = streamLast ? 0 : ns, d0 = streamLast ? nf : ns + nf;
    QByteArray fat(nf * 512, '\xFF');
    for (int i = 0; i < ns; ++i)
        set32(fat, 4 * (s0 + i), i + 1 < ns ? quint32(s0 + i + 1) : 0xFFFFFFFEu);
    for (int i = 0; i < nf; ++i)
        set32(fat, 4 * (f0 + i), 0xFFFFFFFDu);
    set32(fat, 4 * d0, 0xFFFFFFFEu);
    QByteArray dir(512, '\0');
    auto entry = [&dir](int at, const QString &name, int type, quint32 start, quint32 bytes, quint32 child) {
        for (int i = 0; i < name.size(); ++i)
            set16(dir, at + 2 * i, name[i].unicode());
        set16(dir, at + 0x40, quint16(2 * name.size() + 2));
        dir[at + 0x42] = char(type);
        set32(dir, at + 0x44, 0xFFFFFFFFu);
        set32(dir, at + 0x48, 0xFFFFFFFFu);
        set32(dir, at + 0x4C, child);
        set32(dir, at + 0x74, start);
        set32(dir, at + 0x78, bytes);
    };
    entry(0, QStringLiteral("Root Entry"), 5, 0xFFFFFFFEu, 0, 1);
    entry(128, QStringLiteral("Workbook"), 2, quint32(s0), quint32(size), 0xFFFFFFFFu);
    QByteArray h(512, '\0');
    h.replace(0, 8, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    set16(h, 0x18, 0x3E);
    set16(h, 0x1A, 3);
    set16(h, 0x1C, 0xFFFE);
    set16(h, 0x1E, 9);
    set16(h, 0x20, 6);
    set32(h, 0x2C, quint32(nf));
    set32(h, 0x30, quint32(d0));
    set32(h, 0x38, 4096);
    set32(h, 0x3C, 0xFFFFFFFEu);
    set32(h, 0x44, 0xFFFFFFFEu);
    for (int i = 0; i < 109; ++i)
        set32(h, 0x4C + 4 * i, i < nf ? quint32(f0 + i) : 0xFFFFFFFFu);
    return streamLast ? h + fat + dir + stream : h + stream + fat + dir;
}

// A workbook stream of one sheet "S" holding the given records, with more records of the
// workbook globals (formats, shared strings) when given.
QByteArray xlsStream(const QByteArray &cells, const QByteArray &moreGlobals = QByteArray())
{
    const QByteArray bof = le({0x00, 0x06, 0x05, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0});
    QByteArray globals;
    record(globals, 0x0809, bof);
    globals += moreGlobals;
    const int sheetAt = int(globals.size()) + 4 + 9 + 4;
    QByteArray bs = le({0, 0, 0, 0, 0, 0, 1, 0, 'S'});
    set32(bs, 0, quint32(sheetAt));
    record(globals, 0x0085, bs);
    record(globals, 0x000A, QByteArray());
    QByteArray sheetBof = bof;
    sheetBof[2] = 0x10;
    record(globals, 0x0809, sheetBof);
    globals += cells;
    record(globals, 0x000A, QByteArray());
    return globals;
}

// A NUMBER record.
QByteArray numberRecord(int row, int column, double value, int xf = 0)
{
    QByteArray d(14, '\0');
    set16(d, 0, quint16(row));
    set16(d, 2, quint16(column));
    set16(d, 4, quint16(xf));
    quint64 u;
    std::memcpy(&u, &value, 8);
    u = qToLittleEndian(u);
    std::memcpy(d.data() + 6, &u, 8);
    QByteArray out;
    record(out, 0x0203, d);
    return out;
}

enum Expect { Refused, BadCellAt, ReadsOrFails };

} // namespace

class TestWorkbookRead : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Reads the bytes as the file `name` with a lower cell ceiling and sheet ceiling when
    // given (0: the default).
    bool readFile(const QString &name, const QByteArray &content, qint64 maxCells, qint64 ceiling, Rows *rows,
                  QString *err) const
    {
        if (!putFile(path(name), content))
            return false;
        vexcel::ReadOptions o;
        if (maxCells > 0)
            o.maxCells = maxCells;
        if (ceiling > 0)
            o.maxSheetBytes = ceiling;
        return vexcel::readWorkbook(path(name), rows, err, o);
    }

private slots:
    // Hostile workbooks: refused with a message naming the file, or read with the broken
    // cell marked; never a crash, an endless loop or a giant allocation.
    void hostileWorkbooks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("expect");
        QTest::addColumn<QString>("badCell");   // the cell marked bad
        QTest::addColumn<qint64>("ceiling");    // a lower unpacked-size ceiling, 0 for the default

        const QString d = m_dir.path();
        auto cell = [](const char *ref) {
            return QByteArray("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"") + ref
                   + "\"><v>7</v></c></row>";
        };
        QTest::newRow("xlsx column overflow MWLQKWU2") << "col1.xlsx" << xlsxBytes(d, cell("MWLQKWU2")) << int(Refused) << QString() << qint64(0);
        QTest::newRow("xlsx column overflow ZZZZZZZZ2") << "col2.xlsx" << xlsxBytes(d, cell("ZZZZZZZZ2")) << int(Refused) << QString() << qint64(0);
        QTest::newRow("xlsx column ZZZZZZ2") << "col3.xlsx" << xlsxBytes(d, cell("ZZZZZZ2")) << int(Refused) << QString() << qint64(0);
        QTest::newRow("xlsx column XFE2") << "col4.xlsx" << xlsxBytes(d, cell("XFE2")) << int(Refused) << QString() << qint64(0);
        QTest::newRow("xlsx reference row past the sheet") << "row1.xlsx" << xlsxBytes(d, cell("A1048577")) << int(Refused) << QString() << qint64(0);
        QTest::newRow("xlsx row 2000000000")
            << "row2.xlsx" << xlsxBytes(d, "<row r=\"2000000000\"><c><v>1</v></c></row>") << int(Refused) << QString() << qint64(0);
        QTest::newRow("xlsx row number that is no number")
            << "row3.xlsx" << xlsxBytes(d, "<row r=\"-5\"><c><v>1</v></c></row>") << int(Refused) << QString() << qint64(0);
        {
            // a few KB that unpack past the ceiling
            const QByteArray bomb = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>" + QByteArray(8 << 20, ' ');
            const QByteArray zip = xlsxBytes(d, bomb);
            QVERIFY(zip.size() < 64 * 1024);
            QTest::newRow("xlsx sheet unpacking past the ceiling") << "bomb.xlsx" << zip << int(Refused) << QString() << qint64(4 << 20);
            // the same, with the zip claiming the sheet unpacks to 1000 bytes
            QByteArray liar = zip;
            const QByteArray sheetName = "xl/worksheets/sheet1.xml";
            for (const auto &[sig, nameAt, lengthAt, sizeAt] : {std::tuple{QByteArray("PK\x03\x04"), 30, 26, 22},
                                                                   std::tuple{QByteArray("PK\x01\x02"), 46, 28, 24}})
                for (int at = liar.indexOf(sig); at >= 0; at = liar.indexOf(sig, at + 4))
                    if (liar.mid(at + nameAt, sheetName.size()) == sheetName)
                        set32(liar, at + sizeAt, 1000);
            QTest::newRow("xlsx sheet unpacking past what it claims") << "liar.xlsx" << liar << int(Refused) << QString() << qint64(4 << 20);
            const QByteArray sst = "<sst>" + QByteArray(8 << 20, ' ') + "</sst>";
            QTest::newRow("xlsx shared strings unpacking past the ceiling")
                << "bomb2.xlsx" << xlsxBytes(d, cell("A2"), sst) << int(Refused) << QString() << qint64(4 << 20);
        }
        QTest::newRow("xlsx shared string index out of range")
            << "sst.xlsx"
            << xlsxBytes(d, "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
                            "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>99</v></c><c r=\"B2\" t=\"s\"><v>1</v></c></row>",
                         kTwoStrings)
            << int(BadCellAt) << QStringLiteral("A2") << qint64(0);
        QTest::newRow("xlsx shared string index that is no number")
            << "sst2.xlsx"
            << xlsxBytes(d, "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row><row r=\"2\"><c r=\"B2\" t=\"s\"><v>-1</v></c></row>",
                         kTwoStrings)
            << int(BadCellAt) << QStringLiteral("B2") << qint64(0);
        {
            const QByteArray good = xlsxBytes(d, cell("B2"), kTwoStrings);
            QTest::newRow("xlsx cut in half") << "cut.xlsx" << good.left(good.size() / 2) << int(ReadsOrFails) << QString() << qint64(0);
            QByteArray scrambled = good;
            for (int i = 200; i < scrambled.size() - 100; i += 37)
                scrambled[i] = char(scrambled[i] ^ 0x5A);
            QTest::newRow("xlsx scrambled") << "scr.xlsx" << scrambled << int(ReadsOrFails) << QString() << qint64(0);
        }
        QTest::newRow("random bytes behind a zip signature")
            << "rnd.xlsx" << QByteArray("PK\x03\x04") + QByteArray(3000, '\x7f') << int(ReadsOrFails) << QString() << qint64(0);

        const QByteArray xls = xlsBytes(d);
        QVERIFY(!xls.isEmpty());
        const quint32 dirSector = le32(xls, 0x30);
        {
            QByteArray b = xls;
            set32(b, fatEntry(b, 3), 1);   // sector 3 leads back to sector 1
            QTest::newRow("xls workbook chain that loops") << "loop.xls" << b << int(Refused) << QString() << qint64(0);
        }
        {
            QByteArray b = xls;
            set32(b, fatEntry(b, dirSector), dirSector);
            QTest::newRow("xls directory chain that loops") << "dirloop.xls" << b << int(Refused) << QString() << qint64(0);
        }
        {
            // more FAT sectors than the header holds, in a DIFAT chain that loops on itself
            QByteArray b = xls + QByteArray(400 * 512, '\0');
            const int last = b.size() / 512 - 2;
            set32(b, 0x2C, 109 + 2 * 127);
            set32(b, 0x44, quint32(last));
            set32(b, 0x48, 2);
            set32(b, (last + 1) * 512 + 127 * 4, quint32(last));
            QTest::newRow("xls DIFAT chain that loops") << "difloop.xls" << b << int(Refused) << QString() << qint64(0);
        }
        {
            QByteArray b = xls;
            set32(b, fatEntry(b, 2), 0x00FFFFFF);
            QTest::newRow("xls chain pointing past the file") << "far.xls" << b << int(Refused) << QString() << qint64(0);
        }
        {
            QByteArray b = xls;
            set32(b, 0x4C, 0xFFFFFF00u);
            QTest::newRow("xls FAT sector past the file") << "fat.xls" << b << int(Refused) << QString() << qint64(0);
        }
        {
            QByteArray b = xls;
            int target = -1;   // the LABELSST of A3 ("CP2")
            for (int at = xlsRecord(b, 0x00FD); at > 0 && target < 0; at = xlsRecord(b, 0x00FD, at + 10))
                if (b[at] == 2 && b[at + 1] == 0 && b[at + 2] == 0 && b[at + 3] == 0)
                    target = at;
            QVERIFY(target > 0);
            set32(b, target + 6, 0x7FFFFFF0u);
            QTest::newRow("xls shared string index out of range")
                << "sst.xls" << b << int(BadCellAt) << QStringLiteral("A3") << qint64(0);
            QByteArray c = xls;
            set16(c, target + 2, 300);
            QTest::newRow("xls column past the sheet") << "col.xls" << c << int(Refused) << QString() << qint64(0);
        }
        {
            // the shared string table says its first string is longer than all its data
            QByteArray b = xls;
            const int sst = xlsRecord(b, 0x00FC);
            QVERIFY(sst > 0);
            set16(b, sst + 8, 0xFFFF);
            set32(b, sst + 4, 0xFFFFFFFFu);   // and that it holds four billion strings
            QTest::newRow("xls shared strings longer than their records")
                << "sstlen.xls" << b << int(BadCellAt) << QStringLiteral("A1") << qint64(0);
        }
        {
            QByteArray b = xls;
            const int bs = xlsRecord(b, 0x0085);
            set32(b, bs, 0x7FFFFFF0u);
            QTest::newRow("xls sheet offset past the stream") << "bs.xls" << b << int(Refused) << QString() << qint64(0);
        }
        QTest::newRow("xls cut in half") << "cut.xls" << xls.left(xls.size() / 2) << int(Refused) << QString() << qint64(0);
        QTest::newRow("xls header only") << "hdr.xls" << xls.left(512) << int(Refused) << QString() << qint64(0);
        QTest::newRow("random bytes behind an OLE signature")
            << "rnd.xls" << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(5000, '\x3c') << int(Refused) << QString() << qint64(0);
    }
    void hostileWorkbooks()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, expect);
        QFETCH(QString, badCell);
        QFETCH(qint64, ceiling);
        const QString p = path(name);
        QVERIFY(putFile(p, content));
        vexcel::ReadOptions o;
        if (ceiling > 0)
            o.maxSheetBytes = o.maxSharedStringBytes = ceiling;
        Rows rows;
        QString err;
        const bool ok = vexcel::readWorkbook(p, &rows, &err, o);
        switch (Expect(expect)) {
        case Refused:
            QVERIFY2(!ok, qPrintable(QStringLiteral("read %1 rows").arg(rows.size())));
            QVERIFY2(err.contains(name) || err == QStringLiteral("工作表不存在"), qPrintable(err));
            QVERIFY(rows.isEmpty());
            QVERIFY(vexcel::sheetNames(p).size() <= 1);
            break;
        case BadCellAt: {
            QVERIFY2(ok, qPrintable(err));
            const int col = badCell[0].unicode() - u'A';
            const int row = badCell.mid(1).toInt() - 1;
            QVERIFY(rows.size() > row && rows[row].size() > col);
            QVERIFY(vexcel::isBadCell(rows[row][col]));
            QVERIFY(vexcel::rowReadError(rows[row]).contains(badCell));
            QVERIFY(vexcel::rowReadError(rows[row], {col}).contains(badCell));
            QVERIFY(vexcel::rowReadError(rows[row], {999}).isEmpty());
            break;
        }
        case ReadsOrFails:
            if (!ok)
                QVERIFY(!err.isEmpty());
            break;
        }
    }

    // Scrambled and cut .xls files of long strings over many records: whatever comes back,
    // the reader stays inside the file.
    void scrambledXls()
    {
        vexcel::Sheet s;
        s.headers = {QStringLiteral("文本"), QStringLiteral("数")};
        for (int i = 0; i < 40; ++i)
            s.rows << QVector<QVariant>{QString(300 + 97 * i, QChar(i % 2 ? 0x6587 : u'x')), i * 1.25};
        QVERIFY(vexcel::writeXls(s, path("fuzz.xls")));
        const QByteArray good = fileBytes(path("fuzz.xls"));
        QRandomGenerator gen(20210723);
        for (int round = 0; round < 300; ++round) {
            QByteArray b = good;
            if (round % 3 == 0)
                b.truncate(512 + int(gen.bounded(b.size() - 512)));
            for (int k = 0; k < 6; ++k)
                b[int(gen.bounded(b.size()))] = char(gen.bounded(256));
            QVERIFY(putFile(path("fuzz-bad.xls"), b));
            Rows rows;
            QString err;
            if (!vexcel::readWorkbook(path("fuzz-bad.xls"), &rows, &err))
                QVERIFY(!err.isEmpty());
            vexcel::sheetNames(path("fuzz-bad.xls"));
        }
    }

    // The cell records other programs write: a formula with a text result continued over a
    // CONTINUE record, formula booleans and errors, MULRK, LABEL, BOOLERR, a chart inside the
    // sheet, and a STRING record that belongs to no formula.
    void xlsCellRecords()
    {
        QByteArray c;
        // A1 header, then row 1: FORMULA (text result) + STRING "点这" + CONTINUE "ab"
        record(c, 0x0006, le({1, 0, 0, 0, 15, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}));
        record(c, 0x0207, le({4, 0, 1, 0xB9, 0x70, 0xD9, 0x8F}));
        record(c, 0x003C, le({0, 'a', 'b'}));
        // B2 formula boolean true, C2 formula error #DIV/0!, D2 formula number 2.5
        record(c, 0x0006, le({1, 0, 1, 0, 15, 0, 1, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}));
        record(c, 0x0006, le({1, 0, 2, 0, 15, 0, 2, 0, 7, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}));
        record(c, 0x0006, le({1, 0, 3, 0, 15, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x40, 0, 0, 0, 0, 0, 0, 0, 0}));
        // a STRING without its formula is not a cell
        record(c, 0x0207, le({1, 0, 0, 'z'}));
        // row 2: MULRK A3..C3 = 5, 1.25 (x100), -7
        record(c, 0x00BD, le({2, 0, 0, 0, 15, 0, 0x16, 0, 0, 0, 15, 0, 0xF7, 0x01, 0, 0, 15, 0, 0xE6, 0xFF, 0xFF, 0xFF, 2, 0}));
        // a chart inside the sheet: its records are not cells
        record(c, 0x0809, le({0x00, 0x06, 0x20, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0}));
        record(c, 0x0203, le({2, 0, 5, 0, 15, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
        record(c, 0x000A, QByteArray());
        // row 3: LABEL "宣传" in A4, BOOLERR false in B4 and #N/A in C4
        record(c, 0x0204, le({3, 0, 0, 0, 15, 0, 2, 0, 1, 0xA3, 0x5B, 0x20, 0x4F}));
        record(c, 0x0205, le({3, 0, 1, 0, 15, 0, 0, 0}));
        record(c, 0x0205, le({3, 0, 2, 0, 15, 0, 0x2A, 1}));
        const QByteArray b = xlsWithSheet(m_dir.path(), c);
        QVERIFY(!b.isEmpty());
        QVERIFY(putFile(path("records.xls"), b));
        Rows rows;
        QString err;
        QVERIFY2(vexcel::readWorkbook(path("records.xls"), &rows, &err), qPrintable(err));
        const Rows want = {
            {},
            {QStringLiteral("点这ab"), true, QStringLiteral("#DIV/0!"), 2.5},
            {qlonglong(5), 1.25, qlonglong(-7)},
            {QStringLiteral("宣传"), false, QStringLiteral("#N/A")},
        };
        QCOMPARE(rows.size(), want.size());
        for (int r = 1; r < want.size(); ++r) {
            QCOMPARE(rows[r].size(), want[r].size());
            for (int i = 0; i < want[r].size(); ++i) {
                QCOMPARE(rows[r][i].typeId(), want[r][i].typeId());
                QCOMPARE(rows[r][i], want[r][i]);
            }
        }
    }

    // The progress callback sees the read and can stop it.
    void progressAndCancel()
    {
        vexcel::Sheet s;
        s.headers = {QStringLiteral("编号")};
        for (int i = 0; i < 30000; ++i)
            s.rows << QVector<QVariant>{QStringLiteral("CP%1").arg(i)};
        QVERIFY(vexcel::writeXls(s, path("many.xls")));
        QVERIFY(vexcel::writeXlsx(s, path("many.xlsx")));
        for (const QString name : {QStringLiteral("many.xls"), QStringLiteral("many.xlsx")}) {
            vexcel::ReadOptions o;
            int calls = 0;
            qint64 last = -1;
            o.progress = [&](qint64 done, qint64 total) {
                ++calls;
                return done >= last && done <= total && (last = done) >= 0;
            };
            Rows rows;
            QString err;
            QVERIFY2(vexcel::readWorkbook(path(name), &rows, &err, o), qPrintable(err));
            QCOMPARE(rows.size(), 30001);
            QVERIFY(calls > 0);
            o.progress = [](qint64, qint64) { return false; };
            QVERIFY(!vexcel::readWorkbook(path(name), &rows, &err, o));
            QCOMPARE(err, QStringLiteral("已取消读取"));
        }
    }

    // A workbook of many shared strings: every stage of its read shows progress, and a stop
    // asked for while the shared strings are read ends the read there: no progress after it,
    // no strings handed on, no row read.
    void stopDuringSharedStrings_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("xls") << QStringLiteral("strings.xls");
        QTest::newRow("xlsx") << QStringLiteral("strings.xlsx");
    }
    void stopDuringSharedStrings()
    {
        QFETCH(QString, name);
        vexcel::Sheet s;
        s.headers = {QStringLiteral("名称")};
        for (int i = 0; i < 60000; ++i)
            s.rows << QVector<QVariant>{QStringLiteral("共享字符串%1").arg(i) + QString(40, QChar(u'a' + i % 26))};
        const QString p = path(name);
        if (name.endsWith(QLatin1String(".xls"))) {
            QVERIFY(vexcel::writeXls(s, p));
        } else {
            // our writer keeps its texts in the cells: the strings and the sheet made here
            QByteArray shared = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">", rowsXml;
            for (int r = 0; r <= s.rows.size(); ++r) {
                const QString text = r == 0 ? s.headers[0] : s.rows[r - 1][0].toString();
                shared += "<si><t>" + text.toUtf8() + "</t></si>";
                rowsXml += QStringLiteral("<row r=\"%1\"><c r=\"A%1\" t=\"s\"><v>%2</v></c></row>").arg(r + 1).arg(r).toUtf8();
            }
            QVERIFY(putFile(p, xlsxBytes(m_dir.path(), rowsXml, shared + "</sst>")));
        }
        int calls = 0, stopAt = -1, handedStrings = 0, rows = 0;
        qint64 last = -1, lastTotal = -1;
        bool steady = true;
        vexcel::ReadOptions o;
        o.progress = [&](qint64 done, qint64 total) {
            ++calls;
            steady = steady && done >= last && done <= total && (lastTotal < 0 || total == lastTotal);
            last = done;
            lastTotal = total;
            return calls != stopAt;
        };
        o.sharedStrings = [&](std::shared_ptr<const vexcel::SharedStrings> strings) {
            handedStrings += int(strings->size());
        };
        o.rowRead = [&](const QVector<QVariant> &) { return ++rows > 0; };
        Rows none;
        QString err;
        QVERIFY2(vexcel::readWorkbook(p, &none, &err, o), qPrintable(err));
        QVERIFY(steady);
        QCOMPARE(rows, 60001);
        QCOMPARE(handedStrings, 60001);
        // the calls before the strings were handed on belong to the stages before the sheet
        int beforeSheet = 0;
        calls = 0;
        last = -1;
        lastTotal = -1;
        o.sharedStrings = [&](std::shared_ptr<const vexcel::SharedStrings>) { beforeSheet = calls; };
        QVERIFY(vexcel::readWorkbook(p, &none, &err, o));
        QVERIFY2(beforeSheet >= 4, qPrintable(QString::number(beforeSheet)));   // start, strings in pieces

        calls = 0;
        last = -1;
        lastTotal = -1;
        rows = 0;
        handedStrings = 0;
        stopAt = beforeSheet - 1;   // a piece of the shared strings
        o.sharedStrings = [&](std::shared_ptr<const vexcel::SharedStrings> strings) {
            handedStrings += int(strings->size());
        };
        QVERIFY(!vexcel::readWorkbook(p, &none, &err, o));
        QCOMPARE(err, QStringLiteral("已取消读取"));
        QCOMPARE(calls, stopAt);
        QCOMPARE(handedStrings, 0);
        QCOMPARE(rows, 0);

        // the same on a book kept open: stopped, then read whole by the next read
        vexcel::WorkbookFile book;
        QVERIFY2(book.open(p, &err), qPrintable(err));
        calls = 0;
        QVERIFY(!book.read(&none, &err, o));
        QCOMPARE(calls, stopAt);
        stopAt = -1;
        QVERIFY2(book.read(&none, &err, o), qPrintable(err));
        QCOMPARE(handedStrings, 60001);
        QCOMPARE(rows, 60001);
    }

    // Rows handed over as they are read (rowRead) are the rows a whole read gives, in order,
    // empty rows and rows out of order included; the receiver can stop the read.
    void rowsHandedOver_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xls") << QFINDTESTDATA("fixtures/goods.xls");
        QTest::newRow("xlsx") << QFINDTESTDATA("fixtures/goods.xlsx");
        QTest::newRow("xlsx gaps") << QStringLiteral("gaps.xlsx");
    }
    void rowsHandedOver()
    {
        QFETCH(QString, file);
        if (file == QLatin1String("gaps.xlsx")) {
            const QByteArray rowsXml = "<row r=\"2\"><c r=\"B2\"><v>2</v></c></row>"
                                       "<row r=\"5\"><c r=\"A5\" t=\"inlineStr\"><is><t>五</t></is></c></row>"
                                       "<row r=\"3\"><c r=\"C3\"><v>3</v></c></row>"
                                       "<row r=\"8\"></row>";
            file = path(file);
            QVERIFY(putFile(file, xlsxBytes(m_dir.path(), rowsXml)));
        }
        Rows whole;
        QString err;
        QVERIFY2(vexcel::readWorkbook(file, &whole, &err), qPrintable(err));
        QVERIFY(whole.size() > 3);
        Rows handed;
        vexcel::ReadOptions o;
        o.rowRead = [&](const QVector<QVariant> &row) {
            handed << row;
            return true;
        };
        Rows kept;
        QVERIFY2(vexcel::readWorkbook(file, &kept, &err, o), qPrintable(err));
        QVERIFY(kept.isEmpty());
        QCOMPARE(handed, whole);

        handed.clear();
        o.rowRead = [&](const QVector<QVariant> &row) {
            handed << row;
            return handed.size() < 3;
        };
        QVERIFY(!vexcel::readWorkbook(file, &kept, &err, o));
        QCOMPARE(err, QStringLiteral("已取消读取"));
        QCOMPARE(handed.size(), 3);
    }

    // The cell ceiling: a file whose rows reach far to the right is refused.
    void cellCeiling()
    {
        QByteArray rowsXml;
        for (int r = 1; r <= 50; ++r)
            rowsXml += QStringLiteral("<row r=\"%1\"><c r=\"XFD%1\"><v>1</v></c></row>").arg(r).toUtf8();
        QVERIFY(putFile(path("wide.xlsx"), xlsxBytes(m_dir.path(), rowsXml)));
        vexcel::ReadOptions o;
        o.maxCells = 100000;
        Rows rows;
        QString err;
        QVERIFY(!vexcel::readWorkbook(path("wide.xlsx"), &rows, &err, o));
        QVERIFY2(err.contains(QStringLiteral("wide.xlsx")) && err.contains(QStringLiteral("100000")), qPrintable(err));
        QVERIFY(rows.isEmpty());
        o.maxCells = 1000000;
        QVERIFY2(vexcel::readWorkbook(path("wide.xlsx"), &rows, &err, o), qPrintable(err));
        QCOMPARE(rows.size(), 50);
        QCOMPARE(rows[49].size(), 16384);
    }

    // What a workbook's XML may ask of the reader: each bound refuses a file of a few KB
    // that passes it, with a message naming the file, before the work is done; a cell that
    // can't be read is marked in its row.
    void xlsxBounds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("expect");
        QTest::addColumn<QString>("detail");   // in the refusal; the bad cell's reference
        QTest::addColumn<qint64>("maxCells");
        QTest::addColumn<qint64>("ceiling");   // a lower unpacked-size ceiling, 0 for the default

        const QString d = m_dir.path();
        const QByteArray row1 = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>";
        const QByteArray entity = "<!DOCTYPE worksheet [<!ENTITY a \"" + QByteArray(4000, 'a') + "\">]>";
        auto withDoctype = [&](const QByteArray &rows) {
            return QByteArray(kSheetHead).insert(kSheetHead.indexOf("<worksheet"), entity) + rows + kSheetTail;
        };
        auto inlineCell = [](const QByteArray &text) {
            return "<c t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
        };
        auto add = [](const char *row, const QString &name, const QByteArray &zip, Expect e, const QString &detail,
                      qint64 maxCells = 0, qint64 ceiling = 0) {
            QVERIFY2(!zip.isEmpty() && zip.size() < 64 * 1024, row);
            QTest::newRow(row) << name << zip << int(e) << detail << maxCells << ceiling;
        };

        QByteArray cells;
        for (int i = 0; i < 300; ++i)
            cells += inlineCell("&a;");
        // No part may have a document type, wherever it stands and whatever it hides behind.
        const QString doctype = QStringLiteral("含有文档类型声明（DOCTYPE）");
        add("a document type declaring an entity", "ent1.xlsx",
            xlsxOf(d, withDoctype("<row r=\"1\">" + cells + "</row>")), Refused,
            QStringLiteral("xl/worksheets/sheet1.xml：") + doctype);
        QByteArray attlist = "<!DOCTYPE worksheet [<!ATTLIST c";
        for (int i = 0; i < 20000; ++i)
            attlist += " d" + QByteArray::number(i) + " CDATA 'x'";
        attlist += ">]>";
        // a processing instruction holding a quote inside the internal subset too
        const QByteArray hidden = QByteArray(attlist).replace("[<!ATTLIST", "[<?pi \"?><!ATTLIST");
        const QByteArray manyCells = "<row r=\"1\">" + QByteArray("<c><v>1</v></c>").repeated(20000) + "</row>";
        add("a document type after a processing instruction holding a quote", "ent2.xlsx",
            xlsxOf(d, QByteArray(kSheetHead).insert(kSheetHead.indexOf("<worksheet"), "<?pi \"?>" + hidden) + manyCells + kSheetTail),
            Refused, QStringLiteral("xl/worksheets/sheet1.xml：") + doctype);
        add("a document type after a comment holding quotes", "ent6.xlsx",
            xlsxOf(d, QByteArray(kSheetHead).insert(kSheetHead.indexOf("<worksheet"), "<!-- \" ' -->" + attlist) + manyCells + kSheetTail),
            Refused, QStringLiteral("xl/worksheets/sheet1.xml：") + doctype);
        add("a document type inside the sheet", "ent7.xlsx", xlsxBytes(d, row1 + attlist), Refused,
            QStringLiteral("xl/worksheets/sheet1.xml：") + doctype);
        add("shared strings with a document type after a processing instruction holding a quote", "ent8.xlsx",
            xlsxBytes(d, "<row r=\"1\"><c t=\"s\"><v>0</v></c></row>",
                      "<?xml version=\"1.0\"?><?pi '?><!DOCTYPE sst [<!ENTITY a \"" + QByteArray(4000, 'a') + "\">]><sst>"
                          + QByteArray("<si><t>&a;</t></si>").repeated(20000) + "</sst>"),
            Refused, QStringLiteral("xl/sharedStrings.xml：") + doctype);
        add("shared strings with attribute defaults", "ent9.xlsx",
            xlsxBytes(d, "<row r=\"1\"><c t=\"s\"><v>0</v></c></row>",
                      QByteArray(hidden).replace("ATTLIST c", "ATTLIST si") + "<sst>" + QByteArray("<si><t>s</t></si>").repeated(20000)
                          + "</sst>"),
            Refused, QStringLiteral("xl/sharedStrings.xml：") + doctype);
        {
            // the parser would decode UTF-32 by itself: the guard reads the same characters
            const QString text = QString::fromLatin1(QByteArray(kSheetHead).insert(kSheetHead.indexOf("<worksheet"), attlist.left(60) + ">]>")
                                                     + row1 + kSheetTail);
            QStringEncoder utf32(QStringConverter::Utf32LE);
            add("a UTF-32 sheet with a document type", "ent11.xlsx", xlsxOf(d, utf32.encode(text)), Refused,
                QStringLiteral("xl/worksheets/sheet1.xml：") + doctype);
        }
        add("a reference to an entity no one declared", "ent10.xlsx", xlsxBytes(d, "<row r=\"1\">" + inlineCell("&a;") + "</row>"),
            Refused, QStringLiteral("引用了未定义的实体“&a;”"));
        add("a cell past 32767 characters", "ent3.xlsx",
            xlsxBytes(d, row1 + "<row r=\"2\">" + inlineCell(QByteArray(32768, 'a')) + "</row>"), Refused,
            QStringLiteral("单元格A2超过32767个字符"));
        add("a value past 32767 characters", "ent4.xlsx",
            xlsxBytes(d, "<row r=\"1\"><c t=\"str\"><v>" + QByteArray(32768, 'a') + "</v></c></row>"), Refused,
            QStringLiteral("单元格A1超过32767个字符"));
        add("a sheet nested 300 deep", "deep1.xlsx",
            xlsxBytes(d, row1 + QByteArray("<x>").repeated(300) + QByteArray("</x>").repeated(300)), Refused,
            QStringLiteral("元素嵌套超过256层"));
        add("a workbook nested 300 deep", "deep2.xlsx",
            xlsxOf(d, kSheetHead + row1 + kSheetTail, QByteArray(),
                   QByteArray(kWorkbook).replace("<sheets>", QByteArray("<x>").repeated(300) + QByteArray("</x>").repeated(300) + "<sheets>")),
            Refused, QStringLiteral("xl/workbook.xml：元素嵌套超过256层"));
        {
            QByteArray attrs;
            for (int i = 0; i < 65; ++i)
                attrs += " a" + QByteArray::number(i) + "=\"1\"";
            add("65 attributes on a row", "attr.xlsx", xlsxBytes(d, "<row r=\"1\"" + attrs + "><c><v>1</v></c></row>"),
                Refused, QStringLiteral("一个元素的属性超过64个"));
            QByteArray nested;
            for (int level = 0; level < 3; ++level) {
                nested += "<n";
                for (int i = 0; i < 50; ++i)
                    nested += " xmlns:p" + QByteArray::number(level * 100 + i) + "=\"u" + QByteArray::number(i) + "\"";
                nested += ">";
            }
            add("150 namespace declarations in scope", "ns.xlsx", xlsxBytes(d, row1 + nested + "</n></n></n>"), Refused,
                QStringLiteral("命名空间声明超过128个"));
        }
        const QByteArray twoMb(2 << 20, 'c');
        add("a comment of 2 MB", "tok1.xlsx", xlsxBytes(d, row1 + "<!--" + twoMb + "-->"), Refused, QStringLiteral("一段内容超过"));
        add("a CDATA section of 2 MB", "tok2.xlsx", xlsxBytes(d, "<row r=\"1\"><c t=\"inlineStr\"><is><t><![CDATA[" + twoMb + "]]></t></is></c></row>"),
            Refused, QStringLiteral("一段内容超过"));
        add("a processing instruction of 2 MB", "tok3.xlsx", xlsxBytes(d, row1 + "<?pi " + twoMb + "?>"), Refused, QStringLiteral("一段内容超过"));
        add("2 MB of white space", "tok4.xlsx", xlsxBytes(d, row1 + QByteArray(2 << 20, ' ')), Refused, QStringLiteral("一段内容超过"));
        add("an attribute of 2 MB", "tok5.xlsx", xlsxBytes(d, "<row r=\"1\" x=\"" + twoMb + "\"><c><v>1</v></c></row>"), Refused,
            QStringLiteral("一段内容超过"));
        add("a number of 2 MB of digits", "tok6.xlsx", xlsxBytes(d, "<row r=\"1\"><c><v>" + QByteArray(2 << 20, '1') + "</v></c></row>"),
            Refused, QStringLiteral("一段内容超过"));
        add("a shared string of 2 MB", "tok7.xlsx", xlsxBytes(d, "<row r=\"1\"><c t=\"s\"><v>0</v></c></row>", "<sst><si><t>" + twoMb + "</t></si></sst>"),
            Refused, QStringLiteral("xl/sharedStrings.xml：一段内容超过"));
        add("a shared string past 32767 characters", "sst1.xlsx",
            xlsxBytes(d, "<row r=\"1\"><c t=\"s\"><v>0</v></c></row>", "<sst><si><t>" + QByteArray(40000, 's') + "</t></si></sst>"),
            Refused, QStringLiteral("第1个共享字符串超过32767个字符"));
        add("more shared strings than cells", "sst2.xlsx",
            xlsxBytes(d, row1, "<sst>" + QByteArray("<si><t>s</t></si>").repeated(101) + "</sst>"), Refused,
            QStringLiteral("共享字符串超过100个"), 100);
        add("a number that can't be read", "num.xlsx", xlsxBytes(d, row1 + "<row r=\"2\"><c r=\"B2\"><v>12,5x</v></c></row>"),
            BadCellAt, QStringLiteral("B2"));
        add("a date that can't be read", "date.xlsx", xlsxBytes(d, row1 + "<row r=\"2\"><c r=\"A2\" t=\"d\"><v>2024-13-45</v></c></row>"),
            BadCellAt, QStringLiteral("A2"));
        {
            const QByteArray sheet = kSheetHead + row1 + "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row>" + kSheetTail;
            add("a sheet cut inside row 2", "cut.xlsx", xlsxOf(d, sheet.left(sheet.indexOf("<v>2"))), Refused,
                QStringLiteral("xl/worksheets/sheet1.xml在结束标记之前中断"));
            add("shared strings cut inside a string", "cut2.xlsx",
                xlsxBytes(d, "<row r=\"1\"><c t=\"s\"><v>0</v></c></row>", "<sst><si><t>a</t></si><si><t>b"), Refused,
                QStringLiteral("xl/sharedStrings.xml在结束标记之前中断"));
        }
        {
            // UTF-16 is scanned by its own code units
            const QByteArray deep = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + "<worksheet><sheetData>" + row1
                                    + QByteArray("<x>").repeated(300) + QByteArray("</x>").repeated(300) + kSheetTail;
            const QString text = QString::fromLatin1(deep);
            add("a UTF-16 sheet nested 300 deep", "deep16.xlsx",
                xlsxOf(d, QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2)),
                Refused, QStringLiteral("元素嵌套超过256层"));
        }
        {
            // the end record of the zip says its directory is larger than a workbook's
            QByteArray zip = xlsxBytes(d, row1);
            const int eocd = int(zip.lastIndexOf("PK\x05\x06"));
            set32(zip, eocd + 12, 17u << 20);
            add("a zip directory of 17 MB", "dir1.xlsx", zip, Refused, QStringLiteral("压缩包目录超过65536项或16 MB"));
            // a zip64 end record that counts two million entries
            QByteArray z64 = xlsxBytes(d, row1);
            const int at = int(z64.lastIndexOf("PK\x05\x06"));
            const QByteArray end = z64.mid(at);
            z64.truncate(at);
            QByteArray rec(56, '\0');
            rec.replace(0, 4, "PK\x06\x06");
            set32(rec, 4, 44);
            set32(rec, 24, 2000000);
            set32(rec, 32, 2000000);
            set32(rec, 40, le32(end, 12));
            set32(rec, 48, le32(end, 16));
            QByteArray loc(20, '\0');
            loc.replace(0, 4, "PK\x06\x07");
            set32(loc, 8, quint32(z64.size()));
            set32(loc, 16, 1);
            QByteArray tail = end;
            set16(tail, 8, 0xFFFF);
            set16(tail, 10, 0xFFFF);
            z64 += rec + loc + tail;
            add("a zip64 directory of two million entries", "dir2.xlsx", z64, Refused,
                QStringLiteral("压缩包目录超过65536项或16 MB"));
        }
    }
    void xlsxBounds()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, expect);
        QFETCH(QString, detail);
        QFETCH(qint64, maxCells);
        QFETCH(qint64, ceiling);
        Rows rows;
        QString err;
        const bool ok = readFile(name, content, maxCells, ceiling, &rows, &err);
        if (expect == Refused) {
            QVERIFY2(!ok, qPrintable(QStringLiteral("read %1 rows").arg(rows.size())));
            QVERIFY2(err.contains(name) && err.contains(detail), qPrintable(err));
            QVERIFY(rows.isEmpty());
            return;
        }
        QVERIFY2(ok, qPrintable(err));
        const int col = detail[0].unicode() - u'A';
        const int row = detail.mid(1).toInt() - 1;
        QVERIFY(rows.size() > row && rows[row].size() > col);
        QVERIFY(vexcel::isBadCell(rows[row][col]));
        QVERIFY2(vexcel::rowReadError(rows[row]).contains(detail + QStringLiteral("的")), qPrintable(vexcel::rowReadError(rows[row])));
        QCOMPARE(rows[0][0], QVariant(qlonglong(1)));
    }

    // A workbook up to every bound reads whole: a cell of 32767 characters with escapes and
    // character references, 64 attributes, deep nesting, namespaces in scope, a long comment,
    // a processing instruction holding quotes, markup that only looks like a document type,
    // UTF-16.
    void xlsxWithinBounds_data()
    {
        QTest::addColumn<bool>("utf16");
        QTest::newRow("UTF-8") << false;
        QTest::newRow("UTF-16") << true;
    }
    void xlsxWithinBounds()
    {
        QFETCH(bool, utf16);
        QByteArray attrs;
        for (int i = 0; i < 62; ++i)
            attrs += " a" + QByteArray::number(i) + "=\"1\"";
        QByteArray ns;
        for (int i = 0; i < 60; ++i)
            ns += " xmlns:p" + QByteArray::number(i) + "=\"u" + QByteArray::number(i) + "\"";
        const QByteArray longText = QByteArray("&amp;&#x4E00;") + QByteArray(32767 - 2 - 4000, 'x') + QByteArray(4000, 'a');
        const QByteArray sheet =
            "<?xml version=\"1.0\"" + QByteArray(utf16 ? " encoding=\"UTF-16\"" : "") + "?>"
            + "<?note it's \"?>"
            + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"" + ns + "><sheetData>"
            + "<row r=\"1\"" + attrs + "><c r=\"A1\" t=\"inlineStr\"><is><t>" + longText + "</t></is></c>"
            + "<c r=\"B1\"><v>" + QByteArray(300, '0') + "12.5</v></c><c r=\"C1\" t=\"s\"><v>1</v></c></row>"
            + "<!--" + QByteArray(400 * 1024, '-').replace("--", "- ") + "-->"
            + QByteArray("<x>").repeated(250) + "<y" + ns + "/>" + QByteArray("</x>").repeated(250)
            + "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t><![CDATA[<&>]]></t></is></c></row>"
            + "<!-- <!DOCTYPE worksheet> --><![CDATA[<!DOCTYPE worksheet>]]>" + kSheetTail;
        QByteArray bytes = sheet;
        if (utf16) {
            const QString text = QString::fromUtf8(sheet);
            bytes = QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        }
        const QString p = path(QStringLiteral("within.xlsx"));
        QVERIFY(putFile(p, xlsxOf(m_dir.path(), bytes, kTwoStrings)));
        Rows rows;
        QString err;
        QVERIFY2(vexcel::readWorkbook(p, &rows, &err), qPrintable(err));
        QCOMPARE(rows.size(), 2);
        const QString a1 = rows[0][0].toString();
        QCOMPARE(a1.size(), 32767);
        QVERIFY(a1.startsWith(QStringLiteral("&一xx")) && a1.endsWith(QString(4000, QLatin1Char('a'))));
        QCOMPARE(rows[0][1], QVariant(12.5));
        QCOMPARE(rows[0][2], QVariant(QStringLiteral("名称")));
        QCOMPARE(rows[1][0], QVariant(QStringLiteral("<&>")));
    }

    // The .xls bounds: more shared strings than the cells a read takes, more CONTINUE records
    // after one record than any stream needs; a stream inside them reads whole.
    void xlsBounds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qint64>("maxCells");
        QTest::addColumn<QString>("refusal");   // empty: reads, with "abc" in A1
        vexcel::Sheet s;
        s.headers = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        s.rows = {{QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f")}};
        QVERIFY(vexcel::writeXls(s, path(QStringLiteral("six.xls"))));
        const QByteArray six = fileBytes(path(QStringLiteral("six.xls")));
        QTest::newRow("shared strings past the cells") << "six.xls" << six << qint64(5) << QStringLiteral("共享字符串超过5个");
        // the two rows take 8 cells: each row counts one besides its cells
        QTest::newRow("shared strings within the cells") << "six.xls" << six << qint64(8) << QString();

        // LABEL "abc" over two CONTINUE records, and the same followed by 65536 empty ones
        QByteArray label;
        record(label, 0x0204, le({0, 0, 0, 0, 0, 0, 3, 0, 0, 'a'}));
        record(label, 0x003C, le({0, 'b'}));
        record(label, 0x003C, le({0, 'c'}));
        QTest::newRow("a label over CONTINUE records") << "cont1.xls" << xlsContainer(xlsStream(label)) << qint64(0) << QString();
        QByteArray many = label;
        for (int i = 0; i < 65536; ++i)
            record(many, 0x003C, QByteArray());
        QTest::newRow("a label followed by 65538 CONTINUE records")
            << "cont2.xls" << xlsContainer(xlsStream(many)) << qint64(0) << QStringLiteral("续记录超过65536个");
    }
    void xlsBounds()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(qint64, maxCells);
        QFETCH(QString, refusal);
        Rows rows;
        QString err;
        const bool ok = readFile(name, content, maxCells, 0, &rows, &err);
        if (!refusal.isEmpty()) {
            QVERIFY(!ok);
            QVERIFY2(err.contains(name) && err.contains(refusal), qPrintable(err));
            return;
        }
        QVERIFY2(ok, qPrintable(err));
        QVERIFY(!rows.isEmpty());
        if (name.startsWith(QLatin1String("cont")))
            QCOMPARE(rows[0][0], QVariant(QStringLiteral("abc")));
        else
            QCOMPARE(rows, (Rows{{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                                 {QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f")}}));
    }

    // A workbook is opened and parsed once for a choice of file: gone from the disk after
    // that, its names and every sheet still read.
    void openedOnce_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("xls") << QStringLiteral("once.xls");
        QTest::newRow("xlsx") << QStringLiteral("once.xlsx");
    }
    void openedOnce()
    {
        QFETCH(QString, name);
        vexcel::Sheet s;
        s.name = QStringLiteral("客户");
        s.headers = {QStringLiteral("编号"), QStringLiteral("名称")};
        s.rows = {{QStringLiteral("C1"), QStringLiteral("甲")}, {QStringLiteral("C2"), 7}};
        const QString p = path(name);
        QVERIFY(name.endsWith(QLatin1String(".xls")) ? vexcel::writeXls(s, p) : vexcel::writeXlsx(s, p));
        vexcel::WorkbookFile book;
        QString err;
        QVERIFY2(book.open(p, &err), qPrintable(err));
        QVERIFY(QFile::remove(p));
        QCOMPARE(book.sheetNames(), QStringList{QStringLiteral("客户")});
        for (int i = 0; i < 2; ++i) {
            Rows rows;
            QVERIFY2(book.read(&rows, &err), qPrintable(err));
            QCOMPARE(rows.size(), 3);
            QCOMPARE(rows[2][1], QVariant(qlonglong(7)));
        }
        vexcel::ReadOptions o;
        o.sheet = 1;
        Rows rows;
        QVERIFY(!book.read(&rows, &err, o));
        QCOMPARE(err, QStringLiteral("工作表不存在"));
        vexcel::WorkbookFile none;
        QVERIFY(!none.open(p, &err));
        QCOMPARE(err, QStringLiteral("文件不存在"));
        QVERIFY(!none.read(&rows, &err));
    }

    // Whatever is not a regular file is refused before it is opened: a pipe would hold the
    // window for good, a device be read without end.
    void notAFileIsRefusedUnopened_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a pipe") << "fifo";
        QTest::newRow("a link to /dev/zero") << "zero";
        QTest::newRow("a folder") << "folder";
    }
    void notAFileIsRefusedUnopened()
    {
        QFETCH(QString, kind);
        const QString p = path(QStringLiteral("chosen-%1.xlsx").arg(kind));
        if (kind == QLatin1String("fifo"))
            QVERIFY(::mkfifo(QFile::encodeName(p).constData(), 0600) == 0);
        else if (kind == QLatin1String("zero"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), p));
        else
            QVERIFY(QDir().mkpath(p));
        vexcel::WorkbookFile book;
        QString err;
        QVERIFY(!book.open(p, &err));
        QCOMPARE(err, QStringLiteral("所选文件不是普通文件"));
        Rows rows;
        QVERIFY(!book.read(&rows, &err));
    }

    // Workbooks LibreOffice wrote from a CSV of the goods template's columns: 400 goods, a
    // 30 000-character 备注 over many records, a date, a time of day, a boolean, a negative
    // price, a formula with a text result.
    void libreOfficeWorkbooks_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xls") << QFINDTESTDATA("fixtures/goods.xls");
        QTest::newRow("xlsx") << QFINDTESTDATA("fixtures/goods.xlsx");
    }
    void libreOfficeWorkbooks()
    {
        QFETCH(QString, file);
        QVERIFY(!file.isEmpty());
        QCOMPARE(vexcel::sheetNames(file), QStringList{QStringLiteral("goods")});
        Rows rows;
        QString err;
        QVERIFY2(vexcel::readWorkbook(file, &rows, &err), qPrintable(err));
        QCOMPARE(rows.size(), 401);
        QCOMPARE(rows[0].size(), 26);
        QCOMPARE(rows[0][0].toString(), QStringLiteral("产品编号"));
        QCOMPARE(rows[0][24].toString(), QStringLiteral("备注"));
        QCOMPARE(rows[0][25].toString(), QStringLiteral("外协标志"));
        QCOMPARE(rows[1][0].toString(), QStringLiteral("CP00001"));
        QCOMPARE(rows[1][2].toString(), QStringLiteral("张"));
        QCOMPARE(rows[1][11], QVariant(1.25));
        QCOMPARE(rows[1][18], QVariant(QDate(2021, 7, 23)));
        QCOMPARE(rows[1][19], QVariant(QTime(12, 30)));
        QCOMPARE(rows[1][25], QVariant(true));
        QString remark;
        for (int i = 0; i < 3000; ++i)
            remark += QStringLiteral("备注第%1段；").arg(i, 5, 10, QLatin1Char('0'));
        QCOMPARE(rows[2][24].toString().size(), 30000);
        QCOMPARE(rows[2][24].toString(), remark);
        QCOMPARE(rows[3][11], QVariant(-12.5));
        // LibreOffice keeps no text result of a formula in an .xls (it stores 0 there)
        if (file.endsWith(QLatin1String(".xlsx")))
            QCOMPARE(rows[4][24].toString(), QStringLiteral("点这里"));
        QCOMPARE(rows[400][0].toString(), QStringLiteral("CP00400"));
        for (const auto &r : rows)
            QVERIFY(vexcel::rowReadError(r).isEmpty());
    }

    // Every kind of cell the program's writers put in a file reads back whole through the
    // readers of the import; a cell holds at most 32 767 characters in either format.
    void exportRoundTrip_data()
    {
        QTest::addColumn<bool>("xlsx");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("readBack");
        QString cn20k, cn40k;
        for (int i = 0; i < 40000; ++i)
            (i < 20000 ? cn20k : cn40k) += QChar(0x4E00 + (i * 13) % 20000);
        cn40k.prepend(cn20k);
        const QString mixed = QString(15000, QLatin1Char('a')) + QStringLiteral("中文") + QString(8000, QLatin1Char('b'));
        struct Case {
            const char *name;
            QVariant value, back;
        } cases[] = {
            {"20 000 Chinese characters", cn20k, cn20k},
            {"40 000 Chinese characters", cn40k, cn40k.left(32767)},
            {"Latin text with two Chinese characters", mixed, mixed},
            {"Chinese", QStringLiteral("栖墨广告·写真喷绘"), QStringLiteral("栖墨广告·写真喷绘")},
            {"formula-like text", QStringLiteral("=HYPERLINK(\"x\")"), QStringLiteral("=HYPERLINK(\"x\")")},
            {"whole number", qlonglong(1234567), qlonglong(1234567)},
            {"decimal", 1234.56, 1234.56},
            {"negative", -0.125, -0.125},
            {"large", 123456789012.25, 123456789012.25},
            {"date", QDate(2021, 7, 23), QDate(2021, 7, 23)},
            {"date and time", QDateTime(QDate(2021, 7, 23), QTime(8, 5, 30)), QDateTime(QDate(2021, 7, 23), QTime(8, 5, 30))},
            {"boolean", true, true},
        };
        for (bool x : {false, true})
            for (const Case &c : cases)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(x ? "xlsx" : "xls", c.name))) << x << c.value << c.back;
    }
    void exportRoundTrip()
    {
        QFETCH(bool, xlsx);
        QFETCH(QVariant, value);
        QFETCH(QVariant, readBack);
        vexcel::Sheet s;
        s.headers = {QStringLiteral("编号"), QStringLiteral("内容"), QStringLiteral("尾")};
        for (int i = 0; i < 3; ++i)
            s.rows << QVector<QVariant>{i, value, QStringLiteral("尾%1").arg(i)};
        const QString p = path(xlsx ? "round.xlsx" : "round.xls");
        QString err;
        QVERIFY2(xlsx ? vexcel::writeXlsx(s, p, &err) : vexcel::writeXls(s, p, &err), qPrintable(err));
        Rows rows;
        QVERIFY2(vexcel::readWorkbook(p, &rows, &err), qPrintable(err));
        QCOMPARE(rows.size(), 4);
        for (int i = 1; i <= 3; ++i) {
            QCOMPARE(rows[i].size(), 3);
            QCOMPARE(rows[i][1].typeId(), readBack.typeId());
            if (readBack.typeId() == QMetaType::QString)
                QCOMPARE(rows[i][1].toString().size(), readBack.toString().size());
            QCOMPARE(rows[i][1], readBack);
            QCOMPARE(rows[i][2].toString(), QStringLiteral("尾%1").arg(i - 1));
        }
    }

    // Cells that hold a shared string come as its number when the reader is asked to, the
    // strings once before the first row; looked up, they are the cells of a plain read.
    void sharedTextCells_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        vexcel::Sheet s;
        s.headers = {QStringLiteral("编号"), QStringLiteral("名称")};
        const QString longText = QStringLiteral("  长") + QString(20000, QLatin1Char('x')) + QStringLiteral("  ");
        for (int i = 0; i < 30; ++i)
            s.rows << QVector<QVariant>{QStringLiteral("CP%1").arg(i % 7), i % 3 ? QVariant(longText) : QVariant(i)};
        QVERIFY(vexcel::writeXls(s, path(QStringLiteral("shared.xls"))));
        QTest::newRow("xls") << "shared.xls" << fileBytes(path(QStringLiteral("shared.xls")));
        const QByteArray sst = "<sst><si><t>编号</t></si><si><r><t>富</t></r><r><t>文本</t></r></si><si><t></t></si>"
                               "<si><t xml:space=\"preserve\">  " + QByteArray(20000, 'y') + "  </t></si></sst>";
        QTest::newRow("xlsx") << "shared.xlsx"
                              << xlsxBytes(m_dir.path(),
                                           "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
                                           "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>3</v></c><c r=\"B2\" t=\"s\"><v>2</v></c>"
                                           "<c r=\"C2\" t=\"s\"><v>3</v></c><c r=\"D2\" t=\"s\"><v>7</v></c></row>",
                                           sst);
    }
    void sharedTextCells()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QVERIFY(putFile(path(name), content));
        Rows plain;
        QString err;
        QVERIFY2(vexcel::readWorkbook(path(name), &plain, &err), qPrintable(err));
        vexcel::ReadOptions o;
        std::shared_ptr<const vexcel::SharedStrings> strings;
        int handedStrings = 0;
        Rows handed;
        o.sharedStrings = [&](std::shared_ptr<const vexcel::SharedStrings> s) {
            ++handedStrings;
            QVERIFY(handed.isEmpty());
            strings = std::move(s);
        };
        o.rowRead = [&](const QVector<QVariant> &row) {
            handed << row;
            return true;
        };
        Rows none;
        QVERIFY2(vexcel::readWorkbook(path(name), &none, &err, o), qPrintable(err));
        QCOMPARE(handedStrings, 1);
        int byNumber = 0;
        for (QVector<QVariant> &row : handed)
            for (QVariant &v : row)
                if (vexcel::isSharedText(v)) {
                    ++byNumber;
                    v = strings->at(v.value<vexcel::SharedText>().index);
                }
        QVERIFY(byNumber > 2);
        QCOMPARE(handed, plain);
    }

    // The texts of a sheet count against its ceiling in characters, a shared string for every
    // cell that holds it: a long string in many cells is refused at the cell that passes it.
    void sheetTextBound_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("refused");
        const QString text(32767, QLatin1Char('t'));
        for (int cells : {30, 2000}) {
            vexcel::Sheet s;
            s.headers = {QStringLiteral("H")};
            for (int i = 0; i < cells; ++i)
                s.rows << QVector<QVariant>{text};
            const QString xls = QStringLiteral("text%1.xls").arg(cells);
            QVERIFY(vexcel::writeXls(s, path(xls)));
            QTest::newRow(qPrintable(QStringLiteral("xls %1 cells").arg(cells))) << xls << fileBytes(path(xls)) << (cells > 30);
            QByteArray rowsXml;
            for (int i = 1; i <= cells; ++i)
                rowsXml += QStringLiteral("<row r=\"%1\"><c r=\"A%1\" t=\"s\"><v>0</v></c></row>").arg(i).toUtf8();
            QTest::newRow(qPrintable(QStringLiteral("xlsx %1 cells").arg(cells)))
                << QStringLiteral("text%1.xlsx").arg(cells)
                << xlsxBytes(m_dir.path(), rowsXml, "<sst><si><t>" + text.toLatin1() + "</t></si></sst>") << (cells > 30);
        }
    }
    void sheetTextBound()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, refused);
        QVERIFY(putFile(path(name), content));
        vexcel::ReadOptions o;
        o.maxSheetBytes = qint64(1) << 20;
        int handed = 0;
        o.rowRead = [&](const QVector<QVariant> &) { return ++handed > 0; };
        Rows rows;
        QString err;
        const bool ok = vexcel::readWorkbook(path(name), &rows, &err, o);
        if (!refused) {
            QVERIFY2(ok, qPrintable(err));
            QVERIFY(handed >= 30);
            return;
        }
        QVERIFY(!ok);
        QVERIFY2(err.contains(name) && err.contains(QStringLiteral("工作表的文字超过1048576个字符")), qPrintable(err));
        // refused within the 33rd text, not at the end of the sheet
        QVERIFY2(handed <= 33, qPrintable(QString::number(handed)));
    }

    // .xls rows are handed over as they are read, each as wide as its own cells: one number at
    // column 256 of every row. Rows that come out of order are handed in the order of the sheet.
    void xlsRowsAsRead_data()
    {
        QTest::addColumn<bool>("inOrder");
        QTest::newRow("rows in order") << true;
        QTest::newRow("rows out of order") << false;
    }
    void xlsRowsAsRead()
    {
        QFETCH(bool, inOrder);
        constexpr int kRows = 12000;
        QByteArray cells;
        for (int i = 0; i < kRows; ++i)
            cells += numberRecord(inOrder ? i : kRows - 1 - i, 255, i % 1000);
        QVERIFY(putFile(path("rows.xls"), xlsContainer(xlsStream(cells))));
        QStringList events;
        vexcel::ReadOptions o;
        int handed = 0;
        bool same = true;
        o.progress = [&](qint64, qint64) {
            events << QStringLiteral("progress");
            return true;
        };
        o.rowRead = [&](const QVector<QVariant> &row) {
            if (handed == 0)
                events << QStringLiteral("row");
            const int sheetRow = handed++;
            same = same && row.size() == 256 && row[255] == QVariant(qlonglong((inOrder ? sheetRow : kRows - 1 - sheetRow) % 1000));
            return true;
        };
        Rows none;
        QString err;
        QVERIFY2(vexcel::readWorkbook(path("rows.xls"), &none, &err, o), qPrintable(err));
        QCOMPARE(handed, kRows);
        QVERIFY(same);
        QVERIFY(events.count(QStringLiteral("progress")) >= 2);
        if (inOrder)   // the first row went out while the sheet was still being read
            QVERIFY2(events.indexOf(QStringLiteral("row")) < events.lastIndexOf(QStringLiteral("progress")),
                     qPrintable(events.join(QLatin1Char(' '))));
    }

    // An .xls whose container the file holds only in part is refused as damaged, naming the
    // file, before any row is handed over; a last sector short only of what follows the
    // workbook's data reads whole.
    void xlsCutShort_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("reads");
        QByteArray cells;
        for (int i = 0; i < 1000; ++i)
            cells += numberRecord(i, 0, i);
        const QByteArray stream = xlsStream(cells);
        const int slack = int(512 - stream.size() % 512);
        QVERIFY(slack > 100 && slack < 512);
        const QByteArray whole = xlsContainer(stream, true);
        QTest::newRow("whole") << whole << true;
        QTest::newRow("the last sector short of what follows the data") << whole.left(whole.size() - slack) << true;
        QTest::newRow("the last sector missing") << whole.left(whole.size() - 512) << false;
        QTest::newRow("the last sector cut short") << whole.left(whole.size() - slack - 40) << false;
        QTest::newRow("cut in the middle") << whole.left(whole.size() / 2) << false;
        const int sectors = whole.size() / 512 - 1;
        {
            QByteArray b = whole;
            // the FAT is the first sector: the stream's third sector leads past the end of the file
            const int dirAt = int(le32(b, 0x30) + 1) * 512;
            const int third = int(le32(b, dirAt + 128 + 0x74)) + 2;
            set32(b, 512 + 4 * third, quint32(sectors + 3));
            QTest::newRow("a chain pointing past the end") << b << false;
        }
        {
            QByteArray b = whole;
            set32(b, 0x4C, quint32(sectors + 1));
            QTest::newRow("the FAT past the end") << b << false;
            QByteArray c = whole;
            set32(c, 0x30, quint32(sectors + 7));
            QTest::newRow("the directory past the end") << c << false;
        }
    }
    void xlsCutShort()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, reads);
        QVERIFY(putFile(path("cut-short.xls"), content));
        vexcel::ReadOptions o;
        int handed = 0;
        o.rowRead = [&](const QVector<QVariant> &) { return ++handed > 0; };
        vexcel::WorkbookFile book;
        QString err;
        const bool opened = book.open(path("cut-short.xls"), &err, o);
        if (!reads) {
            QVERIFY(!opened);
            QCOMPARE(err, QStringLiteral("文件“cut-short.xls”无法读取：文件已损坏"));
            return;
        }
        QVERIFY2(opened, qPrintable(err));
        Rows none;
        QVERIFY2(book.read(&none, &err, o), qPrintable(err));
        QCOMPARE(handed, 1000);
    }

    // A number format is looked at once to tell dates, however many cells use it.
    void formatsLookedAtOnce_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        constexpr int kRows = 3000;
        const QByteArray format = "\"" + QByteArray(7900, 'x') + "\"yyyy-mm-dd";
        QByteArray globals;
        {
            QByteArray f = le({164, 0});
            f += le({int(format.size() & 0xFF), int(format.size() >> 8), 0}) + format;
            record(globals, 0x041E, f);
            for (int fmt : {164, 0}) {
                QByteArray xf(20, '\0');
                set16(xf, 2, quint16(fmt));
                record(globals, 0x00E0, xf);
            }
        }
        QByteArray cells;
        QByteArray rowsXml;
        for (int i = 0; i < kRows; ++i) {
            cells += numberRecord(i, 0, 44400 + i % 100, 0) + numberRecord(i, 1, 2.5, 1);
            rowsXml += QStringLiteral("<row r=\"%1\"><c r=\"A%1\" s=\"1\"><v>%2</v></c><c r=\"B%1\"><v>2.5</v></c></row>")
                           .arg(i + 1)
                           .arg(44400 + i % 100)
                           .toUtf8();
        }
        QTest::newRow("xls") << "formats.xls" << xlsContainer(xlsStream(cells, globals));
        const QByteArray styles = "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"&quot;" + QByteArray(7900, 'x')
                                  + "&quot;yyyy-mm-dd\"/></numFmts><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs>"
                                    "</styleSheet>";
        QTest::newRow("xlsx") << "formats.xlsx" << xlsxOf(m_dir.path(), kSheetHead + rowsXml + kSheetTail, QByteArray(), kWorkbook, styles);
    }
    void formatsLookedAtOnce()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QVERIFY(putFile(path(name), content));
        const qint64 before = vexcel::dateFormatChecks();
        Rows rows;
        QString err;
        QVERIFY2(vexcel::readWorkbook(path(name), &rows, &err), qPrintable(err));
        QCOMPARE(vexcel::dateFormatChecks() - before, qint64(1));
        QCOMPARE(rows.size(), 3000);
        QCOMPARE(rows[0][0], QVariant(QDate(2021, 7, 23)));
        QCOMPARE(rows[2999][1], QVariant(2.5));
    }
};

QTEST_GUILESS_MAIN(TestWorkbookRead)
#include "tst_workbookread.moc"

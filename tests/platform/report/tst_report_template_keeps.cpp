// A template keeps what it holds: a stored picture is saved again as it came, beside the file
// name the object also gives, and shows again after the reload. Pictures a rich text names but
// does not show are named in the problems like any other picture left out.
#include "platform/report/ReportEngine.h"
#include "platform/report/TemplateIO.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace vrep;

namespace {

QByteArray encoded(const QImage &img, const char *format)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return out;
}

QImage sample(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString pictureXml(const QString &file, const QByteArray &stored)
{
    const QString inner = stored.isNull() ? QString()
                                          : QStringLiteral("<data encoding=\"base64\" format=\"png\">%1</data>")
                                                .arg(QString::fromLatin1(stored.toBase64()));
    const QString attr = file.isEmpty() ? QString() : QStringLiteral(" file=\"%1\"").arg(file.toHtmlEscaped());
    return QStringLiteral("<report><band type=\"ReportTitle\" height=\"20\">"
                          "<picture name=\"A\" left=\"0\" top=\"0\" width=\"20\" height=\"10\"%1>%2</picture>"
                          "</band></report>")
        .arg(attr, inner);
}

// The bytes of the picture a saved template stores, and the file name it gives ("" for none).
void savedPicture(const QByteArray &xml, QByteArray *stored, QString *file)
{
    stored->clear();
    file->clear();
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement()) continue;
        if (r.name() == QLatin1String("picture")) *file = r.attributes().value(QLatin1String("file")).toString();
        if (r.name() == QLatin1String("data")) *stored = QByteArray::fromBase64(r.readElementText().toLatin1());
    }
}

} // namespace

class TestReportTemplateKeeps : public QObject {
    Q_OBJECT
private slots:
    void storedPictureSavedWithItsFileName_data();
    void storedPictureSavedWithItsFileName();
    void richTextPicturesLeftOutAreNamed_data();
    void richTextPicturesLeftOutAreNamed();
};

// Saved and loaded again (twice), an object keeps what the first load gave it: the stored
// picture's bytes as they came, the file name it gives, and the picture it shows.
void TestReportTemplateKeeps::storedPictureSavedWithItsFileName_data()
{
    QTest::addColumn<QString>("file");          // the file the object names ("" for none)
    QTest::addColumn<bool>("fileExists");       // the file is in the template's folder (a 9x4 picture)
    QTest::addColumn<QByteArray>("stored");     // the stored picture (null for none)
    QTest::addColumn<QSize>("shown");           // the picture it shows, loaded and reloaded
    const QByteArray png = encoded(sample(7, 5, Qt::red), "PNG");
    const QByteArray jpeg = encoded(sample(6, 3, Qt::blue), "JPEG");
    QTest::newRow("stored picture and a missing file") << QStringLiteral("a.png") << false << png << QSize(7, 5);
    QTest::newRow("stored picture and a file that exists") << QStringLiteral("a.png") << true << png << QSize(7, 5);
    QTest::newRow("stored JPEG and a missing file") << QStringLiteral("a.jpg") << false << jpeg << QSize(6, 3);
    QTest::newRow("stored picture alone") << QString() << false << png << QSize(7, 5);
    QTest::newRow("stored bytes no picture, and a file") << QStringLiteral("a.png") << true
                                                         << QByteArray("not a picture") << QSize(9, 4);
    QTest::newRow("file alone") << QStringLiteral("a.png") << true << QByteArray() << QSize(9, 4);
}

void TestReportTemplateKeeps::storedPictureSavedWithItsFileName()
{
    QFETCH(QString, file);
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, stored);
    QFETCH(QSize, shown);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (fileExists) QVERIFY(writeFile(dir.filePath(file), encoded(sample(9, 4, Qt::green), "PNG")));
    const QString path = dir.filePath(QStringLiteral("t.fr3"));
    QVERIFY(writeFile(path, pictureXml(file, stored).toUtf8()));

    Report first;
    QString err;
    QVERIFY2(loadTemplateFile(path, first, &err), qPrintable(err));
    QCOMPARE(first.findObject(QStringLiteral("A"))->image.size(), shown);
    const QStringList problems = first.problems;

    Report again = first;
    for (int round = 0; round < 2; ++round) {
        const QString saved = dir.filePath(QStringLiteral("saved%1.fr3").arg(round));
        QVERIFY2(saveTemplateFile(saved, again, &err), qPrintable(err));
        QFile f(saved);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray savedStored;
        QString savedFile;
        savedPicture(f.readAll(), &savedStored, &savedFile);
        QCOMPARE(savedFile, file);
        QCOMPARE(savedStored, stored.isNull() ? QByteArray() : stored);

        Report reloaded;
        QVERIFY2(loadTemplateFile(saved, reloaded, &err), qPrintable(err));
        const ReportObject *a = reloaded.findObject(QStringLiteral("A"));
        QVERIFY(a);
        QCOMPARE(a->image.size(), shown);
        QCOMPARE(a->image.pixel(0, 0), first.findObject(QStringLiteral("A"))->image.pixel(0, 0));
        QCOMPARE(a->imageFile, file);
        QCOMPARE(reloaded.problems, problems);
        again = reloaded;
    }
}

// A rich text shows the template's own pictures only; every other picture it names is told
// as "图片 X 未载入：…" with why, once, and the pictures it shows are not named.
void TestReportTemplateKeeps::richTextPicturesLeftOutAreNamed_data()
{
    QTest::addColumn<QString>("markup");     // ADDR stands for the address
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("why");        // "" when the picture shows
    const QString img = QStringLiteral("<p>图<img src=\"ADDR\"/>文</p>");
    const QString table = QStringLiteral("<table background=\"ADDR\"><tr><td>格</td></tr></table>");
    const QString file = QStringLiteral("富文本不读取图片文件，只显示模板中的图片");
    QTest::newRow("the picture object's name") << img << QStringLiteral("logo") << QString();
    QTest::newRow("the picture object's file") << img << QStringLiteral("logo.png") << QString();
    QTest::newRow("an absolute path") << img << QStringLiteral("/etc/logo.png") << file;
    QTest::newRow("a Windows path") << img << QStringLiteral("C:\\logo.png") << file;
    QTest::newRow("a file address") << img << QStringLiteral("file:///tmp/logo.png") << file;
    QTest::newRow("a data address") << img << QStringLiteral("data:image/png;base64,iVBORw0KGgo=")
                                    << QStringLiteral("富文本不显示 data: 地址中的图片，只显示模板中的图片");
    QTest::newRow("a web address") << img << QStringLiteral("http://example.com/logo.png")
                                   << QStringLiteral("富文本不读取网上的图片，只显示模板中的图片");
    QTest::newRow("a name the template lacks") << img << QStringLiteral("other.png") << QStringLiteral("模板中没有这个名称的图片");
    QTest::newRow("a table's background, absolute") << table << QStringLiteral("/tmp/back.png") << file;
    QTest::newRow("a table's background, the template's") << table << QStringLiteral("LOGO") << QString();
}

void TestReportTemplateKeeps::richTextPicturesLeftOutAreNamed()
{
    QFETCH(QString, markup);
    QFETCH(QString, address);
    QFETCH(QString, why);
    const QByteArray png = encoded(sample(4, 4, Qt::red), "PNG");
    markup.replace(QStringLiteral("ADDR"), address.toHtmlEscaped());
    // the same picture twice in the text, printed on every row: named once
    const QString xml = QStringLiteral("<report><page paper=\"A4\"/>"
                                       "<band type=\"MasterData\" name=\"MasterData1\" height=\"30\" dataset=\"frxDBDataset1\">"
                                       "<picture name=\"Logo\" file=\"logo.png\" visible=\"0\" left=\"0\" top=\"0\" width=\"5\" height=\"5\">"
                                       "<data encoding=\"base64\" format=\"png\">%1</data></picture>"
                                       "<richtext name=\"R\" left=\"0\" top=\"6\" width=\"80\" height=\"20\"><![CDATA[%2%2[<frxDBDataset1.\"v\">]]]></richtext>"
                                       "</band></report>")
                            .arg(QString::fromLatin1(png.toBase64()), markup);
    Report r;
    QString err;
    QVERIFY2(readTemplate(xml.toUtf8(), r, &err), qPrintable(err));
    QCOMPARE(r.problems, QStringList());
    vdb::MemTable t;
    t.addField(QStringLiteral("v"), vdb::FieldType::Number);
    for (int i = 0; i < 3; ++i) t.appendRaw({i + 1});
    DataSources src;
    src.set(QStringLiteral("frxDBDataset1"), &t);
    PreparedReport out;
    QVERIFY2(prepareReport(r, src, FunctionRegistry(), {}, out, &err), qPrintable(err));
    const QStringList expected = why.isEmpty() ? QStringList()
                                               : QStringList{problemLine(QStringLiteral("图片 %1 未载入：%2").arg(address, why))};
    QCOMPARE(out.problems, expected);
}

QTEST_MAIN(TestReportTemplateKeeps)
#include "tst_report_template_keeps.moc"

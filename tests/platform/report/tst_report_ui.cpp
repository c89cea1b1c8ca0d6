// The preview window and the designer, driven as an operator would: page navigation, zoom,
// find, page setup, export and print in the preview; moving a field, adding a text, undo and
// saving in the designer, with the change showing in the next preview.
#include "platform/report/Designer.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/ReportHost.h"
#include "platform/report/Renderer.h"
#include "platform/report/TemplateIO.h"

#include "ErrorLogText.h"

#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QMessageBox>
#include <QTimer>
#include <QScreen>
#include <QtTest>

using namespace vrep;

namespace {

// Template in the report XML form. The A5 landscape page with 10 mm side margins leaves 190 mm to
// print on, which is the title's width and also H1 plus H2 (120 + 70). The title band is 16 mm
// high and holds Title (0–9) and Code (10–16). The zero-height MasterData walks frxDBDataset1, and
// each DetailData row of frxDBDataset2 is 7 mm, so enough rows spill onto several pages, each with
// its page-number footer.
const char *kXml = R"(<report name="测试单">
 <page paper="A5" orientation="landscape" left="10" top="8" right="10" bottom="8"/>
 <band type="ReportTitle" name="ReportTitle1" height="16">
  <text name="Title" left="0" top="0" width="190" height="9" size="16" bold="1" halign="center">栖墨广告业务单</text>
  <text name="Code" left="0" top="10" width="80" height="6">单据编号：[frxDBDataset1."单据编号"]</text>
 </band>
 <band type="Header" name="Header1" height="7">
  <text name="H1" left="0" top="0" width="120" height="7" frame="all" halign="center">名称</text>
  <text name="H2" left="120" top="0" width="70" height="7" frame="all" halign="center">金额</text>
 </band>
 <band type="MasterData" name="MasterData1" height="0" dataset="frxDBDataset1"/>
 <band type="DetailData" name="DetailData1" height="7" dataset="frxDBDataset2" stretch="1">
  <text name="D1" left="0" top="0" width="120" height="7" frame="all">[frxDBDataset2."名称"]</text>
  <text name="D2" left="120" top="0" width="70" height="7" frame="all" halign="right" format="number" pattern="0.00">[frxDBDataset2."金额"]</text>
 </band>
 <band type="PageFooter" name="PageFooter1" height="6">
  <text name="PageNo" left="0" top="0" width="190" height="6" halign="center">第[Page#]页 共[TotalPages#]页</text>
 </band>
</report>)";

// Two in-memory tables fed to the template: head has one row, holding the document code and the
// customer; lines has one row per line, with the amount rising by 10 each time.
struct Data {
    vdb::MemTable head, lines;
    Data(int rows)
    {
        head.addField(QStringLiteral("单据编号"), vdb::FieldType::Text);
        head.addField(QStringLiteral("客户名称"), vdb::FieldType::Text);
        head.appendRaw({QStringLiteral("XS-0001"), QStringLiteral("栖墨广告")});
        lines.addField(QStringLiteral("名称"), vdb::FieldType::Text);
        lines.addField(QStringLiteral("金额"), vdb::FieldType::Number);
        // Row i is named with i + 1 and costs 10 * (i + 1): with 3 rows the amounts are 10, 20 and
        // 30, and with 40 rows the last line is 喷绘写真40, which the find step looks for.
        for (int i = 0; i < rows; ++i) lines.appendRaw({QStringLiteral("喷绘写真%1").arg(i + 1), 10.0 * (i + 1)});
    }
    // Binds the tables under the dataset names the template's bands and fields use. Only addresses
    // are handed over, so the callers keep this Data in scope until after prepare.
    void attach(ReportHost &h)
    {
        h.datasets().set(QStringLiteral("frxDBDataset1"), &head);
        h.datasets().set(QStringLiteral("frxDBDataset2"), &lines);
    }
};

// Writes a picture of the widget only when VEL_SHOTS names a directory; otherwise it does nothing,
// so normal runs leave no files behind.
void saveShot(QWidget *w, const QString &name)
{
    const QByteArray dir = qgetenv("VEL_SHOTS");
    if (dir.isEmpty()) return;
    w->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name);
}

// The button that changed is LeftButton for a press or release and NoButton for a move, while
// buttons carries what is held. sendEvent delivers the event at once to the widget, with no window
// system involved.
void sendMouse(QWidget *w, QEvent::Type t, const QPointF &pos, Qt::MouseButtons buttons)
{
    QMouseEvent e(t, pos, w->mapToGlobal(pos), t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A printer system with one default printer that counts the jobs it is sent.
PrintBackend countingPrinter(int *submitted)
{
    // The one printer is Front, and its third field is the flag the comment above calls default.
    // An empty string back from submit is taken as success, since the print tests expect printWith
    // to return an empty string. The counter is reached through a pointer, so each caller sets the
    // backend back with setPrintBackend(PrintBackend()) before its counter goes out of scope.
    PrintBackend b;
    b.printers = [] { return QVector<PrinterInfo>{{QStringLiteral("Front"), QString(), true}}; };
    b.submit = [submitted](const QString &, const QString &, const PrintOptions &) {
        ++*submitted;
        return QString();
    };
    return b;
}

// The test template prepared with rows lines.
PreparedReport preparedSample(int rows)
{
    // The host and the tables are local, and only the prepared report is returned, which is why it
    // must hold its own copies of the data.
    ReportHost host;
    Report r;
    readTemplate(kXml, r);
    host.setReport(r);
    Data d(rows);
    d.attach(host);
    host.prepare(true);
    return host.prepared();   // keeps its own copies of the tables
}

// Press, five moves at evenly spaced fractions of the way, then release at the target. From (0,0)
// to (100,0) the moves land at 20, 40, 60, 80 and 100.
void drag(QWidget *w, const QPointF &from, const QPointF &to)
{
    sendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
    const int steps = 5;
    // (to - from) * i is a QPointF, so the division by steps is done in floating point and the
    // positions are not rounded to whole pixels.
    for (int i = 1; i <= steps; ++i) sendMouse(w, QEvent::MouseMove, from + (to - from) * i / steps, Qt::LeftButton);
    sendMouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

} // namespace

// Drives the preview and designer windows through their public calls and synthetic mouse events.
// Messages the report code would show are caught in m_messages instead.
class TestReportUi : public QObject {
    Q_OBJECT
private slots:
    void init();
    void previewNavigatesZoomsAndFinds();
    void previewPageSetupExportAndPrint();
    void previewWithoutPrinterSaysSo();
    void previewWritesAndPrintsOnAWorker();
    void previewStopsAnExport();
    void designerMovesAddsUndoesAndSaves();
    void designerFieldTreeListsDatasets();
    void previewPageImageBoundedByPixels_data();
    void previewPageImageBoundedByPixels();
    void previewTilesLookLikeTheWholePage();
    void paperListsNameThePapersInChinese();
    void problemsBoxFitsTheScreen_data();
    void problemsBoxFitsTheScreen();

private:
    // Texts passed to the report message handler since the last init, in order, for exact
    // comparison.
    QStringList m_messages;
};

// QtTest runs init before every test function, so each test starts with no messages and with the
// capturing handler installed. This matters because problemsBoxFitsTheScreen clears the handler.
void TestReportUi::init()
{
    m_messages.clear();
    setReportMessageHandler([this](QWidget *, const QString &t) { m_messages << t; });
}

void TestReportUi::previewNavigatesZoomsAndFinds()
{
    ReportHost host;
    Report r;
    QVERIFY(readTemplate(kXml, r));
    host.setReport(r);
    Data d(40);
    d.attach(host);
    QVERIFY(host.prepare(true));
    // With 40 lines of 7 mm on an A5 landscape page, the lines need at least three pages.
    const int pages = host.prepared().pageCount();
    QVERIFY(pages >= 3);

    PreviewOptions o;
    o.title = QStringLiteral("XS-0001");
    PreviewWindow w(host.prepared(), o);
    w.resize(1200, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.view()->currentPage(), 0);
    const auto total = w.findChildren<QLabel *>();
    bool sawTotal = false;
    // The total-pages label reads "/ N"; the loop looks at every QLabel in the window because the
    // label has no object name to find it by.
    for (QLabel *l : total) sawTotal = sawTotal || l->text() == QStringLiteral("/ %1").arg(pages);
    QVERIFY(sawTotal);

    w.view()->goToPage(pages - 1);
    QCOMPARE(w.view()->currentPage(), pages - 1);
    w.view()->goToPage(1);
    QCOMPARE(w.view()->currentPage(), 1);

    // zoom: page width fits the window; a fixed zoom changes the page size on screen
    const int widthFit = w.view()->pageRect(0).width();
    // At the default zoom the 210 mm page is fitted to the width of the 1200-pixel window, so it
    // is well over 600 pixels wide.
    QVERIFY(widthFit > 600);
    w.view()->setZoom(0.5);
    // The expected width is mm → inches → pixels times the zoom. At 96 dpi that is 210 / 25.4 * 96
    // * 0.5 ≈ 396.9, cut to 396, and up to 2 pixels of rounding difference are allowed.
    QVERIFY(qAbs(w.view()->pageRect(0).width() - int(210 / 25.4 * w.view()->logicalDpiX() * 0.5)) <= 2);

    // find the last line: it sits on the last page
    QVERIFY(w.findNext(QStringLiteral("喷绘写真40")));
    // QTRY_COMPARE keeps polling, because the jump to the page holding the match may not be done
    // when findNext returns.
    QTRY_COMPARE(w.view()->currentPage(), pages - 1);
    QVERIFY(!w.findNext(QStringLiteral("没有这样的文字")));
    // Page-width zoom and the first page are put back so the saved picture shows the preview as it
    // first opens.
    w.view()->setZoomMode(PageView::ZoomMode::PageWidth);
    w.view()->goToPage(0);
    saveShot(&w, QStringLiteral("preview.png"));
}

void TestReportUi::previewPageSetupExportAndPrint()
{
    ReportHost host;
    Report r;
    QVERIFY(readTemplate(kXml, r));
    host.setReport(r);
    Data d(40);
    d.attach(host);
    QVERIFY(host.prepare(true));
    PreviewWindow w(host.prepared(), PreviewOptions());
    const int before = w.report().pageCount();

    // A default PageSettings is portrait A4, as the size check below confirms. Re-laying the same
    // 40 lines on that taller page takes fewer pages.
    PageSettings a4;   // portrait A4 holds more lines per page
    QVERIFY(w.applyPageSettings(a4));
    QCOMPARE(w.report().pages.first().size, QSizeF(210, 297));
    QVERIFY(w.report().pageCount() < before);

    QTemporaryDir dir;
    QString err;
    QVERIFY2(w.exportTo(dir.filePath(QStringLiteral("x.pdf")), &err), qPrintable(err));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("x.pdf"))).size() > 1000);
    QVERIFY(w.exportTo(dir.filePath(QStringLiteral("x.jpg")), &err));
    // The file extension decides the format: pdf and jpg are written, and a .doc name is refused
    // with false.
    QVERIFY(!w.exportTo(dir.filePath(QStringLiteral("x.doc")), &err));

    int submitted = 0;
    setPrintBackend(countingPrinter(&submitted));
    QSignalSpy spy(&w, &PreviewWindow::printed);
    // An empty string back from printWith means the job went through. The job count, the printed
    // signal and printedAny must each show exactly one job.
    QCOMPARE(w.printWith(PrintOptions()), QString());
    QCOMPARE(submitted, 1);
    QCOMPARE(spy.count(), 1);
    QVERIFY(w.printedAny());
    // The backend is reset while submitted is still alive, so the lambda's pointer is never used
    // after this function returns.
    setPrintBackend(PrintBackend());
}

namespace {
QString pdfText(const QString &path)
{
    QProcess p;
    // Runs the external pdftotext with -layout and "-" so the text comes back on stdout. If the
    // program is missing or fails, the result is empty and the content checks that use it fail.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

void TestReportUi::previewWritesAndPrintsOnAWorker()
{
    const PreparedReport rep = preparedSample(400);
    // 400 lines give more than ten pages, which keeps the worker busy long enough to look at the
    // window while it writes.
    QVERIFY(rep.pageCount() > 10);
    PreviewWindow w(rep, PreviewOptions());
    w.show();

    // the export returns at once and runs while the window keeps working; the file is the
    // one the window writes on its own thread
    QTemporaryDir dir;
    // A synchronous export made first. Its text is the reference that the worker's file must
    // match.
    QVERIFY(w.exportTo(dir.filePath(QStringLiteral("here.pdf"))));
    // The spy is made before the export starts, so a quick workFinished cannot be missed.
    QSignalSpy done(&w, &PreviewWindow::workFinished);
    w.exportInBackground(dir.filePath(QStringLiteral("worker.pdf")));
    QVERIFY(w.busy());
    // While the worker runs, the job box shows and printing is switched off, so a second job
    // cannot start over the first.
    QVERIFY(w.findChild<QWidget *>(QStringLiteral("jobBox"))->isVisible());
    QVERIFY(!w.findChild<QAction *>(QStringLiteral("actPrint"))->isEnabled());
    w.view()->goToPage(3);   // the window answers meanwhile
    QCOMPARE(w.view()->currentPage(), 3);
    QVERIFY(done.wait(60000));
    // workFinished carries an error text, and empty means the export succeeded.
    QCOMPARE(done.first().first().toString(), QString());
    QVERIFY(!w.busy());
    QVERIFY(w.findChild<QAction *>(QStringLiteral("actPrint"))->isEnabled());
    // Exactly one message: the synchronous exportTo reports nothing, and only the background
    // export announces its success.
    QCOMPARE(m_messages, QStringList{QStringLiteral("导出成功！")});
    const QString text = pdfText(dir.filePath(QStringLiteral("worker.pdf")));
    QVERIFY(text.contains(QStringLiteral("喷绘写真400")));
    QCOMPARE(text, pdfText(dir.filePath(QStringLiteral("here.pdf"))));

    // printing: written and sent on the worker, printed() once the job was taken
    int submitted = 0;
    setPrintBackend(countingPrinter(&submitted));
    QSignalSpy printed(&w, &PreviewWindow::printed);
    w.printInBackground(PrintOptions());
    QVERIFY(printed.wait(60000));
    QCOMPARE(submitted, 1);
    QVERIFY(w.printedAny());
    setPrintBackend(PrintBackend());
}

void TestReportUi::previewStopsAnExport()
{
    // 4000 lines give over a hundred pages, so the export is still running when the stop button is
    // clicked straight after the start.
    const PreparedReport rep = preparedSample(4000);
    QVERIFY(rep.pageCount() > 100);
    PreviewWindow w(rep, PreviewOptions());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stopped.pdf"));
    QSignalSpy done(&w, &PreviewWindow::workFinished);
    w.exportInBackground(path);
    w.findChild<QPushButton *>(QStringLiteral("stopButton"))->click();
    QVERIFY(done.wait(60000));
    // A stopped export finishes with stoppedText() rather than an empty string, so a caller can
    // tell it apart from success.
    QCOMPARE(done.first().first().toString(), stoppedText());
    // nothing is left behind: no file, no part of one
    QVERIFY(!QFileInfo::exists(path));
    // Hidden files are counted too, so a temporary or partly written file left in the directory
    // would also fail the check.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    QCOMPARE(m_messages, QStringList{QStringLiteral("导出已停止，没有写入文件。")});

    // a window closed while its worker writes waits for it to stop
    {
        // w2 is destroyed at the end of the block while it is still exporting. The file check
        // after the block relies on the window waiting for the worker to stop, and on the stop
        // leaving no file.
        PreviewWindow w2(rep, PreviewOptions());
        w2.exportInBackground(dir.filePath(QStringLiteral("closed.pdf")));
    }
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("closed.pdf"))));
}

void TestReportUi::previewWithoutPrinterSaysSo()
{
    PrintBackend b;
    b.printers = [] { return QVector<PrinterInfo>(); };
    // submit returns an error text, so if it were ever called the window would report that text,
    // and the exact message comparison below would fail.
    b.submit = [](const QString &, const QString &, const PrintOptions &) { return QStringLiteral("should not be called"); };
    setPrintBackend(b);
    ReportHost host;
    Report r;
    QVERIFY(readTemplate(kXml, r));
    host.setReport(r);
    Data d(2);
    d.attach(host);
    QVERIFY(host.prepare(true));
    PreviewWindow w(host.prepared(), PreviewOptions());
    // With an empty printer list, print() must report only noPrinterMessage() and record no job.
    w.print();
    QCOMPARE(m_messages, QStringList{noPrinterMessage()});
    QVERIFY(!w.printedAny());
    setPrintBackend(PrintBackend());
}

void TestReportUi::designerMovesAddsUndoesAndSaves()
{
    QTemporaryDir dir;
    // The template is saved to a file first, so the designer has a path that save() writes back to
    // and that a later load reads again.
    const QString path = dir.filePath(QStringLiteral("ss_sale1.fr3"));
    {
        Report r;
        QVERIFY(readTemplate(kXml, r));
        QVERIFY(saveTemplateFile(path, r));
    }
    ReportHost host;
    QVERIFY(host.loadFromFile(path));
    Data d(3);
    d.attach(host);

    DesignerWindow w(host);
    w.resize(1400, 900);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    DesignCanvas *c = w.canvas();
    // Pixels per millimetre on the canvas: moves given in mm are multiplied by it to get screen
    // distances.
    const double ppm = c->pixelsPerMm();

    // click the code field and drag it 20 mm right and 2 mm down
    const int titleBand = 0;
    // Band 0, object 1 is the second text of the title band, Code, at (0, 10) mm and 80 mm wide.
    ObjRef code{titleBand, 1};
    QCOMPARE(w.object(code)->name, QStringLiteral("Code"));
    const QRectF start = c->objectRect(code);
    const QPointF from = start.center();
    drag(c, from, from + QPointF(20 * ppm, 2 * ppm));
    QCOMPARE(w.selection().size(), 1);
    // 20 mm right and 2 mm down from (0, 10) gives (20, 12).
    QCOMPARE(w.object(code)->geom.topLeft(), QPointF(20, 12));
    QVERIFY(w.isModified());

    // undo puts it back, redo moves it again
    w.undo();
    QCOMPARE(w.object(code)->geom.topLeft(), QPointF(0, 10));
    w.redo();
    QCOMPARE(w.object(code)->geom.topLeft(), QPointF(20, 12));

    // resize by the right handle
    const QRectF now = c->objectRect(code);
    // Dragging the right edge at mid-height grows the width by 10 mm, from 80 to 90, and keeps the
    // left edge where it is.
    drag(c, QPointF(now.right(), now.center().y()), QPointF(now.right() + 10 * ppm, now.center().y()));
    QCOMPARE(w.object(code)->geom.width(), 90.0);

    // a new text from the data tree, dropped into the title band, then edited
    const QRectF area = c->bandArea(titleBand);
    // 120 mm across and 10.5 mm down from the title band's corner lies inside that 16 mm band, so
    // the new text joins band 0.
    const ObjRef added = c->dropText(QStringLiteral("[frxDBDataset1.\"客户名称\"]"), area.topLeft() + QPointF(120 * ppm, 10.5 * ppm));
    QCOMPARE(added.band, titleBand);
    QCOMPARE(w.selection().size(), 1);
    // applyToObjects works on the selection, which is now only the dropped text, and gives it a
    // label in front of the field.
    w.applyToObjects(QStringLiteral("text"), [](ReportObject &o) { o.text = QStringLiteral("客户：[frxDBDataset1.\"客户名称\"]"); });

    // a field dragged into another band moves there
    ObjRef h2{1, 1};
    QCOMPARE(w.object(h2)->name, QStringLiteral("H2"));
    w.select({h2}, 1);
    const QRectF hr = c->objectRect(h2);
    const QRectF titleArea = c->bandArea(titleBand);
    // The press is 10 pixels inside H2's corner. The release keeps the same x and lands 2 mm plus
    // those 10 pixels below the title band's top, so the object's top ends inside the title band.
    drag(c, hr.topLeft() + QPointF(10, 10), QPointF(hr.left() + 10, titleArea.top() + 2 * ppm + 10));
    QCOMPARE(w.report().bands[1].objects.size(), 1);
    // After the move the header keeps only H1, and H2 is the last object of the title band.
    QVERIFY(w.report().findObject(QStringLiteral("H2")) == &w.report().bands[0].objects.last());

    // band height by its bottom edge
    const QRectF hdr = c->bandArea(1);
    // Pulling the header's bottom edge down 3 mm takes its height from 7 to 10.
    drag(c, QPointF(hdr.center().x(), hdr.bottom()), QPointF(hdr.center().x(), hdr.bottom() + 3 * ppm));
    QCOMPARE(w.report().bands[1].height, 10.0);

    saveShot(&w, QStringLiteral("designer.png"));
    // After saving, the window reports no unsaved changes and remembers that it has saved once.
    QVERIFY(w.save());
    QVERIFY(!w.isModified());
    QVERIFY(w.savedOnce());
    w.close();

    // the next preview shows the change
    ReportHost again;
    QVERIFY(again.loadFromFile(path));
    // The same tables are bound to a fresh host loaded from the saved file, so what is checked
    // comes only from the saved template.
    d.attach(again);
    QVERIFY(again.prepare(true));
    const PreparedPage &p = again.prepared().pages.first();
    QVERIFY(p.texts().contains(QStringLiteral("客户：栖墨广告")));
    bool moved = false;
    for (const PreparedItem &it : p.items)
        if (it.object().name == QStringLiteral("Code")) moved = qFuzzyCompare(it.geom.left(), 10.0 + 20.0) && qFuzzyCompare(it.geom.width(), 90.0);
    QVERIFY(moved);
}

void TestReportUi::designerFieldTreeListsDatasets()
{
    ReportHost host;
    Report r;
    QVERIFY(readTemplate(kXml, r));
    host.setReport(r);
    Data d(1);
    d.attach(host);
    FunctionRegistry f;
    // The function does nothing; only its name, signature and description matter here, for listing
    // it in the field tree.
    f.add(QStringLiteral("AmtToCN"), [](const QVariantList &) { return QVariant(); }, QStringLiteral("function AmtToCN(dAmt: Double): String;"),
          QStringLiteral("小写金额转大写"));
    host.functions() = f;
    DesignerWindow w(host);
    QTreeWidget *t = w.fieldTree();
    // Datasets are top-level items, and each field's UserRole data holds the bracketed expression
    // that is inserted when the field is dropped.
    QCOMPARE(t->topLevelItem(0)->text(0), QStringLiteral("frxDBDataset1"));
    QCOMPARE(t->topLevelItem(0)->child(0)->data(0, Qt::UserRole).toString(), QStringLiteral("[frxDBDataset1.\"单据编号\"]"));
    // Child 1 of the second dataset is its second field, 金额.
    QCOMPARE(t->topLevelItem(1)->child(1)->data(0, Qt::UserRole).toString(), QStringLiteral("[frxDBDataset2.\"金额\"]"));
    bool fn = false;
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        for (int k = 0; k < t->topLevelItem(i)->childCount(); ++k)
            fn = fn || t->topLevelItem(i)->child(k)->data(0, Qt::UserRole).toString().startsWith(QStringLiteral("[AmtToCN("));
    QVERIFY(fn);
}

// The preview draws a page as one image as long as the image stays within a bound of pixels;
// a larger page at its zoom (a long thin page at the default page width, a huge page at 100%)
// is drawn in parts, only those in view, each within the bound. Normal bills keep one image.
void TestReportUi::previewPageImageBoundedByPixels_data()
{
    QTest::addColumn<QString>("page");
    // Zoom 0 leaves the view at its default zoom, without calling setZoom.
    QTest::addColumn<int>("zoom");          // percent; 0: the default, page width
    QTest::addColumn<bool>("oneImage");
    QTest::newRow("20 x 5000 mm at page width") << QStringLiteral("paper=\"Custom\" width=\"20\" height=\"5000\" left=\"1\" right=\"1\"") << 0 << false;
    QTest::newRow("5000 x 5000 mm at 100%") << QStringLiteral("paper=\"Custom\" width=\"5000\" height=\"5000\"") << 100 << false;
    QTest::newRow("20 x 5000 mm at 800%") << QStringLiteral("paper=\"Custom\" width=\"20\" height=\"5000\" left=\"1\" right=\"1\"") << 800 << false;
    QTest::newRow("A4 at page width") << QStringLiteral("paper=\"A4\"") << 0 << true;
    QTest::newRow("A5 landscape at 100%") << QStringLiteral("paper=\"A5\" orientation=\"landscape\"") << 100 << true;
    QTest::newRow("241 x 140 at 150%") << QStringLiteral("paper=\"241x140\"") << 150 << true;
}

void TestReportUi::previewPageImageBoundedByPixels()
{
    QFETCH(QString, page);
    QFETCH(int, zoom);
    QFETCH(bool, oneImage);
    // The error log is removed first, so VERIFY_ERROR_LOG_EMPTY at the end sees only what this
    // case wrote.
    QFile::remove(ErrorLogPath());
    const QString xml = QStringLiteral("<report><page %1/><band type=\"ReportTitle\" name=\"T\" height=\"12\">"
                                       "<text name=\"Top\" left=\"0\" top=\"0\" width=\"18\" height=\"10\" size=\"14\" bold=\"1\" frame=\"all\">顶部</text>"
                                       "<richtext name=\"R\" left=\"0\" top=\"0\" width=\"18\" height=\"10\"><![CDATA[<b>富</b>]]></richtext>"
                                       "</band></report>").arg(page);
    Report r;
    QString err;
    QVERIFY2(readTemplate(xml.toUtf8(), r, &err), qPrintable(err));
    PreparedReport prepared;
    // The page is prepared with no data and no functions; it holds only the framed text and the
    // rich text from the template.
    QVERIFY2(prepareReport(r, DataSources(), FunctionRegistry(), {}, prepared, &err), qPrintable(err));
    PageView v;
    v.setReport(&prepared);
    v.resize(1000, 700);
    if (zoom > 0) v.setZoom(zoom / 100.0);
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    const QImage shot = v.viewport()->grab().toImage();
    // The page's size in device pixels: logical width times height, times the device pixel ratio
    // squared. An 800×600 page at ratio 2 is 480000 × 4 = 1920000.
    const qint64 pagePixels = qint64(v.pageRect(0).width()) * v.pageRect(0).height() * v.devicePixelRatioF() * v.devicePixelRatioF();
    QVERIFY(v.largestImagePixels() > 0);
    QVERIFY2(v.largestImagePixels() <= PageView::kMaxPageImagePixels, qPrintable(QString::number(v.largestImagePixels())));
    // A page that fits the bound is drawn as one image exactly its size. A larger page is drawn in
    // parts, each part smaller than the whole page.
    if (oneImage) QCOMPARE(v.largestImagePixels(), pagePixels);
    else QVERIFY(v.largestImagePixels() < pagePixels);
    // What is in view is drawn: the frame and the text at the top of the page.
    const QRect shown = v.pageRect(0).translated(-v.horizontalScrollBar()->value(), -v.verticalScrollBar()->value())
                            .adjusted(2, 2, -2, -2).intersected(shot.rect());
    int ink = 0;
    for (int y = shown.top(); y <= shown.bottom(); ++y)
        for (int x = shown.left(); x <= shown.right(); ++x)
            if (qGray(shot.pixel(x, y)) < 60) ++ink;
    // More than 50 dark pixels (grey below 60) show that the frame and the text in view were
    // actually drawn.
    QVERIFY(ink > 50);
    // Each run of characters other than letters and digits in the row name becomes '-'. "20 x 5000
    // mm at 800%" becomes "20-x-5000-mm-at-800-".
    saveShot(&v, QStringLiteral("preview-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("[^0-9A-Za-z]+")), QStringLiteral("-"))));
    VERIFY_ERROR_LOG_EMPTY();
}

// A page drawn in parts looks as the page drawn whole, also where the parts meet.
void TestReportUi::previewTilesLookLikeTheWholePage()
{
    const PreparedReport prepared = preparedSample(12);
    PageView v;
    v.setReport(&prepared);
    v.resize(1000, 700);
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    // The grab is compared pixel by pixel with a reference drawn at logical size, which only lines
    // up when one logical pixel is one device pixel.
    if (v.devicePixelRatioF() != 1.0) QSKIP("compares device pixels one to one");
    v.setZoom(8);
    const QRect page = v.pageRect(0);
    // Zoom 8 makes the page bigger than the bound, so the view must draw it in parts, and their
    // seams are what this test looks at.
    QVERIFY(qint64(page.width()) * page.height() > PageView::kMaxPageImagePixels);
    // In view: the first lines' names, across the parts' edges at 1024 pixels.
    v.horizontalScrollBar()->setValue(page.left() + 300);
    v.verticalScrollBar()->setValue(page.top() + 900);
    const QImage shot = v.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(v.largestImagePixels() <= PageView::kMaxPageImagePixels);

    QImage whole(page.size(), QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::white);
    {
        QPainter p(&whole);
        RenderOptions ro;
        // The reference uses the same pixels per mm as the view (logical dpi / 25.4 times the
        // zoom), so it lines up with the view pixel for pixel.
        ro.pixelsPerMm = v.logicalDpiY() / 25.4 * v.zoom();
        renderPage(p, prepared.pages.first(), ro);
    }
    const QImage ref = whole.convertToFormat(QImage::Format_RGB32);
    // Where the page's top-left corner sits in the viewport after scrolling. Subtracting it from a
    // viewport pixel gives the matching pixel on the page.
    const QPoint at = page.topLeft() - QPoint(v.horizontalScrollBar()->value(), v.verticalScrollBar()->value());
    int differ = 0, inked = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QPoint pp(x - at.x(), y - at.y());
            // The outermost pixel row and column of the page are skipped, as are viewport pixels
            // outside the page.
            if (pp.x() < 1 || pp.y() < 1 || pp.x() >= page.width() - 1 || pp.y() >= page.height() - 1) continue;
            // (antialiased edges on the parts' seams may round a few levels apart)
            const QRgb a = shot.pixel(x, y), b = ref.pixel(pp);
            if (std::abs(qRed(a) - qRed(b)) > 8 || std::abs(qGreen(a) - qGreen(b)) > 8 || std::abs(qBlue(a) - qBlue(b)) > 8)
                ++differ;
            // Counting dark reference pixels makes sure the view really shows text, so zero
            // differences cannot come from comparing blank paper.
            if (qGray(ref.pixel(pp)) < 100) ++inked;
        }
    QVERIFY(inked > 1000);
    QCOMPARE(differ, 0);
}

// The paper lists of 页面设置 and of the designer show Chinese names (美国信纸, 美国法律用纸,
// 自定义); the page keeps the paper's stored name.
void TestReportUi::paperListsNameThePapersInChinese()
{
    // Two ASCII letters in a row count as a Latin name. "A4" passes because it has only one
    // letter; "Letter" would not.
    const QRegularExpression latin(QStringLiteral("[A-Za-z]{2,}"));
    auto check = [&latin](QComboBox *box, const QString &where) {
        QVERIFY2(box, qPrintable(where));
        // The stored paper name stays in the item data, so lookups by "Letter", "Legal" and
        // "Custom" work whatever text is shown.
        QVERIFY2(box->findData(QStringLiteral("Letter")) >= 0, qPrintable(where));
        for (int i = 0; i < box->count(); ++i)
            QVERIFY2(!box->itemText(i).contains(latin), qPrintable(where + QStringLiteral(": ") + box->itemText(i)));
        QVERIFY(box->itemText(box->findData(QStringLiteral("Letter"))).startsWith(QStringLiteral("美国信纸")));
        QVERIFY(box->itemText(box->findData(QStringLiteral("Legal"))).startsWith(QStringLiteral("美国法律用纸")));
        QCOMPARE(box->itemText(box->findData(QStringLiteral("Custom"))), QStringLiteral("自定义"));
    };
    PageSettings letter;
    letter.setPaper(QStringLiteral("Letter"));
    PageSetupDialog dialog(letter);
    auto *paper = dialog.findChild<QComboBox *>(QStringLiteral("paper"));
    check(paper, QStringLiteral("页面设置"));
    QCOMPARE(paper->currentData().toString(), QStringLiteral("Letter"));
    // Opening the dialog on Letter selects that entry and leaves the settings' paper as the stored
    // name, not the Chinese label.
    QCOMPARE(dialog.settings().paper, QStringLiteral("Letter"));

    ReportHost host;
    Report r;
    QVERIFY(readTemplate(kXml, r));
    host.setReport(r);
    DesignerWindow w(host);
    QComboBox *designerPaper = nullptr;
    // The designer's paper box has no name to look it up by, so it is found as the combo holding
    // "Legal". If several do, the last one is used.
    for (QComboBox *b : w.findChildren<QComboBox *>())
        if (b->findData(QStringLiteral("Legal")) >= 0)
            designerPaper = b;
    check(designerPaper, QStringLiteral("designer"));
}

// The box telling a preparation's problems stays within its screen's available area, its 确定
// on the screen, and says how many problems there were in all, for many problems and for
// problems naming long expressions and file names.
void TestReportUi::problemsBoxFitsTheScreen_data()
{
    QTest::addColumn<int>("names");        // unknown variables the memo names
    QTest::addColumn<int>("nameLength");   // characters of each name
    QTest::newRow("20000 problems") << 20000 << 6;
    QTest::newRow("an expression of 5 KB") << 1 << 5000;
    QTest::newRow("8 names of 200000 characters") << 8 << 200000;
    QTest::newRow("20 expressions of 5 KB") << 20 << 5000;
    QTest::newRow("an expression of a million characters") << 1 << 1000 * 1000;
}

void TestReportUi::problemsBoxFitsTheScreen()
{
    QFETCH(int, names);
    QFETCH(int, nameLength);
    QFile::remove(ErrorLogPath());
    QString memo;
    for (int i = 0; i < names; ++i) {
        const QString n = QStringLiteral("V%1_").arg(i);
        // Each name is "V<i>_" padded with a repeated character up to nameLength. For i = 0 and
        // length 6 that is 3 characters plus 3 of padding. "V19999_" is already 7 characters, so
        // std::max stops the padding count from going negative.
        memo += QLatin1Char('[') + n + QString(std::max(0, nameLength - int(n.size())), QChar(0x540D)) + QLatin1Char(']');
    }
    const QString xml = QStringLiteral("<report><page paper=\"A4\"/><band type=\"ReportTitle\" name=\"T\" height=\"12\">"
                                       "<text name=\"M\" left=\"0\" top=\"0\" width=\"80\" height=\"10\">%1</text>"
                                       "</band></report>")
                            .arg(memo);
    Report r;
    QString err;
    QVERIFY2(readTemplate(xml.toUtf8(), r, &err), qPrintable(err));
    PreparedReport prepared;
    QVERIFY2(prepareReport(r, DataSources(), FunctionRegistry(), {}, prepared, &err), qPrintable(err));
    // Each bracketed name is one unknown variable, so the total number of problems equals names.
    QCOMPARE(problemsTotal(prepared.problems), names);

    // told through the program's own box, not the test's handler
    setReportMessageHandler(nullptr);
    QString text;
    QRect box, okButton, available;
    bool seen = false;
    // reportMessage shows a modal box and blocks, so this zero-delay timer fires inside the box's
    // event loop. It reads the geometry and clicks OK to return. If no message box is active it
    // does nothing, and the seen check fails.
    QTimer::singleShot(0, this, [&] {
        auto *mb = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!mb) return;
        seen = true;
        text = mb->text();
        box = mb->frameGeometry();
        QAbstractButton *ok = mb->button(QMessageBox::Ok);
        okButton = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
        available = mb->screen()->availableGeometry();
        saveShot(mb, QStringLiteral("problems-%1.png").arg(names));
        ok->click();
    });
    reportMessage(nullptr, problemsMessage(prepared.problems));
    QVERIFY(seen);
    QVERIFY2(box.height() <= available.height(), qPrintable(QStringLiteral("%1 > %2").arg(box.height()).arg(available.height())));
    QVERIFY2(box.width() <= available.width(), qPrintable(QStringLiteral("%1 > %2").arg(box.width()).arg(available.width())));
    QVERIFY(available.contains(okButton));
    QVERIFY(text.startsWith(QStringLiteral("报表有以下问题，打印出的内容可能不完整：\r\n1. 未知的变量 V0_")));
    // Above 8 problems the list is cut short, and the last line gives the full count.
    if (names > 8) QVERIFY2(text.endsWith(QStringLiteral("……等共%1个问题").arg(names)), qPrintable(text.right(100)));
    // Every line, long expressions and file names included, is cut to kMaxProblemChars plus at
    // most 6 more characters.
    for (const QString &line : text.split(QStringLiteral("\r\n"))) QVERIFY(line.size() <= kMaxProblemChars + 6);
    VERIFY_ERROR_LOG_EMPTY();
}

QTEST_MAIN(TestReportUi)
#include "tst_report_ui.moc"

// The bill hosts with the sale bill and the outsourcing order on real data files, offscreen:
// a stored pending bill opened as the queries open it (修改单据) takes a typed quantity in its
// lines whichever of its two loads arrives first, an audited or voided one stays locked; and
// closing a host (Esc, 退出, the window's close) asks before unsaved changes are dropped, and
// only then; hosts opened and closed quickly, several at once, leave nothing in the error log.
#include "ErrorLogText.h"
#include "MasterDataTestData.h"
#include "TestSupport.h"
#include "bills/BillFixture.h"
#include "sales/SaleFrameFixture.h"

#include "billframe/AA_ModalAdd1.h"
#include "billframe/AA_ModalEdit1.h"
#include "billframe/BillFrameBase.h"
#include "core/Globals.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"
#include "outsourcing/OT_OutInfo1.h"
#include "platform/grid/DataGrid.h"
#include "platform/ui/PopupEdit.h"
#include "sales/SS_SaleInfo1.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSemaphore>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <memory>

namespace {

enum : int { kCustomer = 11, kSupplier = 12 };
enum LoadOrder { kAsItComes, kHeaderWhileLinesLoad, kHeaderAfterLines };
enum CloseWay { kEsc, kExitButton, kWindowClose };
enum Change { kNothing, kHeaderTyped, kLineChanged };

const QString kAsk = QStringLiteral("单据尚未保存，是否放弃修改？");

// Answers every question box that opens with the next answer (Yes when none is left), noting
// its title and text.
class QuestionDriver : public QObject {
public:
    QList<bool> answers;
    QStringList seen;   // "title|text"
    QString shotName;   // with VEL_SHOT_DIR set: the screen with the next box, saved under this name
    QuestionDriver()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this]() { poll(); });
        m_timer.start();
    }

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box == m_last)
            return;
        m_last = box;
        seen << box->windowTitle() + QLatin1Char('|') + box->text();
        if (!shotName.isEmpty() && !shotDir().isEmpty()) {
            QTest::qWait(300);
            QGuiApplication::primaryScreen()->grabWindow(0).save(shotDir() + QLatin1Char('/') + shotName + QStringLiteral(".png"));
            shotName.clear();
        }
        const bool yes = answers.isEmpty() ? true : answers.takeFirst();
        QAbstractButton *b = box->button(yes ? QMessageBox::Yes : QMessageBox::No);
        if (!b)
            b = box->buttons().value(0);
        QTimer::singleShot(0, b, [b]() { b->click(); });
    }
    QTimer m_timer;
    QPointer<QMessageBox> m_last;
};

// Holds one of the two opening loads of a frame until the other has arrived.
struct LoadOrderGate {
    QSemaphore gate;
    explicit LoadOrderGate(int order)
    {
        using S = TBillFrameBase::LoadStep;
        TBillFrameBase::LoadStepHook = [this, order](S step) {
            if (order == kHeaderWhileLinesLoad) {
                // The lines' load keeps the frame disabled until the header is shown.
                if (step == S::LinesBusy)
                    gate.tryAcquire(1, 10000);
                else if (step == S::HeaderShown)
                    gate.release();
            } else if (order == kHeaderAfterLines) {
                if (step == S::HeaderRead)
                    gate.tryAcquire(1, 10000);
                else if (step == S::LinesDone)
                    gate.release();
            }
        };
    }
    ~LoadOrderGate() { TBillFrameBase::LoadStepHook = nullptr; }
};

TBillFrameBase *frameOf(QWidget *host)
{
    if (auto *add = qobject_cast<TFrm_AA_ModalAdd1 *>(host))
        return static_cast<TBillFrameBase *>(add->Frame());
    if (auto *edit = qobject_cast<TFrm_AA_ModalEdit1 *>(host))
        return static_cast<TBillFrameBase *>(edit->Frame());
    return nullptr;
}

// A new-bill window of the kind (in the MDI area when one is given, else on its own and freed
// when it closes), shown, with its frame's loads done; f stays null on a failure.
void openNewBillWindow(int kind, QPointer<TFrm_AA_ModalAdd1> &host, TBillFrameBase *&f, QMdiArea *area = nullptr)
{
    iNewBillKind = kind;
    host = new TFrm_AA_ModalAdd1;
    if (area) {
        area->addSubWindow(host)->show();
    } else {
        host->setAttribute(Qt::WA_DeleteOnClose);
        host->show();
    }
    TBillFrameBase *frame = nullptr;
    QTRY_VERIFY((frame = frameOf(host)) != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!frame->IsBusy(), 20000);
    f = frame;
}

// Types a one-digit quantity into the first line as a clerk does: the key opens the cell's
// editor, Enter writes it. False when the grid opened no editor.
bool typeQuantity(TBillFrameBase *f, char digit)
{
    vgrid::DataGrid *g = f->cxGrid2;
    const int col = g->columnIndex(QStringLiteral("qty"));
    if (col < 0 || f->DetailTable().isEmpty())
        return false;
    g->setCurrentRow(0, col);
    QTableView *v = g->view();
    QTest::keyClick(v, digit);
    QLineEdit *editor = nullptr;
    for (QLineEdit *e : v->viewport()->findChildren<QLineEdit *>())
        if (e->isVisible())
            editor = e;
    if (!editor)
        return false;
    QTest::keyClick(editor, Qt::Key_Return);
    return true;
}

// Closes the host the way given; the frame's own 退出, Esc in a header box, or the window's close.
void closeBy(QWidget *host, int way)
{
    TBillFrameBase *f = frameOf(host);
    switch (way) {
    case kEsc:
        QTest::keyClick(f->Edit4, Qt::Key_Escape);
        break;
    case kExitButton:
        f->BitBtn3->click();
        break;
    default:
        if (auto *sub = qobject_cast<QMdiSubWindow *>(host->parentWidget()))
            sub->close();
        else
            host->close();
        break;
    }
}

void makeChange(TBillFrameBase *f, int change)
{
    if (change == kHeaderTyped) {
        f->Edit4->clear();
        QTest::keyClicks(f->Edit4, QStringLiteral("East 1"));
    } else if (change == kLineChanged) {
        if (f->DetailTable().isEmpty())
            f->SpBtAdd->click();   // 添加: a new bill's first line
        else
            QVERIFY(typeQuantity(f, '7'));
    }
}

} // namespace

class TestBillHosts : public QObject {
    Q_OBJECT
    std::unique_ptr<TestProgramDir> m_dir;
    int m_saleId = 0;
    int m_outId = 0;

    int storedBill(int kind) const { return kind == kSaleBillFrame ? m_saleId : m_outId; }
    QString masterTable(int kind) const { return kind == kSaleBillFrame ? QStringLiteral("ss_sale") : QStringLiteral("ot_out"); }
    QString masterKey(int kind) const { return kind == kSaleBillFrame ? QStringLiteral("saleid") : QStringLiteral("outid"); }

    // Opens the stored bill as the queries' 修改单据 does (modal) and runs inside on it once its
    // loads are done; a dialog still open afterwards is closed without a question.
    int openAsTheQueryDoes(int kind, int state, const std::function<void(TFrm_AA_ModalEdit1 *, TBillFrameBase *)> &inside)
    {
        QTimer::singleShot(0, [&]() {
            TFrm_AA_ModalEdit1 *dlg = nullptr;
            QTRY_VERIFY((dlg = qobject_cast<TFrm_AA_ModalEdit1 *>(QApplication::activeModalWidget())) != nullptr);
            QPointer<TFrm_AA_ModalEdit1> alive(dlg);
            auto *f = static_cast<TBillFrameBase *>(dlg->Frame());
            [&]() {
                QTRY_VERIFY_WITH_TIMEOUT(!f->IsBusy(), 20000);
                QTRY_VERIFY_WITH_TIMEOUT(!f->FDM_Master1.isEmpty(), 20000);
                inside(dlg, f);
            }();
            if (alive && alive->isVisible()) {
                TBillFrameBase::QuestionHook = [](const QString &) { return true; };
                alive->reject();
                TBillFrameBase::QuestionHook = nullptr;
            }
        });
        return ShowBillEditDialog(kind, storedBill(kind), state, nullptr);
    }

private slots:
    void initTestCase() { EnsureWaitWindow(); }
    void init()
    {
        m_dir = std::make_unique<TestProgramDir>();
        QVERIFY2(m_dir->ok(), qPrintable(m_dir->error()));
        sfx::standardSettings();
        RegisterSaleBillFrame();
        RegisterOutsourcingBillFrame();
        fx::addPartner(kCustomer, QStringLiteral("东方广告"), true);
        fx::addPartner(kSupplier, QStringLiteral("快印坊"), false);
        m_saleId = int(fx::newBill(true, kCustomer, {fx::Line{QStringLiteral("海报"), 2, 10}, fx::Line{QStringLiteral("展架"), 1, 30}}).id);
        m_outId = int(fx::newBill(false, kSupplier, {fx::Line{QStringLiteral("喷绘"), 3, 5}}).id);
        QVERIFY(m_saleId > 0 && m_outId > 0);
        TBillFrameBase::QuestionHook = nullptr;
        TBillFrameBase::InfoHook = nullptr;
    }
    void cleanup()
    {
        QVERIFY(WaitForAllWorkers(20000));
        TBillFrameBase::QuestionHook = nullptr;
        TBillFrameBase::InfoHook = nullptr;
        TBillFrameBase::LoadStepHook = nullptr;
        iNewBillKind = 0;
        m_dir.reset();
    }

    // 修改单据 of a pending bill, three times in a row in each load order: the lines take a typed
    // quantity, 添加 and 删除 are on; an audited or voided bill opens locked in every order.
    void storedBillLinesFollowTheBillState_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("order");
        QTest::addColumn<int>("state");
        const QList<QPair<int, const char *>> kinds = {{kSaleBillFrame, "sale"}, {kOutsourcingBillFrame, "order"}};
        const QList<QPair<int, const char *>> orders = {
            {kAsItComes, "as it comes"}, {kHeaderWhileLinesLoad, "header while lines load"}, {kHeaderAfterLines, "header after lines"}};
        for (const auto &k : kinds)
            for (const auto &o : orders)
                for (int state : {0, 1, 2})
                    QTest::addRow("%s, %s, state %d", k.second, o.second, state) << k.first << o.first << state;
    }
    void storedBillLinesFollowTheBillState()
    {
        QFETCH(int, kind);
        QFETCH(int, order);
        QFETCH(int, state);
        fx::exec(QStringLiteral("update ") + masterTable(kind) + QStringLiteral(" set billstate=? where ") + masterKey(kind)
                     + QStringLiteral("=?"),
                 {state, storedBill(kind)});
        const int times = state == 0 ? 3 : 1;
        for (int i = 0; i < times; ++i) {
            LoadOrderGate gate(order);
            QuestionDriver answers;
            bool checked = false;
            openAsTheQueryDoes(kind, state, [&](TFrm_AA_ModalEdit1 *dlg, TBillFrameBase *f) {
                QCOMPARE(dlg->windowTitle(), state == 0 ? QStringLiteral("修改单据") : QStringLiteral("单据明细"));
                QVERIFY(f->DetailTable().rowCount() > 0);
                const bool pending = state == 0;
                QCOMPARE(f->BitBtn1->isEnabled(), pending);
                QCOMPARE(f->SpBtAdd->isEnabled(), pending);
                QCOMPARE(f->SpBtDelete->isEnabled(), pending);
                QCOMPARE(f->N3->isEnabled(), pending);
                QCOMPARE(f->cxGrid2->isReadOnly(), !pending);
                QCOMPARE(typeQuantity(f, char('4' + i)), pending);
                if (i == 0 && order == kHeaderWhileLinesLoad && !shotDir().isEmpty()) {
                    QTest::qWait(300);
                    dlg->grab().save(shotDir() + QStringLiteral("/edit_%1_state%2.png").arg(kind).arg(state));
                }
                if (pending)
                    QCOMPARE(f->DetailTable().value(0, QStringLiteral("qty")).toDouble(), double(4 + i));
                else
                    QVERIFY(f->DetailTable().value(0, QStringLiteral("qty")).toDouble() != double(4 + i));
                checked = true;
            });
            QVERIFY(checked);
        }
    }

    // Closing a host: without changes at once, with changes only after the question; No keeps
    // the window and what was typed, Yes drops it.
    void closeAsksOnlyWithChanges_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("newBill");
        QTest::addColumn<int>("way");
        QTest::addColumn<int>("change");
        const QList<QPair<int, const char *>> kinds = {{kSaleBillFrame, "sale"}, {kOutsourcingBillFrame, "order"}};
        const QList<QPair<int, const char *>> ways = {{kEsc, "Esc"}, {kExitButton, "exit button"}, {kWindowClose, "window close"}};
        const QList<QPair<int, const char *>> changes = {{kNothing, "nothing"}, {kHeaderTyped, "header typed"}, {kLineChanged, "line"}};
        for (const auto &k : kinds)
            for (bool isNew : {true, false})
                for (const auto &w : ways)
                    for (const auto &c : changes)
                        QTest::addRow("%s, %s, %s, %s", k.second, isNew ? "new" : "edit", w.second, c.second)
                            << k.first << isNew << w.first << c.first;
    }
    void closeAsksOnlyWithChanges()
    {
        QFETCH(int, kind);
        QFETCH(bool, newBill);
        QFETCH(int, way);
        QFETCH(int, change);
        const QStringList asked = change == kNothing ? QStringList() : QStringList{QStringLiteral("询问|") + kAsk};
        if (newBill) {
            // The new-bill window as the main window holds it: an MDI child.
            QMdiArea area;
            area.resize(1200, 760);
            area.show();
            QPointer<TFrm_AA_ModalAdd1> host;
            TBillFrameBase *f = nullptr;
            openNewBillWindow(kind, host, f, &area);
            QVERIFY(f);
            QPointer<QMdiSubWindow> sub = qobject_cast<QMdiSubWindow *>(host->parentWidget());
            QVERIFY(sub);
            QVERIFY(!f->HasUnsavedChanges());
            makeChange(f, change);
            QCOMPARE(f->HasUnsavedChanges(), change != kNothing);
            QuestionDriver answers;
            if (change == kHeaderTyped && way == kExitButton)
                answers.shotName = kind == kSaleBillFrame ? QStringLiteral("close_question_sale") : QStringLiteral("close_question_order");
            if (change != kNothing) {
                answers.answers = {false};
                closeBy(host, way);
                QCOMPARE(answers.seen, asked);
                QVERIFY(sub && sub->isVisible());
                QVERIFY(f->HasUnsavedChanges());
                answers.seen.clear();
                answers.answers = {true};
            }
            closeBy(host, way);
            QCOMPARE(answers.seen, asked);
            QTRY_VERIFY(!sub);
        } else {
            QuestionDriver answers;
            bool sawSecondTry = true;
            const int saved = openAsTheQueryDoes(kind, 0, [&](TFrm_AA_ModalEdit1 *dlg, TBillFrameBase *f) {
                QVERIFY(!f->HasUnsavedChanges());
                makeChange(f, change);
                QCOMPARE(f->HasUnsavedChanges(), change != kNothing);
                if (change != kNothing) {
                    sawSecondTry = false;
                    answers.answers = {false};
                    closeBy(dlg, way);
                    QCOMPARE(answers.seen, asked);
                    QVERIFY(dlg->isVisible());
                    answers.seen.clear();
                    answers.answers = {true};
                    sawSecondTry = true;
                }
                closeBy(dlg, way);
                QCOMPARE(answers.seen, asked);
                QVERIFY(!dlg->isVisible());
            });
            QVERIFY(sawSecondTry);
            QCOMPARE(saved, 0);
            QCOMPARE(fx::count(QStringLiteral("select count(*) from ") + masterTable(kind)
                                   + QStringLiteral(" where adr='East 1'")),
                     0LL);
        }
    }

    // A bill just saved has nothing left to ask about: the new-bill window (now on the next
    // bill) and the edit dialog (closed by its save) go without a question.
    void savedBillClosesAtOnce_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("sale") << int(kSaleBillFrame);
        QTest::newRow("order") << int(kOutsourcingBillFrame);
    }
    void savedBillClosesAtOnce()
    {
        QFETCH(int, kind);
        QuestionDriver answers;
        {
            QPointer<TFrm_AA_ModalAdd1> host;
            TBillFrameBase *f = nullptr;
            openNewBillWindow(kind, host, f);
            QVERIFY(f);
            f->Box_Company->setTag(kind == kSaleBillFrame ? kCustomer : kSupplier);
            f->Box_Company->setText(QStringLiteral("某单位"));
            vdb::MemTable &lines = f->DetailTable();
            lines.append();
            lines.setFieldValue(QStringLiteral("goodsid"), 1);
            lines.setFieldValue(QStringLiteral("name"), QStringLiteral("喷绘"));
            lines.setFieldValue(QStringLiteral("qty"), 2);
            lines.setFieldValue(QStringLiteral("price"), 5);
            lines.post();
            QVERIFY(f->HasUnsavedChanges());
            QSignalSpy done(f, &TBillFrameBase::saveFinished);
            f->BitBtn1Click();
            QTRY_VERIFY_WITH_TIMEOUT(done.count() == 1 && !f->IsBusy(), 20000);
            QCOMPARE(done.at(0).at(0).toString(), QString());
            QTRY_VERIFY_WITH_TIMEOUT(!f->IsBusy() && f->DetailTable().isEmpty(), 20000);
            QVERIFY(!f->HasUnsavedChanges());
            f->BitBtn3->click();
            QTRY_VERIFY(!host);
        }
        const int saved = openAsTheQueryDoes(kind, 0, [&](TFrm_AA_ModalEdit1 *dlg, TBillFrameBase *f) {
            f->Edit4->clear();
            QTest::keyClicks(f->Edit4, QStringLiteral("West 2"));
            f->BitBtn1Click();
            QTRY_VERIFY_WITH_TIMEOUT(!dlg->isVisible(), 20000);
        });
        QCOMPARE(saved, 1);
        QCOMPARE(answers.seen, QStringList());
        QCOMPARE(fx::count(QStringLiteral("select count(*) from ") + masterTable(kind) + QStringLiteral(" where adr='West 2'")), 1LL);
    }

    // A copied sale bill is only preset: it closes at once until the clerk changes it.
    void copiedBillIsNoChange()
    {
        CopySaleIdMaster = m_saleId;
        CopySaleIdDetail = m_saleId;
        QPointer<TFrm_AA_ModalAdd1> host;
        TBillFrameBase *f = nullptr;
        openNewBillWindow(kSaleBillFrame, host, f);
        QVERIFY(f);
        QTRY_VERIFY_WITH_TIMEOUT(f->DetailTable().rowCount() == 2 && f->PartnerId() == kCustomer, 20000);
        QVERIFY(!f->HasUnsavedChanges());
        QuestionDriver answers;
        QTest::keyClick(f->Edit4, Qt::Key_Escape);
        QTRY_VERIFY(!host);
        QCOMPARE(answers.seen, QStringList());
    }

    // 业务开单 and 外协开单, several windows at once, each closed at once or while its frame's
    // loads run, round after round; and frames deleted right after they are made. Every worker
    // ends and nothing reaches the error log.
    void billWindowsOpenAndCloseQuickly()
    {
        QFile::remove(ErrorLogPath());
        for (int round = 0; round < 8; ++round) {
            QList<QPointer<TFrm_AA_ModalAdd1>> hosts;
            for (int i = 0; i < 6; ++i) {
                iNewBillKind = i % 2 == 0 ? kSaleBillFrame : kOutsourcingBillFrame;
                auto *host = new TFrm_AA_ModalAdd1;
                host->setAttribute(Qt::WA_DeleteOnClose);
                host->show();   // makes the frame, which starts its loads
                QVERIFY(frameOf(host));
                hosts << host;
                if (i < 2)
                    host->close();
            }
            for (int kind : {kSaleBillFrame, kOutsourcingBillFrame})
                delete CreateBillFrame(kind, nullptr);
            QTest::qWait(round * 15);
            for (const QPointer<TFrm_AA_ModalAdd1> &host : std::as_const(hosts))
                if (host)
                    host->close();
            QTRY_VERIFY(std::none_of(hosts.cbegin(), hosts.cend(), [](const auto &h) { return !h.isNull(); }));
        }
        QVERIFY(WaitForAllWorkers(30000));
        VERIFY_ERROR_LOG_EMPTY();
    }
};

QTEST_MAIN(TestBillHosts)
#include "test_billhosts.moc"

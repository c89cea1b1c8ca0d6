// Bill numbers across windows on one data file, offscreen: two new-bill windows of a kind show
// the same drawn number and both save, each on its own connection; the second is stored under
// the next free number and its window shows it and says so once. A number typed by hand that
// another bill of the kind has, in a new bill or given to a stored one, is refused with nothing
// written and the window's content kept. Sale bills, outsourcing orders, receipts, payments and
// income and expense vouchers.
#include "ErrorLogText.h"
#include "bills/BillNumbers.h"
#include "charges/ChargeTestData.h"
#include "sales/SaleFrameFixture.h"

#include "billframe/BillFrameBase.h"
#include "bills/SaveRequest.h"
#include "charges/AC_ChargeEdit1.h"
#include "charges/AC_ChargeEdit2.h"
#include "core/BillLineCalc.h"
#include "outsourcing/OT_OutInfo1.h"
#include "sales/SS_SaleInfo1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <tuple>
#include <type_traits>

namespace {

// A window that saves something numbered, as the operator drives it.
struct NumberedWindow {
    virtual ~NumberedWindow() = default;
    virtual QLineEdit *codeBox() = 0;   // null: the window shows no number
    virtual void fill() = 0;            // what a save needs
    virtual void save() = 0;            // 保存, and the save over
    virtual bool canSave() = 0;
    virtual int lines() { return 0; }
};

template <class Frame>
struct FrameWindow : NumberedWindow {
    BillFrameHost<Frame> host;
    explicit FrameWindow(int billId) : host(billId ? 1 : 0, billId, 0) {}
    QLineEdit *codeBox() override { return host.frame->Edit1; }
    void fill() override
    {
        TBillFrameBase *f = host.frame;
        const bool sale = f->Side() == kSaleSide;
        f->Box_Company->setTag(sale ? ct::kCustomer : ct::kSupplier);
        f->Box_Company->setText(sale ? QStringLiteral("栖墨传媒") : QStringLiteral("恒达标识"));
        for (const auto &[goods, qty, price] : {std::tuple{int(sfx::kGoods), 3.0, 12.5}, std::tuple{int(sfx::kGoods), 1.0, 40.0}}) {
            vdb::MemTable g = sfx::goodsRow(goods);
            vdb::MemTable &l = f->DetailTable();
            l.append();
            FillGoodsLine(g, 0, l, f->Side(), f->PartnerId(), f->Pricing());
            l.setFieldValue(QStringLiteral("qty"), qty);
            l.setFieldValue(QStringLiteral("price"), price);
            l.post();
        }
    }
    void save() override
    {
        TBillFrameBase *f = host.frame;
        QSignalSpy done(f, &TBillFrameBase::saveFinished);
        f->BitBtn1Click();
        QTRY_VERIFY_WITH_TIMEOUT(done.count() == 1, 20000);
        host.settle();
    }
    bool canSave() override { return host.frame->BitBtn1->isEnabled(); }
    int lines() override { return host.frame->DetailTable().rowCount(); }
};

template <class Dialog>
struct ChargeWindow : NumberedWindow {
    std::unique_ptr<Dialog> d;
    explicit ChargeWindow(std::unique_ptr<Dialog> dialog) : d(std::move(dialog)) {}
    QLineEdit *codeBox() override
    {
        if constexpr (std::is_same_v<Dialog, TFrm_AC_ChargeEdit2>)
            return d->Edit1;
        return nullptr;
    }
    void fill() override { d->Edit13->setText(QStringLiteral("66")); }
    void save() override { ct::save(*d); }
    bool canSave() override { return d->BitBtn1->isEnabled(); }
};

// A new window of the kind, or the window of the stored record id; receipts and payments are
// entered against the audited bill given.
std::unique_ptr<NumberedWindow> openWindow(int kind, int id = 0, int bill = 0)
{
    switch (kind) {
    case bn::Sale: return std::make_unique<FrameWindow<TFrm_SS_SaleInfo1>>(id);
    case bn::Outsourcing: return std::make_unique<FrameWindow<TFrm_OT_OutInfo1>>(id);
    case bn::Receipt:
    case bn::Payment:
        return std::make_unique<ChargeWindow<TFrm_AC_ChargeEdit1>>(ct::openChargeDialog(kind == bn::Receipt ? 0 : 1, bill, id));
    default:
        return std::make_unique<ChargeWindow<TFrm_AC_ChargeEdit2>>(ct::openShown<TFrm_AC_ChargeEdit2>([=](TFrm_AC_ChargeEdit2 &d) {
            d.Mode = kind == bn::Income ? 0 : 1;
            d.ChargeId = id;
            d.EditFlag = id ? 1 : 0;
        }));
    }
}

// Closes every message box, noting its text and what the code box of the window being saved
// shows meanwhile.
class MessageWatcher : public QObject {
public:
    QStringList texts;
    QStringList codesShown;
    NumberedWindow *saving = nullptr;
    MessageWatcher()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this]() { poll(); });
        m_timer.start();
    }

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box == m_last)
            return;
        m_last = box;
        texts << box->text();
        codesShown << (saving && saving->codeBox() ? saving->codeBox()->text() : QString());
        if (!shotDir().isEmpty()) {   // VEL_SHOT_DIR: the box and the window it speaks for, to look at
            const QString name = shotDir() + QStringLiteral("/billnumber-%1-%2").arg(QString::fromUtf8(QTest::currentDataTag())).arg(++m_shots);
            QTest::qWait(200);
            box->grab().save(name + QStringLiteral("-box.png"));
            if (box->parentWidget())
                box->parentWidget()->window()->grab().save(name + QStringLiteral("-window.png"));
        }
        QTimer::singleShot(0, box, [box]() { box->done(QMessageBox::Ok); });
    }
    QTimer m_timer;
    QPointer<QMessageBox> m_last;
    int m_shots = 0;
};

// The number after a code of the shipped rules (a serial of four digits at its end).
QString nextOf(const QString &code)
{
    return code.left(code.size() - 4) + QStringLiteral("%1").arg(code.right(4).toInt() + 1, 4, 10, QLatin1Char('0'));
}

qlonglong lastKey(int kind)
{
    return fx::count(QStringLiteral("select max(") + bn::keyColumn(kind) + QStringLiteral(") from ") + bn::table(kind)
                     + QStringLiteral(" where ") + bn::kindCondition(kind));
}

} // namespace

class TestBillNumbers : public QObject {
    Q_OBJECT
    std::unique_ptr<ct::Shop> m_shop;

    void saveIn(MessageWatcher &w, NumberedWindow &win)
    {
        w.saving = &win;
        win.save();
        w.saving = nullptr;
    }

private slots:
    void init()
    {
        m_shop = std::make_unique<ct::Shop>();
        QVERIFY(m_shop->ok);
        sfx::standardSettings();
        sfx::addMasterData();
        RegisterSaleBillFrame();
        RegisterOutsourcingBillFrame();
        TBillFrameBase::InfoHook = nullptr;
        TBillFrameBase::QuestionHook = nullptr;
    }
    void cleanup()
    {
        QVERIFY(WaitForAllWorkers(20000));
        bEditBillCode = false;
        m_shop.reset();
    }

    void secondWindowGetsTheNextNumber_data()
    {
        QTest::addColumn<int>("first");    // saves first
        QTest::addColumn<int>("second");   // opened first, saves second
        using namespace bn;
        for (int k : {Sale, Outsourcing, Income, Expense})
            QTest::addRow("two %s windows", kindName(k)) << k << k;
        QTest::newRow("a receipt takes the income voucher's number") << int(Receipt) << int(Income);
        QTest::newRow("a payment takes the expense voucher's number") << int(Payment) << int(Expense);
    }
    // Both windows show the same number; the first to save keeps it, the second is stored under
    // the next one, shows it and is told once. Its number was drawn, so it is never refused.
    void secondWindowGetsTheNextNumber()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        bEditBillCode = false;
        const int bill = first == bn::Receipt || first == bn::Payment ? ct::auditedBill(first == bn::Receipt, 500) : 0;
        MessageWatcher watch;
        auto w2 = openWindow(second);
        auto w1 = openWindow(first, 0, bill);
        const QString shown = w2->codeBox()->text();
        QVERIFY(shown.endsWith(QStringLiteral("-0001")));
        if (w1->codeBox())
            QCOMPARE(w1->codeBox()->text(), shown);
        w1->fill();
        w2->fill();

        saveIn(watch, *w1);
        QCOMPARE(watch.texts, QStringList());
        QCOMPARE(bn::codeOf(first, lastKey(first)), shown);

        saveIn(watch, *w2);
        const QString next = nextOf(shown);
        QCOMPARE(watch.texts, QStringList{BillCodeChangedText(shown, next)});
        QCOMPARE(watch.texts.at(0), QStringLiteral("单据编号【") + shown + QStringLiteral("】已被其他单据占用，本单据已保存为【") + next
                                        + QStringLiteral("】。"));
        QCOMPARE(watch.codesShown, QStringList{next});
        QCOMPARE(bn::codeOf(second, lastKey(second)), next);
        QCOMPARE(bn::rowsOf(second), qlonglong(2));
        QCOMPARE(bn::codesGivenTwice(second), QStringList());
        QCOMPARE(bn::billsOffTheirLines(), QStringList());
        if (bn::isBill(second))   // the next new bill of the window follows on
            QCOMPARE(w2->codeBox()->text(), nextOf(next));
        else
            QCOMPARE(w2->codeBox()->text(), next);
        VERIFY_ERROR_LOG_EMPTY();
    }

    void typedNumberOfAnotherIsRefused_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("stored");   // the code of a stored record is changed (else a new one's)
        for (int k : {bn::Sale, bn::Outsourcing, bn::Income, bn::Expense})
            for (bool stored : {false, true})
                QTest::addRow("%s, %s", bn::kindName(k), stored ? "stored" : "new") << k << stored;
    }
    // With the number editable, a number that another record of the kind has is refused with
    // nothing written and the window as it was, so the operator types another and saves.
    void typedNumberOfAnotherIsRefused()
    {
        QFETCH(int, kind);
        QFETCH(bool, stored);
        bEditBillCode = true;
        const fx::Saved a = bn::saveNew(kind, QString(), false, ct::kCustomer, ct::kSupplier);
        const fx::Saved b = bn::saveNew(kind, QString(), false, ct::kCustomer, ct::kSupplier);
        QVERIFY(a.msg.isEmpty() && b.msg.isEmpty());
        MessageWatcher watch;
        auto w = openWindow(kind, stored ? int(b.id) : 0);
        QVERIFY(!w->codeBox()->isReadOnly());
        QCOMPARE(w->codeBox()->text(), stored ? b.code : nextOf(b.code));
        w->fill();
        const int lines = w->lines();
        w->codeBox()->setText(a.code);
        const qlonglong rows = bn::rowsOf(kind);
        const qlonglong logs = fx::count(QStringLiteral("select count(*) from xt_log"));

        saveIn(watch, *w);
        QCOMPARE(watch.texts, QStringList{BillCodeTakenText(a.code)});
        QCOMPARE(bn::rowsOf(kind), rows);
        QCOMPARE(fx::count(QStringLiteral("select count(*) from xt_log")), logs);
        QCOMPARE(bn::codeOf(kind, b.id), b.code);
        if (bn::isBill(kind))
            QCOMPARE(fx::count(QStringLiteral("select count(*) from ") + (kind == bn::Sale ? QStringLiteral("ss_saledetail") : QStringLiteral("ot_outdetail"))), 4);
        QCOMPARE(w->codeBox()->text(), a.code);
        QCOMPARE(w->lines(), lines);
        QVERIFY(w->canSave());

        w->codeBox()->setText(QStringLiteral("MY-8"));
        saveIn(watch, *w);
        QCOMPARE(watch.texts.size(), 1);
        const qlonglong saved = stored ? b.id : lastKey(kind);
        QCOMPARE(bn::codeOf(kind, saved), QStringLiteral("MY-8"));
        QCOMPARE(bn::rowsOf(kind), rows + (stored ? 0 : 1));
        QCOMPARE(bn::codesGivenTwice(kind), QStringList());
        QCOMPARE(bn::billsOffTheirLines(), QStringList());
        VERIFY_ERROR_LOG_EMPTY();
    }
};

QTEST_MAIN(TestBillNumbers)
#include "test_billnumbers.moc"

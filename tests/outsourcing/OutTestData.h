#pragma once
// Helpers of the outsourcing tests: suppliers, customers, goods with supplier prices, sale bills
// with lines made outside, outsourcing orders, and a driver that answers the modal windows a
// command opens (message boxes and the failed-records dialog), recording their texts.

#include "bills/BillFixture.h"
#include "MasterDataTestData.h"
#include "TestSupport.h"

#include "core/widgets/Clt_ShowBillInfo.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <functional>

namespace ot {

class ModalDriver : public QObject {
public:
    // The button pressed in a message box with this text (Yes for questions by default).
    std::function<QMessageBox::StandardButton(const QString &)> answer = [](const QString &) {
        return QMessageBox::Yes;
    };
    QStringList texts;      // message box texts, in order
    QStringList failures;   // texts of the failed-records dialogs

    ModalDriver()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this]() { poll(); });
        m_timer.start();
    }

private:
    void poll()
    {
        QWidget *m = QApplication::activeModalWidget();
        if (!m || m == m_last)
            return;
        if (auto *box = qobject_cast<QMessageBox *>(m)) {
            m_last = box;
            texts << box->text();
            QAbstractButton *btn = box->button(answer(box->text()));
            if (!btn)
                btn = box->button(QMessageBox::Ok);
            if (!btn)
                btn = box->buttons().value(0);
            QTimer::singleShot(0, btn, [btn]() { btn->click(); });
        } else if (auto *info = qobject_cast<TFrm_Clt_ShowBillInfo *>(m)) {
            m_last = info;
            failures << info->Memo1->toPlainText();
            QTimer::singleShot(0, info, [info]() { info->reject(); });
        }
    }
    QTimer m_timer;
    QPointer<QWidget> m_last;
};

inline void supplier(int id, const QString &name)
{
    fx::addPartner(id, name, false);
}

inline void customer(int id, const QString &name)
{
    fx::addPartner(id, name, true);
}

// An outsourcing order of the supplier with one line per amount; returns its outid.
inline int order(int supplierId, const QVector<double> &amounts, const QVector<qlonglong> &saleLines = {})
{
    QVector<fx::Line> lines;
    for (int i = 0; i < amounts.size(); ++i) {
        fx::Line l;
        l.work = QStringLiteral("文件%1").arg(i + 1);
        l.price = amounts[i];
        l.referSaleLine = i < saleLines.size() ? saleLines[i] : 0;
        lines << l;
    }
    const fx::Saved s = fx::newBill(false, supplierId, lines);
    return int(s.id);
}

inline void setDate(int outId, const QDate &d)
{
    fx::exec(QStringLiteral("update ot_out set billdate=? where outid=?"), {d.toString(Qt::ISODate), outId});
}

inline int state(int outId)
{
    return int(fx::count(QStringLiteral("select billstate from ot_out where outid=?"), {outId}));
}

inline int otFlag(qlonglong saleLine)
{
    return int(fx::count(QStringLiteral("select ot_flag from ss_saledetail where saledetailid=?"), {saleLine}));
}

// A sale bill of the customer whose lines are made outside (myprocessflag 1); state 0, 1 or 2.
// Returns the keys of its lines.
inline QVector<qlonglong> saleBill(int customerId, int lines, int billState, int goodsId = 1)
{
    QVector<fx::Line> ls;
    for (int i = 0; i < lines; ++i) {
        fx::Line l;
        l.work = QStringLiteral("稿件%1").arg(i + 1);
        l.qty = i + 2;
        l.price = 50;
        ls << l;
    }
    const fx::Saved s = fx::newBill(true, customerId, ls);
    fx::exec(QStringLiteral("update ss_saledetail set myprocessflag=1,goodsid=?,tablecode='CP01',d_width=2,d_height=1.5,"
                            "texture_name='PP纸',suserdef1='甲' where saleid=?"),
             {goodsId, s.id});
    fx::exec(QStringLiteral("update ss_sale set billstate=? where saleid=?"), {billState, s.id});
    QVector<qlonglong> keys;
    const vdb::MemTable t = fx::select(QStringLiteral("select saledetailid from ss_saledetail where saleid=? order by saledetailid"), {s.id});
    for (int r = 0; r < t.rowCount(); ++r)
        keys << t.value(r, 0).toLongLong();
    return keys;
}

} // namespace ot

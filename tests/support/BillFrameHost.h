#pragma once
// A bill frame in a host window for widget tests: shown, opened with the bill mode, key and
// state given, active, and with its background work done.
#include "billframe/BillFrameBase.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

template <class Frame>
struct BillFrameHost {
    QWidget host;
    Frame *frame = nullptr;
    explicit BillFrameHost(int billMode = 0, int billId = 0, int billState = 0)
    {
        host.resize(1100, 700);
        auto *l = new QVBoxLayout(&host);
        l->setContentsMargins(0, 0, 0, 0);
        frame = new Frame(&host);
        l->addWidget(frame);
        frame->BillMode = billMode;
        frame->BillId = billId;
        frame->BillState = billState;
        host.show();
        frame->InitBill();
        settle();
    }
    ~BillFrameHost() { settle(); }
    void settle() const
    {
        QTRY_VERIFY_WITH_TIMEOUT(!frame->IsBusy(), 20000);
        auto *w = const_cast<QWidget *>(&host);
        w->raise();
        w->activateWindow();
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
    }
};

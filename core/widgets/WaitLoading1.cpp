#include "WaitLoading1.h"

#include "ActivityIndicator.h"
#include "platform/ui/WindowHelpers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

TFrm_WaitLoading1 *Frm_WaitLoading1 = nullptr;

namespace {
const QColor kBackground(78, 124, 181);   // 11893838 as a Windows colour value

QString timeText(qint64 seconds)
{
    return QStringLiteral("用时") + QString::number(seconds) + QStringLiteral("秒");
}
} // namespace

TFrm_WaitLoading1::TFrm_WaitLoading1(QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Frm_WaitLoading1"));
    setWindowTitle(QStringLiteral("请稍候"));
    setFixedSize(450, 180);
    setWindowOpacity(234 / 255.0);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    setPalette(pal);
    setAttribute(Qt::WA_ShowWithoutActivating);

    GridPanel1 = new QWidget(this);
    GridPanel1->setObjectName(QStringLiteral("GridPanel1"));
    GridPanel1->setAutoFillBackground(true);
    GridPanel1->setPalette(pal);
    GridPanel1->setGeometry(0, 0, 450, 180);
    auto *grid = new QGridLayout(GridPanel1);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // Four columns of 25 %, 28 %, 28 % and 19 % of the width.
    grid->setColumnStretch(0, 25);
    grid->setColumnStretch(1, 28);
    grid->setColumnStretch(2, 28);
    grid->setColumnStretch(3, 19);
    grid->setColumnMinimumWidth(0, 450 * 25 / 100);
    grid->setColumnMinimumWidth(1, 450 * 28 / 100);
    grid->setColumnMinimumWidth(2, 450 * 28 / 100);
    grid->setColumnMinimumWidth(3, 450 * 19 / 100);

    ActivityIndicator1 = new TActivityIndicator(GridPanel1);
    ActivityIndicator1->setObjectName(QStringLiteral("ActivityIndicator1"));
    ActivityIndicator1->setFixedSize(64, 64);
    ActivityIndicator1->setColor(Qt::white);
    grid->addWidget(ActivityIndicator1, 0, 0, Qt::AlignCenter);

    QFont f = font();
    f.setPixelSize(16);
    f.setBold(true);

    LB_Content = new QLabel(QStringLiteral("正在加载数据，请稍候......"), GridPanel1);
    LB_Content->setObjectName(QStringLiteral("LB_Content"));
    LB_Content->setFont(f);
    LB_Content->setWordWrap(true);
    LB_Content->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    LB_Content->setStyleSheet(QStringLiteral("color: white;"));
    grid->addWidget(LB_Content, 0, 1, 1, 2);

    LB_Time = new QLabel(timeText(0), GridPanel1);
    LB_Time->setObjectName(QStringLiteral("LB_Time"));
    LB_Time->setFont(f);
    LB_Time->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    LB_Time->setStyleSheet(QStringLiteral("color: #00ff00;"));   // lime
    grid->addWidget(LB_Time, 0, 3);

    Timer_Run = new QTimer(this);
    Timer_Run->setObjectName(QStringLiteral("Timer_Run"));
    Timer_Run->setInterval(1000);
    connect(Timer_Run, &QTimer::timeout, this, &TFrm_WaitLoading1::Timer_RunTimer);

    // Every instance counts from the moment it is made until the first StopWaitTimer.
    StartWaitTimer(this);
}

TFrm_WaitLoading1::~TFrm_WaitLoading1()
{
    if (Frm_WaitLoading1 == this)
        Frm_WaitLoading1 = nullptr;
}

qint64 TFrm_WaitLoading1::TickCount()
{
    static QElapsedTimer clock = []() {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

void TFrm_WaitLoading1::Timer_RunTimer()
{
    LastTick = TickCount();
    LB_Time->setText(timeText((LastTick - StartTick) / 1000));
}

void TFrm_WaitLoading1::showEvent(QShowEvent *e)
{
    // Centred on the desktop.
    QScreen *screen = QApplication::primaryScreen();
    if (QWidget *p = parentWidget())
        screen = p->screen() ? p->screen() : screen;
    if (screen) {
        const QRect r = screen->availableGeometry();
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
    QWidget::showEvent(e);
}

TFrm_WaitLoading1 *EnsureWaitWindow()
{
    if (!Frm_WaitLoading1) {
        Frm_WaitLoading1 = new TFrm_WaitLoading1(nullptr);
        StopWaitTimer(Frm_WaitLoading1);   // made hidden: nothing to count yet
    }
    return Frm_WaitLoading1;
}

void StartWaitTimer(TFrm_WaitLoading1 *w)
{
    if (!w)
        return;
    w->ActivityIndicator1->setAnimate(true);
    w->StartTick = TFrm_WaitLoading1::TickCount();
    w->LastTick = w->StartTick;
    w->LB_Time->setText(timeText(0));
    w->Timer_Run->start();
}

void StopWaitTimer(TFrm_WaitLoading1 *w)
{
    if (!w)
        return;
    w->Timer_Run->stop();
    w->LB_Time->setText(timeText(0));
    w->ActivityIndicator1->setAnimate(false);
}

void SetBusyShared(QWidget *window, bool busy, const QString &text)
{
    TFrm_WaitLoading1 *w = EnsureWaitWindow();
    if (busy) {
        StartWaitTimer(w);
        w->LB_Content->setText(text);
        w->show();
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            w->raise();
        w->repaint();
        if (window)
            window->setEnabled(false);
    } else {
        StopWaitTimer(w);
        w->hide();
        if (window) {
            window->setEnabled(true);
            if (vui::mayTakeFocus(window))
                window->setFocus();
        }
    }
}

void HideSharedWait()
{
    if (Frm_WaitLoading1) {
        StopWaitTimer(Frm_WaitLoading1);
        Frm_WaitLoading1->hide();
    }
}

namespace {

// The windows whose input SetBusyDeferred holds back, and the application filter doing it.
struct DeferredBusy {
    int depth = 0;
    bool shown = false;   // SetBusyShared(true) has run
    quint64 session = 0;  // tells a late timer of an earlier busy state from the current one
    QMetaObject::Connection destroyedConn;
};

class InputHold : public QObject {
public:
    QHash<QObject *, DeferredBusy> windows;
    quint64 sessions = 0;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::Drop:
            return held(watched);
        default:
            return false;
        }
    }

private:
    // Whether o belongs to a held window; a dialog or popup of its own (another top-level
    // window on the way up) is not held.
    bool held(QObject *o) const
    {
        for (; o; o = o->parent()) {
            if (windows.contains(o))
                return true;
            if (o->isWidgetType() && static_cast<QWidget *>(o)->isWindow())
                return false;
        }
        return false;
    }
};

InputHold *inputHold(bool create)
{
    static QPointer<InputHold> hold;
    if (!hold && create && QCoreApplication::instance()) {
        hold = new InputHold;
        hold->setParent(QCoreApplication::instance());
    }
    return hold;
}

void releaseWindow(InputHold *hold, QObject *window)
{
    auto it = hold->windows.find(window);
    if (it == hold->windows.end())
        return;
    QObject::disconnect(it->destroyedConn);
    hold->windows.erase(it);
    if (hold->windows.isEmpty())
        QCoreApplication::instance()->removeEventFilter(hold);
}

} // namespace

void SetBusyDeferred(QWidget *window, bool busy, const QString &text)
{
    InputHold *hold = inputHold(busy);
    if (!window || !hold)
        return;
    if (busy) {
        if (hold->windows.isEmpty())
            QCoreApplication::instance()->installEventFilter(hold);
        auto it = hold->windows.find(window);
        if (it == hold->windows.end()) {
            it = hold->windows.insert(window, DeferredBusy());
            it->destroyedConn = QObject::connect(window, &QObject::destroyed, hold,
                                                 [hold, window]() { releaseWindow(hold, window); });
        }
        if (it->depth++ > 0) {
            if (it->shown)
                SetBusyShared(window, true, text);
            return;
        }
        const quint64 session = ++hold->sessions;
        it->session = session;
        QTimer::singleShot(kBusyShowDelayMs, window, [hold, window, text, session]() {
            auto at = hold->windows.find(window);
            if (at == hold->windows.end() || at->session != session || at->shown)
                return;
            at->shown = true;
            SetBusyShared(window, true, text);
        });
        return;
    }
    auto it = hold->windows.find(window);
    if (it == hold->windows.end() || --it->depth > 0)
        return;
    const bool shown = it->shown;
    releaseWindow(hold, window);
    if (shown)
        SetBusyShared(window, false, QString());
}

void DropBusyDeferred(QWidget *window)
{
    if (InputHold *hold = inputHold(false))
        releaseWindow(hold, window);
}

bool BusyDeferredHolds(const QWidget *window)
{
    InputHold *hold = inputHold(false);
    return hold && hold->windows.contains(const_cast<QWidget *>(window));
}

TFrm_WaitLoading1 *ShowPrivateWait(QWidget *dialog, const QString &text)
{
    auto *w = new TFrm_WaitLoading1(dialog);
    w->LB_Content->setText(text);
    w->show();
    w->repaint();
    return w;
}

void HidePrivateWait(TFrm_WaitLoading1 *&w)
{
    if (!w)
        return;
    w->hide();
    delete w;
    w = nullptr;
}

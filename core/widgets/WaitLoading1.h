#pragma once
// The wait window: a spinning indicator, the wait text and the seconds elapsed. One shared
// instance (Frm_WaitLoading1, made by the main window) serves every window through its busy
// callback; the login and company dialogs make private ones.

#include "ActivityIndicator.h"

#include <QWidget>

class QGridLayout;
class QLabel;
class QTimer;
class TActivityIndicator;

class TFrm_WaitLoading1 : public QWidget {
    Q_OBJECT
public:
    explicit TFrm_WaitLoading1(QWidget *owner = nullptr);
    ~TFrm_WaitLoading1() override;

    QWidget *GridPanel1;
    TActivityIndicator *ActivityIndicator1;
    QLabel *LB_Content;
    QLabel *LB_Time;
    QTimer *Timer_Run;
    // Milliseconds of the monotonic clock: when the clock was started, and at the last tick.
    qint64 StartTick = 0;
    qint64 LastTick = 0;

    // The timer's tick: the label shows the whole seconds since StartTick.
    void Timer_RunTimer();
    // The monotonic clock the ticks are read from.
    static qint64 TickCount();

protected:
    void showEvent(QShowEvent *e) override;
};

// The shared wait window (null until the main window makes it).
extern TFrm_WaitLoading1 *Frm_WaitLoading1;
// Makes the shared wait window when there is none yet; returns it.
TFrm_WaitLoading1 *EnsureWaitWindow();

// Starts the indicator, the clock (start and last tick := now) and the timer. Neither shows the
// window nor sets the text.
void StartWaitTimer(TFrm_WaitLoading1 *w);
// Stops the timer, resets the time label to "用时0秒" and stops the indicator. Does not hide.
void StopWaitTimer(TFrm_WaitLoading1 *w);

// The shared wait window's part of a window's busy callback.
// busy: StartWaitTimer, the text, Show, Repaint; the window is disabled.
// done: StopWaitTimer, Hide; the window is enabled again and focused.
void SetBusyShared(QWidget *window, bool busy, const QString &text);
// Hides the shared wait window (used when the window it showed for is gone).
void HideSharedWait();

// The busy state of a window whose work is mostly over in a moment (a page of a list). busy:
// the window's input (clicks, keys, shortcuts, the wheel) is held back at once, and only when
// the work lasts longer than kBusyShowDelayMs does SetBusyShared follow (wait window, window
// disabled). done: the input flows again, and the shared part ends if it had begun. A page
// turn thus repaints only what the new page changes, never the whole greyed window twice.
// Busy and done calls of one window nest; dialogs the window opens meanwhile take input.
void SetBusyDeferred(QWidget *window, bool busy, const QString &text);
// Forgets the window's busy state at once (a window that closes while busy); the shared wait
// window is left to the caller.
void DropBusyDeferred(QWidget *window);
// Whether the window's input is held back by SetBusyDeferred.
bool BusyDeferredHolds(const QWidget *window);

// A dialog's private wait window: made owned by the dialog with the text, shown and repainted
// (its clock starts when it is made); HidePrivateWait hides and frees it and clears the pointer.
TFrm_WaitLoading1 *ShowPrivateWait(QWidget *dialog, const QString &text);
void HidePrivateWait(TFrm_WaitLoading1 *&w);

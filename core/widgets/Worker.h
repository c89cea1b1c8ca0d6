#pragma once
// The worker pattern of every window: database work runs on a worker thread; every change of
// a control goes back to the UI thread through Synchronize, which runs the callback there and
// waits for it. A callback whose window is gone is skipped, so a window that closes while its
// worker runs is never called back.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

// Starts body on a worker thread of its own. owner is the window the worker works for.
void StartWorker(QObject *owner, std::function<void()> body);

// Runs f on the UI thread and returns when it has run. From the UI thread itself f runs at
// once. Returns false (and skips f) when owner has been destroyed.
bool Synchronize(QObject *owner, const std::function<void()> &f);

// Runs work and turns any exception into a failure text ("操作失败！" + the reason), so that an
// exception in a worker never reads as success. work returns an empty text on success.
QString RunGuarded(const std::function<QString()> &work, const QString &failureText = QStringLiteral("操作失败！"));

// Waits until every worker started for owner has finished (a window calls it when it closes).
void WaitForWorkers(QObject *owner, int timeoutMs = 30000);
// Number of workers still running for owner.
int RunningWorkers(QObject *owner);

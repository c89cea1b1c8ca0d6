#pragma once
// Driving the real windows in the benchmarks: a command run until the window's signal says it
// is done, and a list window shown until its first page is in.

#include <QEventLoop>
#include <QObject>
#include <functional>

template <class Window, class Signal>
void runAndWait(Window *w, Signal signal, const std::function<void()> &command)
{
    QEventLoop loop;
    QObject::connect(w, signal, &loop, &QEventLoop::quit);
    command();
    loop.exec();
}

template <class ListWindow>
void showListWindow(ListWindow *w)
{
    runAndWait(w, &ListWindow::listLoaded, [w]() {
        w->resize(1200, 760);
        w->show();
    });
}

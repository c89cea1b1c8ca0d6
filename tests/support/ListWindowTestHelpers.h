#pragma once
// Helpers for the tests of list windows: waiting for a load, the status bar, the keys shown.
#include "core/widgets/ListWindow.h"
#include "core/widgets/Worker.h"

#include <QLabel>
#include <QList>
#include <QString>

// The window's workers have ended and it is not busy.
inline bool settled(TListWindow &w)
{
    return WaitForWorkers(&w, 20000) && !w.IsBusy();
}

// The first three status panels, joined by "|".
inline QString status(TListWindow &w)
{
    return w.StatusPanels[0]->text() + QLatin1Char('|') + w.StatusPanels[1]->text() + QLatin1Char('|')
           + w.StatusPanels[2]->text();
}

// The keys of the rows shown, in order.
inline QList<int> listKeys(TListWindow &w, const QString &keyField)
{
    QList<int> k;
    for (int r = 0; r < w.FDM_Master1.rowCount(); ++r)
        k << w.FDM_Master1.value(r, keyField).toInt();
    return k;
}

#pragma once
// What the outsourcing windows share: the print styles of the outsourcing order kind and the
// texts of refused rights.

#include <QPair>
#include <QString>
#include <QVector>

// The print styles of a print kind (pr_printcfg.flag), the kind's default style first, then by
// curno: (printcfgid, stylename). Runs on the calling thread.
QVector<QPair<int, QString>> PrintStylesOfKind(int kind);

// "操作被阻止！..." for the function `module` ("外协查询", "外协开单", "业务付款") and the operation.
QString OutRightDeniedText(const QString &module, const QString &operation);

#pragma once
// Statements on the business file of a test folder, the administrator as operator, and the
// answering of the next information or question box: shared by the master-data tests.

#include "core/Globals.h"
#include "core/widgets/Worker.h"
#include "platform/db/Database.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

inline QVariant scalarSql(const QString &sql, const vdb::Params &p = {})
{
    vdb::Connection c(sConDefData);
    return c.scalar(sql, p);
}

// Runs one statement; a failure is logged with the statement and thrown on.
inline void execSql(const QString &sql, const vdb::Params &p = {})
{
    try {
        vdb::Connection c(sConDefData);
        c.exec(sql, p);
    } catch (const std::exception &e) {
        qWarning("%s: %s", qPrintable(sql), e.what());
        throw;
    }
}

inline void answerNextBox(QMessageBox::StandardButton button, QStringList *texts = nullptr)
{
    QTimer::singleShot(0, [button, texts]() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            answerNextBox(button, texts);
            return;
        }
        if (texts)
            *texts << box->text();
        box->button(button)->click();
    });
}

inline void operatorIsAdmin()
{
    iOperStaffId = 1;
    sOperName = QStringLiteral("admin");
    sOperRole = QStringLiteral("管理员权限");
    sOperRights.clear();
    iPageSize = 30;
    bLower2Upper = false;
    iMainClientWidth = 1280;
    iMainClientHeight = 720;
}

inline QString shotDir()
{
    return QString::fromLocal8Bit(qgetenv("VEL_SHOT_DIR"));
}

#pragma once
// "系统日志": the operation log xt_log, newest first, a page at a time, filtered by a period
// of the date tree or by a keyword; the administrator exports and deletes rows.

#include "core/widgets/ListWindow.h"

class TFrm_Clt_SysLog : public TListWindow {
    Q_OBJECT
public:
    explicit TFrm_Clt_SysLog(QWidget *owner = nullptr);

    // The keyword condition for a search text (apostrophes doubled; empty: "1=1").
    static QString KeywordCondition(const QString &text);

protected:
    void FormShow() override;
    void resizeEvent(QResizeEvent *e) override;
};

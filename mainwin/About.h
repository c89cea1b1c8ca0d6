#pragma once
// The about box: a banner over the program's version line.

#include <QDialog>

class QLabel;

class TFrm_About : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_About(QWidget *owner = nullptr);
    QWidget *Image1;
    QLabel *Label1;
    QLabel *LB_Ver;

protected:
    void showEvent(QShowEvent *e) override;
};

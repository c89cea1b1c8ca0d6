#pragma once
// The welcome window "导航窗口": the main window's first child window. A worker computes the
// five reminder figures; the window puts them into its built-in page, writes the page to
// Navigator/index.html in the program folder and shows it. The page's links run the main
// window's commands.

#include "core/WelcomeFigures.h"
#include "platform/db/MemTable.h"

#include <QString>
#include <QWidget>
#include <functional>

class QTextBrowser;
class QUrl;
class TActivityIndicator;

class TFrm_XT_Welcome : public QWidget {
    Q_OBJECT
public:
    explicit TFrm_XT_Welcome(QWidget *owner = nullptr);
    ~TFrm_XT_Welcome() override;

    QTextBrowser *CppWebBrowser1;
    TActivityIndicator *AID_Tree;
    vdb::MemTable FDM_Warn;

    // The five figures.
    double dWarnReceivable = 0;
    double dWarnPayable = 0;
    double dWarnTodayAmount = 0;
    double dWarnTodayReceipt = 0;
    int iWarnTodayCount = 0;

    // The main window runs a link's command (link names "ShowForm_..."); set before showing.
    std::function<void(const QString &linkName)> LinkHandler;

    // The page template (the lines of the built-in sample page).
    static QString PageTemplate();
    // The page with the current figures.
    QString PageHtml() const;
    // The file the page is written to: program folder + "/Navigator/index.html".
    static QString PageFile();

    void LoadWelcomeFigures();
    // Makes the page from the template, writes it and shows it (UI thread); false when the
    // file could not be written.
    bool ShowWelcomePage();
    // Handles an address the way the browser reports a link: only its last part counts (after
    // the last '/', '\\' or ':'); a part containing "html" is the page itself and loads; a
    // link name of the work flow runs its command; anything else does nothing.
    // Returns whether the navigation goes ahead (only for the page itself).
    bool OpenLink(const QString &address);
    // The link names of the work flow that run commands.
    static QStringList CommandLinks();

signals:
    void pageShown();
    void linkActivated(const QString &linkName);

protected:
    void changeEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    bool m_pageMade = false;
};

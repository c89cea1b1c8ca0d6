#include "XT_Welcome.h"

#include "core/Globals.h"
#include "core/widgets/ActivityIndicator.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/Worker.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// One step of the work flow: link name and caption.
struct Step {
    const char *link;
    const char *caption;
};

// The cell of a step: the icon (images/ + the lower-case name after ShowForm_ + .ico) and the
// caption under it, both inside the link.
QString stepCell(const Step &s)
{
    const QString link = QString::fromLatin1(s.link);
    const QString icon = link.mid(QStringLiteral("ShowForm_").size()).toLower();
    // the caption stays whole in a narrow window (the page scrolls sideways instead)
    return QStringLiteral("<td width=\"11%\" align=\"center\" valign=\"top\" class=\"step\" style=\"white-space:nowrap\">"
                          "<a href=\"%1\"><img src=\"images/%2.ico\" width=\"48\" height=\"48\" border=\"0\" "
                          "name=\"%2\" onmouseover=\"swapIcon('%2',1)\" onmouseout=\"swapIcon('%2',0)\"><br>%3</a></td>")
        .arg(link, icon, QString::fromUtf8(s.caption));
}

QString arrowCell(const QString &picture)
{
    return QStringLiteral("<td width=\"11%\" align=\"center\" valign=\"middle\"><img src=\"images/%1\" width=\"32\" "
                          "height=\"32\"></td>")
        .arg(picture);
}

QString emptyCell()
{
    return QStringLiteral("<td width=\"11%\">&nbsp;</td>");
}

// A row of nine cells; the given columns (1-based) filled.
QString flowRow(const QMap<int, QString> &cells)
{
    QString r = QStringLiteral("<tr>");
    for (int c = 1; c <= 9; ++c)
        r += cells.value(c, emptyCell());
    return r + QStringLiteral("</tr>\n");
}

QString spacerRow(int height)
{
    return QStringLiteral("<tr><td colspan=\"9\" height=\"%1\">&nbsp;</td></tr>\n").arg(height);
}

QString warnItem(const char *caption, const char *placeholder, const char *colour, const char *link)
{
    // a line of its own, never broken in a narrow window (the page scrolls sideways instead)
    return QStringLiteral("<tr><td class=\"warnitem\" height=\"34\" style=\"white-space:nowrap\"><a href=\"%4\">%1<b><font color=\"%3\">%2</font></b></a>"
                          "</td></tr>\n")
        .arg(QString::fromUtf8(caption), QLatin1String(placeholder), QLatin1String(colour), QLatin1String(link));
}

} // namespace

TFrm_XT_Welcome::TFrm_XT_Welcome(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("Frm_XT_Welcome"));
    setWindowTitle(QStringLiteral("导航窗口"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    setPalette(pal);
    resize(iMainClientWidth, iMainClientHeight);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    CppWebBrowser1 = new QTextBrowser(this);
    CppWebBrowser1->setObjectName(QStringLiteral("CppWebBrowser1"));
    CppWebBrowser1->setOpenLinks(false);
    CppWebBrowser1->setOpenExternalLinks(false);
    CppWebBrowser1->setFrameShape(QFrame::NoFrame);
    CppWebBrowser1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    CppWebBrowser1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    v->addWidget(CppWebBrowser1);

    AID_Tree = new TActivityIndicator(this);
    AID_Tree->setObjectName(QStringLiteral("AID_Tree"));
    AID_Tree->setFixedSize(40, 40);
    AID_Tree->hide();

    connect(CppWebBrowser1, &QTextBrowser::anchorClicked, this, [this](const QUrl &u) {
        OpenLink(u.isLocalFile() ? u.toLocalFile() : u.toString());
    });
    // the figures are computed as the window is made
    LoadWelcomeFigures();
}

TFrm_XT_Welcome::~TFrm_XT_Welcome()
{
    DetachWorkers(this);
}

void TFrm_XT_Welcome::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    AID_Tree->move((width() - AID_Tree->width()) / 2, (height() - AID_Tree->height()) / 3);
}

void TFrm_XT_Welcome::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    AID_Tree->move((width() - AID_Tree->width()) / 2, (height() - AID_Tree->height()) / 3);
    if (auto *p = parentWidget(); p && p->inherits("QMdiSubWindow") && !p->isMaximized())
        EnforceMinSize(p);
}

void TFrm_XT_Welcome::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        SwitchMainTab(1, windowTitle());
}

QString TFrm_XT_Welcome::PageFile()
{
    return AppFile(QStringLiteral("Navigator/index.html"));
}

QStringList TFrm_XT_Welcome::CommandLinks()
{
    return {QStringLiteral("ShowForm_CPML"),  QStringLiteral("ShowForm_KHML"),   QStringLiteral("ShowForm_WXML"),
            QStringLiteral("ShowForm_YWKD"),  QStringLiteral("ShowForm_YWSK"),   QStringLiteral("ShowForm_YWCX"),
            QStringLiteral("ShowForm_WXKD"),  QStringLiteral("ShowForm_YWDZMX"), QStringLiteral("ShowForm_XTSZ"),
            QStringLiteral("ShowForm_WDSZ"),  QStringLiteral("ShowForm_DYPZ")};
}

QString TFrm_XT_Welcome::PageTemplate()
{
    static const Step cpml{"ShowForm_CPML", "产品目录"}, ywsk{"ShowForm_YWSK", "业务收款"},
        xtsz{"ShowForm_XTSZ", "系统设置"}, khml{"ShowForm_KHML", "客户目录"}, ywkd{"ShowForm_YWKD", "业务开单"},
        ywcx{"ShowForm_YWCX", "业务查询"}, ywdzmx{"ShowForm_YWDZMX", "业务对账明细"},
        wdsz{"ShowForm_WDSZ", "我的设置"}, wxml{"ShowForm_WXML", "外协目录"}, wxkd{"ShowForm_WXKD", "外协开单"},
        dypz{"ShowForm_DYPZ", "打印配置"};
    QString flow;
    flow += spacerRow(24);
    flow += flowRow({{1, stepCell(cpml)}, {5, stepCell(ywsk)}, {9, stepCell(xtsz)}});
    flow += flowRow({{5, arrowCell(QStringLiteral("arrow_up.png"))}});
    flow += flowRow({{1, stepCell(khml)},
                     {2, arrowCell(QStringLiteral("arrow_right.png"))},
                     {3, stepCell(ywkd)},
                     {4, arrowCell(QStringLiteral("arrow_right.png"))},
                     {5, stepCell(ywcx)},
                     {6, arrowCell(QStringLiteral("arrow_right.png"))},
                     {7, stepCell(ywdzmx)},
                     {9, stepCell(wdsz)}});
    flow += flowRow({{5, arrowCell(QStringLiteral("arrow_down.png"))}});
    flow += flowRow({{1, stepCell(wxml)}, {5, stepCell(wxkd)}, {9, stepCell(dypz)}});
    flow += spacerRow(24);

    QString warn;
    warn += warnItem("应收款合计", "$xt_warn1$", "blue", "ShowForm_YSK");
    warn += warnItem("应付款合计", "$xt_warn2$", "green", "ShowForm_YFK");
    warn += warnItem("今日订单数", "$xt_warn3$", "red", "ShowForm_DDS");
    warn += warnItem("今日订单额", "$xt_warn4$", "red", "ShowForm_DDE");
    warn += warnItem("今日收款额", "$xt_warn5$", "red", "ShowForm_SKE");

    return QStringLiteral(
               "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n"
               "<html>\n<head>\n"
               "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
               "<title>导航窗口</title>\n"
               "<link rel=\"stylesheet\" type=\"text/css\" href=\"navigator.css\">\n"
               "<script type=\"text/javascript\" src=\"navigator.js\"></script>\n"
               "</head>\n"
               "<body scroll=\"no\" bgcolor=\"#ffffff\">\n"
               "<table id=\"navtable\" width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\">\n"
               "<tr>\n"
               "<td width=\"70%\" align=\"center\" valign=\"top\" class=\"flowcell\">\n"
               "<p class=\"heading\">业务流程</p>\n"
               "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"4\" class=\"flow\">\n%1</table>\n"
               "</td>\n"
               "<td width=\"30%\" valign=\"top\" class=\"warncell\">\n"
               "<p class=\"heading\" style=\"white-space:nowrap\">系统提醒 <a class=\"refresh\" href=\"RefreshWarn\">刷新</a></p>\n"
               "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"8\" bgcolor=\"#f4f7fb\" "
               "class=\"warn\">\n%2</table>\n"
               "</td>\n"
               "</tr>\n"
               "</table>\n"
               "<script type=\"text/javascript\">stretchTable('navtable');</script>\n"
               "</body>\n</html>\n")
        .arg(flow, warn);
}

QString TFrm_XT_Welcome::PageHtml() const
{
    WelcomeFigures f;
    f.dWarnReceivable = dWarnReceivable;
    f.dWarnPayable = dWarnPayable;
    f.iWarnTodayCount = iWarnTodayCount;
    f.dWarnTodayAmount = dWarnTodayAmount;
    f.dWarnTodayReceipt = dWarnTodayReceipt;
    return FillWelcomeTemplate(PageTemplate(), f);
}

void TFrm_XT_Welcome::LoadWelcomeFigures()
{
    SetIndicatorBusy(AID_Tree, true);
    AID_Tree->raise();
    StartWorker(this, [this]() {
        try {
            WelcomeFigures f;
            if (::LoadWelcomeFigures(&f)) {
                Synchronize(this, [this, f]() {
                    dWarnReceivable = f.dWarnReceivable;
                    dWarnPayable = f.dWarnPayable;
                    iWarnTodayCount = f.iWarnTodayCount;
                    dWarnTodayAmount = f.dWarnTodayAmount;
                    dWarnTodayReceipt = f.dWarnTodayReceipt;
                    ShowWelcomePage();
                });
            }
        } catch (...) {
            // a failed figure ends the page silently
        }
        Synchronize(this, [this]() { SetIndicatorBusy(AID_Tree, false); });
    });
}

bool TFrm_XT_Welcome::ShowWelcomePage()
{
    const QString file = PageFile();
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    out.write(PageHtml().toUtf8());
    if (!out.commit())
        return false;
    // The browser doesn't reread a page it already shows when given its address again: the
    // same file is reloaded, another one is opened.
    const QUrl url = QUrl::fromLocalFile(file);
    CppWebBrowser1->clearHistory();
    if (CppWebBrowser1->source() == url)
        CppWebBrowser1->reload();
    else
        CppWebBrowser1->setSource(url);
    m_pageMade = true;
    emit pageShown();
    return true;
}

bool TFrm_XT_Welcome::OpenLink(const QString &address)
{
    int cut = -1;
    for (QChar c : {QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char(':')})
        cut = std::max(cut, int(address.lastIndexOf(c)));
    const QString name = address.mid(cut + 1);
    if (name.contains(QLatin1String("html")))
        return true;
    if (name == QLatin1String("RefreshWarn")) {
        LoadWelcomeFigures();
        return false;
    }
    if (CommandLinks().contains(name)) {
        emit linkActivated(name);
        if (LinkHandler)
            LinkHandler(name);
    }
    return false;
}

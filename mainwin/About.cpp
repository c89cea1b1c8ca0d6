#include "About.h"

#include "Clt_LoginUser.h"
#include "core/Globals.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
class AboutBanner : public QWidget {
public:
    explicit AboutBanner(QWidget *parent) : QWidget(parent) { setFixedSize(534, 190); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor(0x1d, 0x4f, 0x91));
        g.setColorAt(0.6, QColor(0x2a, 0x74, 0xc8));
        g.setColorAt(1, QColor(0x16, 0x9c, 0x9c));
        p.fillRect(rect(), g);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 20));
        p.drawEllipse(QPointF(width() - 60, 30), 120, 120);
        p.drawEllipse(QPointF(40, height() + 20), 110, 110);
        const QRectF mark(40, 58, 74, 74);
        p.setBrush(QColor(255, 255, 255, 235));
        p.drawRoundedRect(mark, 16, 16);
        QFont f = font();
        f.setPixelSize(44);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(0x1f, 0x66, 0xb8));
        p.drawText(mark, Qt::AlignCenter, QStringLiteral("墨"));
        f.setPixelSize(28);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(134, 58, width() - 150, 42), Qt::AlignLeft | Qt::AlignVCenter, sSoftTitle);
        f.setPixelSize(15);
        f.setBold(false);
        p.setFont(f);
        p.setPen(QColor(255, 255, 255, 215));
        p.drawText(QRectF(136, 100, width() - 150, 30), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("广告图文与印刷行业的业务记账软件"));
    }
};
} // namespace

TFrm_About::TFrm_About(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Frm_About"));
    setWindowTitle(QStringLiteral("关于我们..."));
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint
                   & ~Qt::WindowMinMaxButtonsHint);
    setFixedSize(534, 355);
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    Image1 = new AboutBanner(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    v->addWidget(Image1);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(40, 40, 40, 0);
    Label1 = new QLabel(QStringLiteral("版本："), this);
    LB_Ver = new QLabel(this);
    LB_Ver->setObjectName(QStringLiteral("LB_Ver"));
    LB_Ver->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont f = LB_Ver->font();
    f.setPointSizeF(f.pointSizeF() * 1.15);
    Label1->setFont(f);
    LB_Ver->setFont(f);
    row->addWidget(Label1);
    row->addWidget(LB_Ver, 1);
    v->addLayout(row);
    v->addStretch(1);
}

void TFrm_About::showEvent(QShowEvent *e)
{
    LB_Ver->setText(TFrm_Clt_LoginUser::VersionText());
    QDialog::showEvent(e);
}

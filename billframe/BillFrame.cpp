#include "BillFrame.h"

#include <QHash>
#include <QLayout>
#include <QScrollArea>

namespace {
QHash<int, BillFrameFactory> &factories()
{
    static QHash<int, BillFrameFactory> f;
    return f;
}
} // namespace

void RegisterBillFrame(int kind, BillFrameFactory factory)
{
    factories().insert(kind, std::move(factory));
}

bool BillFrameRegistered(int kind)
{
    const auto it = factories().constFind(kind);
    return it != factories().constEnd() && *it;
}

TBillFrame *CreateBillFrame(int kind, QWidget *parent)
{
    const auto it = factories().constFind(kind);
    if (it == factories().constEnd() || !*it)
        return nullptr;
    return (*it)(parent);
}

void EmbedBillFrame(QWidget *host, TBillFrame *frame)
{
    if (!host || !frame || !host->layout())
        return;
    auto *area = new QScrollArea(host);
    area->setObjectName(QStringLiteral("BillFrameScroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(frame);
    host->layout()->addWidget(area);
}

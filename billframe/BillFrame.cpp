#include "BillFrame.h"

#include <QHash>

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

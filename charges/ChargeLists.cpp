#include "ChargeLists.h"

#include "core/TextUtils.h"
#include "platform/grid/DataGrid.h"

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

QString LikeAnyColumn(const QStringList &columns)
{
    QStringList tests;
    for (const QString &c : columns)
        tests << c + QStringLiteral(" like '%%1%'") + kLikeEscape;
    if (tests.size() == 1)
        return QLatin1Char(' ') + tests.first();
    return QStringLiteral(" (") + tests.join(QStringLiteral(" or ")) + QLatin1Char(')');
}

QVector<ListSearchItem> BillSearchItems(const QStringList &fuzzyExtra)
{
    // the bill's own columns side by side: they share one look-up in the search index
    const QStringList fuzzy = QStringList{QStringLiteral("a.billcode"), QStringLiteral("a.billdate"), QStringLiteral("a.linkman"),
                                          QStringLiteral("a.phone")}
                              + fuzzyExtra
                              + QStringList{QStringLiteral("a.m_remark"), QStringLiteral("b.name"), QStringLiteral("b.namecode")};
    return {{QStringLiteral("模糊查询"), LikeAnyColumn(fuzzy)},
            {QStringLiteral("按单据编号查询"), LikeAnyColumn({QStringLiteral("a.billcode")})},
            {QStringLiteral("按开单日期查询"), LikeAnyColumn({QStringLiteral("a.billdate")})},
            {QStringLiteral("按开单人查询"), LikeAnyColumn({QStringLiteral("a.op_name")})},
            {QStringLiteral("按客户资料查询"),
             LikeAnyColumn({QStringLiteral("b.name"), QStringLiteral("b.namecode"), QStringLiteral("a.linkman"),
                            QStringLiteral("a.phone"), QStringLiteral("a.adr")})}};
}

void SetLiteralSearch(TListWindow *list, const QVector<ListSearchItem> &items)
{
    list->SetSearchItems(items);
    QObject::disconnect(list->SpeedButton3, &QToolButton::clicked, list, nullptr);
    QObject::disconnect(list->Edit1, &QLineEdit::returnPressed, list, nullptr);
    auto search = [list, items]() {
        const QString typed = list->Edit1->text();
        if (typed.isEmpty()) {
            list->BaseFilter = QStringLiteral(" 1=1");
            list->NewFilter();
            return;
        }
        const int index = list->ComboBox1->currentIndex();
        if (index < 0 || index >= items.size() || items[index].condition.isEmpty())
            return;   // "显示全部" reloaded the list when it was chosen
        QString c = items[index].condition;
        c.replace(QStringLiteral("%1"), LikeText(typed));
        list->BaseFilter = c;
        list->NewFilter();
    };
    QObject::connect(list->SpeedButton3, &QToolButton::clicked, list, search);
    QObject::connect(list->Edit1, &QLineEdit::returnPressed, list, search);
}

QVector<ListRowKey> TickedOrCurrentRows(TListWindow *list, const QString &keyField)
{
    QVector<ListRowKey> out;
    const int keyCol = list->FDM_Master1.fieldIndex(keyField);
    if (keyCol < 0 || list->FDM_Master1.isEmpty())
        return out;
    for (const TickedListRow &r : TickedListRows(list->cxGrid1, list->FDM_Master1, keyCol))
        out.append({r.line + 1, int(r.key)});
    const int current = list->cxGrid1->currentRow();
    if (out.isEmpty() && current >= 0)
        out.append({int(list->cxGrid1->rowsInViewOrder().indexOf(current)) + 1, list->FDM_Master1.value(current, keyCol).toInt()});
    return out;
}

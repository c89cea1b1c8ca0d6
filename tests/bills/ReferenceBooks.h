#pragma once
// The two sides of a reference to a master record, as the windows write them: the delete of a
// unit or a category with the guard of its list inside it, a sheet for 导入产品 that names a
// unit and a category, and the count of the references of the whole book to rows that are not
// there (the invariant after any order of writes).

#include "BillFixture.h"

#include "core/DataAccess.h"
#include "core/ImportData.h"
#include "core/InUse.h"

namespace fx {

// 删除 of a unit in 计量单位.
inline QString deleteUnit(int unitId)
{
    return DeleteRecord(QStringLiteral("aa_unit"), QStringLiteral("unitid=") + QString::number(unitId),
                        WriteGuard{QStringLiteral("0100205"),
                                   [unitId](vdb::Connection &con) { return UnitDeleteRefusal(con, unitId); }});
}

// 删除 of a category node (keyed keyColumn=id, level code levelcode) in its tree.
inline QString deleteCategory(const QString &table, const QString &keyColumn, int id, const QString &levelcode)
{
    return DeleteRecord(table, keyColumn + QLatin1Char('=') + QString::number(id),
                        WriteGuard{QString(), [table, levelcode](vdb::Connection &con) {
                                       QString r = CategoryChildrenRefusal(con, table, levelcode);
                                       if (r.isEmpty())
                                           r = CategoryDeleteRefusal(con, table, levelcode);
                                       return r;
                                   }});
}

// A sheet of n goods (codes IM0.., names 导入品0..) of one unit and one category by name, with
// the header row, and the mapping of its columns.
inline QVector<QVector<QVariant>> goodsSheet(int n, const QString &unit, const QString &category, QVector<int> *mapping)
{
    const QVector<ImportTarget> targets = ImportTargets(ikGoods);
    QVector<QVector<QVariant>> rows;
    QVector<QVariant> head;
    mapping->clear();
    for (int c = 0; c < targets.size(); ++c) {
        head << targets.at(c).caption;
        *mapping << c;
    }
    rows << head;
    for (int i = 0; i < n; ++i) {
        QVector<QVariant> row(targets.size());
        for (int c = 0; c < targets.size(); ++c) {
            const QString col = targets.at(c).column;
            if (col == QLatin1String("tablecode"))
                row[c] = QStringLiteral("IM%1").arg(i);
            else if (col == QLatin1String("name"))
                row[c] = QStringLiteral("导入品%1").arg(i);
            else if (col == QLatin1String("unitid"))
                row[c] = unit;
            else if (col == QLatin1String("goodstypeid"))
                row[c] = category;
        }
        rows << row;
    }
    return rows;
}

// The references of the whole book to a row that is not there.
inline qlonglong missingReferences()
{
    return count(QStringLiteral(
        "select (select count(*) from aa_goods where unitid>0 and unitid not in (select unitid from aa_unit))"
        "+(select count(*) from aa_goods where goodstypeid>0 and goodstypeid not in (select goodstypeid from aa_goodstype))"
        "+(select count(*) from ss_saledetail where unitid>0 and unitid not in (select unitid from aa_unit))"
        "+(select count(*) from ot_outdetail where unitid>0 and unitid not in (select unitid from aa_unit))"
        "+(select count(*) from aa_company where customerflag=1 and customertypeid>0"
        " and customertypeid not in (select customertypeid from aa_customertype))"
        "+(select count(*) from aa_company where providerflag=1 and providertypeid>0"
        " and providertypeid not in (select providertypeid from aa_providertype))"
        "+(select count(*) from aa_goodstype where parentid>0 and parentid not in (select goodstypeid from aa_goodstype))"
        "+(select count(*) from aa_customertype where parentid>0 and parentid not in (select customertypeid from aa_customertype))"
        "+(select count(*) from aa_providertype where parentid>0 and parentid not in (select providertypeid from aa_providertype))"
        "+(select count(*) from ss_sale where companyid>0 and companyid not in (select companyid from aa_company))"
        "+(select count(*) from ot_out where companyid>0 and companyid not in (select companyid from aa_company))"
        "+(select count(*) from ac_charge where companyid>0 and companyid not in (select companyid from aa_company))"));
}

} // namespace fx

#include "Schemas.h"
#include "DataFiles.h"

#include "platform/db/Database.h"

namespace vdata {

namespace {

QMap<int, QVector<vdb::SchemaObject>> makeSchemas()
{
    QMap<int, QVector<vdb::SchemaObject>> out;
    try {
        const QString memory = QStringLiteral(":memory:");
        vdb::Connection upgrades(memory, QString(), {});
        upgrades.execScript(shippedSql(Which::Update));
        const int last = upgrades.scalar(QStringLiteral("select max(versionno) from detaildb")).toInt();
        vdb::Connection file(memory, QString(), {});
        file.execScript(shippedScript(QStringLiteral("history/datacfg_v1.sql")));
        out.insert(1, vdb::readSchema(file));
        // Each version as the upgrade makes it: its statements with flag 1, then those with
        // flag 0, each in recid order.
        for (int v = 2; v <= last; ++v) {
            for (int flag : {1, 0}) {
                const vdb::MemTable st = upgrades.select(
                    QStringLiteral("select content from detaildb where flag=? and versionno=? order by recid asc"), {flag, v});
                for (int i = 0; i < st.rowCount(); ++i) {
                    const QString content = st.value(i, 0).toString();
                    if (!content.trimmed().isEmpty())
                        file.exec(content);
                }
            }
            out.insert(v, vdb::readSchema(file));
        }
    } catch (const vdb::DbError &) {
        out.clear();
    }
    return out;
}

QVector<UpgradeStatement> makeUpgradeStatements()
{
    QVector<UpgradeStatement> out;
    try {
        vdb::Connection upgrades(QStringLiteral(":memory:"), QString(), {});
        upgrades.execScript(shippedSql(Which::Update));
        const vdb::MemTable st =
            upgrades.select(QStringLiteral("select recid,content,flag,versionno from detaildb order by recid asc"));
        for (int i = 0; i < st.rowCount(); ++i)
            out.append({st.value(i, 0).toLongLong(), st.value(i, 1).toString(), st.value(i, 2).toInt(), st.value(i, 3).toInt()});
    } catch (const vdb::DbError &) {
        out.clear();
    }
    return out;
}

QVector<vdb::SchemaObject> makeFileSchema(Which w)
{
    try {
        vdb::Connection file(QStringLiteral(":memory:"), QString(), {});
        file.execScript(shippedSql(w));
        return vdb::readSchema(file);
    } catch (const vdb::DbError &) {
        return {};
    }
}

} // namespace

const QVector<vdb::SchemaObject> &shippedFileSchema(Which w)
{
    // each made at its first use only
    switch (w) {
    case Which::Grid: {
        static const QVector<vdb::SchemaObject> grid = makeFileSchema(Which::Grid);
        return grid;
    }
    case Which::Update: {
        static const QVector<vdb::SchemaObject> update = makeFileSchema(Which::Update);
        return update;
    }
    case Which::Business:
        break;
    }
    static const QVector<vdb::SchemaObject> business = makeFileSchema(Which::Business);
    return business;
}

const QVector<UpgradeStatement> &shippedUpgradeStatements()
{
    static const QVector<UpgradeStatement> statements = makeUpgradeStatements();
    return statements;
}

const QMap<int, QVector<vdb::SchemaObject>> &businessSchemas()
{
    static const QMap<int, QVector<vdb::SchemaObject>> schemas = makeSchemas();
    return schemas;
}

QVector<vdb::SchemaObject> shippedBusinessSchema()
{
    vdb::Connection file(QStringLiteral(":memory:"), QString(), {});
    file.execScript(shippedSql(Which::Business));
    return vdb::readSchema(file);
}

} // namespace vdata

// The values check of the business file on the large shop: one pass over every table's rows
// for values the program never writes (StoredValueFault), as a restore and a start run it,
// against a count of every table's rows on the same reader (the least a pass can cost) and a
// plain read of every row through the engine's C interface.
#include "BenchShop.h"

#include "core/Globals.h"
#include "core/StoredValues.h"
#include "platform/db/Database.h"
#include "platform/db/Schema.h"

#include <sqlcipher/sqlite3.h>

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

QString dataFile()
{
    return benchShop().dir + QStringLiteral("/TP_datacfg6.3.mdb");
}

// The tables whose rows the values check reads.
QStringList checkedTables(const QVector<vdb::SchemaObject> &objects)
{
    QStringList out;
    for (const vdb::SchemaObject &o : objects) {
        if (o.type == QLatin1String("table") && !o.columns.isEmpty() && !o.name.startsWith(QLatin1String("sqlite_"))
            && !o.name.contains(QLatin1String("_fts_")))
            out << o.name;
    }
    return out;
}

void BM_ValuesCheck(benchmark::State &state)
{
    const QString file = dataFile();
    double rows = 0;
    for (auto _ : state) {
        vdb::FileReader reader(file, benchShop().key, false);
        const QVector<vdb::SchemaObject> objects = reader.schema();
        const QString fault = StoredValueFault(reader, objects, QStringLiteral("数据文件"));
        if (!fault.isEmpty()) {
            state.SkipWithError(qPrintable(QStringLiteral("unexpected answer: ") + fault));
            break;
        }
    }
    {
        vdb::FileReader reader(file, benchShop().key, false);
        for (const QString &t : checkedTables(reader.schema()))
            reader.select(QStringLiteral("select count(*) from \"%1\"").arg(t), [&rows](const QVariantList &v) {
                rows += v.at(0).toDouble();
                return false;
            });
    }
    state.counters["rows"] = rows;
}

// A count of every checked table's rows: the engine reads the smallest index of each.
void BM_ValuesCheck_CountRows(benchmark::State &state)
{
    const QString file = dataFile();
    for (auto _ : state) {
        vdb::FileReader reader(file, benchShop().key, false);
        double rows = 0;
        for (const QString &t : checkedTables(reader.schema()))
            reader.select(QStringLiteral("select count(*) from \"%1\"").arg(t), [&rows](const QVariantList &v) {
                rows += v.at(0).toDouble();
                return false;
            });
        benchmark::DoNotOptimize(rows);
    }
}

// Every row of every checked table read to its last column, counted in the engine: the pages
// and records a pass loads, with the least work per row.
void BM_ValuesCheck_ReadRows(benchmark::State &state)
{
    const QString file = dataFile();
    QList<QByteArray> passes;
    {
        vdb::FileReader reader(file, benchShop().key, false);
        for (const vdb::SchemaObject &o : reader.schema()) {
            if (checkedTables({o}).isEmpty())
                continue;
            passes << QStringLiteral("select count(*) from \"%1\" where typeof(\"%2\")<>'x'")
                          .arg(o.name, o.columns.last().name)
                          .toUtf8();
        }
    }
    for (auto _ : state) {
        sqlite3 *db = vdb::openRaw(file, benchShop().key, vdb::OpenOptions{false, true, 0});
        long long n = 0;
        for (const QByteArray &sql : std::as_const(passes))
            n += bareValue(db, sql.constData());
        vdb::closeRaw(db);
        benchmark::DoNotOptimize(n);
    }
}

} // namespace

BENCHMARK(BM_ValuesCheck_CountRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ValuesCheck_ReadRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ValuesCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const BenchShop &shop = benchShop();
    InitGlobals(shop.dir);
    std::fprintf(stderr, "values check on %s: %d bills, %.0f MB\n", qPrintable(dataFile()), shop.bills,
                 QFileInfo(dataFile()).size() / 1048576.0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

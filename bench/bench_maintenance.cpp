// The administrator's file tools on the large shop's business file: the compaction (压缩数据)
// and the manual backup (备份数据) through the program's own calls, each next to the plain way
// of doing the same through the SQLCipher C API on the same file in the same run: an
// sqlcipher_export into a new keyed file, and the backup interface's loop into a new keyed file.
// The check of a chosen backup's objects (恢复数据's first step), on a backup of the shop and on
// two planted files (thousands of objects; one statement of megabytes), next to a plain read of
// the same file's schema. The rebuild of the indexes and search tables from the rows, next to a
// plain REINDEX, and the start-up check of the business file with and without it.
//
// The tools replace or copy the data file, so this benchmark works on a copy of the shop's
// business file in a program folder of its own (VEL_BENCH_MAINT_DIR, default
// /tmp/vel-bench-maint-<scale>), made again at every start.
#include "BenchShop.h"

#include "core/Clt_DM2.h"
#include "core/Globals.h"
#include "core/Maintenance.h"
#include "mainwin/Startup.h"
#include "platform/db/Database.h"
#include "platform/db/Schema.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

QString gDir;
QString gKey;

QString outFile(const char *name)
{
    return gDir + QStringLiteral("/out/") + QLatin1String(name);
}

void removeWithSideFiles(const QString &file)
{
    QFile::remove(file);
    for (const char *s : {"-journal", "-wal", "-shm"})
        QFile::remove(file + QLatin1String(s));
}

// A keyed handle as a plain program opens one.
sqlite3 *openPlain(const QString &file)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(file));
        std::abort();
    }
    const QByteArray k = gKey.toUtf8();
    sqlite3_key(db, k.constData(), k.size());
    sqlite3_exec(db, QByteArray("PRAGMA cipher_page_size=" + QByteArray::number(vdb::kPageSize)).constData(), nullptr,
                 nullptr, nullptr);
    return db;
}

void fail(sqlite3 *db, const char *what)
{
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::abort();
}

long long pagesOf(const QString &file)
{
    sqlite3 *db = openPlain(file);
    const long long n = bareValue(db, "PRAGMA page_count");
    sqlite3_close(db);
    return n;
}

// Times the program's call, which answers empty or its failure, on the live file.
void timeProgram(benchmark::State &state, const std::function<QString()> &call)
{
    const long long pages = pagesOf(DataFilePath());
    for (auto _ : state) {
        const QString fault = call();
        if (!fault.isEmpty()) {
            state.SkipWithError(qPrintable(fault));
            break;
        }
    }
    state.counters["rows"] = double(pages);
}

// Times the plain way of making target from the live file, target removed before each round.
void timePlain(benchmark::State &state, const char *name, const std::function<void(const QString &target)> &make)
{
    const QString target = outFile(name);
    const long long pages = pagesOf(DataFilePath());
    for (auto _ : state) {
        state.PauseTiming();
        removeWithSideFiles(target);
        state.ResumeTiming();
        make(target);
    }
    removeWithSideFiles(target);
    state.counters["rows"] = double(pages);
}

void BM_Compact_Layer(benchmark::State &state)
{
    timeProgram(state, [] {
        QString detail;
        return CompactDataFile(&detail) == QStringLiteral("压缩成功！") ? QString() : QStringLiteral("压缩失败！") + detail;
    });
}

// The plain compaction: the live file exported into a new keyed file.
void BM_Compact_Bare(benchmark::State &state)
{
    timePlain(state, "exported.db", [](const QString &target) {
        sqlite3 *db = openPlain(DataFilePath());
        if (vdb::attachKeyed(db, target, gKey, "exported") != SQLITE_OK)
            fail(db, "attach");
        const QByteArray sql = "PRAGMA exported.cipher_page_size=" + QByteArray::number(vdb::kPageSize) + ";"
                               "SELECT sqlcipher_export('exported');"
                               "DETACH DATABASE exported;";
        if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(db, "export");
        sqlite3_close(db);
    });
}

void BM_Backup_Layer(benchmark::State &state)
{
    const QString target = outFile("manual.bak");
    timeProgram(state, [&target] { return BackupDataFile(target); });
    QFile::remove(target);
}

// The plain backup: the backup interface's loop from the live file into a new keyed file.
void BM_Backup_Bare(benchmark::State &state)
{
    timePlain(state, "plain.bak", [](const QString &target) {
        sqlite3 *src = openPlain(DataFilePath());
        sqlite3 *dst = openPlain(target);
        sqlite3_backup *b = sqlite3_backup_init(dst, "main", src, "main");
        if (!b)
            fail(dst, "backup");
        int rc;
        while ((rc = sqlite3_backup_step(b, -1)) == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        }
        sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE)
            fail(dst, "backup step");
        sqlite3_close(dst);
        sqlite3_close(src);
    });
}

// The chosen backups of the schema check: 0 a backup of the shop, 1 thousands of objects
// planted in it, 2 one statement of megabytes planted in it.
QString schemaCheckFile(int kind)
{
    const QString file = outFile("schema.bak").replace(QStringLiteral(".bak"), QStringLiteral("%1.bak").arg(kind));
    if (QFileInfo::exists(file))
        return file;
    if (!BackupDataFile(file).isEmpty()) {
        std::fprintf(stderr, "cannot back up into %s\n", qPrintable(file));
        std::abort();
    }
    // The generator analysed the shop for steady plans; the program never does, so a shop's own
    // backup holds no statistics table and the check would rightly refuse one.
    sqlite3 *db = openPlain(file);
    if (sqlite3_exec(db, "DROP TABLE IF EXISTS sqlite_stat1", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db, "drop statistics");
    if (kind == 0) {
        sqlite3_close(db);
        return file;
    }
    const char *plant = kind == 1 ? "PRAGMA writable_schema=ON;"
                                    "with recursive n(i) as (select 1 union all select i+1 from n where i<20000)"
                                    " insert into sqlite_master select 'view','v'||i,'v'||i,0,"
                                    "'CREATE VIEW v'||i||' AS SELECT 1' from n;"
                                    "PRAGMA writable_schema=OFF"
                                  : "PRAGMA writable_schema=ON;"
                                    "insert into sqlite_master select 'view','v_big','v_big',0,"
                                    "'CREATE VIEW v_big AS SELECT 1 /*'||hex(zeroblob(2000000))||'*/';"
                                    "PRAGMA writable_schema=OFF";
    if (sqlite3_exec(db, plant, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db, "plant");
    sqlite3_close(db);
    return file;
}

// The program's check of a chosen backup: its objects read with bounded work and compared.
void BM_SchemaCheck_Layer(benchmark::State &state)
{
    const QString file = schemaCheckFile(int(state.range(0)));
    // rows: the objects read, or the engine's steps until the reading stopped
    int objects = 0;
    try {
        objects = vdb::readFileSchema(file, gKey, true, &objects).size();
    } catch (const vdb::DbError &) {
    }
    for (auto _ : state) {
        const QString fault = CheckDataFileSchema(file, true, QStringLiteral("备份文件"));
        if (fault.isEmpty() != (state.range(0) == 0)) {
            state.SkipWithError(qPrintable(QStringLiteral("unexpected answer: ") + fault));
            break;
        }
    }
    state.counters["rows"] = double(objects);
}

// The whole check of a chosen backup of the shop, as a restore and the start run it: the
// schema check above and one pass over every table's rows for values the program never
// writes (the difference to BM_SchemaCheck_Layer/0 is the values' pass).
void BM_DataCheck_Layer(benchmark::State &state)
{
    const QString file = schemaCheckFile(0);
    for (auto _ : state) {
        const QString fault = CheckDataFile(file, true, QStringLiteral("备份文件"));
        if (!fault.isEmpty()) {
            state.SkipWithError(qPrintable(QStringLiteral("unexpected answer: ") + fault));
            break;
        }
    }
}

// A plain read of the same file's schema: opened with the key and every object read.
void BM_SchemaCheck_Bare(benchmark::State &state)
{
    const QString file = schemaCheckFile(int(state.range(0)));
    long long objects = 0;
    for (auto _ : state) {
        sqlite3 *db = openPlain(file);
        objects = bareValue(db, "select count(*) from (select type, name, tbl_name, sql from sqlite_master)");
        sqlite3_close(db);
    }
    state.counters["rows"] = double(objects);
}

// What the program derives from the rows made anew on the shop's business file: every ordinary
// index rebuilt and every search table made from its rows, in one transaction (a restore does
// it to its copy, the start to a file it did not leave at its close).
void BM_RebuildIndexes_Layer(benchmark::State &state)
{
    timeProgram(state, [] {
        try {
            RebuildDerivedIndexes(DataFilePath(), gKey);
            return QString();
        } catch (const vdb::DbError &e) {
            return e.message();
        }
    });
}

// The plain rebuild of the ordinary indexes alone: one REINDEX of the whole file.
void BM_Reindex_Bare(benchmark::State &state)
{
    vdb::Pool::instance().closeIdle();
    const long long pages = pagesOf(DataFilePath());
    for (auto _ : state) {
        sqlite3 *db = openPlain(DataFilePath());
        if (sqlite3_exec(db, "REINDEX", nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(db, "reindex");
        sqlite3_close(db);
    }
    state.counters["rows"] = double(pages);
}

// For comparison, the start-up check of the business file (CheckDbEngine): for a file the
// program did not leave at its close (its values read, quick_check while the file is small, and
// the rebuild above), and for the file it left (its objects only).
void BM_StartupCheck_NotLeftAtClose(benchmark::State &state)
{
    vdb::Pool::instance().closeAll();
    RegisterConnectionDefs();
    for (auto _ : state) {
        if (!CheckDbEngine()) {
            state.SkipWithError("start-up check failed");
            break;
        }
    }
}

void BM_StartupCheck_LeftAtClose(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        vdb::Pool::instance().closeAll();
        RegisterConnectionDefs();
        const bool kept = RememberDataFileAtClose();
        state.ResumeTiming();
        if (!kept || !CheckDbEngine()) {
            state.SkipWithError("start-up check failed");
            break;
        }
    }
}

// The maintenance folder: the shop's three data files copied afresh, the connection
// definitions registered on the copies.
void prepareFolder()
{
    const BenchShop &shop = benchShop();
    const QString from = shop.dir;
    gKey = shop.key;
    vdb::Pool::instance().closeAll();
    const QByteArray env = qgetenv("VEL_BENCH_MAINT_DIR");
    gDir = env.isEmpty() ? QStringLiteral("/tmp/vel-bench-maint-%1").arg(benchScale()) : QString::fromLocal8Bit(env);
    QDir(gDir).removeRecursively();
    QDir().mkpath(gDir + QStringLiteral("/out"));
    for (const char *name : {"TP_datacfg6.3.mdb", "TP_gridcfg6.3.mdb", "TP_updatecfg6.3.mdb"}) {
        if (!QFile::copy(from + QLatin1Char('/') + QLatin1String(name), gDir + QLatin1Char('/') + QLatin1String(name))) {
            std::fprintf(stderr, "cannot copy %s from %s\n", name, qPrintable(from));
            std::abort();
        }
    }
    // The generator analysed the shop for steady plans; the program never does, and the checks
    // of its backups and of the start refuse a statistics table it did not make.
    {
        sqlite3 *db = openPlain(gDir + QStringLiteral("/TP_datacfg6.3.mdb"));
        if (sqlite3_exec(db, "DROP TABLE IF EXISTS sqlite_stat1", nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(db, "drop statistics");
        sqlite3_close(db);
    }
    InitGlobals(gDir);
    RegisterConnectionDefs();
    std::fprintf(stderr, "maintenance on %s: %.0f MB\n", qPrintable(DataFilePath()),
                 QFileInfo(DataFilePath()).size() / 1048576.0);
}

} // namespace

BENCHMARK(BM_Compact_Bare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Compact_Layer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Backup_Bare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Backup_Layer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_SchemaCheck_Bare)->Unit(benchmark::kMillisecond)->UseRealTime()->DenseRange(0, 2)->Iterations(3);
BENCHMARK(BM_SchemaCheck_Layer)->Unit(benchmark::kMillisecond)->UseRealTime()->DenseRange(0, 2)->Iterations(3);
BENCHMARK(BM_DataCheck_Layer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Reindex_Bare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_RebuildIndexes_Layer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_StartupCheck_NotLeftAtClose)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_StartupCheck_LeftAtClose)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || QByteArray(argv[i]).startsWith("--benchmark_list_tests");
    benchmark::Initialize(&argc, argv);
    if (!listing)
        prepareFolder();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

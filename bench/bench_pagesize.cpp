// The SQLCipher page size on the large shop: the same bare statements of the lists on the
// shop's file with the 4 KiB pages the program writes and on a copy exported with the 1 KiB
// pages of older files (made once beside it). Arg 0: 1 KiB, 1: 4 KiB.
#include "BenchShop.h"

#include "platform/db/Database.h"

// Must come before the include so the header declares the keying calls such as sqlite3_key used
// below.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <cstdio>

namespace {

QString file4k()
{
    return benchShop().dir + QStringLiteral("/TP_datacfg6.3.mdb");
}

QString file1k()
{
    return benchShop().dir + QStringLiteral("/pagesize1k.db");
}

// Opens and keys the file with the page size given; aborts (naming the file) when its first
// read fails: a wrong page size must not pass for a measurement.
sqlite3 *openWith(const QString &file, int pageSize)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    const QByteArray key = benchShop().key.toUtf8();
    sqlite3_key(db, key.constData(), key.size());
    // The page size is set after the key and before any read; the read of sqlite_master below is
    // the first to decrypt a page, so a wrong size or key fails there.
    sqlite3_exec(db, QByteArray("PRAGMA cipher_page_size=" + QByteArray::number(pageSize)).constData(), nullptr, nullptr,
                 nullptr);
    if (sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s with %d-byte pages: %s\n", qPrintable(file), pageSize, sqlite3_errmsg(db));
        std::abort();
    }
    return db;
}

// The shop's page size as its file says; aborts unless it is the 4 KiB the program writes.
void checkShopPages()
{
    sqlite3 *db = openWith(file4k(), vdb::kPageSize);
    sqlite3_stmt *st = nullptr;
    int size = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA cipher_page_size", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        size = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (size != vdb::kPageSize) {
        std::fprintf(stderr, "the shop has %d-byte pages, not %d\n", size, vdb::kPageSize);
        std::abort();
    }
}

void make1k()
{
    // The export runs once per shop directory; a later run reuses the 1 KiB copy as it stands.
    if (QFileInfo::exists(file1k()))
        return;
    std::fprintf(stderr, "exporting the shop with 1 KiB pages ...\n");
    sqlite3 *db = openWith(file4k(), vdb::kPageSize);
    // The copy is built under a temporary name and renamed only after the export succeeds, so an
    // interrupted run never leaves a file that the check above would take as finished.
    if (vdb::attachKeyed(db, file1k() + QStringLiteral(".tmp"), benchShop().key, "n") != SQLITE_OK) {
        std::fprintf(stderr, "attach: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
    // The attached file's page size must be set before sqlcipher_export writes into it; the detach
    // comes before the close so the copy is complete on disk when it is renamed.
    const QByteArray sql = "PRAGMA n.cipher_page_size=1024; SELECT sqlcipher_export('n'); DETACH DATABASE n;";
    char *err = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "export: %s\n", err);
        std::abort();
    }
    sqlite3_close(db);
    QFile::rename(file1k() + QStringLiteral(".tmp"), file1k());
}

sqlite3 *openArg(const benchmark::State &state)
{
    // Arg 0 opens the 1 KiB copy with the legacy size; any other value opens the shop's file with
    // its own size.
    return state.range(0) == 0 ? openWith(file1k(), vdb::kLegacyPageSize) : openWith(file4k(), vdb::kPageSize);
}

// A count and a page, each on the file of the benchmark's page size.
void countAndPage(benchmark::State &state, const QByteArray &count, const QByteArray &page)
{
    // The open sits outside the timed loop, so only the two statements are measured;
    // BM_Page_KeyedOpen measures opening on its own.
    sqlite3 *db = openArg(state);
    for (auto _ : state) {
        runBare(db, count.constData());
        runBare(db, page.constData());
    }
    sqlite3_close(db);
}

QByteArray monthRange()
{
    // The month comes from the shop's latest bill, not today: a max billdate of 2025-03-17 gives "
    // billdate>='2025-03-01' and billdate<'2025-04-01'".
    sqlite3 *db = openWith(file4k(), vdb::kPageSize);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "select max(billdate) from ss_sale", -1, &st, nullptr);
    sqlite3_step(st);
    const QDate today = QDate::fromString(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))), Qt::ISODate);
    sqlite3_finalize(st);
    sqlite3_close(db);
    const QDate first(today.year(), today.month(), 1);
    // The leading space lets the text follow "and" in the count; the page statement trims it so
    // "a." sits directly before the column.
    return QStringLiteral(" billdate>='%1' and billdate<'%2'").arg(first.toString(Qt::ISODate), first.addMonths(1).toString(Qt::ISODate)).toUtf8();
}

void BM_Page_FirstPageWithCount(benchmark::State &state)
{
    countAndPage(state, "select count(1) from ss_sale where billstate<>2",
                 "select a.*,b.name from ss_sale a left join aa_company b on a.companyid=b.companyid where a.billstate<>2"
                 " order by a.saleid limit 30");
}

void BM_Page_ThisMonth(benchmark::State &state)
{
    const QByteArray count = "select count(1) from ss_sale where billstate<>2 and" + monthRange();
    const QByteArray page = "select a.*,b.name from ss_sale a left join aa_company b on a.companyid=b.companyid where"
                            " a.billstate<>2 and a." + monthRange().trimmed() + " order by a.saleid limit 30";
    countAndPage(state, count, page);
}

void BM_Page_NameSearch(benchmark::State &state)
{
    countAndPage(state,
                 "select count(1) from ss_sale where companyid in (select companyid from aa_company where name like '%客户4321%')",
                 "select a.*,b.name from ss_sale a left join aa_company b on a.companyid=b.companyid where a.companyid in"
                 " (select companyid from aa_company where name like '%客户4321%') order by a.saleid limit 30");
}

void BM_Page_BillLinesOfBills(benchmark::State &state)
{
    sqlite3 *db = openArg(state);
    for (auto _ : state)
        runBare(db, "select * from ss_saledetail where saleid between 500000 and 500200");
    sqlite3_close(db);
}

void BM_Page_KeyedOpen(benchmark::State &state)
{
    for (auto _ : state)
        sqlite3_close(openArg(state));
}

} // namespace

BENCHMARK(BM_Page_FirstPageWithCount)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Page_ThisMonth)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Page_NameSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Page_BillLinesOfBills)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Page_KeyedOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The shop's file is checked before it serves as the export's source, so the 1 KiB copy is
    // never made from a file with an unexpected page size.
    checkShopPages();
    make1k();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

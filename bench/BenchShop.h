#pragma once
// The large generated shop the benchmarks run on: a program folder with keyed data files
// holding 100 000 partners, 1 000 000 sale bills and 5 000 000 bill lines dated over the ten
// years up to the day it was made, and 1 000 000 system-log rows over the same days (scaled
// by the environment variable VEL_BENCH_SCALE, 1.0 by default). The folder is kept between
// runs in VEL_BENCH_DIR (default /tmp/vel-bench-shop-v<generator version>-<scale>) and
// reused when complete.

#include <QString>
#include <initializer_list>

// Raised whenever the generator makes different rows.
constexpr int kBenchShopVersion = 4;

struct BenchShop {
    QString dir;       // program folder
    QString key;       // database key
    int partners = 0;
    int bills = 0;
    int linesPerBill = 0;
    int logRows = 0;
};

struct sqlite3;

// Runs a statement through the SQLCipher C API with integer parameters, reading every column
// of every row as a bare program would; the number of rows. Aborts on a bad statement.
int runBare(sqlite3 *db, const char *sql, std::initializer_list<long long> params = {});
// The first column of the statement's first row as an integer (a count, a counter row); 0
// without a row. Aborts on a bad statement.
long long bareValue(sqlite3 *db, const char *sql, std::initializer_list<long long> params = {});

// Creates (or reuses) the shop and registers the connection definitions; aborts on failure.
// A reused shop is brought to the program's schema first, as the program does at start.
const BenchShop &benchShop();
// Refreshes the upgrade file of the registered program folder from the shipped SQL and runs
// the schema upgrade on its business file; aborts on failure.
void upgradeBenchShop(const QString &dir, const QString &key);
double benchScale();
// Peak resident memory of the process in KiB.
long peakRssKiB();

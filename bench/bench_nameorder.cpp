// The order of names (collation PINYIN) on 100 000 partner names: a whole list ordered by
// name in a keyed file, against the same list in the column's own order (NOCASE, by its index)
// and sorted by the engine in code point order, and the comparison alone in a sort of the
// names in memory.

#include "platform/db/Database.h"
#include "platform/db/NameOrder.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kNames = 100000;

// Partner names as a shop has them: a place or trade word or two, a kind of business, now and
// then a Latin brand or a number.
std::vector<QString> partnerNames()
{
    static const QStringList heads{
        QStringLiteral("喷绘"), QStringLiteral("写真"), QStringLiteral("亚克力"), QStringLiteral("华美"),
        QStringLiteral("东方"), QStringLiteral("鑫源"), QStringLiteral("恒达"), QStringLiteral("宏图"),
        QStringLiteral("金鹏"), QStringLiteral("瑞祥"), QStringLiteral("博雅"), QStringLiteral("晨光"),
        QStringLiteral("龙腾"), QStringLiteral("彩虹"), QStringLiteral("新世纪"), QStringLiteral("佳艺"),
        QStringLiteral("镕"), QStringLiteral("KT"), QStringLiteral("3M"), QStringLiteral("Apple")};
    static const QStringList places{QStringLiteral("北京"), QStringLiteral("上海"), QStringLiteral("广州"),
                                    QStringLiteral("深圳"), QStringLiteral("杭州"), QStringLiteral("成都"),
                                    QStringLiteral("武汉"), QStringLiteral("西安"), QString()};
    static const QStringList kinds{QStringLiteral("广告公司"), QStringLiteral("印务"), QStringLiteral("传媒"),
                                   QStringLiteral("标识制作"), QStringLiteral("图文店"), QStringLiteral("装饰工程部")};
    std::mt19937 rng(20240611);
    std::vector<QString> out;
    out.reserve(kNames);
    for (int i = 0; i < kNames; ++i) {
        QString n = places[int(rng() % places.size())] + heads[int(rng() % heads.size())]
                    + heads[int(rng() % heads.size())] + kinds[int(rng() % kinds.size())];
        if (rng() % 4 == 0)
            n += QString::number(rng() % 1000);
        out.push_back(n);
    }
    return out;
}

struct NameFile {
    QTemporaryDir dir;
    QString path;
};

const NameFile &nameFile()
{
    static const std::unique_ptr<NameFile> f = []() {
        auto nf = std::make_unique<NameFile>();
        if (!nf->dir.isValid())
            std::abort();
        nf->path = nf->dir.filePath(QStringLiteral("names.db"));
        vdb::OpenOptions create;
        create.create = true;
        vdb::Connection c(nf->path, QStringLiteral("bench"), create);
        c.exec(QStringLiteral("create table aa_company (companyid integer primary key, name text collate nocase)"));
        c.exec(QStringLiteral("create index idx_aa_company_name on aa_company (name)"));
        c.begin();
        int id = 0;
        for (const QString &n : partnerNames())
            c.exec(QStringLiteral("insert into aa_company (companyid, name) values (?, ?)"), {++id, n});
        c.commit();
        return nf;
    }();
    return *f;
}

void orderedList(benchmark::State &state, const char *order)
{
    const NameFile &f = nameFile();
    vdb::Connection c(f.path, QStringLiteral("bench"), vdb::OpenOptions());
    const QString sql = QStringLiteral("select companyid, name from aa_company order by ") + QLatin1String(order);
    for (auto _ : state) {
        const vdb::MemTable t = c.select(sql);
        if (t.rowCount() != kNames) {
            state.SkipWithError("rows missing");
            break;
        }
        benchmark::DoNotOptimize(t.rowCount());
    }
}

void BM_PartnersByName_Pinyin(benchmark::State &state)
{
    orderedList(state, "name collate PINYIN asc");
}

// The column's own order (NOCASE, served by its index): what the order by pinyin costs more.
void BM_PartnersByName_Nocase(benchmark::State &state)
{
    orderedList(state, "name asc");
}

// The engine's own sort of the same list in code point order (the index left aside): what the
// comparison by pinyin costs beyond sorting.
void BM_PartnersByName_EngineSort(benchmark::State &state)
{
    orderedList(state, "name || '' asc");
}

// The comparison alone: 100 000 names sorted in memory.
void BM_SortNames_CompareNames(benchmark::State &state)
{
    std::vector<QByteArray> names;
    for (const QString &n : partnerNames())
        names.push_back(n.toUtf8());
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<QByteArray> work = names;
        state.ResumeTiming();
        std::sort(work.begin(), work.end(), [](const QByteArray &a, const QByteArray &b) {
            return vdb::compareNames(a.constData(), int(a.size()), b.constData(), int(b.size())) < 0;
        });
        benchmark::DoNotOptimize(work.front().constData());
    }
}

} // namespace

BENCHMARK(BM_PartnersByName_Pinyin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartnersByName_Nocase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartnersByName_EngineSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortNames_CompareNames)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// The search indexes on a real data file: a search through the index finds exactly the rows
// the plain LIKE finds (mixed case, Chinese, wildcard and quote characters, texts too short
// for the index, several columns, a joined partner's name); the triggers keep the index in
// step with inserts, changes, deletes and a rollback; the upgrade builds the index of a file
// that had none; a compacted file keeps it.
#include "TestSupport.h"

#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/Maintenance.h"
#include "core/TextUtils.h"
#include "platform/db/Database.h"
#include "platform/db/TextIndex.h"

#include <QDir>
#include <QtTest>

using vdb::Connection;
using vdb::MemTable;

namespace {

const QStringList kFuzzy = {QStringLiteral("a.billcode"), QStringLiteral("a.billdate"), QStringLiteral("a.linkman"),
                            QStringLiteral("a.phone"),    QStringLiteral("a.m_remark"), QStringLiteral("b.name"),
                            QStringLiteral("b.namecode")};

// Values of the searched columns, some sharing pieces, some with the characters a search
// must take literally.
const char *const kTexts[] = {"YW-202406-0001", "yw-202406-0002", "张三丰", "广告印刷", "50%折扣", "a_b_c", "O'Hara",
                              "说\"引号内容\"了", "^开头", "星*号", "  空格  ", "13800138000", "ÄÖÜ äöü", "x", ""};

void fillBills()
{
    Connection c(sConDefData);
    c.begin();
    c.exec(QStringLiteral("delete from aa_company"));
    const int n = int(sizeof kTexts / sizeof *kTexts);
    for (int i = 0; i < n; ++i)
        c.exec(QStringLiteral("insert into aa_company(companyid,name,namecode,customerflag) values(?,?,?,1)"),
               {100 + i, QString::fromUtf8(kTexts[i]), QString::fromUtf8(kTexts[(i + 3) % n])});
    for (int i = 0; i < 300; ++i) {
        auto text = [i, n](int k) {
            const int at = (i * 7 + k * 5) % (n + 2);
            return at >= n ? QVariant() : QVariant(QString::fromUtf8(kTexts[at]) + (k == 2 ? QString::number(i) : QString()));
        };
        c.exec(QStringLiteral("insert into ss_sale(saleid,billcode,billdate,companyid,linkman,phone,m_remark,billstate)"
                              " values(?,?,?,?,?,?,?,0)"),
               {i + 1, QStringLiteral("YW-2024%1-%2").arg(6 + i % 3, 2, 10, QLatin1Char('0')).arg(i, 4, 10, QLatin1Char('0')),
                QStringLiteral("2024-%1-15").arg(6 + i % 3, 2, 10, QLatin1Char('0')), 100 + i % n, text(0), text(1), text(2)});
    }
    c.commit();
}

QList<qlonglong> saleIds(Connection &c, const QString &condition)
{
    const MemTable t = c.select(QStringLiteral("select a.saleid from ") + sFromSale + QStringLiteral(" where ") + condition
                                + QStringLiteral(" order by a.saleid"));
    QList<qlonglong> ids;
    for (int r = 0; r < t.rowCount(); ++r)
        ids << t.value(r, 0).toLongLong();
    return ids;
}

// The rows of a search through the list base's rewriting and with the plain LIKE.
void compareSearch(Connection &c, const QStringList &columns, const QString &text, bool throughIndex)
{
    const QString plain = LikeAnyOf(columns, text);
    const QString keyed = SearchToKeys(c, sFromSale, plain);
    QCOMPARE(keyed.contains(QLatin1String("_fts match")), throughIndex);
    QCOMPARE(saleIds(c, keyed), saleIds(c, plain));
}

} // namespace

class TestTextIndex : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InitGlobals(QDir::tempPath()); }
    void init()
    {
        dir.reset(new TestProgramDir());
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        fillBills();
    }
    void cleanup() { dir.reset(); }

    void terms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("terms");
        QTest::newRow("ascii folded") << "yW-2" << QStringList{"YW-", "W-2"};
        QTest::newRow("chinese") << "广告印刷" << QStringList{"广告印", "告印刷"};
        QTest::newRow("too short") << "ab" << QStringList{};
        QTest::newRow("non-ascii kept") << "äöü" << QStringList{"äöü"};
    }
    void terms()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, terms);
        QCOMPARE(vdb::textIndexTerms(text), terms);
    }

    void searchFindsWhatLikeFinds_data()
    {
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("throughIndex");
        const QStringList code{QStringLiteral("a.billcode")};
        const QStringList remark{QStringLiteral("a.m_remark")};
        QTest::newRow("code fragment") << code << "202406-00" << true;
        QTest::newRow("lower case finds upper") << code << "yw-2024" << true;
        QTest::newRow("fuzzy over the join") << kFuzzy << "Y-202406" << true;
        QTest::newRow("fuzzy chinese") << kFuzzy << "张三丰" << true;
        QTest::newRow("partner name only") << QStringList{QStringLiteral("b.name")} << "广告印" << true;
        QTest::newRow("percent literal") << remark << "50%折" << true;
        QTest::newRow("underscore literal") << remark << "a_b" << true;
        QTest::newRow("apostrophe") << remark << "O'Ha" << true;
        QTest::newRow("double quote") << remark << "\"引号内容\"" << true;
        QTest::newRow("only quotes") << remark << "\"\"\"" << false;
        QTest::newRow("caret") << remark << "^开头" << true;
        QTest::newRow("star") << remark << "星*号" << true;
        QTest::newRow("spaces") << remark << "  空" << true;
        QTest::newRow("umlauts exact case") << remark << "äöü" << true;
        QTest::newRow("umlauts other case") << remark << "ÄÖÜ" << true;
        QTest::newRow("found nowhere") << kFuzzy << "不存在的" << true;
        QTest::newRow("two characters") << code << "YW" << false;
        QTest::newRow("not an indexed column") << QStringList{QStringLiteral("a.jhfs_date")} << "2024" << false;
        QTest::newRow("long remark text") << remark << "13800138000123456789012345" << true;
    }
    void searchFindsWhatLikeFinds()
    {
        QFETCH(QStringList, columns);
        QFETCH(QString, text);
        QFETCH(bool, throughIndex);
        Connection c(sConDefData);
        compareSearch(c, columns, text, throughIndex);
    }

    // Conditions the rewriting must leave alone or keep the meaning of.
    void rewritingKeepsTheMeaning_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<bool>("throughIndex");
        QTest::newRow("and binds closer") << "a.billstate=0 and a.billcode like '%2024%' or a.m_remark like '%2024%'" << true;
        QTest::newRow("negated") << "not (a.billcode like '%0001%' or a.linkman like '%0001%')" << false;
        QTest::newRow("wildcard inside") << "a.billcode like '%20%06%'" << false;
        QTest::newRow("no leading percent") << "a.billcode like 'YW-2024%'" << false;
        QTest::newRow("text inside a literal") << "a.m_remark <> 'a.billcode like ''%2024%'''" << false;
        QTest::newRow("two texts") << "(a.billcode like '%0001%' or a.billcode like '%0002%')" << true;
    }
    void rewritingKeepsTheMeaning()
    {
        QFETCH(QString, condition);
        QFETCH(bool, throughIndex);
        Connection c(sConDefData);
        const QString keyed = SearchToKeys(c, sFromSale, condition);
        QCOMPARE(keyed.contains(QLatin1String("_fts match")), throughIndex);
        QCOMPARE(saleIds(c, keyed), saleIds(c, condition));
    }

    // The rows a term is in, told from the byte size of its list in the index's nodes: near
    // the true count for common and rare terms, in one merged segment or spread over several
    // (a leaf of its own, leaves under interior nodes, small segments in their roots).
    void termRowsFollowTheIndex_data()
    {
        QTest::addColumn<bool>("merged");
        QTest::newRow("several segments") << false;
        QTest::newRow("one merged segment") << true;
    }
    void termRowsFollowTheIndex()
    {
        QFETCH(bool, merged);
        Connection c(sConDefData);
        for (int batch = 0; batch < 4; ++batch) {
            c.begin();
            for (int i = 0; i < 1500; ++i) {
                const int id = 10000 + batch * 1500 + i;
                c.exec(QStringLiteral("insert into ss_sale(saleid,billcode,linkman,billstate) values(?,?,?,0)"),
                       {id, QStringLiteral("ZQX-%1").arg(id, 6, 10, QLatin1Char('0')),
                        i % 10 == 0 ? QVariant(QStringLiteral("联系人%1").arg(i % 30)) : QVariant()});
            }
            c.commit();
        }
        if (merged)
            c.exec(QStringLiteral("insert into ss_sale_fts(ss_sale_fts) values('optimize')"));
        for (const QString &term : {QStringLiteral("ZQX"), QStringLiteral("QX-"), QStringLiteral("联系人"),
                                    QStringLiteral("系人2"), QStringLiteral("111"), QStringLiteral("YW-"),
                                    QStringLiteral("张三丰"), QStringLiteral("无此词")}) {
            const double rows = c.scalar(QStringLiteral("select count(*) from ss_sale_fts where ss_sale_fts match ?"),
                                         {QLatin1Char('"') + term + QLatin1Char('"')})
                                    .toDouble();
            const double told = vdb::textIndexTermRows(c, QStringLiteral("ss_sale"), term);
            QVERIFY2(told >= rows * 0.5 && told <= rows * 2 + 2, qPrintable(QStringLiteral("%1: %2 rows, told %3").arg(term).arg(rows).arg(told)));
        }
        // the rarest term of a text is the one looked up
        QVERIFY(vdb::textIndexCandidates(c, QStringLiteral("ss_sale"), QStringLiteral("ZQX-0111")).contains(QStringLiteral("111")));
    }

    // A text searched in neighbouring columns of the joined customer table is looked up there once.
    void joinedNeighboursShareOneLookUp_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<int>("lookUps");
        QTest::newRow("name and mnemonic") << LikeAnyOf({QStringLiteral("b.name"), QStringLiteral("b.namecode")}, QStringLiteral("广告印")) << 1;
        QTest::newRow("fuzzy") << LikeAnyOf(kFuzzy, QStringLiteral("张三丰")) << 1;
        QTest::newRow("other texts") << "(b.name like '%张三%' or b.namecode like '%广告%')" << 2;
        QTest::newRow("and binds closer") << "b.name like '%张三%' or b.namecode like '%张三%' and a.billstate=1" << 2;
    }
    void joinedNeighboursShareOneLookUp()
    {
        QFETCH(QString, condition);
        QFETCH(int, lookUps);
        Connection c(sConDefData);
        const QString keyed = SearchToKeys(c, sFromSale, condition);
        QCOMPARE(int(keyed.count(QStringLiteral("from aa_company where"))), lookUps);
        QCOMPARE(saleIds(c, keyed), saleIds(c, condition));
    }

    void triggersKeepTheIndexInStep()
    {
        {
            Connection c(sConDefData);
            c.begin();
            c.exec(QStringLiteral("insert into ss_sale(saleid,billcode,linkman,billstate) values(1001,'NEW-1','新联系人',0)"));
            c.exec(QStringLiteral("update ss_sale set m_remark='改过的备注' where saleid=5"));
            c.exec(QStringLiteral("update ss_sale set billstate=1, factamt=9 where saleid=6"));   // no indexed column
            c.exec(QStringLiteral("update ss_sale set billcode='CHANGED-7' where saleid=7"));
            c.exec(QStringLiteral("delete from ss_sale where saleid=8"));
            c.commit();
            c.begin();
            c.exec(QStringLiteral("insert into ss_sale(saleid,billcode,billstate) values(1002,'ROLLED-BACK',0)"));
            c.exec(QStringLiteral("update ss_sale set billcode='ROLLED-9' where saleid=9"));
            c.rollback();
        }
        Connection c(sConDefData);
        const QStringList texts = {"新联系", "改过的备注", "CHANGED", "YW-202407-0007", "YW-202408-0008", "ROLLED", "202406-0009", "YW-2024"};
        for (const QString &t : texts)
            compareSearch(c, kFuzzy, t, true);
        QCOMPARE(saleIds(c, SearchToKeys(c, sFromSale, LikeAnyOf({QStringLiteral("a.billcode")}, QStringLiteral("CHANGED")))),
                 QList<qlonglong>{7});
        QCOMPARE(saleIds(c, SearchToKeys(c, sFromSale, LikeAnyOf({QStringLiteral("a.billcode")}, QStringLiteral("ROLLED")))),
                 QList<qlonglong>{});
    }

    // A file of the earlier schema, without search indexes, gets them from the upgrade.
    void upgradeBuildsTheIndexes()
    {
        {
            Connection c(sConDefData);
            for (const QString &t : {QStringLiteral("aa_company"), QStringLiteral("ss_sale"), QStringLiteral("ot_out"),
                                     QStringLiteral("ac_charge")}) {
                for (const char *trg : {"bd", "bu", "au", "ai"})
                    c.exec(QStringLiteral("drop trigger trg_%1_fts_%2").arg(t, QString::fromLatin1(trg)));
                c.exec(QStringLiteral("drop table %1_fts").arg(t));
            }
            c.exec(QStringLiteral("update xt_accountset set cfgvalues='2' where typeflag=1 and cfgkey='dbver'"));
        }
        {
            Connection c(sConDefData);
            QVERIFY(vdb::textIndexColumns(c, QStringLiteral("ss_sale")).isEmpty());
            compareSearch(c, kFuzzy, QStringLiteral("YW-2024"), false);
        }
        UpgradeDatabaseSchema();
        Connection c(sConDefData);
        QCOMPARE(c.scalar(QStringLiteral("select cfgvalues from xt_accountset where cfgkey='dbver'")).toInt(), iAppDbVer);
        QVERIFY(vdb::textIndexColumns(c, QStringLiteral("ac_charge")).contains(QStringLiteral("referbillcode")));
        for (const QString &t : {QStringLiteral("YW-202406"), QStringLiteral("张三丰"), QStringLiteral("广告印")})
            compareSearch(c, kFuzzy, t, true);
    }

    void compactedFileKeepsTheIndex()
    {
        QCOMPARE(CompactDataFile(), QStringLiteral("压缩成功！"));
        Connection c(sConDefData);
        compareSearch(c, kFuzzy, QStringLiteral("202406-00"), true);
        c.exec(QStringLiteral("update ss_sale set billcode='AFTER-COMPACT' where saleid=3"));
        compareSearch(c, kFuzzy, QStringLiteral("AFTER-COMP"), true);
        QCOMPARE(saleIds(c, SearchToKeys(c, sFromSale, LikeAnyOf({QStringLiteral("a.billcode")}, QStringLiteral("AFTER-COMP")))),
                 QList<qlonglong>{3});
    }

private:
    std::unique_ptr<TestProgramDir> dir;
};

QTEST_GUILESS_MAIN(TestTextIndex)
#include "tst_textindex.moc"

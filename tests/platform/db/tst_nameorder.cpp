// The order of names (the collation PINYIN): pairs of names as a Chinese reader orders them,
// and the same order from ORDER BY on a real SQLCipher file, nulls and empty names included.
#include "platform/db/Database.h"
#include "platform/db/NameOrder.h"

#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

class TestNameOrder : public QObject {
    Q_OBJECT
private:
    static int sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

private slots:
    void pairs_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");   // -1: a first, 0: equal, 1: b first
        QTest::newRow("喷绘 before 写真") << "写真" << "喷绘" << 1;
        QTest::newRow("写真纸 before 亚克力") << "亚克力" << "写真纸" << 1;
        QTest::newRow("a name before its longer form") << "写真" << "写真纸" << -1;
        QTest::newRow("first character decides") << "阿迪写真" << "波浪板" << -1;
        QTest::newRow("same pinyin: table order 是 市") << "市场部" << "是非" << 1;
        QTest::newRow("level 2 after level 1 of its initial") << "伢" << "讶" << 1;
        QTest::newRow("level 2 before the next initial") << "伢" << "座" << -1;
        QTest::newRow("ASCII before Chinese") << "Zebra" << "阿" << -1;
        QTest::newRow("digits before letters") << "3M胶" << "A4纸" << -1;
        QTest::newRow("mixed: ASCII part then pinyin") << "KT板喷绘" << "KT板写真" << -1;
        QTest::newRow("letters without case") << "abc" << "ABD" << -1;
        QTest::newRow("case alone: by code point") << "kt板" << "KT板" << 1;
        QTest::newRow("folded as NOCASE") << "_x" << "Ax" << -1;
        QTest::newRow("not in the table: after it") << "镕" << "座" << 1;
        QTest::newRow("symbols after Chinese") << "①号" << "阿" << 1;
        QTest::newRow("not in the table: by code point") << "镕" << "①" << 1;
        QTest::newRow("equal") << "写真" << "写真" << 0;
        QTest::newRow("empty first") << "" << "a" << -1;
        QTest::newRow("empty before Chinese") << "" << "阿" << -1;
        QTest::newRow("both empty") << "" << "" << 0;
    }
    void pairs()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(sign(vdb::compareNames(a, b)), order);
        QCOMPARE(sign(vdb::compareNames(b, a)), -order);
    }

    // A byte that is no UTF-8 still orders, after every character.
    void brokenText()
    {
        const char broken[] = "\xff";
        const QByteArray last = QStringLiteral("镕").toUtf8();
        QCOMPARE(sign(vdb::compareNames(broken, 1, last.constData(), int(last.size()))), 1);
        QCOMPARE(sign(vdb::compareNames(last.constData(), int(last.size()), broken, 1)), -1);
    }

    void orderByOnAFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("names.db"));
        vdb::OpenOptions create;
        create.create = true;
        vdb::Connection c(file, QStringLiteral("k"), create);
        // The column keeps its own collation: the order is the statement's.
        c.exec(QStringLiteral("create table t (id integer primary key, name text collate nocase)"));
        const QStringList names{QStringLiteral("亚克力"), QStringLiteral("写真纸"), QStringLiteral("写真"),
                                QStringLiteral("喷绘"), QStringLiteral("KT板"), QStringLiteral("kt板"),
                                QStringLiteral("abc"), QStringLiteral("市场部"), QStringLiteral("是非"),
                                QStringLiteral("镕"), QString(""), QStringLiteral("阿迪"), QStringLiteral("3M胶")};
        for (const QString &n : names)
            c.exec(QStringLiteral("insert into t (name) values (?)"), {n});
        c.exec(QStringLiteral("insert into t (name) values (null)"));

        const QStringList expected{QString(), QStringLiteral(""), QStringLiteral("3M胶"), QStringLiteral("abc"),
                                   QStringLiteral("KT板"), QStringLiteral("kt板"), QStringLiteral("阿迪"),
                                   QStringLiteral("喷绘"), QStringLiteral("是非"), QStringLiteral("市场部"),
                                   QStringLiteral("写真"), QStringLiteral("写真纸"), QStringLiteral("亚克力"),
                                   QStringLiteral("镕")};
        auto read = [&c](const QString &order) {
            const vdb::MemTable m = c.select(QStringLiteral("select name from t order by ") + order);
            QStringList out;
            for (int r = 0; r < m.rowCount(); ++r)
                out << (m.value(r, 0).isNull() ? QString() : m.value(r, 0).toString());
            return out;
        };
        const QStringList asc = read(QStringLiteral("name collate PINYIN asc"));
        QCOMPARE(asc, expected);
        QVERIFY(asc.first().isNull());   // null before the empty name
        QVERIFY(!asc.at(1).isNull());
        // Descending is the same order backwards; the name of the collation has no case.
        QStringList desc = read(QStringLiteral("name collate pinyin desc"));
        std::reverse(desc.begin(), desc.end());
        QCOMPARE(desc, expected);
        // The comparison the program uses outside SQL gives the same order.
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString &x, const QString &y) { return vdb::compareNames(x, y) < 0; });
        QCOMPARE(sorted, expected.mid(1));
    }
};

QTEST_GUILESS_MAIN(TestNameOrder)
#include "tst_nameorder.moc"

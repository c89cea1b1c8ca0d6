/*
 * Supplies a data-driven test with rows that each pair a SQL statement, run on a sound business
 * file, with the exact reason text expected when that file is then checked and refused.
 * addForeignValueRows declares the two columns and adds rows grouped by kind: integer keys and
 * references, flags, texts and dates, money, and codes kept unique. Each reason is a prefix naming
 * the table and the row's key, followed by the column's own words. It must be called from a test's
 * _data function, where QTest::addColumn and newRow fill the current data table.
 */
#pragma once
// Rows for a data-driven test: values of a kind the program never writes into a column of a
// kind (a text in an integer key, a real in a date-time, a blob in a code, NULL where a value
// is always written, negative keys, a shared code, a word in a flag, a fraction in a key,
// money past the amount boxes, dates of another shape). Each row's statement runs on a sound
// business file; the file is then refused with the table, the row and the reason.

#include <QString>
#include <QtTest>

// The columns "sql" (run on a sound file) and "reason" (what follows "<noun>中", e.g.
// "数据表 ss_saledetail 的一行（saledetailid=900）：saleid 不是整数").
inline void addForeignValueRows()
{
    // Most rows hold one statement, but the duplicate-code rows hold two joined by a semicolon.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("reason");
    // Builds the reason's prefix, e.g. row("ss_sale", "saleid", "900") gives "数据表 ss_sale
    // 的一行（saleid=900）："; the id is the refused row's own key, which is -5 or 0 when that key
    // itself is the bad value.
    const auto row = [](const char *table, const char *key, const char *id) {
        return QStringLiteral("数据表 %1 的一行（%2=%3）：").arg(QLatin1String(table), QLatin1String(key), QLatin1String(id));
    };
    // Appended to each money row; the text names the bound, so a value must stay strictly below
    // 1000000000000000 in absolute value.
    const QString amountBound = QStringLiteral("，超出了金额框能输入的范围（绝对值须小于 1000000000000000）");

    // integer keys and references
    QTest::newRow("text 'abc' as the bill of a sale line")
        << "insert into ss_saledetail(saledetailid, saleid, goodsid) values(900, 'abc', 1)"
        << row("ss_saledetail", "saledetailid", "900") + "saleid 不是整数";
    QTest::newRow("1.5 as the customer of a bill")
        << "insert into ss_sale(saleid, billcode, companyid) values(900, 'XS900', 1.5)"
        << row("ss_sale", "saleid", "900") + "companyid 不是整数";
    QTest::newRow("a blob as the goods of an outsourcing line")
        << "insert into ot_outdetail(outdetailid, outid, goodsid) values(900, 1, x'0102')"
        << row("ot_outdetail", "outdetailid", "900") + "goodsid 不是整数";
    QTest::newRow("a negative goods key")
        << "insert into aa_goods(goodsid, tablecode, name) values(-5, 'NEG', 'x')"
        << row("aa_goods", "goodsid", "-5") + "goodsid 为 -5，本程序的编号都是正整数";
    QTest::newRow("key 0 of a customer")
        << "insert into aa_company(companyid, name) values(0, 'x')"
        << row("aa_company", "companyid", "0") + "companyid 为 0，本程序的编号都是正整数";
    // A reference column may hold 0, so -3 is measured against a minimum of 0, not the positive
    // rule for a row's own key.
    QTest::newRow("a negative customer of a receipt")
        << "insert into ac_charge(chargeid, billcode, companyid) values(900, 'SK900', -3)"
        << row("ac_charge", "chargeid", "900") + "companyid 为 -3，本程序写入的编号最小是 0";
    // parentid may hold -1, so only values below it are refused.
    QTest::newRow("a category parent below -1")
        << "insert into aa_goodstype(goodstypeid, name, parentid, levelcode) values(900, 'a', -2, '09')"
        << row("aa_goodstype", "goodstypeid", "900") + "parentid 为 -2，本程序写入的编号最小是 -1";
    QTest::newRow("no goods on a sale line")
        << "insert into ss_saledetail(saledetailid, saleid, goodsid) values(900, 1, null)"
        << row("ss_saledetail", "saledetailid", "900") + "goodsid 为空，本程序总会写入这一列";
    // goodsid is left out of the insert instead of given null, and the expected reason is the same
    // as for the explicit null above.
    QTest::newRow("no goods on an outsourcing line")
        << "insert into ot_outdetail(outdetailid, outid) values(900, 1)"
        << row("ot_outdetail", "outdetailid", "900") + "goodsid 为空，本程序总会写入这一列";

    // flags
    QTest::newRow("'yes' in a yes/no flag")
        << "insert into aa_goods(goodsid, tablecode, name, useflag) values(900, 'G900', 'x', 'yes')"
        << row("aa_goods", "goodsid", "900") + "useflag 不是整数";
    // An integer outside the flag's allowed set gets its own reason, unlike 'yes', which fails as
    // not an integer.
    QTest::newRow("2 in a yes/no flag")
        << "insert into aa_company(companyid, name, customerflag) values(900, 'x', 2)"
        << row("aa_company", "companyid", "900") + "customerflag 为 2，本程序只写入 0、1";
    QTest::newRow("a bill state of 7")
        << "insert into ot_out(outid, billcode, billstate) values(900, 'WX900', 7)"
        << row("ot_out", "outid", "900") + "billstate 为 7，本程序只写入 0、1、2";
    // A fraction fails as not an integer before the yes/no set is considered.
    QTest::newRow("0.5 in a declared yes/no column")
        << "insert into xt_billconfig(billconfigid, billtype, notype) values(900, 'x', 0.5)"
        << row("xt_billconfig", "billconfigid", "900") + "notype 不是整数";

    // texts, dates and times
    QTest::newRow("a blob as a goods code")
        << "insert into aa_goods(goodsid, tablecode, name) values(900, x'474130', 'x')"
        << row("aa_goods", "goodsid", "900") + "tablecode 不是文本";
    // A real in a time column gets the shape reason, while a blob in the next row gets the
    // not-text reason.
    QTest::newRow("a number as the time of a log entry")
        << "insert into xt_log(logid, opdate, logflag) values(900, 45000.5, 0)"
        << row("xt_log", "logid", "900") + "opdate 不是本程序写入的时间（年-月-日 时:分:秒）";
    QTest::newRow("a blob as the time of a log entry")
        << "insert into xt_log(logid, opdate, logflag) values(900, x'3230', 0)"
        << row("xt_log", "logid", "900") + "opdate 不是文本";
    QTest::newRow("a bill date with slashes")
        << "insert into ss_sale(saleid, billcode, billdate) values(900, 'XS900', '2024/01/05')"
        << row("ss_sale", "saleid", "900") + "billdate 不是本程序写入的日期（年-月-日）";
    // A date column refuses a text that carries a time as well, and the row below shows that a
    // time column refuses a date alone.
    QTest::newRow("a bill date with a time")
        << "insert into ss_sale(saleid, billcode, billdate) values(900, 'XS900', '2024-01-05 10:00:00')"
        << row("ss_sale", "saleid", "900") + "billdate 不是本程序写入的日期（年-月-日）";
    QTest::newRow("an audit time without its time")
        << "insert into ac_charge(chargeid, billcode, shdate) values(900, 'SK900', '2024-01-05')"
        << row("ac_charge", "chargeid", "900") + "shdate 不是本程序写入的时间（年-月-日 时:分:秒）";
    QTest::newRow("a birthday as text of another kind")
        << "insert into aa_staff(staffid, name, birthday) values(900, 'x', 'yesterday')"
        << row("aa_staff", "staffid", "900") + "birthday 不是本程序写入的日期（年-月-日）";

    // money
    QTest::newRow("money of 1.7e308")
        << "insert into ss_sale(saleid, billcode, totalamt) values(900, 'XS900', 1.7e308)"
        << row("ss_sale", "saleid", "900") + "totalamt 为 1.7e+308" + amountBound;
    QTest::newRow("money of -1.7e308")
        << "insert into aa_goods(goodsid, tablecode, name, price) values(900, 'G900', 'x', -1.7e308)"
        << row("aa_goods", "goodsid", "900") + "price 为 -1.7e+308" + amountBound;
    // 1e15 equals the bound, so it is the smallest magnitude refused, and it is written out in
    // full digits where 1.7e308 appears as 1.7e+308.
    QTest::newRow("money of 1e15, the first an amount box refuses")
        << "insert into ac_charge(chargeid, billcode, s_amt) values(900, 'SK900', 1e15)"
        << row("ac_charge", "chargeid", "900") + "s_amt 为 1000000000000000" + amountBound;

    // codes the program keeps unique
    QTest::newRow("two goods with one code")
        << "insert into aa_goods(goodsid, tablecode, name) values(900, 'DUP-1', 'a');"
           "insert into aa_goods(goodsid, tablecode, name) values(901, 'dup-1', 'b')"
        << row("aa_goods", "goodsid", "901") + "tablecode 与另一行（goodsid=900）相同，本程序不会让两行用同一个编号";
    // The duplicate is reported on the second row, naming the first row's key; the goods rows
    // above use 'DUP-1' and 'dup-1', which differ only in case and are still expected to clash.
    QTest::newRow("two customer categories with one code")
        << "insert into aa_customertype(customertypeid, name, parentid, levelcode, tablecode) values(900, 'a', -1, '91', 'ZZ-DUP');"
           "insert into aa_customertype(customertypeid, name, parentid, levelcode, tablecode) values(901, 'b', -1, '92', 'ZZ-DUP')"
        << row("aa_customertype", "customertypeid", "901")
               + "tablecode 与另一行（customertypeid=900）相同，本程序不会让两行用同一个编号";
}

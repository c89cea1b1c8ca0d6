#include "EditStamp.h"

#include "BillStates.h"
#include "core/DataAccess.h"
#include "core/ErrorLog.h"
#include "core/Globals.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>

#include <algorithm>

namespace {

// The print log rows of a record ("【打印】单据【style】") change nothing of it.
const QString kPrintLogPattern = QStringLiteral("【打印】%");

bool leftOut(const QString &column)
{
    return column.startsWith(QLatin1String("by_"), Qt::CaseInsensitive)
           || column.compare(QLatin1String("printqty"), Qt::CaseInsensitive) == 0;
}

// One value as text that is the same however the value was typed on the way: a number as the
// double it stands for (so 5 and 5.0 agree), dates in ISO form; a kind mark in front keeps a
// null, a number and a text apart.
QByteArray valueText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QByteArrayLiteral("0");
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return QByteArrayLiteral("n") + QByteArray::number(v.toDouble(), 'g', 17);
    case QMetaType::QDate:
        return QByteArrayLiteral("d") + v.toDate().toString(Qt::ISODate).toUtf8();
    case QMetaType::QDateTime:
        return QByteArrayLiteral("d") + v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toUtf8();
    case QMetaType::QByteArray:
        return QByteArrayLiteral("b") + v.toByteArray().toHex();
    default:
        return QByteArrayLiteral("s") + v.toString().toUtf8();
    }
}

QByteArray rowDigest(const vdb::MemTable &rows, int r, const QVector<int> &cols)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (int c : cols) {
        const QByteArray name = rows.field(c).name.toLower().toUtf8();
        const QByteArray value = valueText(rows.value(r, c));
        // lengths first: no two different rows run together into the same bytes
        h.addData(QByteArray::number(name.size()) + ':' + name + QByteArray::number(value.size()) + ':' + value);
    }
    return h.result();
}

} // namespace

void EditStamp::setHeader(const vdb::MemTable &header)
{
    m_header = StoredRowsDigest(header);
}

void EditStamp::setLines(const vdb::MemTable &lines)
{
    m_lines = StoredRowsDigest(lines);
}

QString EditedElsewhereText()
{
    return QStringLiteral("该单据已被其他窗口修改，请关闭后重新打开！");
}

qlonglong ReadLogMark(int logKind, qlonglong id)
{
    const QString sql = QStringLiteral("select coalesce(max(logid),0) from xt_log where billid=? and logflag=?");
    try {
        vdb::Connection con(sConDefData);
        return con.scalar(sql, {id, logKind}).toLongLong();
    } catch (const std::exception &e) {
        const auto *db = dynamic_cast<const vdb::DbError *>(&e);
        WriteErrorLog(0, -1, 0, QStringLiteral("A_10000"),
                      (db ? db->message() : QString::fromLocal8Bit(e.what())) + QLatin1Char('(') + sql + QLatin1Char(')'));
        return -1;
    }
}

QByteArray StoredRowsDigest(const vdb::MemTable &rows)
{
    QVector<int> cols;
    for (int c = 0; c < rows.fieldCount(); ++c)
        if (!leftOut(rows.field(c).name))
            cols << c;
    // columns by name, rows by their own digest: the order a statement gave them in is no part of it
    std::sort(cols.begin(), cols.end(), [&rows](int a, int b) {
        return rows.field(a).name.compare(rows.field(b).name, Qt::CaseInsensitive) < 0;
    });
    QVector<QByteArray> digests;
    digests.reserve(rows.rowCount());
    for (int r = 0; r < rows.rowCount(); ++r)
        digests << rowDigest(rows, r, cols);
    std::sort(digests.begin(), digests.end());
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(QByteArray::number(rows.rowCount()) + ':');
    for (const QByteArray &d : digests)
        h.addData(d);
    return h.result();
}

SaveCheck UnchangedSinceLoad(const EditedRecord &record, const EditStamp &stamp)
{
    return [record, stamp](vdb::Connection &con) {
        const vdb::MemTable header = con.select(QStringLiteral("select * from ") + record.table + QStringLiteral(" where ")
                                                    + record.key + QStringLiteral("=?"),
                                                {record.id});
        if (header.isEmpty() || header.value(0, QStringLiteral("billstate")).toLongLong() != bsPending)
            return;   // the save's state test refuses it
        bool same = stamp.hasHeader() && stamp.logMark() >= 0 && StoredRowsDigest(header) == stamp.header();
        if (same && !record.detailTable.isEmpty())
            same = stamp.hasLines()
                   && StoredRowsDigest(con.select(QStringLiteral("select * from ") + record.detailTable
                                                      + QStringLiteral(" where ") + record.key + QStringLiteral("=?"),
                                                  {record.id}))
                          == stamp.lines();
        if (same)
            same = con.scalar(QStringLiteral("select count(*) from xt_log where billid=? and logflag=? and logid>? "
                                             "and coalesce(opcontent,'') not like ?"),
                              {record.id, record.logKind, stamp.logMark(), kPrintLogPattern})
                       .toLongLong()
                   == 0;
        if (!same)
            throw CustomException(EditedElsewhereText());
    };
}

SaveCheck BothChecks(SaveCheck first, SaveCheck second)
{
    if (!first)
        return second;
    if (!second)
        return first;
    return [first, second](vdb::Connection &con) {
        first(con);
        second(con);
    };
}

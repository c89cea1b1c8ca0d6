#include "MasterSave.h"

#include "SaveRequest.h"
#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/TextUtils.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>

QString ExecMasterSave(const SaveRequest &request, int saveMode, int keepKey, int &id, const SaveCheck &check)
{
    const QJsonObject reply = ExecSaveRequest(request, check);
    if (!reply.contains(QStringLiteral("msg")))
        return QStringLiteral("保存失败！");
    const QString msg = reply.value(QStringLiteral("msg")).toString();
    if (!msg.isEmpty())
        return msg;
    id = saveMode == 2 ? keepKey : reply.value(QStringLiteral("m_pkid")).toString().toInt();
    return QString();
}

QString ExecMasterSave(const SaveRequest &request, int saveMode, int keepKey, const QString &from,
                       const QString &fields, const QString &keyColumn, vdb::MemTable &saved,
                       const SaveCheck &check)
{
    int id = 0;
    const QString msg = ExecMasterSave(request, saveMode, keepKey, id, check);
    if (!msg.isEmpty())
        return msg;
    try {
        RunQuery(saved, qmOrdered, from, fields, keyColumn + QStringLiteral(" asc"), 0, QString(), 1,
                 keyColumn + QStringLiteral("=?"), {id});
    } catch (...) {
    }
    return QString();
}

QString StoredDateText(const vdb::MemTable &t, const QString &column)
{
    if (t.isEmpty() || t.recNo() < 0 || t.isNull(column))
        return QString();
    const QVariant v = t.fieldValue(column);
    const QDate d = v.toDate();
    if (d.isValid())
        return d.toString(QStringLiteral("yyyy-MM-dd"));
    return v.toString().left(10);
}

MasterColumns::MasterColumns(bool update, const vdb::MemTable &stored)
    : m_update(update), m_stored(stored), m_have(!stored.isEmpty() && stored.recNo() >= 0)
{
}

QString MasterColumns::stored(const QString &column) const
{
    return m_have ? m_stored.asString(column) : QString();
}

void MasterColumns::put(const QString &column, const QString &value)
{
    m_columns << column;
    m_values << value;
}

void MasterColumns::names(const QString &name, const QString &namecode, const QString &code)
{
    text("name", name);
    text("namecode", namecode);
    this->code("tablecode", code);
}

void MasterColumns::code(const char *column, const QString &value)
{
    m_code = value;
    const QString col = QString::fromLatin1(column);
    if (m_update && stored(col) != value) {
        m_codeChanged = true;
        put(col, SqlQuoted(value));
    }
}

void MasterColumns::text(const char *column, const QString &value)
{
    const QString col = QString::fromLatin1(column);
    if (m_update ? stored(col) != value : !value.isEmpty())
        put(col, SqlQuoted(value));
}

void MasterColumns::date(const char *column, const QString &value)
{
    const QString col = QString::fromLatin1(column);
    if (!m_update)
        text(column, value);
    else if (StoredDateText(m_stored, col) != value)
        put(col, value.isEmpty() ? QStringLiteral("null") : SqlQuoted(value));
}

void MasterColumns::id(const char *column, int value, bool insertZero)
{
    const QString col = QString::fromLatin1(column);
    if (m_update ? (m_have ? int(m_stored.asInt(col)) : 0) != value : value != 0 || insertZero)
        put(col, QString::number(value));
}

void MasterColumns::amount(const char *column, const QString &number)
{
    const QString col = QString::fromLatin1(column);
    bool ok = false;
    const double was = stored(col).toDouble(&ok);
    if (!m_update || !m_have || !ok || was != number.toDouble())
        put(col, number);
}

void MasterColumns::flag(const char *column, bool on)
{
    const QString col = QString::fromLatin1(column);
    if (!m_update || (m_have && m_stored.asBool(col)) != on)
        put(col, on ? QStringLiteral("1") : QStringLiteral("0"));
}

void MasterColumns::setMaster(SaveRequest &request, int billflag, const QString &table, const QString &keyColumn,
                              qlonglong keyValue, int billid, int dtbcnt) const
{
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QString fldname, content, checkfld;
    if (m_update) {
        for (int i = 0; i < m_columns.size(); ++i)
            content += m_columns[i] + QLatin1Char('=') + m_values[i] + QLatin1Char(',');
        content += QStringLiteral("updatetime='") + now + QStringLiteral("',updateop=") + SqlQuoted(sOperName);
        checkfld = m_codeChanged && !m_code.isEmpty()
                       ? CodeDuplicateCondition(QStringLiteral("tablecode"), m_code) + QStringLiteral(" and ")
                             + keyColumn + QStringLiteral("<>") + QString::number(keyValue)
                       : NoDuplicateCondition();
    } else {
        fldname = (m_columns + QStringList{QStringLiteral("startdate,updatetime,updateop")}).join(QLatin1Char(','));
        content = (m_values + QStringList{SqlQuoted(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))),
                                          SqlQuoted(now), SqlQuoted(sOperName)})
                      .join(QLatin1Char(','));
        // An empty code is numbered by the save: there is nothing to compare yet.
        checkfld = CodeDuplicateCondition(QStringLiteral("tablecode"), m_code);
    }
    request.setMaster(0, billflag, m_update ? 2 : 1, table, fldname, content, keyColumn, keyValue, m_code, billid,
                      dtbcnt, checkfld);
    ClearSaveRequest(request);
}

#pragma once
// Derived indexes of a business file made wrong the way a file from elsewhere can hold them,
// for the tests of their rebuild.

#include "TestSupport.h"

#include "platform/db/Database.h"

#include <QString>

// Changes the key of one row's entry in the index idx_aa_company_name of a business file, the
// index's pages staying sound: the row's name is changed (its old name + suffix) while the
// file's schema says the index is on another column, then the index's definition is put back.
// The engine's quick check still passes; its integrity check finds the row missing from the
// index, and a look-up of the new name through the index finds nothing.
inline void changeOneIndexKey(const QString &file, const QString &key, qlonglong companyId, const QString &suffix)
{
    const QString index = QStringLiteral("idx_aa_company_name");
    auto setDefinition = [&](const QString &sql) {
        vdb::Connection c(file, key, vdb::OpenOptions{});
        allowSchemaWrites(c);
        c.execScript(QStringLiteral("PRAGMA writable_schema=ON"));
        c.exec(QStringLiteral("update sqlite_master set sql=? where type='index' and name=?"), {sql, index});
        c.execScript(QStringLiteral("PRAGMA writable_schema=OFF"));
    };
    QString definition;
    {
        vdb::Connection c(file, key, vdb::OpenOptions{});
        definition = c.scalar(QStringLiteral("select sql from sqlite_master where type='index' and name=?"), {index}).toString();
    }
    setDefinition(QStringLiteral("CREATE INDEX idx_aa_company_name on aa_company (wxcode)"));
    {
        // a new connection reads the changed schema: the name's update leaves the index alone
        vdb::Connection c(file, key, vdb::OpenOptions{});
        c.exec(QStringLiteral("update aa_company set name=name||? where companyid=?"), {suffix, companyId});
    }
    setDefinition(definition);
}

// Empties the search table of table (table + "_fts") of a business file, its rows kept: a search
// through it finds nothing.
inline void emptySearchTable(const QString &file, const QString &key, const QString &table)
{
    vdb::Connection c(file, key, vdb::OpenOptions{});
    allowSchemaWrites(c);
    c.execScript(QStringLiteral("delete from %1_fts_segments; delete from %1_fts_segdir").arg(table));
}

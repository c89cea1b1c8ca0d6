#pragma once
// The business file's objects as the program makes them at each schema version: the first
// version's schema (data/history) led up by the upgrade statements (data/updatecfg), made
// again in a database in memory. A chosen backup and the data file at start are compared with
// them, never with anything the file itself says.

#include "DataFiles.h"
#include "platform/db/Schema.h"

#include <QMap>
#include <QVector>

namespace vdata {

// By schema version, from 1 to the last version the upgrade statements lead to. Made once
// (a few milliseconds); empty only when the program's own SQL fails.
const QMap<int, QVector<vdb::SchemaObject>> &businessSchemas();
// The objects of a business file that the shipped SQL makes. Throws DbError.
QVector<vdb::SchemaObject> shippedBusinessSchema();
// The objects of a data file as the shipped SQL makes them (the layout and upgrade files are
// always made so). Made once; empty only when the program's own SQL fails.
const QVector<vdb::SchemaObject> &shippedFileSchema(Which w);

// One row of the upgrade file's detaildb.
struct UpgradeStatement {
    qlonglong recid = 0;
    QString content;
    int flag = 0;
    int versionno = 0;
};
// The upgrade statements the program ships, in recid order. Made once; empty only when the
// program's own SQL fails.
const QVector<UpgradeStatement> &shippedUpgradeStatements();

} // namespace vdata

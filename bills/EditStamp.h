#pragma once
// What a window that edits a stored bill or charge loaded, and the test at its save that the
// stored record is still just that. Two windows on one record never merge their work: when
// anything else saved, audited, voided (and undid either) or deleted the record since this
// window loaded it, the save is refused and writes nothing.
//
// The stamp is made of three parts:
// - a digest of the header row as the window loaded it (every stored column; the print counter
//   left out, printing changes nothing the window shows or writes);
// - a digest of the lines as the window loaded them (every stored column of every line, keys
//   included, in any order); a charge has none;
// - the newest log row of the record when the load began. Every save and every state operation
//   writes a log row for the record, so an audit undone by an unaudit (which leaves the row as
//   it was) is seen as well; print log rows are not counted.
// The digests are taken from the very rows the window shows, so whatever the window shows is
// what its save is measured against, however its loads fell between other saves.

#include "SaveRequest.h"

#include "platform/db/MemTable.h"

#include <QByteArray>
#include <QString>

// Which stored record a window edits.
struct EditedRecord {
    QString table;         // ss_sale, ot_out, ac_charge
    QString key;           // its key column (also the lines' column naming the record)
    QString detailTable;   // the lines' table; empty for a record without lines
    int logKind = 0;       // logflag of its xt_log rows
    qlonglong id = 0;
};

class EditStamp {
public:
    void clear() { *this = EditStamp(); }
    // The newest log row of the record, read before the record itself (ReadLogMark).
    void setLogMark(qlonglong logId) { m_logMark = logId; }
    // The header row as loaded (joined display columns, named "by_...", are left out).
    void setHeader(const vdb::MemTable &header);
    // The lines as loaded, before any change of the operator's.
    void setLines(const vdb::MemTable &lines);

    bool hasHeader() const { return !m_header.isEmpty(); }
    bool hasLines() const { return !m_lines.isEmpty(); }
    qlonglong logMark() const { return m_logMark; }
    const QByteArray &header() const { return m_header; }
    const QByteArray &lines() const { return m_lines; }

private:
    QByteArray m_header;
    QByteArray m_lines;
    qlonglong m_logMark = -1;
};

// The refusal: "该单据已被其他窗口修改，请关闭后重新打开！"
QString EditedElsewhereText();

// The newest xt_log row of a record (0 without one), on a connection of its own; -1 when it
// cannot be read (the fault is written to the error log, and a stamp with it refuses every save).
qlonglong ReadLogMark(int logKind, qlonglong id);

// A digest of rows as stored: the values of every column but the joined display columns
// ("by_...") and the print counter, each row on its own, the rows in any order.
QByteArray StoredRowsDigest(const vdb::MemTable &rows);

// The save check of a window editing the record: inside the save's transaction, the stored
// header, lines and log rows are compared with the stamp, and any difference refuses the save
// with EditedElsewhereText(). A record that is gone or no longer pending is left to the save's
// own state test (its text says so).
SaveCheck UnchangedSinceLoad(const EditedRecord &record, const EditStamp &stamp);

// Two checks in one, first then second.
SaveCheck BothChecks(SaveCheck first, SaveCheck second);

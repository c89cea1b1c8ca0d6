#pragma once
// The rights matrix of the staff editor's "权限设置" tab: one row per program function, one
// column per operation, "√" where the right is granted. A granted right is one row of
// xt_authoritydetail (staffid, tablecode): "01" + module 001-036 + operation 02-11.
//
// The matrix remembers the marks as loaded and which cells differ from them; ApplyRightChanges
// turns exactly those differences into appended and deleted rows of the staff member's rights
// table, whose change log the editor's save sends as the detail table of its save request.

#include "platform/db/MemTable.h"

#include <QString>
#include <QStringList>
#include <QTableWidget>

class QMenu;
class QAction;

// The 36 function names (module 1..36) and the 10 operation names (columns 2..11).
const QStringList &RightModuleNames();
const QStringList &RightActionNames();
// "0100402" for module 4, column 2.
QString RightCode(int module, int column);

class TStaffRightsGrid : public QTableWidget {
    Q_OBJECT
public:
    static constexpr int kModules = 36;
    static constexpr int kFirstOp = 2;
    static constexpr int kLastOp = 11;

    explicit TStaffRightsGrid(QWidget *parent = nullptr);

    // Empties the marks and the change flags and writes the row numbers and names (UI thread).
    void InitRightGrid();
    // Reads the staff member's rows into rights (worker thread). False when the query failed
    // or a stored code is not a number (the matrix then stays without marks).
    static bool LoadRightMarks(int staffId, vdb::MemTable &rights);
    // Takes the marks of the loaded rows and shows them (UI thread).
    void FillRightGrid(const vdb::MemTable &rights);

    QString Mark(int module, int column) const { return m_marks[module][column]; }
    bool IsChanged(int module, int column) const { return m_changed[module][column]; }
    // Sets one cell's mark and its change flag.
    void SetMark(int module, int column, const QString &mark);
    // Toggles a cell of an operation column; other cells are left alone.
    void ToggleRightCell(int module, int column);
    void SetAllRights(const QString &mark);
    void SetRowRights(const QString &mark);      // the selected row
    void SetColumnRights(const QString &mark);   // the selected operation column

    bool HasRightChanges() const;
    // Writes the changed cells into rights: a set mark appends a row with its code when none
    // has it, a cleared mark deletes the row holding it; the cells then count as loaded.
    // Returns false (and writes nothing) when rights is not open.
    bool ApplyRightChanges(vdb::MemTable &rights);

    QMenu *PopupMenu2;
    QAction *N4, *N5, *N7, *N8, *N10, *N11;

protected:
    void mousePressEvent(QMouseEvent *e) override;

private:
    void showCell(int module, int column);
    QString m_marks[kModules + 1][kLastOp + 1];
    QString m_loaded[kModules + 1][kLastOp + 1];
    bool m_changed[kModules + 1][kLastOp + 1] = {};
};

#pragma once
// The one-column popup picker: the drop-down list behind every lookup box whose value is one
// name from a small table (the system dictionaries such as 材料类型, 工艺要求, 交货方式, 收支方式,
// and the departments). A host form embeds one frame in a hidden panel that is the popup of its
// boxes and calls InitDictionaryPopup each time a box opens; a bill-line column makes one frame
// per opening (DictionaryCellPopup). The frame loads the rows in use on a worker, the operator
// searches by name or mnemonic and picks: the name goes into the box (the key into its tag) or
// into a field of the current bill line. 新增 opens the table's own editor.
//
// For a header box:
//     Frm_AA_OneQuery1 = CreateDictionaryPopup(this, PL_OneQuery);
//     AttachDictionaryBox(Frm_AA_OneQuery1, PL_OneQuery, Box_Department, "aa_department", "departmentid");
// For a bill-line column:
//     column.editor = vgrid::EditorKind::Popup;
//     column.popup = DictionaryCellPopup(&FDM_Detail, cxGrid1, "texture_name", "aa_texture", "textureid");

#include "PickerFrame.h"

#include <QString>

class TFrm_AA_OneQuery : public TPickerFrame {
    Q_OBJECT
public:
    explicit TFrm_AA_OneQuery(QWidget *parent = nullptr);

    // Taken from the dictionary table at each set-up: the key column and the two captions the
    // dictionary item editor shows.
    QString ItemKeyColumn;
    QString ItemCaption;
    QString ListCaption;

    struct Dictionary {
        const char *table;
        const char *condition;   // nullptr: any extra condition
        const char *keyColumn;
        const char *itemCaption;
        const char *listCaption;
    };
    // The dictionary row of a table (and, for the charge items, the extra condition); nullptr
    // for any other table (the departments).
    static const Dictionary *DictionaryOf(const QString &table, const QString &extraCondition);
    // The WHERE text of a search for the typed text: its name or its mnemonic holds it.
    static QString SearchWhere(const QString &typed);

    void SelectDictionaryItem();
    void PickCurrent() override { SelectDictionaryItem(); }
    void SpBtAddClick() override;

protected:
    QString SearchWhereText(const QString &typed) const override { return SearchWhere(typed); }

    friend void InitDictionaryPopup(TFrm_AA_OneQuery *, int, vdb::MemTable *, vgrid::DataGrid *, vgrid::DataGrid *,
                                    const QString &, QWidget *, vui::PopupEdit *, const QString &, const QString &,
                                    const QString &, const QString &, const QString &);
};

// Sets the picker up for one popup box (gridMode 0: popupBox; its tag holds the current key) or
// one bill-line column (gridMode 1: the lines' memory table, their grid and view, and the line
// field that receives the name) and starts its load. hostPanel and text are accepted and not used.
void InitDictionaryPopup(TFrm_AA_OneQuery *frame, int gridMode, vdb::MemTable *detailData,
                         vgrid::DataGrid *detailGrid, vgrid::DataGrid *detailView, const QString &targetField,
                         QWidget *hostPanel, vui::PopupEdit *popupBox, const QString &table,
                         const QString &keyColumn, const QString &fieldList, const QString &text,
                         const QString &extraCondition);

// The hidden panel PL_OneQuery under owner with the picker Frm_AA_OneQuery1 in it: the popup that
// the host's dictionary boxes share.
TFrm_AA_OneQuery *CreateDictionaryPopup(QWidget *owner, QWidget *&panel);

// Makes panel (which holds frame) the popup of box: each opening sets the picker up for table
// with field list "*"; the Down arrow opens it.
void AttachDictionaryBox(TFrm_AA_OneQuery *frame, QWidget *panel, vui::PopupEdit *box, const QString &table,
                         const QString &keyColumn, const QString &extraCondition = QString());

// The popup factory of a bill-line column: each opening makes a picker in grid mode over the
// lines (the current line is the cell's row) that writes the picked name into targetField.
vgrid::PopupFactory DictionaryCellPopup(vdb::MemTable *detailData, vgrid::DataGrid *detailGrid,
                                        const QString &targetField, const QString &table,
                                        const QString &keyColumn, const QString &extraCondition = QString());

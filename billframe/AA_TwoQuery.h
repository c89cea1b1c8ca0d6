#pragma once
// The code-and-name popup picker: the drop-down list behind every box or bill-line cell whose
// value is a master record with a code (goods, units, partners, staff). A host form embeds
// one frame inside a hidden panel that is the popup of its boxes; each time a popup opens the
// host calls InitEntityPopup, which sets the frame up for that box or column and loads the
// rows on a worker. The operator searches, then picks with Enter or a double click.

#include "PickerFrame.h"

#include <QString>
#include <QVector>
#include <functional>

class QLineEdit;

class TFrm_AA_TwoQuery : public TPickerFrame {
    Q_OBJECT
public:
    explicit TFrm_AA_TwoQuery(QWidget *parent = nullptr);

    // ---- state of the current set-up besides the shared one ----
    QWidget *HostPanel = nullptr;
    QLineEdit *LinkmanBox = nullptr;
    QLineEdit *PhoneBox = nullptr;
    QLineEdit *AddressBox = nullptr;

    struct Column {
        QString field;
        QString caption;
        int width;
    };
    // The run-time columns of a source.
    static QVector<Column> ColumnsFor(const QString &source);
    // The WHERE text of a search for the typed text in a source.
    static QString SearchWhere(const QString &source, const QString &typed);
    // Whether the source is the goods picker (its from-text is the goods join).
    static bool IsGoodsSource(const QString &source);

    void SelectEntityItem();
    void PickCurrent() override { SelectEntityItem(); }
    void SpBtAddClick() override;

    // The goods picker's pick in grid mode writes a whole bill line (the cell's editor is already
    // dropped; the picker moves the editor on afterwards). PickGoodsLine is this picker's own,
    // set by the bill frame that opened it; PickGoodsLineHook serves pickers without one.
    std::function<void(TFrm_AA_TwoQuery *frame)> PickGoodsLine;
    static std::function<void(TFrm_AA_TwoQuery *frame)> PickGoodsLineHook;

signals:
    // A partner picked in a box with contact boxes (a bill's partner box): its discount factor
    // and price mode, for the bill frame that owns the box.
    void partnerPicked(double disc, int usePrice);

protected:
    QString SearchWhereText(const QString &typed) const override { return SearchWhere(SourceTable, typed); }
    QStringList ClearedWithTarget() const override;

    friend void InitEntityPopup(TFrm_AA_TwoQuery *, int, vdb::MemTable *, vgrid::DataGrid *, vgrid::DataGrid *,
                                const QString &, QWidget *, vui::PopupEdit *, QLineEdit *, QLineEdit *, QLineEdit *,
                                QWidget *, const QString &, const QString &, const QString &, const QString &,
                                const QString &);
};

// A hidden popup panel "PL_TwoQuery" of the given size on owner holding a new picker frame; the
// frame is returned, the panel stored in *panel.
TFrm_AA_TwoQuery *NewTwoQueryPanel(QWidget *owner, int width, int height, QWidget **panel);

// Sets up the picker frame for one popup box or one bill-line column and starts its load.
void InitEntityPopup(TFrm_AA_TwoQuery *frame, int gridMode, vdb::MemTable *detailData, vgrid::DataGrid *detailGrid,
                     vgrid::DataGrid *detailView, const QString &targetField, QWidget *hostPanel,
                     vui::PopupEdit *popupBox, QLineEdit *linkmanBox, QLineEdit *phoneBox, QLineEdit *addressBox,
                     QWidget *control, const QString &source, const QString &keyColumn, const QString &fieldList,
                     const QString &text, const QString &condition);

// The popup factory of a bill-line column: each opening makes a picker in grid mode over the
// lines (the current line is the cell's row) for source, 600 wide. partnerBox: for the goods
// picker, the bill's partner box whose tag the price rules use; else nullptr.
vgrid::PopupFactory EntityCellPopup(vdb::MemTable *detailData, vgrid::DataGrid *detailGrid, const QString &targetField,
                                    const QString &source, const QString &keyColumn, const QString &fieldList,
                                    const QString &condition = QString(), vui::PopupEdit *partnerBox = nullptr,
                                    std::function<void(TFrm_AA_TwoQuery *)> pickGoodsLine = {});

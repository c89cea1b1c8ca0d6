#pragma once
// The code-and-name popup picker: the drop-down list behind every box or bill-line cell whose
// value is a master record with a code (goods, units, partners, staff). A host form embeds
// one frame inside a hidden panel that is the popup of its boxes; each time a popup opens the
// host calls InitEntityPopup, which sets the frame up for that box or column and loads the
// rows on a worker. The operator searches, then picks with Enter or a double click.

#include "platform/db/MemTable.h"

#include <QFrame>
#include <QString>
#include <QVector>
#include <functional>

class QLineEdit;
class QToolButton;
class TActivityIndicator;

namespace vgrid {
class DataGrid;
}
namespace vui {
class PopupEdit;
}

class TFrm_AA_TwoQuery : public QFrame {
    Q_OBJECT
public:
    explicit TFrm_AA_TwoQuery(QWidget *parent = nullptr);
    ~TFrm_AA_TwoQuery() override;

    // ---- components ----
    QWidget *Panel1;
    QLineEdit *Edit1;
    QToolButton *SpBtSearch;
    QWidget *Panel3;
    QToolButton *SpBtClear;
    vgrid::DataGrid *cxGrid1;     // the list (its view is cxGDBTV_Q)
    QWidget *Panel2;
    QToolButton *SpBtAdd;
    QToolButton *SpBtClose;
    TActivityIndicator *AID_PopData;
    vdb::MemTable FDM_Pop;

    // ---- state of the current set-up ----
    int GridMode = 0;                    // 0 popup box, 1 bill-line grid column
    vui::PopupEdit *HostBox = nullptr;
    vdb::MemTable *DetailData = nullptr;
    vgrid::DataGrid *DetailGrid = nullptr;
    vgrid::DataGrid *DetailView = nullptr;
    QString TargetField;
    QWidget *HostPanel = nullptr;
    QLineEdit *LinkmanBox = nullptr;
    QLineEdit *PhoneBox = nullptr;
    QLineEdit *AddressBox = nullptr;
    QString SourceTable;
    QString KeyColumn;
    QString FieldList;
    QString ExtraText;                   // accepted and not used
    QString ExtraWhere;
    QString WhereText;
    QString PickedName;
    int PickedId = 0;
    bool Loading = false;

    struct Column {
        QString field;
        QString caption;
        int width;
    };
    // The run-time columns of a source.
    static QVector<Column> ColumnsFor(const QString &source);
    // The WHERE text of a search for t (already quoted) in a source.
    static QString SearchWhere(const QString &source, const QString &quotedText);
    // Whether the source is the goods picker (its from-text is the goods join).
    static bool IsGoodsSource(const QString &source);

    // ---- handlers ----
    void SpBtSearchClick();
    void SelectEntityItem();
    void SpBtClearClick();
    void SpBtCloseClick();
    void SpBtAddClick();

    // True while a load runs.
    bool IsBusy() const { return m_busy > 0; }
    // The row the list points at (-1 without rows).
    int CurrentRow() const;
    void SetCurrentRow(int row);

    // The windows behind the add button are made by their own subsystems; they install this
    // hook (editor class name, the frame). Without it the add button says the window is not
    // there yet.
    static std::function<void(const QString &editorClass, TFrm_AA_TwoQuery *frame)> OpenEditorHook;
    // The goods picker's pick in grid mode writes a whole bill line; the bill frames install it.
    static std::function<void(TFrm_AA_TwoQuery *frame)> PickGoodsLineHook;

    // Starts the load worker with the current WhereText (set-up and search call it).
    void StartLoad();

signals:
    void loadFinished();
    void picked(const QString &name, int id);
    // A partner picked in a box with contact boxes (a bill's partner box): its discount factor
    // and price mode, for the bill frame that owns the box.
    void partnerPicked(double disc, int usePrice);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setBusy(bool busy);
    void moveEditorOn();
    int m_busy = 0;
};

// Sets up the picker frame for one popup box or one bill-line column and starts its load.
void InitEntityPopup(TFrm_AA_TwoQuery *frame, int gridMode, vdb::MemTable *detailData, vgrid::DataGrid *detailGrid,
                     vgrid::DataGrid *detailView, const QString &targetField, QWidget *hostPanel,
                     vui::PopupEdit *popupBox, QLineEdit *linkmanBox, QLineEdit *phoneBox, QLineEdit *addressBox,
                     QWidget *control, const QString &source, const QString &keyColumn, const QString &fieldList,
                     const QString &text, const QString &condition);

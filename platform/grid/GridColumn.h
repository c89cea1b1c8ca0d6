#pragma once
// Description of one grid column: what a layout row (or a window's own code) says about it.
// A DataGrid is given a vector of these and builds its columns from them at run time.

#include <QIcon>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

class QWidget;

namespace vgrid {

class DataGrid;

// Editor kinds, numbered as the layouts store them (d_colproperties).
enum class EditorKind {
    None = -1,       // no editor properties: shown as text, never edited
    Text = 0,
    Image = 1,       // picture (image bytes or a file path in the field)
    CheckBox = 2,
    ImageCombo = 3,  // value shown as a text and/or an image
    Currency = 4,    // number with decimal places and a display format
    Popup = 5,       // a picker widget drops down
    Date = 6,
    Calc = 7,        // number typed or worked out ("12*3+4") with a calculator pad
    Combo = 8        // free text with a drop-down list
};

// Summary kinds, numbered as the layouts store them (d_totalfooterkind, d_groupfooterkind).
enum class SummaryKind { Average = 0, Count = 1, Max = 2, Min = 3, None = 4, Sum = 5 };

// Where a summary stands (d_totalfooterposition, d_groupfooterposition):
// Footer = in the view's footer row (for a group summary: in the group's footer row "小计"),
// Group = in the group row itself.
enum class SummaryPosition { Footer = 0, Group = 1 };

// Code to enum; codes outside the tables give EditorKind::None, SummaryKind::None and
// SummaryPosition::Footer.
EditorKind editorKindFromCode(int code);
SummaryKind summaryKindFromCode(int code);
SummaryPosition summaryPositionFromCode(int code);
// Class name of the original editor properties for a code ("TcxTextEditProperties", ...;
// empty for codes outside 0..8). Kept for code that logs or compares layouts.
QString editorPropertiesClass(int code);

struct SummaryItem {
    SummaryKind kind = SummaryKind::None;
    SummaryPosition position = SummaryPosition::Footer;
    // Display format in the FormatFloat manner ("0.00", "#,##0.00", ",0.00;-,0.00", "合计").
    // A format without digit placeholders is shown as it stands: a count formatted "合计"
    // shows the word "合计".
    QString format;
    bool isSet() const { return kind != SummaryKind::None; }
};

// One item of an image combo column: the value stored in the field, its text and the index
// of its image in the column's image list (-1: no image).
struct ImageComboItem {
    QVariant value;
    QString text;
    int imageIndex = -1;
};

// What a popup picker is given when its column's drop-down opens. The picker sets the value
// with accept() (which writes it to the cell and closes the popup), or writes any fields of the
// grid's table itself and calls close().
struct PopupRequest {
    DataGrid *grid = nullptr;
    int row = -1;                 // table row being edited
    int column = -1;              // grid column
    QString field;
    QVariant value;               // the cell's value when the popup opened
    QString text;                 // the editor's text when the popup opened
    std::function<void(const QVariant &)> accept;
    std::function<void()> close;
};
// Creates the picker widget for one opening; the popup takes ownership. Returning nullptr
// cancels the opening.
using PopupFactory = std::function<QWidget *(PopupRequest &)>;

struct GridColumn {
    QString field;                // s_truecolname: field of the table shown by the column
    QString byField;              // s_bycolname: a further field the window's query must fetch
    QString caption;              // m_colcaption
    int width = 100;              // pixels
    int order = 0;                // m_colno: setColumns() stands columns in ascending order (stable)
    bool visible = true;
    bool readOnly = false;
    bool headerCentered = true;
    // 0 picks the alignment from the field type (numbers right, check boxes centred, else left).
    Qt::Alignment alignment = {};

    EditorKind editor = EditorKind::Text;
    QString displayFormat;        // d_coldisplayformat: "0.00", "#,##0.00", ...
    int decimals = -1;            // d_decimalplaces (currency); -1 = from the format, else 2

    // Image combo (code 3)
    QVector<ImageComboItem> imageItems;
    QList<QIcon> images;          // the image list the items' imageIndex refers to
    bool showDescriptions = true; // show the item text beside its image

    // Combo (code 8)
    QStringList comboItems;

    // Popup (code 5)
    PopupFactory popup;
    int popupWidth = 0;           // 0: as wide as the column (at least 300)
    int popupHeight = 0;          // 0: 260
    int popupControlFlag = 0;     // d_popupcontrolflag, for the window's own use

    // Summaries
    SummaryItem footer;           // footer row of the view
    SummaryItem groupSummary;     // per group (group footer row or group row)

    int groupIndex = -1;          // >= 0: the grid is grouped by this column (0 outer, 1 inner)

    // Convenience constructors for window code.
    static GridColumn text(const QString &field, const QString &caption, int width = 100,
                           bool readOnly = false);
    static GridColumn number(const QString &field, const QString &caption, int width = 90,
                             const QString &format = QStringLiteral("0.00"));
};

} // namespace vgrid

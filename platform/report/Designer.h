#pragma once
// The report designer: the page with its bands and objects on a canvas (drag to move and
// resize, draw new objects, drop fields from the data tree), a property panel, undo and redo,
// and saving back to the template file.

#include "ReportHost.h"
#include "ReportUi.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QTreeWidget;

namespace vrep {

struct ObjRef {
    int band = -1;
    int obj = -1;
    bool operator==(const ObjRef &o) const { return band == o.band && obj == o.obj; }
};

class DesignerWindow;

class DesignCanvas : public QWidget {
    Q_OBJECT
public:
    enum class Tool { Select, Text, Line, Rect, Picture, Barcode, CheckBox, RichText };

    DesignCanvas(DesignerWindow *owner, QWidget *parent = nullptr);

    void setZoom(double z);
    double zoom() const { return m_zoom; }
    double pixelsPerMm() const;
    void setTool(Tool t);
    Tool tool() const { return m_tool; }
    void setSnap(bool on) { m_snap = on; }
    bool snap() const { return m_snap; }
    void relayout();

    // Geometry (widget pixels)
    QRectF bandArea(int band) const;       // the band's printable area
    QRectF bandStrip(int band) const;      // its caption strip above the area
    QRectF objectRect(const ObjRef &r) const;
    int bandAt(const QPointF &p, bool *onStrip = nullptr) const;
    ObjRef objectAt(const QPointF &p) const;
    // millimetres inside a band from a widget point
    QPointF toBandMm(int band, const QPointF &p) const;

    // Drops a field expression at a widget point: a new text object. Returns it.
    ObjRef dropText(const QString &text, const QPointF &pos);

signals:
    void cursorMm(const QString &text);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    enum class Drag { None, Move, Resize, BandHeight, Rubber, Create };
    int handleAt(const QPointF &p) const;     // 0..7 of the single selection, -1
    double snapMm(double v) const;
    QColor stripColor(BandType t) const;

    DesignerWindow *m_owner;
    double m_zoom = 1.0;
    Tool m_tool = Tool::Select;
    bool m_snap = true;
    QVector<double> m_bandTop;     // widget y of each band's strip
    double m_left = 0;             // widget x of the printable area
    double m_pageX = 0, m_pageY = 0, m_pageW = 0, m_pageH = 0;

    Drag m_drag = Drag::None;
    QPointF m_pressPos;
    QPointF m_lastPos;
    int m_handle = -1;
    int m_dragBand = -1;
    double m_bandStartHeight = 0;
    QVector<QRectF> m_startGeoms;  // of the selection, in mm
    QRectF m_rubber;
    QByteArray m_before;           // template before the drag, for undo
};

class PropertyPanel : public QWidget {
    Q_OBJECT
public:
    explicit PropertyPanel(DesignerWindow *owner, QWidget *parent = nullptr);
    void refresh();   // from the owner's selection

private:
    void buildObjectPage();
    void buildBandPage();
    void buildPagePage();
    QPushButton *colorButton(const QString &key);
    void setButtonColor(QPushButton *b, const QColor &c);

    DesignerWindow *m_owner;
    bool m_loading = false;
    QLabel *m_heading;
    // object
    QGroupBox *m_gObject, *m_gText, *m_gFont, *m_gFrame, *m_gFormat, *m_gLine, *m_gBarcode, *m_gPicture, *m_gCheck;
    QLineEdit *m_name;
    QDoubleSpinBox *m_left, *m_top, *m_width, *m_height;
    QCheckBox *m_visible;
    QPlainTextEdit *m_text;
    QComboBox *m_fontFamily;
    QDoubleSpinBox *m_fontSize;
    QCheckBox *m_bold, *m_italic, *m_underline, *m_wrap, *m_hideZeros;
    QPushButton *m_fontColor, *m_fill, *m_frameColor, *m_lineColor;
    QComboBox *m_halign, *m_valign, *m_stretch, *m_rotation;
    QCheckBox *m_fl, *m_ft, *m_fr, *m_fb;
    QDoubleSpinBox *m_frameWidth, *m_lineWidth;
    QComboBox *m_frameStyle, *m_lineStyle, *m_shape;
    QComboBox *m_formatKind, *m_pattern;
    QCheckBox *m_diagonal;
    QComboBox *m_symbology;
    QCheckBox *m_showText, *m_keepAspect, *m_cross;
    QPushButton *m_loadImage;
    // band
    QGroupBox *m_gBand;
    QLabel *m_bandType;
    QLineEdit *m_bandName, *m_condition;
    QDoubleSpinBox *m_bandHeight;
    QComboBox *m_dataset;
    QCheckBox *m_bandStretch, *m_newPage, *m_reprint, *m_printIfEmpty, *m_firstPage;
    // page
    QGroupBox *m_gPage;
    QComboBox *m_paper;
    QDoubleSpinBox *m_pw, *m_ph, *m_ml, *m_mt, *m_mr, *m_mb;
    QComboBox *m_orient;
    QLineEdit *m_reportName;
};

class TextEditDialog : public QDialog {
    Q_OBJECT
public:
    TextEditDialog(const QString &text, const ReportHost &host, QWidget *parent = nullptr);
    QString text() const;

private:
    QPlainTextEdit *m_edit;
};

class DesignerWindow : public QDialog {
    Q_OBJECT
public:
    DesignerWindow(ReportHost &host, QWidget *parent = nullptr);

    Report &report() { return m_report; }
    const ReportHost &host() const { return m_host; }
    DesignCanvas *canvas() const { return m_canvas; }
    PropertyPanel *properties() const { return m_props; }
    QTreeWidget *fieldTree() const { return m_fields; }

    // selection
    const QVector<ObjRef> &selection() const { return m_sel; }
    int selectedBand() const { return m_selBand; }
    void select(const QVector<ObjRef> &objs, int band = -1);
    void selectNone() { select({}, -1); }
    ReportObject *object(const ObjRef &r);
    ReportObject *currentObject();

    // changes, each one undoable
    void beginChange(const QString &coalesceKey = QString());
    void pushUndo(const QByteArray &before);
    void changed();                   // repaint, mark modified
    void applyToObjects(const QString &key, const std::function<void(ReportObject &)> &f);
    void applyToBand(const QString &key, const std::function<void(Band &)> &f);
    void applyToPage(const QString &key, const std::function<void(Report &)> &f);
    ObjRef addObject(int band, const ReportObject &o);
    int insertBand(BandType t);
    void moveObjectToBand(ObjRef &ref, int newBand, const QRectF &geomInNewBand);

    bool isModified() const { return m_modified; }
    // Keys of the canvas: arrows move (Shift: resize), Esc drops the tool or the selection.
    bool canvasKey(QKeyEvent *e);
    bool savedOnce() const { return m_savedOnce; }

public slots:
    bool save();
    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    void deleteSelection();
    void editText();
    void preview();
    void pageSetup();
    void bringToFront(bool front);
    void alignText(int h, int v);     // -1 leaves a direction unchanged
    void setFrame(int mode);          // 0 none, 1 all, 2 left, 3 top, 4 right, 5 bottom (toggle)

protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void reject() override;

private:
    void buildUi();
    void fillFieldTree();
    void updateActions();
    void updateTitle();
    void restore(const QByteArray &xml);
    QByteArray snapshot() const;

    ReportHost &m_host;
    Report m_report;
    QString m_path;
    bool m_modified = false;
    bool m_savedOnce = false;
    bool m_zoomChosen = false;
    QVector<ObjRef> m_sel;
    int m_selBand = -1;

    QVector<QByteArray> m_undo, m_redo;
    QString m_lastKey;
    QElapsedTimer m_lastChange;

    DesignCanvas *m_canvas = nullptr;
    QScrollArea *m_scroll = nullptr;
    PropertyPanel *m_props = nullptr;
    QTreeWidget *m_fields = nullptr;
    QLabel *m_statusPos = nullptr;
    QLabel *m_statusSel = nullptr;
    QAction *m_aUndo = nullptr, *m_aRedo = nullptr, *m_aSave = nullptr;
    QVector<QAction *> m_toolActions;
    QComboBox *m_fontBox = nullptr;
    QComboBox *m_sizeBox = nullptr;
    QComboBox *m_zoomBox = nullptr;
};

// The MIME type of fields dragged from the data tree.
QString fieldMimeType();

} // namespace vrep

#pragma once
// A master-data list (goods, customers, suppliers, staff): the list window with a tree page on
// the left (categories or departments over the state buttons 全部 / on / off), 新增 and 修改 on
// the top bar (a double click on a row is 修改) and the search items every such list offers.
//
// The concrete list fills Cfg and its search items, calls SetupMasterPage in its constructor
// (with the loader of its tree) and opens its editor in OpenEditor.

#include "ListWindow.h"

#include <functional>

class QAction;
class QMenu;
class QRadioButton;
class QToolButton;
class QTreeWidget;
class TActivityIndicator;

class TMasterListWindow : public TListWindow {
    Q_OBJECT
public:
    QTreeWidget *TreeView1 = nullptr;
    TActivityIndicator *AID_Tree = nullptr;
    QRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr, *RadioButton3 = nullptr;   // 全部, on, off
    QToolButton *SpBtAdd = nullptr, *SpBtEdit = nullptr;
    QAction *MenuItem13 = nullptr, *MenuItem16 = nullptr, *MenuItem17 = nullptr;             // 刷新, 展开, 收拢

signals:
    void treeLoaded();

protected:
    explicit TMasterListWindow(QWidget *owner = nullptr);

    // 模糊查询 with fuzzy, the code search (codeCaption, on a.tablecode), the name search
    // (nameCaption, on a.name and a.namecode), the items of more, then 显示全部.
    static QVector<ListSearchItem> MasterSearchItems(const QString &fuzzy, const QString &codeCaption,
                                                     const QString &nameCaption, const QVector<ListSearchItem> &more);
    // The left page (AddTreeStatePage) in the members above, its 刷新 and the first showing
    // running loadTree, and the commands 新增 and 修改 calling OpenEditor(0) and (1). Returns
    // the page's menu.
    QMenu *SetupMasterPage(const QString &title, const QString &onText, const QString &offText,
                           const QString &menuName, bool separatorAfterRefresh, std::function<void()> loadTree);
    // 新增 (0) and 修改 (1): the window's editor, modal.
    virtual void OpenEditor(int openMode) = 0;
    // Whether the editor may open: the right of 新增 or 修改 (the denial shown when it is
    // missing) and, for 修改, a focused row.
    bool EditorAllowed(int openMode, const QString &addRight, const QString &editRight);
    // The editor of this list (writing its saves into the grid), not yet shown; null when
    // EditorAllowed says no.
    template <class Editor>
    Editor *NewEditor(int openMode, const QString &addRight, const QString &editRight)
    {
        if (!EditorAllowed(openMode, addRight, editRight))
            return nullptr;
        auto *dlg = new Editor(this);
        dlg->TargetView = cxGrid1;
        return dlg;
    }
    // Whether the ticked rows may be changed (batch updates): the 修改 right (the denial shown
    // when it is missing) and a row in the list.
    bool RowsChangeAllowed(const QString &editRight);

    // The first showing: every search item in view, the grid's hint, the tree loading, then the
    // list as every list starts.
    void FormShow() override;

private:
    std::function<void()> m_loadTree;
};

/*
 * Loads a category table on a worker and builds the tree back on the UI thread, and turns double
 * click and Enter into one pick callback. The query result sits in a shared_ptr so the worker's
 * lambda and the one handed to Synchronize both keep it alive until BuildTree has run; the
 * indicator turns busy before the worker starts and idle only after the tree is built.
 */
#include "CategoryTreeLoad.h"

#include "ActivityIndicator.h"
#include "TreeBuilder.h"
#include "Worker.h"
#include "core/DataAccess.h"

#include <QKeyEvent>
#include <QTreeWidget>

#include <memory>

namespace {

// Enter in the tree runs the pick instead of moving on.
class EnterPicks : public QObject {
public:
    EnterPicks(QObject *parent, std::function<void()> pick) : QObject(parent), m_pick(std::move(pick)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_pick();
                // Returning true consumes the key, so the tree does not also act on it.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_pick;
};

} // namespace

void LoadCategoryTree(QObject *owner, const QString &table, const QString &keyColumn, QTreeWidget *tree,
                      TActivityIndicator *indicator, std::function<void()> done)
{
    SetIndicatorBusy(indicator, true);
    StartWorker(owner, [owner, table, keyColumn, tree, indicator, done]() {
        auto rows = std::make_shared<vdb::MemTable>();
        try {
            RunQuery(*rows, qmOrdered, table, QStringLiteral("*"), QStringLiteral("tablecode asc"), 0, QString(), 1,
                     QString());
        } catch (...) {
        }
        Synchronize(owner, [rows, keyColumn, tree, indicator, done]() {
            BuildTree(*rows, 1, tree, keyColumn);
            SetIndicatorBusy(indicator, false);
            if (done)
                done();
        });
    });
}

void ConnectTreePick(QTreeWidget *tree, QObject *context, const std::function<void()> &pick)
{
    QObject::connect(tree, &QTreeWidget::itemDoubleClicked, context, [pick]() { pick(); });
    // The filter is parented to the tree and goes with it.
    tree->installEventFilter(new EnterPicks(tree, pick));
}

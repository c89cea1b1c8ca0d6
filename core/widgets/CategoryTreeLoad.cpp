#include "CategoryTreeLoad.h"

#include "ActivityIndicator.h"
#include "TreeBuilder.h"
#include "Worker.h"
#include "core/DataAccess.h"

#include <memory>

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

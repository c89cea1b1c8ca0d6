#pragma once
// Grid and label layouts. Every list, query, report and bill-line grid gets its columns at run
// time from a named layout: the shipped default (xt_gridcfg in the layout file) or the
// operator's own copy (aa_stafflvcfg in the business file), which replaces the default whole.
// An edit form's labels take the current captions of the layout of the same name.
//
// Each load fills the caller's own memory table (a worker's), never a table shared by the
// process, so two windows loading layouts at the same time cannot read each other's rows.
// The loads run on any thread; ApplyLabelCfg runs on the UI thread.

#include "platform/db/MemTable.h"

#include <QString>

class QWidget;

// The operator's layout (iOperStaffId); with visibleOnly the shown columns by m_colno, otherwise
// every column, hidden ones first, each group by m_colno. Falls back to the defaults when the
// operator's query yields no row (also when every one of the operator's columns is hidden).
void LoadGridCfg(const QString &name, int visibleOnly, vdb::MemTable &target);
// The shipped default rows of the layout, ordered as above. A failure leaves target empty,
// silently.
void LoadDefaultGridCfg(const QString &name, int visibleOnly, vdb::MemTable &target);

// The label layout: the operator's shown rows of the name by m_colno, else every default row.
void LoadLabelCfg(const QString &name, vdb::MemTable &target);
void LoadDefaultLabelCfg(const QString &name, vdb::MemTable &target);

// The configured caption of one label caption: the first row whose d_colcaption + "：" equals
// the caption gives m_colcaption + "："; no match gives an empty text.
QString LabelCaptionFor(const QString &caption, const vdb::MemTable &labelCfg);
// Re-captions the visible QLabel widgets lying directly on the container (not on nested
// panels) whose caption has a row; the others keep their caption. Skips LB_UpdateLog, LB_GoodsItem, LB_BillTitle, LB_RightMsg and names holding
// "LB_Fixed".
void ApplyLabelCfg(QWidget *container, const vdb::MemTable &labelCfg);

// Resets the current columns of every default row from its default columns (at every start).
void ResetGridCfg();

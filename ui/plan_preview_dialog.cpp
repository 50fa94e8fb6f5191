/*
 * Shows the plan as a tree whose branches are filled on demand. The constructor adds one top-level
 * item per file, and expanding an item leads to fill_item, which finds the file by the item's
 * position in the tree and builds its note and piece rows once. Accepting closes the dialog and
 * then emits start_requested; the dialog itself starts nothing.
 */
#include "ui/plan_preview_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The order must match the header labels set in the constructor; column_count stays last because
// it serves as the number of columns.
enum Column { col_n, col_start, col_end, col_length, col_method, col_name, column_count };

// Marks a file's branch as filled.
constexpr int filled_role = Qt::UserRole + 1;

}  // namespace

PlanPreviewDialog::PlanPreviewDialog(QList<PreviewFile> files, QWidget* parent)
    : QDialog(parent), files_(std::move(files))
{
    setWindowTitle(QStringLiteral("预览切割方案"));
    resize(900, 560);
    auto* lay = new QVBoxLayout(this);

    auto* intro = new QLabel(
        QStringLiteral("按现在的设置点「开始分割」，会这样切（预览不建文件夹、不写文件）："), this);
    intro->setWordWrap(true);
    lay->addWidget(intro);

    tree = new QTreeWidget(this);
    tree->setColumnCount(column_count);
    tree->setHeaderLabels({QStringLiteral("序号"), QStringLiteral("开始"), QStringLiteral("结束"),
                           QStringLiteral("时长"), QStringLiteral("方式"),
                           QStringLiteral("输出文件")});
    // Lets the view take one row's height for all, instead of measuring thousands of rows.
    tree->setUniformRowHeights(true);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    QHeaderView* header = tree->header();
    header->setStretchLastSection(true);
    header->resizeSection(col_n, 150);
    header->resizeSection(col_start, 190);
    header->resizeSection(col_end, 190);
    header->resizeSection(col_length, 90);
    header->resizeSection(col_method, 80);
    QList<QTreeWidgetItem*> items;
    items.reserve(files_.size());
    for (qsizetype i = 0; i < files_.size(); ++i) {
        const PreviewFile& f = files_.at(i);
        auto* item = new QTreeWidgetItem({preview_file_text(f)});
        item->setToolTip(0, f.skipped ? f.skip_reason : f.name);
        // The items have no children yet, so without a forced indicator there would be no arrow to
        // open them with, and the filling hangs on that opening.
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        items << item;
    }
    tree->addTopLevelItems(items);
    // Spanning takes effect only on an item that is already in a tree, hence a second loop after
    // the insertion.
    for (QTreeWidgetItem* item : std::as_const(items))
        item->setFirstColumnSpanned(true);
    // Connected before the constructor's closing expandItem, so that a lone file is filled through
    // this signal too.
    connect(tree, &QTreeWidget::itemExpanded, this, &PlanPreviewDialog::fill_item);
    lay->addWidget(tree, 1);

    totals_lbl = new QLabel(preview_totals_text(preview_totals(files_)), this);
    lay->addWidget(totals_lbl);

    auto* buttons = new QDialogButtonBox(this);
    start_btn = buttons->addButton(QStringLiteral("开始分割"), QDialogButtonBox::AcceptRole);
    close_btn = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    // Nothing to cut when every file is skipped.
    start_btn->setEnabled(preview_totals(files_).pieces > 0);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // Closing comes first, so any message box the receiver raises appears after the preview is
        // gone. With WA_DeleteOnClose the deletion is deferred to the event loop, so the object
        // still exists for the emit.
        accept();
        Q_EMIT start_requested();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);

    // A batch of one file opens with its pieces in view.
    if (files_.size() == 1)
        tree->expandItem(tree->topLevelItem(0));
}

void PlanPreviewDialog::fill(int i)
{
    // topLevelItem gives null for a position out of range, which makes the call do nothing.
    if (QTreeWidgetItem* item = tree->topLevelItem(i))
        fill_item(item);
}

void PlanPreviewDialog::fill_item(QTreeWidgetItem* item)
{
    // The signal comes again whenever a branch is reopened; the flag keeps its rows from being
    // added twice.
    if (item->parent() || item->data(0, filled_role).toBool())
        return;
    item->setData(0, filled_role, true);
    // Position in the tree equals index in files_, as long as the top-level items are neither
    // sorted nor moved.
    const PreviewFile& f = files_.at(tree->indexOfTopLevelItem(item));

    QList<QTreeWidgetItem*> children;
    for (const QString& line : f.lines)
        children << new QTreeWidgetItem({line});
    for (qsizetype i = 0; i < f.pieces.size(); ++i) {
        const PieceOutcome& p = f.pieces.at(i);
        // For files built by preview_file, asked is either empty or as long as pieces; when empty,
        // just the final times are shown.
        const bool has_asked = i < f.asked.size();
        auto* row = new QTreeWidgetItem;
        row->setText(col_n, QString::number(p.n));
        row->setText(col_start, preview_time_text(has_asked ? std::optional(f.asked.at(i).start)
                                                            : std::nullopt,
                                                  p.segment.start));
        row->setText(col_end, preview_time_text(has_asked ? std::optional(f.asked.at(i).end)
                                                          : std::nullopt,
                                                p.segment.end));
        row->setText(col_length, preview_length_text(p.segment.duration()));
        row->setText(col_method, piece_method_text(p.method));
        row->setText(col_name, p.name);
        row->setToolTip(col_name, p.path);
        children << row;
    }
    item->addChildren(children);
    // The lines were put in before the pieces, so they are the first children; spanning waits
    // until addChildren has put them in the tree.
    for (qsizetype i = 0; i < f.lines.size(); ++i)
        children.at(i)->setFirstColumnSpanned(true);
}

#pragma once
// The preview of a batch: one branch per file with its notes, skip reasons and pieces, and the
// batch's totals. A file's branch is filled when it is first opened, so that a batch of
// thousands of files with a hundred pieces each opens at once. "开始分割" asks the window to
// start the batch that was previewed.

#include "ui/plan_preview.h"

#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class PlanPreviewDialog : public QDialog {
    Q_OBJECT
public:
    PlanPreviewDialog(QList<PreviewFile> files, QWidget* parent);

    // Fills the branch of the file at top-level position i now, if it is not filled yet.
    void fill(int i);

    QTreeWidget* tree = nullptr;
    QLabel* totals_lbl = nullptr;
    QPushButton* start_btn = nullptr;
    QPushButton* close_btn = nullptr;

Q_SIGNALS:
    void start_requested();

private:
    void fill_item(QTreeWidgetItem* item);

    QList<PreviewFile> files_;
};

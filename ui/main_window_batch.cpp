// Starting a batch, following its progress, its end and cancelling.
//
// Not built yet: the batch start and monitoring fill these handlers. Until then the buttons
// "开始分割" and "取消" do nothing.
#include "ui/main_window.h"

#include <QCloseEvent>

MainWindow::~MainWindow() = default;

void MainWindow::_start() {}

void MainWindow::_poll() {}

void MainWindow::_one_done(int idx, bool cancelled, const QString& summary)
{
    Q_UNUSED(idx);
    Q_UNUSED(cancelled);
    Q_UNUSED(summary);
}

void MainWindow::_all_done(bool cancelled, const QString& summary)
{
    Q_UNUSED(cancelled);
    Q_UNUSED(summary);
}

void MainWindow::_cancel() {}

void MainWindow::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
}

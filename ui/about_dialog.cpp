/*
 * Builds the whole dialog in its constructor: a heading, a read-only text and a close button
 * stacked in one layout, each owned by the dialog through its parent.
 */
#include "ui/about_dialog.h"

#include "ui/app_info.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("关于"));
    setMinimumWidth(520);
    auto* lay = new QVBoxLayout(this);

    // U+3000 between the name and the version.
    auto* heading = new QLabel(APP_NAME + QStringLiteral("　") + VERSION, this);
    heading->setObjectName(QStringLiteral("heading"));
    // font() gives a copy, so the size and weight take effect only once setFont hands it back.
    QFont f = heading->font();
    f.setPointSize(14);
    f.setBold(true);
    heading->setFont(f);
    lay->addWidget(heading);

    auto* body = new QPlainTextEdit(this);
    body->setObjectName(QStringLiteral("body"));
    body->setReadOnly(true);
    body->setPlainText(QStringLiteral("本地离线运行：所有处理都在你的电脑上完成，不上传任何文件。\n\n"
                                      "【本版新增】软件窗口版（不用再打开浏览器）\n\n"
                                      "开源组件：Qt 6（LGPL-3.0）、FFmpeg（LGPL 构建，H.264 用 libopenh264/原生 h264）"));
    lay->addWidget(body);

    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    // Closing by the button ends the dialog as Esc does, with the Rejected result.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    lay->addWidget(close);
}

/*
 * Each dialog function asks one shared hook first: when it is set, the call becomes a
 * DialogRequest, the DialogReply becomes the return value, and no widget is created. With an empty
 * hook the call blocks in a modal Qt dialog, whose event loop keeps running until the user
 * answers.
 */
#include "ui/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

DialogHook& hook()
{
    // Built on first use, so a hook can be set before any dialog was asked for.
    static DialogHook h;
    return h;
}

}  // namespace

void set_dialog_hook(DialogHook h)
{
    hook() = std::move(h);
}

void show_information(QWidget* parent, const QString& title, const QString& text)
{
    if (hook()) {
        hook()({DialogKind::information, title, text, {}});
        return;
    }
    QMessageBox::information(parent, title, text);
}

void show_warning(QWidget* parent, const QString& title, const QString& text)
{
    if (hook()) {
        hook()({DialogKind::warning, title, text, {}});
        return;
    }
    QMessageBox::warning(parent, title, text);
}

bool ask_question(QWidget* parent, const QString& title, const QString& text)
{
    if (hook())
        return hook()({DialogKind::question, title, text, {}}).accepted;
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}

bool show_completion_box(QWidget* parent, const QString& title, const QString& text,
                         const QString& accept_text, const QString& reject_text)
{
    if (hook())
        return hook()({DialogKind::completion, title, text, {accept_text, reject_text}}).accepted;
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setText(text);
    QPushButton* accept = box.addButton(accept_text, QMessageBox::AcceptRole);
    box.addButton(reject_text, QMessageBox::RejectRole);
    box.exec();
    // Compared by button, not by exec's result: Esc or the title bar never yields the accept
    // button, so both count as a refusal.
    return box.clickedButton() == accept;
}

QStringList pick_files(QWidget* parent, const QString& caption, const QString& filter)
{
    if (hook()) {
        const DialogReply r = hook()({DialogKind::open_files, caption, filter, {}});
        return r.accepted ? r.paths : QStringList{};
    }
    return QFileDialog::getOpenFileNames(parent, caption, QString(), filter);
}

QString pick_folder(QWidget* parent, const QString& caption)
{
    if (hook()) {
        const DialogReply r = hook()({DialogKind::existing_folder, caption, {}, {}});
        // An accepted reply without paths counts as cancelled; first() needs a non-empty list.
        return r.accepted && !r.paths.isEmpty() ? r.paths.first() : QString();
    }
    return QFileDialog::getExistingDirectory(parent, caption);
}

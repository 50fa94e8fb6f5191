#pragma once
// Every modal box and file dialog of the window goes through these functions. Normally they
// show the real Qt dialogs; a hook can take their place, so that tests see each request and
// give the answer a user would.

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

enum class DialogKind {
    information,     // a box with an OK button
    warning,         // a box with an OK button
    question,        // Yes and No
    completion,      // an accept button and a reject button with given texts
    open_files,      // several files to open
    existing_folder  // one existing folder
};

struct DialogRequest {
    DialogKind kind = DialogKind::information;
    QString title;   // box title or dialog caption
    QString text;    // box text; the name filter of a file dialog
    QStringList buttons;  // completion box: the accept text, then the reject text
};

struct DialogReply {
    bool accepted = false;  // Yes, or the accept button, or a file dialog not cancelled
    QStringList paths;      // the chosen files, or the chosen folder as the only item
};

using DialogHook = std::function<DialogReply(const DialogRequest&)>;

// Replaces the real dialogs; an empty hook brings them back.
void set_dialog_hook(DialogHook hook);

void show_information(QWidget* parent, const QString& title, const QString& text);
void show_warning(QWidget* parent, const QString& title, const QString& text);
// True when the user answered Yes; No and closing the box give false.
bool ask_question(QWidget* parent, const QString& title, const QString& text);
// A box with two buttons of the given texts (accept role, reject role). True when the accept
// button was pressed; any other way of closing it gives false.
bool show_completion_box(QWidget* parent, const QString& title, const QString& text,
                         const QString& accept_text, const QString& reject_text);
// The chosen files in the dialog's order; empty when cancelled. The first filter is selected.
QStringList pick_files(QWidget* parent, const QString& caption, const QString& filter);
// The chosen folder; empty when cancelled.
QString pick_folder(QWidget* parent, const QString& caption);

#pragma once
// Stands in for the user in front of the window's boxes and file dialogs: records every request
// and gives the queued answers in turn (an unanswered request is cancelled / answered No).

#include "ui/dialogs.h"

#include <QList>

struct DialogRecorder {
    QList<DialogRequest> seen;
    QList<DialogReply> answers;

    DialogRecorder()
    {
        set_dialog_hook([this](const DialogRequest& r) {
            seen << r;
            return answers.isEmpty() ? DialogReply{} : answers.takeFirst();
        });
    }
    ~DialogRecorder() { set_dialog_hook({}); }
    DialogRecorder(const DialogRecorder&) = delete;
    DialogRecorder& operator=(const DialogRecorder&) = delete;
};

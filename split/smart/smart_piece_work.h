#pragma once
// The FFmpeg work of one smart-cut piece: its parts written, joined and proven, in the work folder.
// Nothing is recorded here, so the work may run on a thread of its own ahead of its turn; what it
// came to is a value that the piece's turn turns into log lines and a result.

#include "split/smart/smart_cut_commands.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

// The files a smart-cut piece writes in the work folder besides the piece itself.
struct SmartParts {
    QString head, tail, middle_pattern, list;
    QString reference;  // the source's pictures its proof compares
    QString middle(int index) const
    {
        return QString(middle_pattern).replace(QStringLiteral("%d"), QString::number(index));
    }
    void remove() const;
};

struct SmartWork {
    enum class End {
        proven,          // the piece at `temp` is what its plan promised
        aborted,         // FFmpeg was killed
        scratch_failed,  // the join's list could not be written
        step_failed,     // a run failed: `log` says how
        proof_failed,    // the piece is not what was promised: `why`
    };
    End end = End::proven;
    QStringList log;
    QString why;
};

// Writes the join's list, runs `commands` (the parts, then the join) and proves the piece written
// to `temp`; the source's pictures for the proof are decoded beside those runs. `progress` hears a percentage after each run.
SmartWork run_smart_piece(const SmartCutJob& job, const SmartParts& parts, const QString& temp,
                          const QList<QStringList>& commands, bool needs_audio,
                          const std::atomic_bool* abort, const std::function<void(int)>& progress);

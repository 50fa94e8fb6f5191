#pragma once
// The hint line under the settings: whether the cut will be a fast stream copy or a slower
// re-encode, and why.

#include "planning/segment.h"

#include <QString>
#include <QStringList>

// The messages that apply, in the order they are shown.
// trim_ticked: the head or the tail trim box is ticked (whatever the seconds beside it).
// smart_ticked: smart cut is on, so exact cuts no longer re-encode whole pieces.
QStringList hint_messages(SplitMode mode, bool trim_ticked, bool fast_ticked, bool smart_ticked = false);

// The messages joined with line breaks; empty when none applies.
QString hint_text(SplitMode mode, bool trim_ticked, bool fast_ticked, bool smart_ticked = false);

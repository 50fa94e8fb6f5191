#pragma once
// The window's analyses (the self-check, the probes, detection, a batch start's checks and
// planning) run off its thread: tests wait for them with the event loop running, as the window
// would be used.

#include <QTest>

#define WAIT_IDLE(w) QTRY_VERIFY_WITH_TIMEOUT(!(w).is_busy(), 60000)

// Not a test by itself: runs the engine named by its argument through the program's run module
// and waits for it, so that a test can kill this process in the middle of the run and see what
// becomes of the engine.
#include "engine/ffmpeg_run.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2)
        return 2;
    const RunResult r = run_streamed(app.arguments().at(1), {}, [](const QString&) {});
    return r.exited() ? 0 : 1;
}

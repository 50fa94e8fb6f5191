#pragma once
// An engine run must not outlive the program: when the program ends in any way (closed, killed,
// crashed, End Task), the engine it started is killed with it, so no FFmpeg keeps writing a piece
// nobody will finish.

class QProcess;

// Call before the process is started.
// - Linux: the child asks the kernel for SIGKILL when its parent goes. The kernel ties this to
//   the *thread* that started the child; every run ends before the thread that started it moves
//   on, so that is the program's lifetime here.
// - Windows: once started, the child joins a job object that kills its members when its last
//   handle closes; the program holds that handle until it ends, however it ends.
void tie_to_program_lifetime(QProcess& process);

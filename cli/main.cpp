// chengjian-cli: the batch of 澄剪 without the window, for scripts, scheduled tasks and servers.
#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "cli/console.h"
#include "cli/interrupt_watch.h"

#include <QCoreApplication>

// Answers bad arguments, help and version itself, in that order; anything else goes to run_cli,
// whose result is the exit code.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("chengjian-cli"));
    Console console;

    // mid(1) drops the program's own name.
    const CliParse parsed = parse_cli(QCoreApplication::arguments().mid(1));
    if (!parsed.options) {
        console.error(QStringLiteral("chengjian-cli：") + parsed.error);
        return EXIT_BAD_INPUT;
    }
    const CliOptions& o = *parsed.options;
    if (o.help) {
        console.text(cli_usage());
        return EXIT_OK;
    }
    if (o.version) {
        console.log(QStringLiteral("chengjian-cli " CHENGJIAN_VERSION));
        return EXIT_OK;
    }
    // Created only when there is work to run; until here Ctrl+C simply ends the program.
    InterruptWatch watch;
    return run_cli(o, console, watch);
}

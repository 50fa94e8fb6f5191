/*
 * Turns the command line into a filled CliOptions, or into a one-line message at the first
 * argument it refuses, and holds the usage text. parse_cli builds two tables keyed by option name,
 * one for options with a value and one for plain flags, then walks the arguments once from left to
 * right. The handlers in those tables write into one shared options object and one shared error
 * text. Checks that depend on several options together wait until the walk is over.
 */
#include "cli/cli_options.h"

#include "planning/list_text.h"
#include "planning/manual_lengths.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <functional>

namespace {

QString quoted(const QString& s)
{
    // The brackets keep an empty or blank value visible in a message: an empty string shows as 「」.
    return QStringLiteral("「") + s + QStringLiteral("」");
}

// A whole number in range, written with ASCII digits only.
std::optional<int> read_int(const QString& text, IntRange range, QString& error, const QString& option)
{
    bool ok = false;
    // An overflowing number such as 99999999999 clears ok, so it gets the "not an integer" message
    // below and not the range one.
    const int v = text.toInt(&ok, 10);
    // toInt alone would let surrounding spaces through, so " 5" is refused here. Signs pass on
    // purpose: "-3" is a proper integer and goes on to the range check, whose message says more.
    const bool digits = !text.isEmpty()
                        && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
                               return (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                                      || c == QLatin1Char('-') || c == QLatin1Char('+');
                           });
    if (!ok || !digits) {
        error = option + QStringLiteral(" 要一个整数，收到的是") + quoted(text);
        return std::nullopt;
    }
    // Both ends of the range count as valid in the message, which prints min and max from the same
    // IntRange that is tested.
    if (!range.contains(v)) {
        error = option + QStringLiteral(" 的值要在 ") + QString::number(range.min)
                + QStringLiteral(" 到 ") + QString::number(range.max) + QStringLiteral(" 之间，收到的是 ")
                + text;
        return std::nullopt;
    }
    return v;
}

}  // namespace

QString cli_usage()
{
    // The ranges and defaults in this text are typed by hand, while parsing uses the range
    // constants and the BatchSettings defaults; a change to either has to be repeated here.
    return QStringLiteral(
        "用法：chengjian-cli [选项] 文件或文件夹…\n"
        "按「澄剪」窗口的设置把视频/音频切成片段；文件夹按「添加文件夹」的规则逐层查找媒体文件。\n"
        "\n"
        "分割方式（默认按时长 60 秒）：\n"
        "  --mode duration|equal|manual|size|scene|list\n"
        "                     按时长 / 等分 / 手动时间点 / 按大小 / 关键帧分段 / 按章节/列表\n"
        "  --seconds N        每段时长(秒)，1–99999，默认 60\n"
        "  --parts N          等分份数，2–999，默认 2\n"
        "  --lengths 10,30,60 手动时间点（每段长度，逗号分隔）\n"
        "  --size-mb N        每段大小(MB)，1–99999，默认 50\n"
        "  --sensitivity low|medium|high  场景检测灵敏度（也可写 低/中/高），默认 medium\n"
        "  --list FILE        按章节/列表的切点列表（时间+标题的文本、CSV 或 CUE）；不给时用文件旁\n"
        "                     同名的 .cue/.txt/.csv，再没有就用文件自带的章节\n"
        "掐头去尾与质量：\n"
        "  --trim-head S      去片头 S 秒（0–99999）\n"
        "  --trim-tail S      去片尾 S 秒（0–99999）\n"
        "  --accurate         不用快速模式（精确切割；智能剪切只重编码切点附近的画面）\n"
        "  --no-smart-cut     不用智能剪切\n"
        "  --quality high|medium|low  清晰度（也可写 高/中/低），默认 medium\n"
        "输出与引擎：\n"
        "  --out DIR          输出目录；默认放到源文件同目录下的「_分割结果」\n"
        "  --ffmpeg PATH      使用这个 ffmpeg；默认按程序自己的规则查找\n"
        "  --dry-run          只规划并打印计划，不建目录、不写文件\n"
        "  --json FILE        把计划与每个片段的结果写成 JSON 报告\n"
        "  --help, --version\n"
        "\n"
        "日志行写到标准输出，进度写到标准错误。Ctrl+C 一次：当前片段完成后停止；两次：立即停止。\n"
        "退出码：0 全部成功；1 有片段失败或文件被跳过；2 参数错误；3 ffmpeg 缺失或自检未通过；130 被中断。\n");
}

// Options are applied in the order given, so a repeated one overwrites the earlier: "--seconds 10
// --seconds 20" leaves 20. The handlers capture the locals o, error and lengths_given by
// reference, so the tables must stay inside this call.
CliParse parse_cli(const QStringList& args)
{
    CliOptions o;
    QString error;
    bool lengths_given = false;
    bool options_end = false;

    // Options that take a value: what they do with it; false (and error) when it is refused.
    const QHash<QString, std::function<bool(const QString&)>> with_value{
        {QStringLiteral("--mode"),
         [&](const QString& v) {
             // The key is looked up before anything is stored, so a refused mode leaves the
             // settings as they were.
             const std::optional<SplitMode> m = split_mode_from_key(v);
             if (!m) {
                 error = QStringLiteral("--mode 只能是 duration、equal、manual、size、scene 或 list，收到的是")
                         + quoted(v);
                 return false;
             }
             o.settings.mode = *m;
             return true;
         }},
        {QStringLiteral("--seconds"),
         [&](const QString& v) {
             // read_int has already filled error when it returns nothing, so this handler and its
             // siblings only report success or failure.
             const auto n = read_int(v, SEGMENT_SECONDS_RANGE, error, QStringLiteral("--seconds"));
             if (n)
                 o.settings.segment_seconds = *n;
             return n.has_value();
         }},
        {QStringLiteral("--parts"),
         [&](const QString& v) {
             const auto n = read_int(v, PARTS_RANGE, error, QStringLiteral("--parts"));
             if (n)
                 o.settings.parts = *n;
             return n.has_value();
         }},
        {QStringLiteral("--size-mb"),
         [&](const QString& v) {
             const auto n = read_int(v, SEGMENT_MB_RANGE, error, QStringLiteral("--size-mb"));
             if (n)
                 o.settings.segment_mb = *n;
             return n.has_value();
         }},
        {QStringLiteral("--trim-head"),
         [&](const QString& v) {
             const auto n = read_int(v, TRIM_SECONDS_RANGE, error, QStringLiteral("--trim-head"));
             if (n) {
                 // Giving the option is what turns trimming on, whatever the number; "--trim-head
                 // 0" still sets the switch, with 0 seconds.
                 o.settings.trim_head = true;
                 o.settings.trim_head_s = *n;
             }
             return n.has_value();
         }},
        {QStringLiteral("--trim-tail"),
         [&](const QString& v) {
             const auto n = read_int(v, TRIM_SECONDS_RANGE, error, QStringLiteral("--trim-tail"));
             if (n) {
                 o.settings.trim_tail = true;
                 o.settings.trim_tail_s = *n;
             }
             return n.has_value();
         }},
        {QStringLiteral("--lengths"),
         [&](const QString& v) {
             // The parsed lengths serve only as a test here. The settings keep the text as typed,
             // so whoever uses it has to parse it again.
             if (parse_manual_lengths(v).isEmpty()) {
                 error = QStringLiteral("--lengths 读不出片段长度：") + quoted(v)
                         + QStringLiteral("（例如 10,30,60）");
                 return false;
             }
             o.settings.timestamps = v;
             // Remembered apart from the settings because manual mode is checked after the loop,
             // when --mode and --lengths may have come in either order.
             lengths_given = true;
             return true;
         }},
        {QStringLiteral("--list"),
         [&](const QString& v) {
             QFile file(v);
             if (!file.open(QIODevice::ReadOnly)) {
                 error = QStringLiteral("--list 读不出文件：") + quoted(v);
                 return false;
             }
             // The list is read and decoded while parsing, so the settings carry its text and not
             // its path; later changes to the file have no effect on this run.
             const DecodedList list = decode_list_bytes(file.readAll());
             o.settings.cut_list = list.text;
             // The origin names the file without its folder and adds the encoding that was used to
             // decode it.
             o.settings.cut_list_origin = QStringLiteral("列表文件 ") + QFileInfo(v).fileName()
                                          + QStringLiteral("（") + list.encoding + QStringLiteral("）");
             return true;
         }},
        {QStringLiteral("--sensitivity"),
         [&](const QString& v) {
             // Two steps bring both spellings to one pair: "high" and "高" both become the text 高,
             // and the second table turns 高 into the key "high". The text goes into log lines and
             // the key to the detector, so they must be set together.
             static const QHash<QString, QString> texts{
                 {QStringLiteral("low"), QStringLiteral("低")}, {QStringLiteral("低"), QStringLiteral("低")},
                 {QStringLiteral("medium"), QStringLiteral("中")}, {QStringLiteral("中"), QStringLiteral("中")},
                 {QStringLiteral("high"), QStringLiteral("高")}, {QStringLiteral("高"), QStringLiteral("高")}};
             static const QHash<QString, QString> keys{
                 {QStringLiteral("低"), QStringLiteral("low")},
                 {QStringLiteral("中"), QStringLiteral("medium")},
                 {QStringLiteral("高"), QStringLiteral("high")}};
             if (!texts.contains(v)) {
                 error = QStringLiteral("--sensitivity 只能是 low、medium 或 high，收到的是") + quoted(v);
                 return false;
             }
             o.sensitivity_text = texts.value(v);
             o.sensitivity_key = keys.value(o.sensitivity_text);
             return true;
         }},
        {QStringLiteral("--quality"),
         [&](const QString& v) {
             // Quality is kept only as the Chinese text, so "low" is stored as 低 and no separate
             // key is needed.
             static const QHash<QString, QString> texts{
                 {QStringLiteral("high"), QStringLiteral("高")}, {QStringLiteral("高"), QStringLiteral("高")},
                 {QStringLiteral("medium"), QStringLiteral("中")}, {QStringLiteral("中"), QStringLiteral("中")},
                 {QStringLiteral("low"), QStringLiteral("低")}, {QStringLiteral("低"), QStringLiteral("低")}};
             if (!texts.contains(v)) {
                 error = QStringLiteral("--quality 只能是 high、medium 或 low（或 高/中/低），收到的是")
                         + quoted(v);
                 return false;
             }
             o.settings.quality = texts.value(v);
             return true;
         }},
        {QStringLiteral("--out"),
         [&](const QString& v) {
             if (v.trimmed().isEmpty()) {
                 error = QStringLiteral("--out 要一个文件夹");
                 return false;
             }
             // Surrounding spaces are dropped, but a relative path stays relative here; CliRun
             // makes it absolute.
             o.settings.out_dir = v.trimmed();
             return true;
         }},
        {QStringLiteral("--ffmpeg"),
         [&](const QString& v) {
             if (v.isEmpty()) {
                 error = QStringLiteral("--ffmpeg 要一个程序路径");
                 return false;
             }
             o.ffmpeg = v;
             return true;
         }},
        {QStringLiteral("--json"),
         [&](const QString& v) {
             if (v.isEmpty()) {
                 error = QStringLiteral("--json 要一个文件名");
                 return false;
             }
             o.json_path = v;
             return true;
         }},
    };
    // Flags have no value to refuse, so their handlers return nothing and cannot fail.
    const QHash<QString, std::function<void()>> flags{
        {QStringLiteral("--accurate"), [&] { o.settings.fast = false; }},
        {QStringLiteral("--no-smart-cut"), [&] { o.settings.smart_cut = false; }},
        {QStringLiteral("--dry-run"), [&] { o.dry_run = true; }},
        {QStringLiteral("--help"), [&] { o.help = true; }},
        {QStringLiteral("-h"), [&] { o.help = true; }},
        {QStringLiteral("--version"), [&] { o.version = true; }},
    };

    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // A lone "-" counts as an input, and after "--" so does everything else, which lets a file
        // whose name begins with a dash be given.
        if (options_end || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            o.inputs << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            options_end = true;
            continue;
        }
        QString name = arg;
        std::optional<QString> value;
        // Only the first "=" splits, so "--out=a=b" gives the name "--out" and the value "a=b".
        // Single-dash arguments are not split: "-h=1" is looked up whole and ends as an unknown
        // option.
        if (const qsizetype eq = arg.indexOf(QLatin1Char('=')); eq > 0 && arg.startsWith(QLatin1String("--"))) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
        }
        if (const auto f = flags.constFind(name); f != flags.cend()) {
            // "--dry-run=1" is refused rather than read as on or off.
            if (value)
                return {std::nullopt, name + QStringLiteral(" 不带值")};
            (*f)();
            continue;
        }
        const auto w = with_value.constFind(name);
        if (w == with_value.cend())
            return {std::nullopt, QStringLiteral("未知选项 ") + name + QStringLiteral("（见 --help）")};
        // An empty value as in "--out=" still counts as given, so it reaches the handler, which
        // refuses it, and the next argument is not swallowed.
        if (!value) {
            if (i + 1 >= args.size())
                return {std::nullopt, name + QStringLiteral(" 缺少值（见 --help）")};
            // The next argument is taken even when it starts with a dash, so "--trim-head -5" gets
            // a range message about -5. Advancing i keeps the loop from reading the value again as
            // an input.
            value = args.at(++i);
        }
        if (!(*w)(*value))
            return {std::nullopt, error};
    }

    // Help and version come before the checks on inputs and lengths, so "--help" works alone. A
    // bad option anywhere on the line has already returned its error by now.
    if (o.help || o.version)
        return {o, {}};
    if (o.settings.mode == SplitMode::manual && !lengths_given)
        return {std::nullopt, QStringLiteral("--mode manual 要用 --lengths 给出每段长度（例如 10,30,60）")};
    if (o.inputs.isEmpty())
        return {std::nullopt, QStringLiteral("没有给出要分割的文件或文件夹（见 --help）")};
    return {o, {}};
}

// The window's construction: title, engine lookup, layout, the default mode and the engine
// self-check as the first log line.
#include "ui/main_window.h"

#include "batch/batch_settings.h"
#include "batch/log_text.h"
#include "engine/ffmpeg_location.h"
#include "ui/about_dialog.h"
#include "ui/app_info.h"
#include "ui/mode_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <exception>
#include <limits>
#include <utility>

namespace {

QString self_check_line(const QString& engine)
{
    try {
        const EngineHealth h = ffmpeg_health(engine);
        return QStringLiteral("引擎自检：")
               + (h.healthy ? h.message : QStringLiteral("⚠️ 未通过 —— ") + h.message);
    } catch (const std::exception& e) {
        return QStringLiteral("引擎自检异常：") + QString::fromUtf8(e.what());
    }
}

// A label that names the control beside it, for screen readers too.
QLabel* label_for(const QString& text, QWidget* control, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(control);
    return label;
}

}  // namespace

MainWindow::MainWindow(std::optional<QString> engine_path, QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(APP_NAME + QLatin1Char(' ') + VERSION);
    resize(1080, 760);
    setAcceptDrops(true);

    // The only engine lookup of the whole run.
    ffmpeg = engine_path ? *engine_path : get_ffmpeg_path();

    _built = false;
    _build();
    _built = true;

    _mode_changed(_mode());

    // The self-check runs FFmpeg (up to 25 s), so it runs off the window's thread; its line is
    // the log's first all the same. Without an engine there is nothing to run.
    _jobs = new BackgroundJobs(this);
    _self_check_pending = true;
    if (ffmpeg.isEmpty()) {
        _self_check_done(self_check_line(ffmpeg));
        return;
    }
    _jobs->start([this, engine = ffmpeg](const JobContext& job) {
        const QString line = self_check_line(engine);
        job.post([this, line] { _self_check_done(line); });
    });
}

void MainWindow::_self_check_done(const QString& line)
{
    _self_check_pending = false;
    _log(line);
    for (const QString& held : std::exchange(_held_log, {}))
        _log(held);
}

void MainWindow::_build()
{
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* root = new QVBoxLayout(central);

    // Top row: adding files, the output folder.
    auto* top = new QHBoxLayout;
    auto* add_files_btn = new QPushButton(QStringLiteral("添加文件"), central);
    auto* add_folder_btn = new QPushButton(QStringLiteral("添加文件夹"), central);
    auto* clear_btn = new QPushButton(QStringLiteral("清空列表"), central);
    connect(add_files_btn, &QPushButton::clicked, this, &MainWindow::_pick_files);
    connect(add_folder_btn, &QPushButton::clicked, this, &MainWindow::_pick_folder);
    connect(clear_btn, &QPushButton::clicked, this, &MainWindow::_clear);
    top->addWidget(add_files_btn);
    top->addWidget(add_folder_btn);
    top->addWidget(clear_btn);
    top->addStretch(1);
    out_edit = new QLineEdit(central);
    top->addWidget(label_for(QStringLiteral("输出目录："), out_edit, central));
    out_edit->setPlaceholderText(QStringLiteral("默认：与源文件同目录下的 _分割结果"));
    out_edit->setMinimumWidth(320);
    top->addWidget(out_edit);
    auto* outdir_btn = new QPushButton(QStringLiteral("选择…"), central);
    connect(outdir_btn, &QPushButton::clicked, this, &MainWindow::_pick_outdir);
    top->addWidget(outdir_btn);
    root->addLayout(top);

    // The file table.
    table = new QTableWidget(0, 4, central);
    table->setHorizontalHeaderLabels({QStringLiteral("文件名"), QStringLiteral("时长"),
                                      QStringLiteral("大小"), QStringLiteral("状态")});
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c <= 3; ++c)
        header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    // Fitting those columns measures their cells after every probe result; Qt's default of the
    // first 1,000 rows made each result cost the window tens of milliseconds in a long list.
    // The visible rows are always measured.
    header->setResizeContentsPrecision(100);
    // Fitted to an empty list, the three narrow columns would shrink to their two-character
    // titles and run together; they keep at least the width of a duration.
    header->setMinimumSectionSize(
        header->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00"))
        + 3 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    root->addWidget(table, 3);

    // Split settings.
    auto* group = new QGroupBox(QStringLiteral("分割设置"), central);
    const BatchSettings defaults;  // the controls' first values
    auto* glay = new QVBoxLayout(group);

    auto* mode_row = new QHBoxLayout;
    for (const ModeLabel& m : MODE_LABEL) {
        auto* rb = new QRadioButton(m.label, group);
        mode_btns.insert(m.mode, rb);
        const SplitMode key = m.mode;
        connect(rb, &QRadioButton::toggled, this, [this, key](bool checked) {
            if (checked)
                _mode_changed(key);
        });
        mode_row->addWidget(rb);
    }
    mode_row->addStretch(1);
    mode_btns.value(defaults.mode)->setChecked(true);
    glay->addLayout(mode_row);

    auto* param_row = new QHBoxLayout;
    seg_spin = new QSpinBox(group);
    param_row->addWidget(label_for(QStringLiteral("每段时长(秒)："), seg_spin, group));
    seg_spin->setRange(SEGMENT_SECONDS_RANGE.min, SEGMENT_SECONDS_RANGE.max);
    seg_spin->setValue(defaults.segment_seconds);
    param_row->addWidget(seg_spin);
    parts_spin = new QSpinBox(group);
    param_row->addWidget(label_for(QStringLiteral("等分份数："), parts_spin, group));
    parts_spin->setRange(PARTS_RANGE.min, PARTS_RANGE.max);
    parts_spin->setValue(defaults.parts);
    param_row->addWidget(parts_spin);
    manual_edit = new QLineEdit(group);
    param_row->addWidget(label_for(QStringLiteral("手动时间点(逗号分隔)："), manual_edit, group));
    manual_edit->setPlaceholderText(QStringLiteral("如 10,30,60"));
    // The field's own limit (32,767 characters) would cut a long list silently, possibly in the
    // middle of a number.
    manual_edit->setMaxLength(std::numeric_limits<int>::max());
    manual_edit->setMinimumWidth(160);
    param_row->addWidget(manual_edit);
    size_spin = new QSpinBox(group);
    param_row->addWidget(label_for(QStringLiteral("每段大小(MB)："), size_spin, group));
    size_spin->setRange(SEGMENT_MB_RANGE.min, SEGMENT_MB_RANGE.max);
    size_spin->setValue(defaults.segment_mb);
    param_row->addWidget(size_spin);
    sens = new QComboBox(group);
    param_row->addWidget(label_for(QStringLiteral("灵敏度："), sens, group));
    sens->addItems({QStringLiteral("低"), QStringLiteral("中"), QStringLiteral("高")});
    sens->setCurrentText(DEFAULT_SENSITIVITY);
    param_row->addWidget(sens);
    detect_btn = new QPushButton(QStringLiteral("检测场景切点"), group);
    connect(detect_btn, &QPushButton::clicked, this, &MainWindow::_detect);
    param_row->addWidget(detect_btn);
    param_row->addStretch(1);
    glay->addLayout(param_row);

    // The named points' list: a box of its own, shown only while that mode is chosen, so that the
    // other modes keep the window as it was.
    list_row = new QWidget(group);
    auto* list_lay = new QHBoxLayout(list_row);
    list_lay->setContentsMargins(0, 0, 0, 0);
    list_edit = new QPlainTextEdit(list_row);
    list_lay->addWidget(label_for(QStringLiteral("切点列表："), list_edit, list_row), 0, Qt::AlignTop);
    list_edit->setPlaceholderText(QStringLiteral(
        "每行一个切点，如：\n00:00 开场\n03:15 - 第二部分\n1:02:03.5 尾声\n"
        "也可以粘贴 CSV（开始,标题 或 开始,结束,标题）或 CUE。\n"
        "留空：用文件旁同名的 .cue / .txt / .csv，再没有就用文件自带的章节。"));
    list_edit->setTabChangesFocus(true);
    list_edit->setFixedHeight(list_edit->fontMetrics().lineSpacing() * 7);
    list_lay->addWidget(list_edit, 1);
    list_row->setVisible(defaults.mode == SplitMode::list);
    glay->addWidget(list_row);

    auto* opt_row = new QHBoxLayout;
    trim_head = new QCheckBox(QStringLiteral("去片头"), group);
    opt_row->addWidget(trim_head);
    trim_head_s = new QSpinBox(group);
    trim_head_s->setRange(TRIM_SECONDS_RANGE.min, TRIM_SECONDS_RANGE.max);
    trim_head_s->setValue(defaults.trim_head_s);
    trim_head_s->setSuffix(QStringLiteral(" 秒"));
    trim_head_s->setAccessibleName(QStringLiteral("去片头秒数"));
    opt_row->addWidget(trim_head_s);
    trim_tail = new QCheckBox(QStringLiteral("去片尾"), group);
    opt_row->addWidget(trim_tail);
    trim_tail_s = new QSpinBox(group);
    trim_tail_s->setRange(TRIM_SECONDS_RANGE.min, TRIM_SECONDS_RANGE.max);
    trim_tail_s->setValue(defaults.trim_tail_s);
    trim_tail_s->setSuffix(QStringLiteral(" 秒"));
    trim_tail_s->setAccessibleName(QStringLiteral("去片尾秒数"));
    opt_row->addWidget(trim_tail_s);
    opt_row->addSpacing(12);
    quality = new QComboBox(group);
    opt_row->addWidget(label_for(QStringLiteral("清晰度："), quality, group));
    quality->addItems({QStringLiteral("高"), QStringLiteral("中"), QStringLiteral("低")});
    quality->setCurrentText(defaults.quality);
    opt_row->addWidget(quality);
    fast = new QCheckBox(QStringLiteral("快速模式（无损，几秒完成）"), group);
    fast->setChecked(defaults.fast);
    opt_row->addWidget(fast);
    smart_cut = new QCheckBox(QStringLiteral("智能剪切"), group);
    smart_cut->setObjectName(QStringLiteral("smart_cut"));
    smart_cut->setToolTip(QStringLiteral("需要精确切割时，只重新压缩切点到最近关键帧之间的画面，其余部分无损搬运"));
    smart_cut->setChecked(defaults.smart_cut);
    opt_row->addWidget(smart_cut);
    opt_row->addStretch(1);
    glay->addLayout(opt_row);
    // Wired only now, so that setting the initial states refreshes nothing.
    connect(trim_head, &QCheckBox::toggled, this, &MainWindow::_refresh_hint);
    connect(trim_tail, &QCheckBox::toggled, this, &MainWindow::_refresh_hint);
    connect(fast, &QCheckBox::toggled, this, &MainWindow::_refresh_hint);
    connect(smart_cut, &QCheckBox::toggled, this, &MainWindow::_refresh_hint);
    connect(quality, &QComboBox::currentIndexChanged, this, &MainWindow::_refresh_hint);

    hint_lbl = new QLabel(group);
    hint_lbl->setWordWrap(true);
    hint_lbl->setStyleSheet(QStringLiteral("color:#b36200;"));
    glay->addWidget(hint_lbl);
    root->addWidget(group);

    // Action row.
    auto* act = new QHBoxLayout;
    preview_btn = new QPushButton(QStringLiteral("预览切割方案"), central);
    preview_btn->setToolTip(QStringLiteral("先看每个文件会切成哪几段、切点落在哪里、用什么方式切；不写任何文件"));
    connect(preview_btn, &QPushButton::clicked, this, &MainWindow::_preview);
    act->addWidget(preview_btn);
    start_btn = new QPushButton(QStringLiteral("开始分割"), central);
    connect(start_btn, &QPushButton::clicked, this, &MainWindow::_start);
    act->addWidget(start_btn);
    cancel_btn = new QPushButton(QStringLiteral("取消"), central);
    cancel_btn->setEnabled(false);
    connect(cancel_btn, &QPushButton::clicked, this, &MainWindow::_cancel);
    act->addWidget(cancel_btn);
    bar = new QProgressBar(central);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setMinimumWidth(260);
    act->addWidget(bar, 1);
    count_lbl = new QLabel(central);
    act->addWidget(count_lbl);
    root->addLayout(act);

    // The log panel.
    log = new QPlainTextEdit(central);
    log->setReadOnly(true);
    log->setMaximumBlockCount(800);
    root->addWidget(log, 2);

    auto* about_btn = new QPushButton(QStringLiteral("关于"), this);
    connect(about_btn, &QPushButton::clicked, this, [this] {
        AboutDialog dlg(this);
        dlg.exec();
    });
    statusBar()->addPermanentWidget(about_btn);
}

void MainWindow::_log(const QString& s)
{
    // Every call is one line of the log, whatever a file name holds.
    const QString line = single_line(s);
    if (_self_check_pending)
        _held_log << line;
    else
        log->appendPlainText(line);
}

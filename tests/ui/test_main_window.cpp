// The window as it opens: controls and their defaults, the self-check line, the log limit, the
// About dialog, and which controls each split mode uses with its hint line.
#include "tests/support/test_support.h"
#include "tests/ui/dialog_recorder.h"
#include "tests/ui/window_wait.h"
#include "ui/main_window.h"
#include "ui/qt_translation.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Splitting keeps empty parts, so an empty log gives a list with one empty string rather than an
// empty list. Comparing the result with a one-element list therefore proves that the log holds
// exactly that line and nothing after it.
QStringList log_lines(const MainWindow& w)
{
    return w.log->toPlainText().split('\n');
}

// Hint texts expected while smart cut is off, matched character for character in
// hint_follows_the_controls. The wording for smart cut on is spelled out there instead, so a
// change to a hint may have to be made in both places.
const QString M1 = "「关键帧分段」要先检测切点（点「开始分割」会询问并自动开始检测）；切的时候为保证准确会自动精确切割，比快速模式慢一些。";
const QString M2 = "【测试版提速 v3.2】勾了「去片头/去片尾」：片头与片尾严格按您设定的秒数切成独立片段；中间正文段只要起点落在视频关键帧上就直接搬数据（秒级）。若该视频关键帧太稀、切点对不上（挪动或段长偏差超限），会自动退回「整条重新压缩」，结果均匀精确，并在日志里说明原因。";
const QString M3 = "⚠ 已取消「快速模式」：会重新压缩，速度慢但切点帧级精确。";
const QString M5 = "「手动时间点」会重新压缩以保证切点精确。";

}  // namespace

// Qt Test runs the private slots in order, and a slot named like another plus _data fills the
// table that the other runs through row by row. Tests that need a window build their own, so
// control values never carry over. The application object is shared, though: the translation that
// qt_texts_are_chinese installs is not taken out again here.
class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void state_right_after_start();
    void first_log_line_without_engine();
    void first_log_line_with_real_engine();
    void first_log_line_with_missing_engine_file();
    void self_check_line_stays_first();
    void hanging_self_check_neither_blocks_nor_outlives_the_window();
    void qt_texts_are_chinese();
    void controls_are_named_for_screen_readers();
    void empty_list_headers_fit_their_titles();
    void manual_field_keeps_long_text();
    void log_keeps_the_last_800_lines();
    void about_dialog();
    void mode_controls_data();
    void mode_controls();
    void switching_back_keeps_values();
    void hint_follows_the_controls();
};

// The window is never shown here, so isVisible() would be false for every child. The checks use
// isHidden(), which tells whether a child was hidden on its own account.
void TestMainWindow::state_right_after_start()
{
    // The braces matter: with QString() in their place the line would declare a function instead
    // of a window.
    MainWindow w(QString{});
    QCOMPARE(w.windowTitle(), QString("澄剪 v7.1.4 测试版"));
    QCOMPARE(w.size(), QSize(1080, 760));
    QVERIFY(w.acceptDrops());
    QVERIFY(w._built);
    QVERIFY(w.files.isEmpty());
    QVERIFY(w.batch == nullptr);
    QVERIFY(w.scene_cuts.isEmpty());
    QVERIFY(w.ffmpeg.isEmpty());

    QCOMPARE(w.mode_btns.size(), 6);
    // Collected by walking the buttons, so the comparison fixes their order as well as their
    // wording.
    QStringList labels;
    for (QRadioButton* rb : w.mode_btns)
        labels << rb->text();
    QCOMPARE(labels, (QStringList{"按时长", "等分", "手动时间点", "按大小", "关键帧分段（智能场景检测）", "按章节/列表"}));
    // The named points' box shows only while its mode is chosen: the other modes keep the window.
    QVERIFY(w.list_row->isHidden());
    w.mode_btns[SplitMode::list]->setChecked(true);
    QVERIFY(!w.list_row->isHidden());
    // Goes back to the opening mode, because the enabled states checked below are those of
    // duration mode.
    w.mode_btns[SplitMode::duration]->setChecked(true);
    QVERIFY(w.list_row->isHidden());
    QVERIFY(w.mode_btns[SplitMode::duration]->isChecked());
    QCOMPARE(w._mode(), SplitMode::duration);

    QCOMPARE(w.seg_spin->value(), 60);
    QVERIFY(w.seg_spin->isEnabled());
    QCOMPARE(w.seg_spin->minimum(), 1);
    QCOMPARE(w.seg_spin->maximum(), 99999);
    // The default is also the minimum: a single part would split nothing.
    QCOMPARE(w.parts_spin->value(), 2);
    QCOMPARE(w.parts_spin->minimum(), 2);
    QCOMPARE(w.parts_spin->maximum(), 999);
    QVERIFY(!w.parts_spin->isEnabled());
    QVERIFY(!w.manual_edit->isEnabled());
    QCOMPARE(w.manual_edit->text(), QString());
    QCOMPARE(w.manual_edit->placeholderText(), QString("如 10,30,60"));
    QCOMPARE(w.size_spin->value(), 50);
    QVERIFY(!w.size_spin->isEnabled());
    QCOMPARE(w.sens->currentText(), QString("中"));
    QCOMPARE(w.sens->count(), 3);
    QCOMPARE(w.sens->itemText(0), QString("低"));
    QCOMPARE(w.sens->itemText(2), QString("高"));
    QVERIFY(!w.sens->isEnabled());
    QVERIFY(!w.detect_btn->isEnabled());
    QCOMPARE(w.detect_btn->text(), QString("检测场景切点"));

    QVERIFY(!w.trim_head->isChecked());
    QVERIFY(!w.trim_tail->isChecked());
    // text() includes the unit that value() leaves out, so this checks the suffix together with
    // the number.
    QCOMPARE(w.trim_head_s->text(), QString("0 秒"));
    QCOMPARE(w.trim_tail_s->text(), QString("0 秒"));
    // The seconds can be typed before the trim boxes are ticked; both boxes are still unticked at
    // this point.
    QVERIFY(w.trim_head_s->isEnabled() && w.trim_tail_s->isEnabled());
    QCOMPARE(w.trim_head_s->maximum(), 99999);
    // This list runs from 高 down to 低, the reverse of the sensitivity list, so an index for one
    // doesn't fit the other.
    QCOMPARE(w.quality->currentText(), QString("中"));
    QCOMPARE(w.quality->itemText(0), QString("高"));
    QCOMPARE(w.quality->itemText(2), QString("低"));
    QVERIFY(w.fast->isChecked());
    QCOMPARE(w.fast->text(), QString("快速模式（无损，几秒完成）"));
    QVERIFY(w.smart_cut->isChecked());
    QCOMPARE(w.smart_cut->text(), QString("智能剪切"));
    QCOMPARE(w.smart_cut->objectName(), QString("smart_cut"));
    QVERIFY(w.hint_lbl->isHidden());
    QCOMPARE(w.hint_lbl->text(), QString());
    QVERIFY(w.hint_lbl->wordWrap());

    QVERIFY(w.start_btn->isEnabled());
    QCOMPARE(w.start_btn->text(), QString("开始分割"));
    QVERIFY(w.preview_btn->isEnabled());
    QCOMPARE(w.preview_btn->text(), QString("预览切割方案"));
    QVERIFY(!w.cancel_btn->isEnabled());
    QCOMPARE(w.cancel_btn->text(), QString("取消"));
    QCOMPARE(w.bar->value(), 0);
    QCOMPARE(w.count_lbl->text(), QString());

    QCOMPARE(w.out_edit->text(), QString());
    QCOMPARE(w.out_edit->placeholderText(), QString("默认：与源文件同目录下的 _分割结果"));
    QCOMPARE(w.table->rowCount(), 0);
    QCOMPARE(w.table->columnCount(), 4);
    QStringList headers;
    // The column count is checked first because horizontalHeaderItem() returns null for a column
    // that has no header item.
    for (int c = 0; c < 4; ++c)
        headers << w.table->horizontalHeaderItem(c)->text();
    QCOMPARE(headers, (QStringList{"文件名", "时长", "大小", "状态"}));
    QCOMPARE(w.table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(w.table->selectionBehavior(), QAbstractItemView::SelectRows);

    QVERIFY(w.log->isReadOnly());
    // The log drops its oldest lines through this limit, which log_keeps_the_last_800_lines puts
    // to use.
    QCOMPARE(w.log->maximumBlockCount(), 800);
    QCOMPARE(w.log->document()->blockCount(), 1);  // the self-check line alone

    QStringList buttons;
    // Searches the whole tree below the central widget, so nested layouts don't matter. The 关于
    // button is outside it, in the status bar. Only the presence of the four labels is checked,
    // since the list also holds buttons such as 开始分割.
    for (QPushButton* b : w.centralWidget()->findChildren<QPushButton*>())
        buttons << b->text();
    for (const char* t : {"添加文件", "添加文件夹", "清空列表", "选择…"})
        QVERIFY2(buttons.contains(QString(t)), t);
}

// Without an engine path the line must be in the log as soon as the constructor returns, so there
// is no wait. Other tests build on this and use the log straight away.
void TestMainWindow::first_log_line_without_engine()
{
    MainWindow w(QString{});
    QCOMPARE(log_lines(w),
             QStringList{"引擎自检：⚠️ 未通过 —— 没有找到 ffmpeg.exe —— 请确认压缩包已**完整解压**（不要只拖出软件图标）"});
}

void TestMainWindow::first_log_line_with_real_engine()
{
    // The first line of the engine's own version text, at most 70 characters.
    QProcess p;
    // The expected text comes from the installed ffmpeg itself, so the test suits whatever version
    // is there. If the program can't be started, the wait below returns false and the test fails.
    p.start("ffmpeg", {"-version"});
    QVERIFY(p.waitForFinished(30000));
    // (ffmpeg.exe ends its lines with CR LF.)
    const QString version = QString::fromUtf8(p.readAllStandardOutput()).remove('\r').section('\n', 0, 0).left(70);
    // Guards the expected value: with empty or unrelated output, the comparison at the end would
    // prove little.
    QVERIFY(version.startsWith("ffmpeg version "));

    MainWindow w;  // looks the engine up itself: on the search path, or beside the Windows build
    QVERIFY(!w.ffmpeg.isEmpty());
    // The path is known at once, but the version line arrives only when the background check has
    // ended.
    WAIT_IDLE(w);
    QCOMPARE(log_lines(w), QStringList{"引擎自检：" + version});
}

// A path that is given but leads nowhere gets its own message, which names the path, unlike the
// one for an empty path. The result is read only after the window is idle.
void TestMainWindow::first_log_line_with_missing_engine_file()
{
    MainWindow w(QString("/nonexistent/ffmpeg"));
    WAIT_IDLE(w);
    QCOMPARE(log_lines(w), QStringList{"引擎自检：⚠️ 未通过 —— ffmpeg 路径不存在：/nonexistent/ffmpeg"});
}

// A slow self-check: what is logged meanwhile comes after its line.
void TestMainWindow::self_check_line_stays_first()
{
    // Declared before the window so that it is destroyed after it: the folder holding the engine
    // must last as long as the window may use it.
    QTemporaryDir tmp;
    // The pause keeps the self-check open long enough for a file to be added before the version is
    // printed.
    const QString engine =
        test_support::compiled_fake_engine(tmp, "ffmpeg", {"given -version", "sleep 1000", "out ffmpeg version slow"});
    MainWindow w(engine);
    w._add({tmp.filePath("clip%1.mp4")});
    // Nothing shows yet, not even the line for the added file: it is held back until the
    // self-check has written its own.
    QCOMPARE(w.log->toPlainText(), QString());
    WAIT_IDLE(w);
    // Only the first two lines are fixed; whatever the window logs after them is left open.
    QCOMPARE(log_lines(w).mid(0, 2),
             (QStringList{"引擎自检：ffmpeg version slow", "已添加 1 个文件，共 1 个"}));
}

// An engine that never answers: the window opens at once and answers, and closing it stops the
// check at once, leaving no process behind.
void TestMainWindow::hanging_self_check_neither_blocks_nor_outlives_the_window()
{
    QTemporaryDir tmp;
    // The engine writes its process id to a file before it sleeps, which gives the test both a
    // sign that it has started and a number to look for at the end.
    const QString engine =
        test_support::compiled_fake_engine(tmp, "ffmpeg", {"pid " + tmp.filePath("pid"), "sleep 60000"});
    QElapsedTimer clock;
    clock.start();
    // Created on the heap so that closing and deleting it can be timed inside the test.
    auto* w = new MainWindow(engine);
    // The engine sleeps far longer than this limit, so a constructor that waited for its answer
    // would fail here.
    QVERIFY(clock.elapsed() < 5000);
    bool ticked = false;
    // The timer can fire only if the event loop is turning, which shows that the hanging check
    // doesn't hold up the window's thread.
    QTimer::singleShot(10, [&] { ticked = true; });
    QTRY_VERIFY_WITH_TIMEOUT(ticked, 2000);
    // Closing must wait until the engine really runs; otherwise the last check could pass without
    // a process ever having been started.
    QTRY_VERIFY(QFile::exists(tmp.filePath("pid")));
    QVERIFY(w->is_busy());

    clock.restart();
    // close() returns true only when the window accepts it, so a running self-check must not make
    // it refuse.
    QVERIFY(w->close());
    delete w;
    QVERIFY(clock.elapsed() < 5000);
    QFile f(tmp.filePath("pid"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(!test_support::process_alive(QString::fromUtf8(f.readAll()).trimmed().toLongLong()));
}

// Qt's own texts in the boxes are Chinese once its translation is installed (with the keyboard
// shortcut Qt's translation gives them).
void TestMainWindow::qt_texts_are_chinese()
{
    // Installed before the box is made, so that its standard buttons are created with the
    // translated texts.
    QVERIFY(install_qt_translation(*QCoreApplication::instance()));
    QMessageBox box(QMessageBox::Question, "需要先检测切点", "text", QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.button(QMessageBox::Yes)->text(), QString("是(&Y)"));
    QCOMPARE(box.button(QMessageBox::No)->text(), QString("否(&N)"));
}

void TestMainWindow::controls_are_named_for_screen_readers()
{
    MainWindow w(QString{});
    // Asks through the accessibility interface, as a screen reader does, and not through
    // accessibleName(). A name taken from a label tied to the control therefore counts too.
    const auto name = [](QWidget* c) {
        return QAccessible::queryAccessibleInterface(c)->text(QAccessible::Name);
    };
    QCOMPARE(name(w.seg_spin), QString("每段时长(秒)："));
    QCOMPARE(name(w.parts_spin), QString("等分份数："));
    QCOMPARE(name(w.manual_edit), QString("手动时间点(逗号分隔)："));
    QCOMPARE(name(w.size_spin), QString("每段大小(MB)："));
    QCOMPARE(name(w.trim_head_s), QString("去片头秒数"));
    QCOMPARE(name(w.trim_tail_s), QString("去片尾秒数"));
    QCOMPARE(name(w.out_edit), QString("输出目录："));
}

// On an empty list, as after clearing one, 时长, 大小 and 状态 are not squeezed below their titles.
void TestMainWindow::empty_list_headers_fit_their_titles()
{
    MainWindow w(QString{});
    w.show();
    // Section widths are settled only once the window has been laid out on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w._clear();
    // Lets any layout work still queued after the clearing run before the widths are read.
    QCoreApplication::processEvents();
    QHeaderView* header = w.table->horizontalHeader();
    // Column 0, the file name, is left out; only the three narrow columns are at risk.
    for (int c = 1; c <= 3; ++c) {
        const QString title = w.table->horizontalHeaderItem(c)->text();
        // Measured in the header's own font, so the limit follows the font of the machine. A title
        // 30 pixels wide, for example, needs a section of at least 46.
        const int text = header->fontMetrics().horizontalAdvance(title);
        // Some air on either side of the title.
        QVERIFY2(header->sectionSize(c) >= text + 16, qPrintable(title));
    }
}

// A list longer than a line edit's usual 32,767 characters is kept whole, its last number too.
void TestMainWindow::manual_field_keeps_long_text()
{
    MainWindow w(QString{});
    // Chosen first because the field is disabled in the other modes and keys sent to a disabled
    // widget don't arrive.
    w.mode_btns[SplitMode::manual]->setChecked(true);
    // Makes 20000 × 2 + 5 = 40005 characters, well past the usual limit, with an ending that can
    // be recognised if the text is cut short.
    QString text = QString("1,").repeated(20000) + "1e308";
    w.manual_edit->setText(text);
    QCOMPARE(w.manual_edit->text().size(), text.size());
    QVERIFY(w.manual_edit->text().endsWith(",1e308"));
    // Typed at the end as well.
    w.manual_edit->setFocus();
    // Moves the cursor to the end without selecting, so the keys add to the text and don't replace
    // it.
    w.manual_edit->end(false);
    QTest::keyClicks(w.manual_edit, ",5");
    QVERIFY(w.manual_edit->text().endsWith(",1e308,5"));
}

void TestMainWindow::log_keeps_the_last_800_lines()
{
    MainWindow w(QString{});
    // With the self-check line already there, 799 more lines fill the log to exactly 800 and
    // nothing is dropped yet.
    for (int i = 1; i <= 799; ++i)
        w._log(QString("line %1").arg(i));
    QCOMPARE(w.log->document()->blockCount(), 800);
    QVERIFY(w.log->document()->firstBlock().text().startsWith("引擎自检："));

    w._log("line 800");  // the 801st line drops the self-check line
    QCOMPARE(w.log->document()->blockCount(), 800);
    QCOMPARE(w.log->document()->firstBlock().text(), QString("line 1"));
    QCOMPARE(w.log->document()->lastBlock().text(), QString("line 800"));

    // One line in, one line out: the count stays at 800 while the oldest line moves on from 1 to
    // 2.
    w._log("line 801");
    QCOMPARE(w.log->document()->blockCount(), 800);
    QCOMPARE(w.log->document()->firstBlock().text(), QString("line 2"));
}

void TestMainWindow::about_dialog()
{
    MainWindow w(QString{});
    QPushButton* about = nullptr;
    for (QPushButton* b : w.statusBar()->findChildren<QPushButton*>())
        if (b->text() == "关于")
            about = b;
    // Stops here when the button is not found, since the click below would go through a null
    // pointer.
    QVERIFY(about);

    // Filled inside the timer callback and compared after the click. A failed check inside the
    // callback would only leave the callback, and the dialog would stay open.
    QString title, heading, body;
    int min_width = 0, point_size = 0;
    bool bold = false, modal = false;
    QObject* parent = nullptr;
    // Must be queued before the click: click() doesn't return while the dialog is open, so the
    // callback has to run from the dialog's own event loop.
    QTimer::singleShot(0, this, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        modal = true;
        title = dlg->windowTitle();
        min_width = dlg->minimumWidth();
        parent = dlg->parent();
        // The heading is taken to be the first label found, so a label created ahead of it would
        // change what is compared.
        const auto labels = dlg->findChildren<QLabel*>();
        if (!labels.isEmpty()) {
            heading = labels.first()->text();
            point_size = labels.first()->font().pointSize();
            bold = labels.first()->font().bold();
        }
        if (auto* text = dlg->findChild<QPlainTextEdit*>())
            body = text->toPlainText();
        // Closing the dialog from inside ends its event loop and lets the click below return.
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
            if (b->text() == "关闭")
                b->click();
    });
    about->click();  // returns when the dialog is closed

    // Still false if the callback found no modal dialog, in which case the values below were never
    // filled.
    QVERIFY(modal);
    QCOMPARE(title, QString("关于"));
    QCOMPARE(heading, QString("澄剪\u3000v7.1.4 测试版"));
    QCOMPARE(point_size, 14);
    QVERIFY(bold);
    QCOMPARE(min_width, 520);
    QCOMPARE(parent, &w);
    QCOMPARE(body, QString("本地离线运行：所有处理都在你的电脑上完成，不上传任何文件。\n\n"
                           "【本版新增】软件窗口版（不用再打开浏览器）\n\n"
                           "开源组件：Qt 6（LGPL-3.0）、FFmpeg（LGPL 构建，H.264 用 libopenh264/原生 h264）"));
    QVERIFY(!QApplication::activeModalWidget());
}

// Each row names the controls that its mode enables. Duration has no row because
// state_right_after_start checks the same six controls for it.
void TestMainWindow::mode_controls_data()
{
    QTest::addColumn<SplitMode>("mode");
    QTest::addColumn<QList<bool>>("enabled");  // seg, parts, manual, size, sens, detect
    QTest::addRow("equal") << SplitMode::equal << QList<bool>{false, true, false, false, false, false};
    QTest::addRow("manual") << SplitMode::manual << QList<bool>{false, false, true, false, false, false};
    QTest::addRow("size") << SplitMode::size << QList<bool>{false, false, false, true, false, false};
    QTest::addRow("scene") << SplitMode::scene << QList<bool>{false, false, false, false, true, true};
}

void TestMainWindow::mode_controls()
{
    QFETCH(SplitMode, mode);
    QFETCH(QList<bool>, enabled);
    MainWindow w(QString{});
    // A click takes the same way as a user, where other tests set the button directly.
    w.mode_btns[mode]->click();
    QCOMPARE(w._mode(), mode);
    // Must keep the order given beside the enabled column. For scene, for example, positions 4 and
    // 5 are true: sens and detect.
    const QList<bool> actual{w.seg_spin->isEnabled(), w.parts_spin->isEnabled(),
                             w.manual_edit->isEnabled(), w.size_spin->isEnabled(),
                             w.sens->isEnabled(), w.detect_btn->isEnabled()};
    QCOMPARE(actual, enabled);
    // Enabled in every mode.
    for (QWidget* c : std::initializer_list<QWidget*>{w.trim_head, w.trim_head_s, w.trim_tail,
                                                      w.trim_tail_s, w.quality, w.fast})
        QVERIFY(c->isEnabled());
    for (QRadioButton* rb : w.mode_btns)
        QVERIFY(rb->isEnabled());
}

// Leaving a mode disables its controls but must not reset them: the sensitivity chosen in scene
// mode is still 高 afterwards.
void TestMainWindow::switching_back_keeps_values()
{
    MainWindow w(QString{});
    w.mode_btns[SplitMode::scene]->setChecked(true);
    w.sens->setCurrentText("高");
    w.mode_btns[SplitMode::duration]->setChecked(true);
    QVERIFY(!w.sens->isEnabled());
    QVERIFY(!w.detect_btn->isEnabled());
    QVERIFY(w.seg_spin->isEnabled());
    QCOMPARE(w.sens->currentText(), QString("高"));
    QVERIFY(w.hint_lbl->isHidden());
}

void TestMainWindow::hint_follows_the_controls()
{
    MainWindow w(QString{});
    // Smart cut on: exact cuts no longer re-encode whole pieces, and the hints say so.
    QVERIFY(w.smart_cut->isChecked());
    w.mode_btns[SplitMode::manual]->setChecked(true);
    w.fast->setChecked(false);
    // Two hints apply at once and are joined by a line break, the one about fast mode first and
    // the one about the split mode second.
    QCOMPARE(w.hint_lbl->text(),
             QString("⚠ 已取消「快速模式」：切点帧级精确；「智能剪切」只重新压缩切点附近的画面，其余无损搬运。\n"
                     "「手动时间点」切点帧级精确；「智能剪切」只重新压缩切点附近的画面。"));
    // Fast mode comes back on and the mode returns to duration, so that the trim hint is the only
    // one left to show.
    w.fast->setChecked(true);
    w.mode_btns[SplitMode::duration]->setChecked(true);
    w.trim_head->setChecked(true);
    QCOMPARE(w.hint_lbl->text(),
             QString("【测试版提速 v3.2】勾了「去片头/去片尾」：片头与片尾严格按您设定的秒数切成独立片段；中间正文段只要起点落在视频关键帧上就直接搬数据（秒级）。若该视频关键帧太稀、切点对不上（挪动或段长偏差超限），会改用「智能剪切」：只重新压缩切点附近的画面，其余无损搬运，并在日志里说明原因。"));
    w.trim_head->setChecked(false);

    // Smart cut off: the hints as they always were.
    w.smart_cut->setChecked(false);
    // Fast mode is still ticked from above, which is the case this hint describes.
    w.mode_btns[SplitMode::size]->setChecked(true);
    QCOMPARE(w.hint_lbl->text(), "「按大小分割」在快速模式下按数据的真实大小在关键帧处无损切开，每段不超过设定大小。");
    QVERIFY(!w.hint_lbl->isHidden());

    w.mode_btns[SplitMode::manual]->setChecked(true);
    w.fast->setChecked(false);
    QCOMPARE(w.hint_lbl->text(), M3 + "\n" + M5);

    w.mode_btns[SplitMode::scene]->setChecked(true);
    // Fast mode is still off and a trim box is now ticked, yet only the scene hint appears: it
    // takes the place of the other two.
    w.trim_tail->setChecked(true);
    QCOMPARE(w.hint_lbl->text(), M1);

    // Duration mode, head trim of 0 seconds ticked, fast ticked.
    w.trim_tail->setChecked(false);
    w.mode_btns[SplitMode::duration]->setChecked(true);
    // With the tail trim unticked and fast mode still off, only the re-encoding warning is left.
    QCOMPARE(w.hint_lbl->text(), M3);
    w.trim_head->setChecked(true);
    // The ticked box alone brings up the trim hint, even with nothing to cut off.
    QCOMPARE(w.trim_head_s->value(), 0);
    w.fast->setChecked(true);
    QCOMPARE(w.hint_lbl->text(), M2);
    QVERIFY(!w.hint_lbl->isHidden());

    w.trim_head->setChecked(false);
    // No hint applies any more, so the label is both emptied and hidden and takes up no room.
    QCOMPARE(w.hint_lbl->text(), QString());
    QVERIFY(w.hint_lbl->isHidden());
    QCOMPARE(w.hint_lbl->styleSheet(), QString("color:#b36200;"));
}

// Creates the application object that widgets need before the tests run. The generated moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"

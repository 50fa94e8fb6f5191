#include "planning/method_hints.h"

#include "planning/piece_method.h"

QStringList hint_messages(SplitMode mode, bool trim_ticked_in_window, bool fast_ticked, bool smart_ticked)
{
    // Named points have no head or tail of their own: the trim boxes do not apply.
    const bool list = mode == SplitMode::list;
    const bool trim_ticked = trim_ticked_in_window && !list;
    // How the settings cut a body piece of a video whose packets' sizes are known. The messages
    // on trimming and on fast mode speak of the ticked boxes themselves, in every mode.
    MethodInputs settings;
    settings.mode = mode;
    settings.fast = fast_ticked;
    settings.has_trim = trim_ticked;
    settings.smart_cut = smart_ticked;
    settings.size_copy_possible = true;
    const PieceDecision body = decide_piece(settings, SegmentLabel::body);

    const bool scene = mode == SplitMode::scene;
    QStringList out;
    if (scene)
        out << QStringLiteral("「关键帧分段」要先检测切点（点「开始分割」会询问并自动开始检测）；切的时候为保证准确会自动精确切割，比快速模式慢一些。");
    if (trim_ticked && fast_ticked && !scene && smart_ticked)
        out << QStringLiteral("【测试版提速 v3.2】勾了「去片头/去片尾」：片头与片尾严格按您设定的秒数切成独立片段；中间正文段只要起点落在视频关键帧上就直接搬数据（秒级）。若该视频关键帧太稀、切点对不上（挪动或段长偏差超限），会改用「智能剪切」：只重新压缩切点附近的画面，其余无损搬运，并在日志里说明原因。");
    else if (trim_ticked && fast_ticked && !scene)
        out << QStringLiteral("【测试版提速 v3.2】勾了「去片头/去片尾」：片头与片尾严格按您设定的秒数切成独立片段；中间正文段只要起点落在视频关键帧上就直接搬数据（秒级）。若该视频关键帧太稀、切点对不上（挪动或段长偏差超限），会自动退回「整条重新压缩」，结果均匀精确，并在日志里说明原因。");
    if (!fast_ticked && !scene)
        out << (smart_ticked ? QStringLiteral("⚠ 已取消「快速模式」：切点帧级精确；「智能剪切」只重新压缩切点附近的画面，其余无损搬运。")
                             : QStringLiteral("⚠ 已取消「快速模式」：会重新压缩，速度慢但切点帧级精确。"));
    if (mode == SplitMode::size)
        out << (body.method == PieceMethod::copy
                    ? QStringLiteral("「按大小分割」在快速模式下按数据的真实大小在关键帧处无损切开，每段不超过设定大小。")
                    : QStringLiteral("「按大小分割」会重新压缩以控制文件体积。"));
    if (list)
        out << QStringLiteral("「按章节/列表」在粘贴的列表、文件旁同名的 .cue / .txt / .csv 或文件自带的章节处切开，片段以标题命名；无损音频（FLAC、WAV 等）按原编码重写，采样级精确；不使用去片头/去片尾。");
    if (mode == SplitMode::manual)
        out << (body.method == PieceMethod::smart_cut
                    ? QStringLiteral("「手动时间点」切点帧级精确；「智能剪切」只重新压缩切点附近的画面。")
                    : QStringLiteral("「手动时间点」会重新压缩以保证切点精确。"));
    return out;
}

QString hint_text(SplitMode mode, bool trim_ticked, bool fast_ticked, bool smart_ticked)
{
    return hint_messages(mode, trim_ticked, fast_ticked, smart_ticked).join(QLatin1Char('\n'));
}

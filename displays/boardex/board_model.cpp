/*
 * Holds the board's state, built from Server pushes and timer ticks, and answers each with a
 * TBoardUpdate saying what to repaint and what to do with the video. NewMessage handles "SPEAKER"
 * and "PAUSE" without clearing anything; every other verb first goes through AllHide, which
 * returns to idle, drops the mode's seconds and the result lines after the first, and asks for
 * both windows, and only then runs the verb's handler. Tick advances the countdown that "RUN" sets
 * up. The free functions build the settings from Boardex.cfg and the clock's text.
 */
#include "displays/boardex/board_model.h"

#include "displays/kit/display_texts.h"
#include "displays/kit/push_values.h"
#include "runtime/datetime_format.h"
#include "runtime/hallplan.h"
#include "runtime/myinifiles.h"
#include "runtime/velmor_texts.h"

#include <QBuffer>

#include <algorithm>

namespace rudivi::boardex {
namespace {

using displays::PushBool;
using displays::PushBytes;
using displays::PushInt;
using displays::PushInt64;
using displays::PushText;

const QString kMain = QStringLiteral("Main");

// The format letters a literal text must not be read as: the text goes
// between quotes that it does not hold itself.
QString QuotedLiteral(const QString& text)
{
    // The quote is the one the text lacks: "г." holds no double quote, so it is wrapped in double
    // quotes, and a text holding a double quote is wrapped in single ones.
    const QChar quote = text.contains(QLatin1Char('"')) ? QLatin1Char('\'') : QLatin1Char('"');
    return quote + text + quote;
}

bool IsVoteKind(int kind)
{
    // Both ends count as vote kinds: 15 and kRatingKind itself pass.
    return kind >= 15 && kind <= kRatingKind;
}

TBoardUpdate RepaintBoth()
{
    TBoardUpdate update;
    update.repaintMain = update.repaintSecond = true;
    return update;
}

} // namespace

QString DefaultVelmorClockFormat()
{
    QString yearWord = velmor::YearWord().toString();
    // An empty year word from the Velmor texts falls back to the Russian abbreviation.
    if (yearWord.isEmpty())
        yearWord = QStringLiteral("г.");
    return QStringLiteral("hh:nn, yyyy ") + QuotedLiteral(yearWord) + QStringLiteral(" d mmmm");
}

TBoardSettings DefaultBoardSettings()
{
    TBoardSettings settings;
    settings.clockFormat.sRussian = QStringLiteral("hh:nn, d mmmm yyyy г.");
    settings.clockFormat.sVelmor = DefaultVelmorClockFormat();
    // No time server is built in: without [NTP] Server the clock is left alone.
    settings.ntpServer.clear();
    return settings;
}

TBoardSettings ReadBoardSettings(TMyIniFile& ini)
{
    // Each key missing from the file keeps its default, so an empty file gives
    // DefaultBoardSettings.
    const TBoardSettings d = DefaultBoardSettings();
    TBoardSettings s;
    s.screenRussian = ini.ReadInteger(kMain, QStringLiteral("ScreenRussian"), d.screenRussian);
    s.screenVelmor = ini.ReadInteger(kMain, QStringLiteral("ScreenVelmor"), d.screenVelmor);
    s.clockFormat.sRussian = ini.ReadString(kMain, QStringLiteral("FormatRussian"), d.clockFormat.sRussian);
    s.clockFormat.sVelmor = ini.ReadString(kMain, QStringLiteral("FormatVelmor"), d.clockFormat.sVelmor);
    s.showClock = ini.ReadBool(kMain, QStringLiteral("ShowClock"), d.showClock);
    s.showResult = ini.ReadBool(kMain, QStringLiteral("ShowResult"), d.showResult);
    s.ntpServer = ini.ReadString(QStringLiteral("NTP"), QStringLiteral("Server"), d.ntpServer);
    return s;
}

QString ClockText(const TBoardSettings& settings, bool velmor, const QDateTime& now)
{
    TFormatSettings format = FormatSettings();
    // Only the long month names change for Velmor; every other format setting stays the local one.
    if (velmor)
        format.LongMonthNames = VelmorMonthNames();
    return FormatDateTime(GetLangText(settings.clockFormat, velmor), now, format);
}

// The interval is at least 1 ms, which keeps the tick count in Run from dividing by zero.
BoardModel::BoardModel(int intervalMs, TLog log) : FIntervalMs(std::max(1, intervalMs)), FLog(std::move(log)) {}

void BoardModel::Log(const QString& text) const
{
    if (FLog)
        FLog(text);
}

TBoardUpdate BoardModel::NewMessage(const QString& verb, const link::TArrayOfVariant& params)
{
    if (verb == QLatin1String("SPEAKER")) {
        TBoardUpdate update;
        Speaker(params, update);
        return update;
    }
    if (verb == QLatin1String("PAUSE")) {
        FPaused = PushBool(params, 0);
        return RepaintBoth();
    }
    // The clearing happens before the verb, so a handler that returns early, such as "RUN" with an
    // unknown mode, leaves the board idle.
    TBoardUpdate update = AllHide();
    if (verb == QLatin1String("RUN"))
        Run(params);
    else if (verb == QLatin1String("CLEAR"))
        FChapter = FSpeaker = TLangString();
    else if (verb == QLatin1String("VOTE"))
        Vote(params);
    else if (verb == QLatin1String("REGIST"))
        Regist(params);
    else if (verb == QLatin1String("CHAPTER"))
        ChapterText(params);
    else if (verb == QLatin1String("CARD&PHOTO"))
        CardAndPhoto(params);
    else if (verb == QLatin1String("STOPPHOTO"))
        FPhoto = QImage();
    else if (verb == QLatin1String("VIDEO"))
        Video(params, update);
    else if (verb == QLatin1String("STOPVIDEO"))
        update.video = TBoardUpdate::TVideo::Stop;
    // "STOP" and any other verb: the clearing alone.
    return update;
}

TBoardUpdate BoardModel::AllHide()
{
    FState = bsIdle;
    FModeSeconds = 0;
    // The loop starts at 1, so the first result line survives the clearing.
    for (std::size_t i = 1; i < FResult.size(); ++i)
        FResult[i].clear();
    FPassed = false;
    return RepaintBoth();
}

void BoardModel::Speaker(const link::TArrayOfVariant& params, TBoardUpdate& update)
{
    FSpeaker.sRussian = displays::FirstBlankToLineFeed(displays::TrimPushedText(PushText(params, 0)));
    FSpeaker.sVelmor = displays::FirstBlankToLineFeed(displays::TrimPushedText(PushText(params, 1)));
    // The new speaker is stored in any state, but repainted only while idle or in a speech;
    // otherwise the update stays empty.
    if (FState == bsIdle || FState == bsSpeech)
        update = RepaintBoth();
}

void BoardModel::Run(const link::TArrayOfVariant& params)
{
    const int type = PushInt(params, 0);
    if (!ModeKinds().InRange(type)) {
        Log(QStringLiteral("RUN: неизвестный режим %1").arg(type));
        return;
    }
    FState = type;
    // The seconds come as a Cardinal: read them wide and keep what fits.
    FModeSeconds = static_cast<int>(std::clamp<std::int64_t>(PushInt64(params, 1), 0, INT32_MAX));
    FSecret = PushBool(params, 2);
    FPaused = false;
    // Tick counts are whole intervals: 5 s at 250 ms gives 5000 / 250 = 20 ticks; the 64-bit
    // product keeps INT32_MAX seconds times 1000 from overflowing.
    FTotalTicks = std::int64_t(FModeSeconds) * 1000 / FIntervalMs;
    FElapsedTicks = 0;
}

void BoardModel::Vote(const link::TArrayOfVariant& params)
{
    FState = bsVoteResult;
    // Five result texts, index 0 included, come from the first five values.
    for (int i = 0; i < 5; ++i)
        FResult[std::size_t(i)] = PushText(params, i);
    FBase = PushInt(params, 5);
    FPassed = PushBool(params, 6);
    FResultKind = PushInt(params, 7);
    FShowNotVoted = PushBool(params, 8);
    // Kinds of 100 and above pass without a log line.
    if (FResultKind < 100 && !IsVoteKind(FResultKind))
        Log(QStringLiteral("VOTE: неизвестный вид результата %1").arg(FResultKind));
}

void BoardModel::Regist(const link::TArrayOfVariant& params)
{
    FState = bsRegistResult;
    FResultKind = bsRegistResult;
    for (int i = 0; i < 4; ++i)
        FResult[std::size_t(i)] = PushText(params, i);
    FPassed = PushBool(params, 4);
}

void BoardModel::ChapterText(const link::TArrayOfVariant& params)
{
    // The pushed size is doubled, then lowered by 4 for each limit the longest text exceeds: with
    // a pushed 20 and a 360-character text, 40 becomes 32.
    FChapterFontSize = 2 * PushInt(params, 0);
    FChapter.sRussian = displays::TrimPushedText(PushText(params, 1));
    FChapter.sVelmor = displays::TrimPushedText(PushText(params, 2));
    FSpeaker = TLangString();
    const int longest = GetLangMaxLength(FChapter);
    for (const int limit : {400, 350, 300})
        if (longest > limit)
            FChapterFontSize -= 4;
}

void BoardModel::CardAndPhoto(const link::TArrayOfVariant& params)
{
    // The caption is value 1 and the picture's bytes value 2.
    FPhotoCaption = PushText(params, 1);
    QByteArray bytes = PushBytes(params, 2);
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    QImage photo;
    // A stream that does not load, or loads to an empty image, goes to the clearing below.
    if (LoadGraphicFromStream(photo, stream) && !photo.isNull()) {
        FPhoto = photo;
        return;
    }
    // The previous deputy's photo must not stand under the new caption.
    FPhoto = QImage();
    Log(QStringLiteral("CARD&PHOTO: фотография не прочитана (%1 байт)").arg(bytes.size()));
}

void BoardModel::Video(const link::TArrayOfVariant& params, TBoardUpdate& update)
{
    const QRect rect(PushInt(params, 1), PushInt(params, 2), PushInt(params, 3), PushInt(params, 4));
    // Both sides must lie in 1..kMaxVideoSide; a width of 0 with height 240 is refused.
    if (rect.width() <= 0 || rect.height() <= 0 || rect.width() > kMaxVideoSide || rect.height() > kMaxVideoSide) {
        // Refused: no new video, and the one playing stops as on any "VIDEO".
        Log(QStringLiteral("VIDEO: недопустимый размер %1 x %2").arg(rect.width()).arg(rect.height()));
        update.video = TBoardUpdate::TVideo::Stop;
        return;
    }
    update.video = TBoardUpdate::TVideo::Start;
    update.videoAddress = PushText(params, 0);
    update.videoRect = rect;
}

TBoardUpdate BoardModel::Tick()
{
    TBoardUpdate update;
    // Idle and the two result states have no countdown, so their ticks repaint nothing.
    if (FState == bsIdle || FState == bsRegistResult || FState == bsVoteResult)
        return update;
    if (FElapsedTicks < FTotalTicks) {
        // While paused the count stands still, but the bar is still repainted each tick.
        if (!FPaused)
            ++FElapsedTicks;
        update.repaintMain = update.repaintSecond = true;
        update.barOnly = true;
    } else if (FState == bsSpeech) {
        FState = bsTimeOver;
        update = RepaintBoth();
    }
    return update;
}

} // namespace rudivi::boardex

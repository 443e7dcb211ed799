#pragma once
// The entrance desk's texts, colours and small decisions that need no window:
// the meeting name from the Server's meeting data, the status bar's texts and
// colours, the grid's row colours, the photo frame's placement, photos from
// the Server, the stock reasons and Member.cfg.
#include "link/message.h"
#include "registration/member/member_db.h"
#include "runtime/myfuncs.h"

#include <QDateTime>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace rudivi {
class TMyIniFile;
}

namespace rudivi::member {

// Colours, $00BBGGRR.
inline constexpr TColor kClockColor = 0xA0FFFF;
inline constexpr TColor kLightYellow = 0xC0FFFF;
inline constexpr TColor kLightGreen = 0xC0FFC0;
inline constexpr TColor kLightRed = 0xC0C0FF;
inline constexpr TColor kSelectionTint = 0xF0CAA6;
inline constexpr TColor kFrameColor = 11468799;

inline constexpr char kWaitingText[] = "Ожидание";
inline constexpr char kRegisteredText[] = "Зарегистрирован";
inline constexpr char kTakeTabletText[] = "Заберите планшетный компьютер";
inline constexpr char kUnknownCardText[] = "Неизвестная карта";
inline constexpr char kStandaloneText[] = "Автономно";
inline constexpr char kNoLinkText[] = "Нет связи";
inline constexpr char kSentText[] = "отправлено";
inline constexpr char kNotSentText[] = "не отправлено";
inline constexpr char kCaption[] = "Регистрация депутатов";
inline constexpr char kProductLine[] = "Система ЮКС Rudivi";
inline constexpr char kLostText[] = "Потеряна связь или неизвестное сообщение";
inline constexpr char kReportFailedText[] = "Отчет не создан. Повторите через меню \"Отчеты\"";

// Panels of the status bar.
enum TPanel { kPanelClock = 0, kPanelServer = 1, kPanelReader = 2, kPanelCounts = 3, kPanelSent = 4 };
// Registered deputies from which panel 3 turns green.
inline constexpr int kQuorum = 68;

// The meeting name from [number, extraordinary, continuation, test].
QString MeetingName(const link::TArrayOfVariant& session);

// "Всего %d, комп. %d, зарегистрировано %d".
QString CountsText(int deputies, int tablets, int registered);
// The fill of a status panel; nothing: the button face colour.
std::optional<TColor> PanelColor(int panel, const QString& text, const QString& linkAddress, int registered);
// The fill of a grid cell after the grid's own drawing; nothing: the grid's own.
std::optional<TColor> GridCellColor(const TDeputy& deputy, bool selected);

// The clock of panel 0 and the date line of the second window.
QString ClockText(const QDateTime& now);
QString DateLineText(const QDateTime& now);
// The name on the second window: every blank a line break.
QString NameLines(const QString& name);

// Photo/ + the card as nine digits + ".jpg" under folder.
QString PhotoFile(const QString& folder, int card);
// The photo's place in its frame: the frame's height, the width that keeps
// its proportions, centred in the frame. Nothing for a picture without size.
std::optional<QRect> PhotoPlacement(const QSize& picture, const QRect& shape, int imageTop, int imageHeight);
// A photo from the Server, decoded by its first bytes into a new picture and
// saved as JPEG (quality 85) over the card's file. Nothing, and the old file
// untouched, when the bytes are no picture or the file cannot be written.
std::optional<QImage> StorePhoto(const QByteArray& bytes, const QString& fileName, QString* error = nullptr);

// The stock reasons: the lines of the file, decoded by its signature (the
// 8-bit code page without one); empty when there is no file.
QStringList ReadReasons(const QString& fileName);
// The memo's whole text, every line ended by a line break.
QString ReasonText(const QString& memo);

// Member.cfg.
struct TMemberSettings {
    QString ntpServer;
    int longSeconds = 15;
    int shortSeconds = 5;
    bool tablet = true;
    QString session;
    int monitor = 0;
};
// No time server is built in: without [NTP] Server the clock is left alone.
inline const QString kDefaultNtpServer;
TMemberSettings ReadMemberSettings(TMyIniFile& ini);
// The keys written at exit: [Main] Long, Short, Tablet and Session.
void WriteMemberSettings(TMyIniFile& ini, const TMemberSettings& settings);

// The main and the photo monitor of `count` monitors for [Main] Monitor: the
// main one 0 with a single monitor or when it names none; the photo monitor
// its XOR neighbour, or the first other monitor when that is missing; -1
// with a single monitor.
struct TMonitors {
    int main = 0;
    int photo = -1;
};
TMonitors ChooseMonitors(int configured, int count);

} // namespace rudivi::member

/*
 * Stateless helpers for the entrance desk. They turn the Server's meeting values, counts and link
 * state into texts and colours, place and store photos, read the stock reasons, convert the reason
 * memo, read and write Member.cfg and pick the monitors. Each result depends only on the arguments
 * and the files touched.
 */
#include "registration/member/member_logic.h"

#include "registration/cardreader/card_reader.h"
#include "runtime/datetime_format.h"
#include "runtime/myinifiles.h"
#include "runtime/numbers.h"
#include "runtime/platform_errors.h"
#include "runtime/text_file.h"
#include "runtime/vocabulary.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace rudivi::member {

namespace {

// An index past the end gives def, so a short session array counts every missing flag as false.
bool ValueAt(const link::TArrayOfVariant& values, int i, bool def = false)
{
    return i < values.size() ? values[i].AsBoolean() : def;
}

// Files over this size are no reason list.
constexpr qint64 kMaxReasonsFile = 1 << 20;

} // namespace

QString MeetingName(const link::TArrayOfVariant& session)
{
    // An empty array gives number 0; for example, [12, false, true, false] gives the numbered name
    // with the continuation suffix, and a true fourth value puts the test mark in front.
    const int number = session.isEmpty() ? 0 : session[0].AsInteger();
    QString name = ValueAt(session, 1)
                       ? QStringLiteral("Внеочередное заседание Высшей Палаты Области Вельмор")
                       : QString::number(number) + QStringLiteral("-е заседание Высшей Палаты Области Вельмор");
    if (ValueAt(session, 2))
        name += QStringLiteral(" (продолжение)");
    if (ValueAt(session, 3))
        name = QStringLiteral("ТЕСТ ") + name;
    return name;
}

QString CountsText(int deputies, int tablets, int registered)
{
    return QStringLiteral("Всего %1, комп. %2, зарегистрировано %3").arg(deputies).arg(tablets).arg(registered);
}

std::optional<TColor> PanelColor(int panel, const QString& text, const QString& linkAddress, int registered)
{
    switch (panel) {
    case kPanelClock:
        return kClockColor;
    case kPanelServer:
        // Green only while a link exists and the panel still shows that link's address; any other
        // text, or no link, is red.
        return !linkAddress.isEmpty() && text == linkAddress ? kLightGreen : kLightRed;
    case kPanelReader: // the found reader's device, or "Нет картридера"
        return !text.isEmpty() && text != registration::kNoCardReader ? kLightGreen : kLightRed;
    case kPanelCounts:
        // Green from kQuorum up: 68 registered is green, 67 is red.
        return registered >= kQuorum ? kLightGreen : kLightRed;
    case kPanelSent:
        if (text.isEmpty())
            return std::nullopt;
        return text == QString::fromUtf8(kSentText) ? kLightGreen : kLightRed;
    default:
        return std::nullopt;
    }
}

std::optional<TColor> GridCellColor(const TDeputy& deputy, bool selected)
{
    std::optional<TColor> colour;
    if (deputy.registered)
        colour = kLightGreen;
    else if (!deputy.reason || !deputy.reason->isEmpty())
        colour = kLightRed;
    // Only coloured cells get the selection tint, mixed half and half with the row colour; cells
    // without a colour keep the grid's own drawing.
    if (colour && selected)
        colour = BlendColors(kSelectionTint, *colour, 0.5f);
    return colour;
}

QString ClockText(const QDateTime& now)
{
    return FormatDateTime(u"hh:nn:ss, dd.mm.yy", now);
}

QString DateLineText(const QDateTime& now)
{
    TFormatSettings settings = DefaultFormatSettings();
    settings.LongMonthNames = MonthNames();
    return FormatDateTime(u"hh:nn, d mmmm yyyy", now, settings);
}

QString NameLines(const QString& name)
{
    QString lines = name;
    lines.replace(QLatin1Char(' '), QLatin1Char('\n'));
    return lines;
}

QString PhotoFile(const QString& folder, int card)
{
    return QDir(folder).filePath(QStringLiteral("Photo/") + CardToStr(card) + QStringLiteral(".jpg"));
}

std::optional<QRect> PhotoPlacement(const QSize& picture, const QRect& shape, int imageTop, int imageHeight)
{
    if (picture.width() <= 0 || picture.height() <= 0 || imageHeight <= 0)
        return std::nullopt;
    // For example, a 300x400 picture at height 200 is 150 wide; in a frame 250 wide starting at
    // 10, its left edge is (250-150)/2+10 = 60.
    const int width = RoundHalfEvenToInt(double(picture.width()) * imageHeight / picture.height());
    const int left = (shape.width() - width) / 2 + shape.left();
    return QRect(left, imageTop, width, imageHeight);
}

std::optional<QImage> StorePhoto(const QByteArray& bytes, const QString& fileName, QString* error)
{
    const QImage image = QImage::fromData(bytes);
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("фотография не распознана");
        return std::nullopt;
    }
    // The Photo folder is created when needed. QSaveFile replaces the target only on commit, so a
    // failed write leaves the old photo.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "JPEG", 85) || !file.commit()) {
        if (error)
            *error = FileErrorText(file);
        return std::nullopt;
    }
    return image;
}

QStringList ReadReasons(const QString& fileName)
{
    QFile file(fileName);
    // A missing file has size 0 and then fails to open, so the list is empty; files over 1 MiB are
    // refused before reading.
    if (file.size() > kMaxReasonsFile || !file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = SplitLines(DecodeText(file.readAll()));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString ReasonText(const QString& memo)
{
    if (memo.isEmpty())
        return memo;
    // A memo of a and b, each followed by a break, splits into a, b and an empty piece. The empty
    // piece is dropped, giving a CR LF b CR LF with no extra blank line.
    QStringList lines = memo.split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

TMemberSettings ReadMemberSettings(TMyIniFile& ini)
{
    TMemberSettings s;
    const QString main = QStringLiteral("Main");
    // Missing keys keep the defaults of TMemberSettings.
    s.ntpServer = ini.ReadString(QStringLiteral("NTP"), QStringLiteral("Server"), kDefaultNtpServer);
    s.longSeconds = ini.ReadInteger(main, QStringLiteral("Long"), s.longSeconds);
    s.shortSeconds = ini.ReadInteger(main, QStringLiteral("Short"), s.shortSeconds);
    s.tablet = ini.ReadBool(main, QStringLiteral("Tablet"), s.tablet);
    s.session = ini.ReadString(main, QStringLiteral("Session"), s.session);
    s.monitor = ini.ReadInteger(main, QStringLiteral("Monitor"), s.monitor);
    return s;
}

void WriteMemberSettings(TMyIniFile& ini, const TMemberSettings& s)
{
    const QString main = QStringLiteral("Main");
    // The NTP server and the monitor are only read, never written back.
    ini.WriteInteger(main, QStringLiteral("Long"), s.longSeconds);
    ini.WriteInteger(main, QStringLiteral("Short"), s.shortSeconds);
    ini.WriteBool(main, QStringLiteral("Tablet"), s.tablet);
    ini.WriteString(main, QStringLiteral("Session"), s.session);
    ini.FlushIni();
}

TMonitors ChooseMonitors(int configured, int count)
{
    TMonitors m;
    if (count <= 1)
        return m;
    // A choice out of range falls back to monitor 0. For example, main 2 of 3 monitors has the XOR
    // neighbour 3, which is missing, so the photo monitor becomes 0; main 0 of 2 gives photo 1.
    m.main = configured >= 0 && configured < count ? configured : 0;
    m.photo = m.main ^ 1;
    if (m.photo >= count)
        m.photo = m.main == 0 ? 1 : 0;
    return m;
}

} // namespace rudivi::member

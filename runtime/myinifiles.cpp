#include "runtime/myinifiles.h"

#include "runtime/cp1251.h"
#include "runtime/datetime_format.h"
#include "runtime/runlog.h"
#include "runtime/text_file.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rudivi {
namespace {

const QString kEndOfMark = u"; end of"_qs;

bool IsListSeparator(QChar c) { return c == u';' || c == u'\n'; }

// A key line ends a continued value: an empty line, a comment, or a line whose
// text before its first "=" is made of ASCII letters and digits and characters
// above U+007F (in a Windows-1251 file: the bytes 128 to 255).
bool IsKeyLine(const QString& line)
{
    if (line.isEmpty() || line.startsWith(u';'))
        return true;
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return false;
    for (qsizetype i = 0; i < eq; ++i) {
        const char16_t c = line[i].unicode();
        const bool asciiAlnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!asciiAlnum && c < 0x80)
            return false;
    }
    return true;
}

// A value's pieces, one per written line; a line break at the end leaves an
// empty last piece.
QStringList ValuePieces(const QString& value)
{
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\r' && c != u'\n')
            continue;
        pieces.append(value.mid(start, i - start));
        if (c == u'\r' && i + 1 < value.size() && value[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    pieces.append(value.mid(start));
    return pieces;
}

QString JoinInts(const QList<int>& values)
{
    QStringList items;
    for (const int v : values)
        items.append(QString::number(v));
    return items.join(u';');
}

QString DefaultList(int count, const QString& item)
{
    QStringList items;
    for (int i = 0; i < count; ++i)
        items.append(item);
    return items.join(u';');
}

QString ErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// A text as a report shows it: at most this many characters of it.
constexpr qsizetype kShownChars = 200;

QString Shown(const QString& text)
{
    return text.size() <= kShownChars ? text : text.left(kShownChars) + u"…"_qs;
}

std::mutex& ReportLock()
{
    static std::mutex lock;
    return lock;
}

TSettingsReport& ReportHook()
{
    static TSettingsReport hook;
    return hook;
}

} // namespace

void SetSettingsReport(TSettingsReport report)
{
    std::lock_guard hold(ReportLock());
    ReportHook() = std::move(report);
}

QString IniListItem(QStringView text, int n)
{
    qsizetype pos = 0;
    const qsizetype len = text.size();
    QString item;
    for (int k = 1; k <= n; ++k) {
        if (pos < len && IsListSeparator(text[pos]))
            ++pos;
        if (pos < len && text[pos] == u'"') {
            const qsizetype close = text.indexOf(u'"', pos + 1);
            const qsizetype end = close < 0 ? len : close;
            item = text.sliced(pos + 1, end - pos - 1).toString();
            pos = close < 0 ? len : close + 1;
        } else {
            qsizetype end = pos;
            while (end < len && !IsListSeparator(text[end]))
                ++end;
            item = text.sliced(pos, end - pos).toString();
            pos = end;
        }
        if (pos >= len && k < n)
            return {};
    }
    return item;
}

TMyIniFile::TMyIniFile(const QString& fileName, TIniMode mode, TStreamProc encryptProc, TStreamProc decryptProc)
    : FSource(TSource::srFile), FMode(mode), FFileName(fileName), FEncryptProc(std::move(encryptProc)),
      FDecryptProc(std::move(decryptProc))
{
    QFile file(fileName);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw EMyIniFile(u"Cannot read "_qs + fileName + u": "_qs + file.errorString());
    LoadDevice(file, fileName);
}

TMyIniFile::TMyIniFile(QIODevice* stream, TIniMode mode, TStreamProc encryptProc, TStreamProc decryptProc)
    : FSource(TSource::srStream), FMode(mode), FStream(stream), FEncryptProc(std::move(encryptProc)),
      FDecryptProc(std::move(decryptProc))
{
    if (!FStream->seek(0))
        throw EMyIniFile(u"Cannot read the settings stream: "_qs + FStream->errorString());
    LoadDevice(*FStream, u"the settings stream"_qs);
}

// At most one byte past the bound is read, whatever the device holds.
void TMyIniFile::LoadDevice(QIODevice& device, const QString& what)
{
    QByteArray bytes = device.read(kMaxIniFileBytes + 1);
    if (bytes.size() <= kMaxIniFileBytes) {
        ParseBytes(std::move(bytes));
        return;
    }
    const QString text = what + u": больше "_qs + QString::number(kMaxIniFileBytes / 1024) +
                         u" КБ, файл не прочитан"_qs;
    if (FMode == TIniMode::Data)
        throw EMyIniFile(text);
    FRefused = true;
    Report(text + u"; взяты значения по умолчанию, файл не будет перезаписан"_qs);
}

TMyIniFile::TMyIniFile(QStringList* strings) : FSource(TSource::srStrings), FStrings(strings)
{
    if (!FStrings->isEmpty())
        ParseLines(*FStrings);
}

TMyIniFile::~TMyIniFile()
{
    try {
        FlushIni();
    } catch (const std::exception& e) {
        qWarning("TMyIniFile: %s", e.what());
    }
}

void TMyIniFile::Clear()
{
    FLines.clear();
    FSections.clear();
    FLastSection = -1;
    FLastIdent = 0;
}

void TMyIniFile::ParseBytes(QByteArray bytes)
{
    Clear();
    if (bytes.isEmpty())
        return;
    if (FDecryptProc)
        FDecryptProc(bytes);
    ParseLines(SplitLines(DecodeText(bytes)));
}

void TMyIniFile::ParseLines(const QStringList& lines)
{
    Clear();
    FSections.push_back({QString(), 0});
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].size() > kMaxIniLineChars) {
            Unreadable(i, lines[i], u"строка длиннее "_qs + QString::number(kMaxIniLineChars / 1024) + u" КБ"_qs);
            FLines.push_back({lines[i], QString(), true});
            continue;
        }
        const QString line = Trim(lines[i]);
        // The section end lines the writer makes, and any line that holds
        // their text, are dropped.
        if (line.isEmpty() || line.contains(kEndOfMark))
            continue;
        if (line.startsWith(u'[')) {
            // The name lies between the first and the last character, whatever
            // the last one is.
            FSections.push_back({Trim(Copy(line, 2, line.size() - 2)), static_cast<qsizetype>(FLines.size())});
            continue;
        }
        if (line.startsWith(u';')) {
            FLines.push_back({line, QString(), true});
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) {
            FLines.push_back({u"; "_qs + line, QString(), true});
            continue;
        }
        const qsizetype first = i;
        const QString key = Trim(QStringView(line).first(eq));
        QString piece = Trim(QStringView(line).sliced(eq + 1));
        QString value;
        bool readable = true;
        for (;;) {
            // Bounded with its key, so that the value written back on one line fits too.
            if (key.size() + 1 + value.size() + piece.size() > kMaxIniLineChars) {
                readable = false;
                break;
            }
            if (!piece.endsWith(u'\\')) {
                value += piece;
                break;
            }
            if (piece.endsWith(u"\\\\"_qs)) {
                value += QStringView(piece).chopped(2);
                value += u"\r\n";
            } else {
                value += QStringView(piece).chopped(1);
            }
            if (i + 1 >= lines.size() || IsKeyLine(lines[i + 1])) {
                value += u'\\';
                break;
            }
            piece = lines[++i];
        }
        if (readable) {
            FLines.push_back({key, value, false});
            continue;
        }
        // The value being continued has passed the bound: its lines so far
        // stay as they stand.
        Unreadable(i, key + u'=' + value, u"значение длиннее "_qs + QString::number(kMaxIniLineChars / 1024) +
                                              u" КБ"_qs);
        for (qsizetype k = first; k <= i; ++k)
            FLines.push_back({lines[k], QString(), true});
    }
}

QString TMyIniFile::SourceName() const
{
    switch (FSource) {
    case TSource::srFile: return FFileName;
    case TSource::srStream: return u"the settings stream"_qs;
    default: return u"the settings list"_qs;
    }
}

void TMyIniFile::Report(const QString& text) const
{
    TSettingsReport hook;
    {
        std::lock_guard hold(ReportLock());
        hook = ReportHook();
    }
    if (hook)
        hook(text);
    else
        WriteLog(text);
}

void TMyIniFile::Unreadable(qsizetype lineNo, const QString& text, const QString& why)
{
    const QString message = u"Read error MyINI in line "_qs + QString::number(lineNo) + u':' + Shown(text);
    if (FMode == TIniMode::Data)
        throw EMyIniFile(message);
    Report(SourceName() + u": "_qs + message + u" ("_qs + why + u", строка пропущена)"_qs);
}

qsizetype TMyIniFile::SectionEnd(qsizetype sectionIndex) const
{
    const auto next = static_cast<std::size_t>(sectionIndex + 1);
    return next < FSections.size() ? FSections[next].Num : static_cast<qsizetype>(FLines.size());
}

qsizetype TMyIniFile::IndexOfSection(const QString& section)
{
    if (FLastSection >= 0 && static_cast<std::size_t>(FLastSection) < FSections.size() &&
        FSections[static_cast<std::size_t>(FLastSection)].Name == section)
        return FLastSection;
    for (std::size_t s = 0; s < FSections.size(); ++s) {
        if (FSections[s].Name == section) {
            FLastSection = static_cast<qsizetype>(s);
            FLastIdent = FSections[s].Num;
            return FLastSection;
        }
    }
    return -1;
}

qsizetype TMyIniFile::IndexOfIdent(const QString& section, const QString& ident)
{
    const qsizetype s = IndexOfSection(section);
    if (s < 0)
        return -1;
    const qsizetype first = FSections[static_cast<std::size_t>(s)].Num;
    const qsizetype end = SectionEnd(s);
    const qsizetype start = std::max(first, FLastIdent - 10);
    auto matches = [&](qsizetype i) {
        const TLine& l = FLines[static_cast<std::size_t>(i)];
        return !l.comment && l.name == ident;
    };
    for (qsizetype i = start; i < end; ++i)
        if (matches(i))
            return FLastIdent = i;
    for (qsizetype i = first; i < std::min(start, end); ++i)
        if (matches(i))
            return FLastIdent = i;
    return -1;
}

void TMyIniFile::ShiftSections(qsizetype after, qsizetype by)
{
    for (std::size_t s = static_cast<std::size_t>(after + 1); s < FSections.size(); ++s)
        FSections[s].Num += by;
}

void TMyIniFile::RemoveLines(qsizetype sectionIndex, qsizetype from, qsizetype count)
{
    FLines.erase(FLines.begin() + from, FLines.begin() + from + count);
    ShiftSections(sectionIndex, -count);
    FLastIdent = 0;
}

bool TMyIniFile::SectionExists(const QString& section) { return IndexOfSection(section) >= 0; }

bool TMyIniFile::KeyExists(const QString& section, const QString& ident)
{
    return IndexOfIdent(section, ident) >= 0;
}

QString TMyIniFile::ReadString(const QString& section, const QString& ident, const QString& def)
{
    const qsizetype i = IndexOfIdent(section, ident);
    return i < 0 ? def : FLines[static_cast<std::size_t>(i)].value;
}

QChar TMyIniFile::ReadChar(const QString& section, const QString& ident, QChar def)
{
    const QString s = ReadString(section, ident, QString(def));
    return s.isEmpty() ? def : s[0];
}

void TMyIniFile::ThrowConvert(const QString& section, const QString& ident, const EConvertError& e) const
{
    throw EConvertError((QString::fromStdString(e.what()) + u" in "_qs + SourceName() + u", section ["_qs + section +
                         u"], key "_qs + ident)
                            .toStdString());
}

void TMyIniFile::ReportBadValue(const QString& section, const QString& ident, const QString& text) const
{
    Report(SourceName() + u": ["_qs + section + u"] "_qs + ident + u'=' + Shown(text) +
           u": значение не прочитано, взято по умолчанию"_qs);
}

template <typename T, typename Fn>
T TMyIniFile::Convert(const QString& section, const QString& ident, const QString& text, const T& def,
                      Fn convert) const
{
    try {
        return convert(text);
    } catch (const EConvertError& e) {
        if (FMode == TIniMode::Data)
            ThrowConvert(section, ident, e);
        ReportBadValue(section, ident, text);
        return def;
    }
}

int TMyIniFile::ReadInteger(const QString& section, const QString& ident, int def)
{
    return Convert<int>(section, ident, ReadString(section, ident, QString::number(def)), def,
                        [](const QString& t) { return StrToInt(t); });
}

QString TMyIniFile::FormatHex(int value)
{
    return u"$"_qs + QString::number(static_cast<quint32>(value), 16).toUpper().rightJustified(8, u'0');
}

int TMyIniFile::ReadHex(const QString& section, const QString& ident, int def)
{
    return Convert<int>(section, ident, ReadString(section, ident, FormatHex(def)), def, [](QString t) {
        const qsizetype at = t.indexOf(u"0x"_qs);
        if (at >= 0)
            t.replace(at, 2, u"$"_qs);
        return StrToInt(t);
    });
}

bool TMyIniFile::ReadBool(const QString& section, const QString& ident, bool def)
{
    return ReadString(section, ident, def ? u"1"_qs : u"0"_qs) == u"1";
}

QString TMyIniFile::FormatFloat(double value)
{
    if (std::isnan(value))
        return u"NAN"_qs;
    if (std::isinf(value))
        return value < 0 ? u"-INF"_qs : u"INF"_qs;
    if (value == 0)
        value = 0; // no "-0"
    return QString::number(value, 'f', 8).replace(u'.', FormatSettings().DecimalSeparator);
}

double TMyIniFile::ReadFloat(const QString& section, const QString& ident, double def)
{
    const QString stored = ReadString(section, ident, FormatFloat(def));
    QString text = Trim(stored);
    text.replace(u',', u'.');
    static const QRegularExpression number(u"^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"_qs);
    bool ok = number.match(text).hasMatch();
    const double v = ok ? text.toDouble(&ok) : 0;
    if (ok)
        return v;
    // The format gives 0 for text that is no number; a settings file its default.
    if (FMode == TIniMode::Data)
        return 0;
    if (!KeyExists(section, ident))
        return def;
    ReportBadValue(section, ident, stored);
    return def;
}

QPoint TMyIniFile::ReadPoint(const QString& section, const QString& ident, QPoint def)
{
    return Convert<QPoint>(section, ident, ReadString(section, ident, QString::asprintf("%d;%d", def.x(), def.y())),
                           def, [](const QString& t) { return QPoint(StrToInt(IniListItem(t, 1)), StrToInt(IniListItem(t, 2))); });
}

TRect TMyIniFile::ReadRect(const QString& section, const QString& ident, TRect def)
{
    const QString text =
        ReadString(section, ident, QString::asprintf("%d;%d;%d;%d", def.Left, def.Top, def.Right, def.Bottom));
    return Convert<TRect>(section, ident, text, def, [](const QString& t) {
        return TRect{StrToInt(IniListItem(t, 1)), StrToInt(IniListItem(t, 2)), StrToInt(IniListItem(t, 3)),
                     StrToInt(IniListItem(t, 4))};
    });
}

QDate TMyIniFile::ReadDate(const QString& section, const QString& ident, QDate def)
{
    return Convert<QDate>(section, ident, ReadString(section, ident, DateToStr(def)), def,
                          [](const QString& t) { return StrToDate(t); });
}

// A time is read back with the date-and-time conversion.
QTime TMyIniFile::ReadTime(const QString& section, const QString& ident, QTime def)
{
    return Convert<QTime>(section, ident, ReadString(section, ident, TimeToStr(def)), def,
                          [](const QString& t) { return StrToDateTime(t).time(); });
}

QDateTime TMyIniFile::ReadDateTime(const QString& section, const QString& ident, const QDateTime& def)
{
    return Convert<QDateTime>(section, ident, ReadString(section, ident, DateTimeToStr(def)), def,
                              [](const QString& t) { return StrToDateTime(t); });
}

QString TMyIniFile::ReadLongStr(const QString& section, const QString& ident, const QString& def)
{
    return ReadLongStrDefault(section, ident, def);
}

QString TMyIniFile::ReadLongStrDefault(const QString& section, const QString& ident, const QString& def)
{
    QString joined;
    if (KeyExists(section, ident)) {
        joined = ReadString(section, ident, def);
    } else {
        for (int n = 1;; ++n) {
            const QString piece = ReadString(section, ident + u'&' + QString::number(n), QString());
            if (piece.isEmpty())
                break;
            joined += piece;
        }
    }
    return joined.isEmpty() ? def : joined;
}

QStringList TMyIniFile::ReadStrArray(const QString& section, const QString& ident, int count,
                                     const QStringList& def)
{
    const QString text =
        ReadLongStrDefault(section, ident, def.isEmpty() ? DefaultList(count, QString()) : def.join(u';'));
    QStringList items;
    for (int k = 0; k < count; ++k)
        items.append(IniListItem(text, k + 1));
    return items;
}

QList<int> TMyIniFile::ReadIntArray(const QString& section, const QString& ident, int count, const QList<int>& def)
{
    const QString text =
        ReadLongStrDefault(section, ident, def.isEmpty() ? DefaultList(count, u"0"_qs) : JoinInts(def));
    QList<int> items;
    for (int k = 0; k < count; ++k)
        items.append(StrToIntDef(IniListItem(text, k + 1), 0));
    return items;
}

QList<int> TMyIniFile::ReadList(const QString& section, const QString& ident, const QList<int>& def)
{
    const QString text = ReadLongStrDefault(section, ident, JoinInts(def));
    QList<int> items;
    // Items are consumed from the front: item 1 of the rest, then its length
    // plus one character dropped.
    for (qsizetype pos = 0; pos <= text.size();) {
        const QString item = IniListItem(QStringView(text).sliced(pos), 1);
        if (item.isEmpty())
            break;
        int v = 0;
        if (TryStrToInt(item, v))
            items.append(v);
        pos += item.size() + 1;
    }
    return items;
}

int TMyIniFile::GetArrayLength(const QString& section, const QString& ident)
{
    const QString text = ReadLongStrDefault(section, ident, QString());
    int count = 0;
    for (qsizetype pos = 0; pos < text.size(); ++count)
        pos += IniListItem(QStringView(text).sliced(pos), 1).size() + 1;
    return count;
}

void TMyIniFile::ReadSectionNamesAndValues(const QString& section, QStringList& names, QStringList& values)
{
    names.clear();
    values.clear();
    const qsizetype s = IndexOfSection(section);
    if (s < 0)
        return;
    for (qsizetype i = FSections[static_cast<std::size_t>(s)].Num; i < SectionEnd(s); ++i) {
        const TLine& l = FLines[static_cast<std::size_t>(i)];
        if (l.comment || l.value.isEmpty())
            continue;
        names.append(l.name);
        values.append(l.value);
    }
}

QStringList TMyIniFile::ReadSection(const QString& section)
{
    QStringList names, values;
    ReadSectionNamesAndValues(section, names, values);
    return names;
}

QStringList TMyIniFile::ReadSectionValues(const QString& section)
{
    QStringList names, values;
    ReadSectionNamesAndValues(section, names, values);
    for (qsizetype i = 0; i < names.size(); ++i)
        names[i] += u'=' + values[i];
    return names;
}

QStringList TMyIniFile::ReadSectionOnlyValues(const QString& section)
{
    QStringList names, values;
    ReadSectionNamesAndValues(section, names, values);
    return values;
}

QStringList TMyIniFile::ReadSections(const QString& ident)
{
    QStringList names;
    for (std::size_t s = 0; s < FSections.size(); ++s) {
        bool holds = ident.isEmpty();
        for (qsizetype i = FSections[s].Num; !holds && i < SectionEnd(static_cast<qsizetype>(s)); ++i) {
            const TLine& l = FLines[static_cast<std::size_t>(i)];
            holds = !l.comment && l.name == ident;
        }
        if (holds)
            names.append(FSections[s].Name);
    }
    if (names.size() > 1 && names.first().isEmpty())
        names.removeFirst();
    return names;
}

void TMyIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    FEdited = true;
    const qsizetype s = IndexOfSection(section);
    if (s < 0) {
        FSections.push_back({section, static_cast<qsizetype>(FLines.size())});
        FLines.push_back({ident, value, false});
        return;
    }
    if (!FFastWrite) {
        const qsizetype i = IndexOfIdent(section, ident);
        if (i >= 0) {
            FLines[static_cast<std::size_t>(i)].value = value;
            return;
        }
    }
    const qsizetype at = SectionEnd(s);
    FLines.insert(FLines.begin() + at, TLine{ident, value, false});
    ShiftSections(s, 1);
}

void TMyIniFile::WriteChar(const QString& section, const QString& ident, QChar value)
{
    WriteString(section, ident, QString(value));
}

void TMyIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

void TMyIniFile::WriteHex(const QString& section, const QString& ident, int value)
{
    WriteString(section, ident, FormatHex(value));
}

void TMyIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? u"1"_qs : u"0"_qs);
}

void TMyIniFile::WriteFloat(const QString& section, const QString& ident, double value)
{
    WriteString(section, ident, FormatFloat(value));
}

void TMyIniFile::WritePoint(const QString& section, const QString& ident, QPoint value)
{
    WriteString(section, ident, QString::asprintf("%d;%d", value.x(), value.y()));
}

void TMyIniFile::WriteRect(const QString& section, const QString& ident, TRect value)
{
    WriteString(section, ident,
                QString::asprintf("%d;%d;%d;%d", value.Left, value.Top, value.Right, value.Bottom));
}

void TMyIniFile::WriteDate(const QString& section, const QString& ident, QDate value)
{
    WriteString(section, ident, DateToStr(value));
}

void TMyIniFile::WriteTime(const QString& section, const QString& ident, QTime value)
{
    WriteString(section, ident, TimeToStr(value));
}

void TMyIniFile::WriteDateTime(const QString& section, const QString& ident, const QDateTime& value)
{
    WriteString(section, ident, DateTimeToStr(value));
}

void TMyIniFile::WriteLongStr(const QString& section, const QString& ident, const QString& value)
{
    int n = 0;
    qsizetype pos = 0;
    do {
        WriteString(section, ident + u'&' + QString::number(++n), value.mid(pos, kLongStrPiece));
        pos += kLongStrPiece;
    } while (pos < value.size());
    DeleteKey(section, ident + u'&' + QString::number(n + 1));
}

void TMyIniFile::WriteStrArray(const QString& section, const QString& ident, const QStringList& value)
{
    WriteLongStr(section, ident, value.join(u';'));
}

void TMyIniFile::WriteIntArray(const QString& section, const QString& ident, const QList<int>& value)
{
    WriteLongStr(section, ident, JoinInts(value));
}

void TMyIniFile::WriteList(const QString& section, const QString& ident, const QList<int>& value)
{
    WriteLongStr(section, ident, JoinInts(value));
}

void TMyIniFile::WriteSectionOnlyValues(const QString& section, const QStringList& strings)
{
    EraseSection(section);
    for (qsizetype i = 0; i < strings.size(); ++i)
        WriteString(section, QString::number(i), strings[i]);
}

void TMyIniFile::EraseSection(const QString& section)
{
    const qsizetype s = IndexOfSection(section);
    if (s < 0)
        return;
    const qsizetype first = FSections[static_cast<std::size_t>(s)].Num;
    RemoveLines(s, first, SectionEnd(s) - first);
    FSections.erase(FSections.begin() + s);
    FLastSection = -1;
    FEdited = true;
}

void TMyIniFile::DeleteKey(const QString& section, const QString& ident)
{
    const qsizetype i = IndexOfIdent(section, ident);
    if (i < 0)
        return;
    RemoveLines(IndexOfSection(section), i, 1);
    FEdited = true;
}

void TMyIniFile::EraseAll()
{
    // The section cache goes too: it would name a section that is gone.
    Clear();
}

QStringList TMyIniFile::BuildLines() const
{
    QStringList out;
    for (std::size_t s = 0; s < FSections.size(); ++s) {
        const qsizetype first = FSections[s].Num;
        const qsizetype end = SectionEnd(static_cast<qsizetype>(s));
        if (first >= end)
            continue;
        if (s > 0 || !FSections[s].Name.isEmpty())
            out.append(u'[' + FSections[s].Name + u']');
        for (qsizetype i = first; i < end; ++i) {
            const TLine& l = FLines[static_cast<std::size_t>(i)];
            if (l.comment) {
                out.append(l.name);
                continue;
            }
            const QStringList pieces = ValuePieces(l.value);
            for (qsizetype p = 0; p < pieces.size(); ++p) {
                QString line = p == 0 ? l.name + u'=' + pieces[p] : pieces[p];
                if (p + 1 < pieces.size())
                    line += u"\\\\"_qs;
                out.append(line);
            }
        }
        if (FEndOfSection)
            out.append(kEndOfMark + u' ' + FSections[s].Name);
        out.append(QString());
    }
    return out;
}

QByteArray TMyIniFile::BuildBytes() const
{
    const QString text = JoinLinesCrLf(BuildLines());
    QByteArray bytes = FitsCp1251(text) ? ToCp1251(text) : EncodeText(text, TextEncoding::Utf8, true);
    if (FEncryptProc)
        FEncryptProc(bytes);
    return bytes;
}

void TMyIniFile::FlushIni()
{
    if (!FEdited)
        return;
    if (FRefused) {
        // The file holds more than was read: writing would lose it.
        FEdited = false;
        Report(SourceName() + u": файл настроек не прочитан и не перезаписан"_qs);
        return;
    }
    switch (FSource) {
    case TSource::srFile:
        WriteBytesToFile(BuildBytes());
        break;
    case TSource::srStream:
        WriteBytesToStream(BuildBytes());
        break;
    case TSource::srStrings:
        *FStrings = BuildLines();
        break;
    case TSource::srNone:
        break;
    }
    FEdited = false;
}

// The new text goes to a temporary file in the same folder, is synced, and
// replaces the target by a rename, so that the target holds either its old
// or its new text, never a part. A failure leaves the target as it was.
void TMyIniFile::WriteBytesToFile(const QByteArray& bytes) const
{
    const QByteArray target = QFile::encodeName(FFileName);
    struct stat old {};
    const bool replacing = ::stat(target.constData(), &old) == 0;
    QByteArray tmp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        tmp = target + '.' + QByteArray::number(::getpid()) + '.' + QByteArray::number(attempt) + ".tmp";
        // 0666 under the umask, like any new file; an existing target's mode is kept.
        fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throw EMyIniFile(u"Cannot write "_qs + FFileName + u": "_qs + ErrnoText());
    auto fail = [&](const QString& what) {
        const QString reason = ErrnoText();
        ::close(fd);
        ::unlink(tmp.constData());
        throw EMyIniFile(u"Cannot "_qs + what + u" "_qs + FFileName + u": "_qs + reason);
    };
    if (replacing && ::fchmod(fd, old.st_mode & 07777) != 0)
        fail(u"write"_qs);
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(u"write"_qs);
        done += n;
    }
    if (::fsync(fd) != 0)
        fail(u"sync"_qs);
    if (::close(fd) != 0) {
        const QString reason = ErrnoText();
        ::unlink(tmp.constData());
        throw EMyIniFile(u"Cannot write "_qs + FFileName + u": "_qs + reason);
    }
    if (::rename(tmp.constData(), target.constData()) != 0) {
        const QString reason = ErrnoText();
        ::unlink(tmp.constData());
        throw EMyIniFile(u"Cannot replace "_qs + FFileName + u": "_qs + reason);
    }
    const QByteArray folder = QFile::encodeName(QFileInfo(FFileName).absolutePath());
    const int dirfd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd >= 0) {
        ::fsync(dirfd);
        ::close(dirfd);
    }
}

// The stream is rewound and cut to the new text, so no tail of a longer old
// text survives behind it.
void TMyIniFile::WriteBytesToStream(const QByteArray& bytes) const
{
    bool truncated = false;
    if (auto* buffer = qobject_cast<QBuffer*>(FStream)) {
        buffer->seek(0);
        buffer->buffer().clear();
        truncated = buffer->seek(0);
    } else if (auto* file = qobject_cast<QFileDevice*>(FStream)) {
        truncated = file->seek(0) && file->resize(0);
    }
    if (!truncated)
        throw EMyIniFile(u"Cannot rewrite the settings stream: it cannot be rewound and truncated"_qs);
    if (FStream->write(bytes) != bytes.size())
        throw EMyIniFile(u"Cannot write the settings stream: "_qs + FStream->errorString());
}

} // namespace rudivi

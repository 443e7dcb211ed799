// TMyIniFile: the settings and data file of every program (its ".cfg" file,
// the hall plan text, the Mixer's schemas). A sectioned key/value text whose
// comments and unrecognised lines survive a rewrite, whose values may span
// lines, with fixed text forms for typed values and long values split over
// numbered keys. The whole text is held in memory; reads never touch the
// disk, and the text is written back only after a write call (FlushIni, or
// the destructor).
#pragma once

#include "runtime/str_utils.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>
#include <stdexcept>
#include <vector>

class QIODevice;

namespace rudivi {

// A settings file that cannot be read or written. The message is UTF-8.
class EMyIniFile : public std::runtime_error {
public:
    explicit EMyIniFile(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromStdString(what()); }
};

// A rectangle as the settings files store it: left;top;right;bottom, where
// right and bottom lie one past the last pixel (width = Right - Left).
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    friend bool operator==(const TRect&, const TRect&) = default;
};

// Pieces of a long value are this many characters long.
inline constexpr qsizetype kLongStrPiece = 252;

// What one settings text may hold: a file (or stream) of more bytes, or a
// line (or a value continued over lines) of more characters, cannot be read.
inline constexpr qint64 kMaxIniFileBytes = 1024 * 1024;
inline constexpr qsizetype kMaxIniLineChars = 64 * 1024;

// How a text is read.
enum class TIniMode {
    // A program's own settings file: a typed value that does not convert
    // gives its default, a line that cannot be read is passed over (and kept
    // as it stands when the text is written back), and a file past its bound
    // is not read and never written over. Each is reported (SetSettingsReport)
    // and the program goes on with its defaults.
    Settings,
    // A data text (a hall plan, a schema): what cannot be read raises, a
    // line EMyIniFile "Read error MyINI in line", a typed value EConvertError.
    Data,
};

// Where the reports of settings files go (any thread): the program's run
// log unless set; an empty report puts the run log back.
using TSettingsReport = std::function<void(const QString& text)>;
void SetSettingsReport(TSettingsReport report);

// Item n (from 1) of a ";" list by the settings file's list rule: items are
// separated by ";" or a line feed; one separator is skipped before each item;
// an item that begins with a double quote runs to the next double quote (the
// quotes dropped). Empty when the item does not exist.
QString IniListItem(QStringView text, int n);

class TMyIniFile {
public:
    enum class TSource { srNone, srFile, srStream, srStrings };
    // A transform applied to the whole text: after loading, before writing.
    using TStreamProc = std::function<void(QByteArray&)>;

    // srFile: loads the file when it exists, else starts empty. A program's
    // settings file unless told otherwise.
    explicit TMyIniFile(const QString& fileName, TIniMode mode = TIniMode::Settings, TStreamProc encryptProc = {},
                        TStreamProc decryptProc = {});
    // srStream: parses the device from position 0; written back from 0 (the
    // device is truncated first, so it must be a QBuffer or a file).
    explicit TMyIniFile(QIODevice* stream, TIniMode mode = TIniMode::Data, TStreamProc encryptProc = {},
                        TStreamProc decryptProc = {});
    // srStrings: parses the list's lines (a data text); a flush replaces them.
    explicit TMyIniFile(QStringList* strings);
    // Flushes when edited. A failing flush cannot be reported from here: it
    // is logged and the file keeps its old text; call FlushIni to learn it.
    ~TMyIniFile();
    TMyIniFile(const TMyIniFile&) = delete;
    TMyIniFile& operator=(const TMyIniFile&) = delete;

    // Writes the text back when edited. Throws EMyIniFile when it cannot;
    // then the old file and the edited flag stay as they were. A settings
    // file that was not read is not written: that is reported instead.
    void FlushIni();

    TIniMode Mode() const { return FMode; }
    // A settings file (or stream) past its bound: not read, never written.
    bool Refused() const { return FRefused; }

    QString FileName() const { return FFileName; }
    bool EndOfSection() const { return FEndOfSection; }
    void SetEndOfSection(bool on) { FEndOfSection = on; }
    bool FastWrite() const { return FFastWrite; }
    void SetFastWrite(bool on) { FFastWrite = on; }
    bool Edited() const { return FEdited; }

    bool SectionExists(const QString& section);
    bool KeyExists(const QString& section, const QString& ident);

    QString ReadString(const QString& section, const QString& ident, const QString& def);
    QChar ReadChar(const QString& section, const QString& ident, QChar def);
    // Integer, Hex, Point and Rect throw EConvertError (naming the file, the
    // section and the key) for present text that does not convert; in a
    // settings file they give the default and report the line.
    int ReadInteger(const QString& section, const QString& ident, int def);
    int ReadHex(const QString& section, const QString& ident, int def);
    bool ReadBool(const QString& section, const QString& ident, bool def);
    // Text that does not convert gives 0, not the default (in a settings
    // file: the default, and the line is reported).
    double ReadFloat(const QString& section, const QString& ident, double def);
    QPoint ReadPoint(const QString& section, const QString& ident, QPoint def);
    TRect ReadRect(const QString& section, const QString& ident, TRect def);
    // By the program's short date and long time formats; EConvertError as above.
    QDate ReadDate(const QString& section, const QString& ident, QDate def);
    QTime ReadTime(const QString& section, const QString& ident, QTime def);
    QDateTime ReadDateTime(const QString& section, const QString& ident, const QDateTime& def);
    QString ReadLongStr(const QString& section, const QString& ident, const QString& def);
    // count items; an empty default gives count empty ("0") items.
    QStringList ReadStrArray(const QString& section, const QString& ident, int count, const QStringList& def);
    QList<int> ReadIntArray(const QString& section, const QString& ident, int count, const QList<int>& def);
    QList<int> ReadList(const QString& section, const QString& ident, const QList<int>& def);
    int GetArrayLength(const QString& section, const QString& ident);

    // Keys with a non-empty value, in order; comments are never listed.
    QStringList ReadSection(const QString& section);
    QStringList ReadSectionValues(const QString& section);
    void ReadSectionNamesAndValues(const QString& section, QStringList& names, QStringList& values);
    QStringList ReadSectionOnlyValues(const QString& section);
    // Section names holding the key ident (all sections for an empty ident).
    QStringList ReadSections(const QString& ident = {});

    void WriteString(const QString& section, const QString& ident, const QString& value);
    void WriteChar(const QString& section, const QString& ident, QChar value);
    void WriteInteger(const QString& section, const QString& ident, int value);
    void WriteHex(const QString& section, const QString& ident, int value);
    void WriteBool(const QString& section, const QString& ident, bool value);
    void WriteFloat(const QString& section, const QString& ident, double value);
    void WritePoint(const QString& section, const QString& ident, QPoint value);
    void WriteRect(const QString& section, const QString& ident, TRect value);
    void WriteDate(const QString& section, const QString& ident, QDate value);
    void WriteTime(const QString& section, const QString& ident, QTime value);
    void WriteDateTime(const QString& section, const QString& ident, const QDateTime& value);
    void WriteLongStr(const QString& section, const QString& ident, const QString& value);
    void WriteStrArray(const QString& section, const QString& ident, const QStringList& value);
    void WriteIntArray(const QString& section, const QString& ident, const QList<int>& value);
    void WriteList(const QString& section, const QString& ident, const QList<int>& value);
    void WriteSectionOnlyValues(const QString& section, const QStringList& strings);

    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& ident);
    // Empties the text; does not set the edited flag (a later write does).
    void EraseAll();

    // The text as FlushIni writes it, lines ending with CR LF.
    QStringList BuildLines() const;
    // The bytes FlushIni writes to a file or stream: Windows-1251, or UTF-8
    // with its signature when the text holds a character Windows-1251 lacks.
    QByteArray BuildBytes() const;

    // The written forms of the typed values. A float has 8 decimals and the
    // program's decimal separator.
    static QString FormatFloat(double value);
    static QString FormatHex(int value);

private:
    struct TLine {
        QString name;  // the key, or the whole comment line
        QString value; // empty for a comment
        bool comment = false; // also a line that could not be read, kept as it stands
    };
    struct TSections {
        QString Name;
        qsizetype Num = 0; // index in FLines of the section's first line
    };

    void Clear();
    void LoadDevice(QIODevice& device, const QString& what);
    void ParseBytes(QByteArray bytes);
    void ParseLines(const QStringList& lines);
    // A line that cannot be read: raised in a data text, reported in a
    // settings file (its raw lines then stay as they stand).
    void Unreadable(qsizetype lineNo, const QString& text, const QString& why);
    QString SourceName() const;
    void Report(const QString& text) const;
    qsizetype SectionEnd(qsizetype sectionIndex) const;
    qsizetype IndexOfSection(const QString& section);
    qsizetype IndexOfIdent(const QString& section, const QString& ident);
    void ShiftSections(qsizetype after, qsizetype by);
    void RemoveLines(qsizetype sectionIndex, qsizetype from, qsizetype count);
    QString ReadLongStrDefault(const QString& section, const QString& ident, const QString& def);
    void ReportBadValue(const QString& section, const QString& ident, const QString& text) const;
    [[noreturn]] void ThrowConvert(const QString& section, const QString& ident, const EConvertError& e) const;
    // The typed value of text, or in a settings file def (reported) when it
    // does not convert.
    template <typename T, typename Fn>
    T Convert(const QString& section, const QString& ident, const QString& text, const T& def, Fn convert) const;
    void WriteBytesToFile(const QByteArray& bytes) const;
    void WriteBytesToStream(const QByteArray& bytes) const;

    TSource FSource = TSource::srNone;
    TIniMode FMode = TIniMode::Data;
    bool FRefused = false;
    QString FFileName;
    QIODevice* FStream = nullptr;  // not owned
    QStringList* FStrings = nullptr; // not owned
    TStreamProc FEncryptProc;
    TStreamProc FDecryptProc;
    std::vector<TLine> FLines;
    std::vector<TSections> FSections;
    bool FEdited = false;
    bool FEndOfSection = false;
    qsizetype FLastSection = -1; // table index of the section found last
    qsizetype FLastIdent = 0;    // index of the key found last (search hint)
    bool FFastWrite = false;
};

} // namespace rudivi

// Feeds arbitrary bytes to the reader as a program's settings file: every
// section and key is read in every typed form, as the programs read their
// numbers, rectangles, floats and dates. A settings file never raises: what
// does not convert gives its default and is reported, a line or a file past
// its bound is passed over. So no exception may leave a read, and the text
// (also a refused one) is written back and read again.
#include "runtime/myinifiles.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

std::size_t gReports = 0;

void ReadEverything(rudivi::TMyIniFile& ini)
{
    for (const QString& section : ini.ReadSections()) {
        for (const QString& key : ini.ReadSection(section)) {
            ini.ReadString(section, key, QString());
            ini.ReadInteger(section, key, 15);
            ini.ReadHex(section, key, 0);
            ini.ReadBool(section, key, true);
            ini.ReadFloat(section, key, 1.5);
            ini.ReadPoint(section, key, {});
            ini.ReadRect(section, key, {});
            ini.ReadDate(section, key, {});
            ini.ReadTime(section, key, {});
            ini.ReadDateTime(section, key, {});
            ini.ReadIntArray(section, key, 4, {});
            ini.ReadList(section, key, {});
        }
    }
    // The keys the programs read, whether the text has them or not.
    for (const char* key : {"Long", "Short", "Monitor", "Port", "Reread", "Font", "ScreenRussian", "Bounds"}) {
        ini.ReadInteger(QStringLiteral("Main"), QString::fromLatin1(key), 5);
        ini.ReadRect(QStringLiteral("Main"), QString::fromLatin1(key), {});
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool hooked = [] {
        rudivi::SetSettingsReport([](const QString& text) {
            ++gReports;
            if (text.size() > 4096) // a report shows the line cut, never all of it
                std::abort();
        });
        return true;
    }();
    (void)hooked;
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    {
        rudivi::TMyIniFile ini(&buffer, rudivi::TIniMode::Settings);
        ReadEverything(ini);
        ini.WriteInteger(QStringLiteral("Main"), QStringLiteral("Long"), 15);
        ini.FlushIni();
    }
    buffer.seek(0);
    rudivi::TMyIniFile again(&buffer, rudivi::TIniMode::Settings);
    ReadEverything(again);
    return 0;
}

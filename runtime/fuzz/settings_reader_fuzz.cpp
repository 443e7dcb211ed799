// Feeds arbitrary bytes to the reader as a data text: every section and key is
// read in every typed form, the text is read as a hall plan, written and read
// back. No input may crash it, leak, or grow memory beyond the input's size;
// a text that cannot be read raises EMyIniFile, a value EConvertError.
#include "runtime/hallplan.h"
#include "runtime/myinifiles.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    std::unique_ptr<rudivi::TMyIniFile> read;
    try {
        read = std::make_unique<rudivi::TMyIniFile>(&buffer);
    } catch (const rudivi::EMyIniFile&) {
        return 0;
    }
    rudivi::TMyIniFile& ini = *read;
    for (const QString& section : ini.ReadSections()) {
        for (const QString& key : ini.ReadSection(section)) {
            ini.ReadString(section, key, QString());
            ini.ReadChar(section, key, u' ');
            ini.ReadBool(section, key, false);
            ini.ReadFloat(section, key, 0);
            ini.ReadLongStr(section, key, QString());
            ini.ReadIntArray(section, key, 4, {});
            ini.ReadStrArray(section, key, 4, {});
            ini.ReadList(section, key, {});
            ini.GetArrayLength(section, key);
            try {
                ini.ReadInteger(section, key, 0);
            } catch (const rudivi::EConvertError&) {
            }
            try {
                ini.ReadHex(section, key, 0);
            } catch (const rudivi::EConvertError&) {
            }
            try {
                ini.ReadRect(section, key, {});
            } catch (const rudivi::EConvertError&) {
            }
        }
    }
    try {
        rudivi::THallPlan plan;
        plan.LoadHallLayout(ini);
        int seat = 0, c1 = 0, c2 = 0;
        plan.SeatAtPoint(10, 10);
        plan.CornerAt(10, 10, 3, seat);
        plan.EdgeAt(10, 10, seat, c1, c2);
        plan.SaveHallLayout(ini);
    } catch (const rudivi::EConvertError&) {
    }
    ini.WriteString(u"Fuzz"_qs, u"k"_qs, u"v"_qs);
    ini.FlushIni();
    buffer.seek(0);
    rudivi::TMyIniFile again(&buffer);
    again.ReadSections();
    return 0;
}

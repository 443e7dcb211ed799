// Reads arbitrary bytes as an archive file and, through the Server's own
// conversion, as a text of the file store. Nothing may crash, hang or leak;
// a refused text lists nothing, and what is listed keeps its bounds.
#include "runtime/agenda_text.h"
#include "runtime/myfuncs.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void CheckBounds(const rudivi::TAgendaText& read)
{
    if (read.Refused() && !read.items.isEmpty())
        std::abort();
    if (read.items.size() > rudivi::kMaxAgendaItems)
        std::abort();
    for (const QString& item : read.items)
        if (item.size() > rudivi::kMaxAgendaLineLength || item.contains(u'\r') || item.contains(u'\n'))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    CheckBounds(rudivi::ReadAgendaFile(QStringLiteral("fuzz.agdm"), bytes));
    CheckBounds(rudivi::ReadStoredAgendaText(QStringLiteral("agenda.agdm"), rudivi::BytesToWide(bytes)));
    return 0;
}

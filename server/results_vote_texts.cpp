/*
 * Maps a seat's vote code to its protocol text by indexing a fixed table.
 */
#include "server/results_vote_texts.h"

namespace rudivi::server {

QString ResultVoteText(int code)
{
    static const char* const kTexts[] = {"отсутствует", "не регистр.",   "регистр.",   "не голосовал",
                                         "голос. ЗА",   "голос. ПРОТИВ", "ВОЗДЕРЖАЛСЯ"};
    // A negative or past-the-table code gives an empty text instead of reading outside the table.
    if (code < 0 || code >= int(std::size(kTexts)))
        return QString();
    return QString::fromUtf8(kTexts[code]);
}

} // namespace rudivi::server

/*
 * Joins the lines into one text, each line ended by CR LF, the last included.
 */
#include "server/meeting/verbs_lists.h"

namespace rudivi::server {

QString LineList(const QStringList& lines)
{
    QString list;
    for (const QString& line : lines)
        list += line + QStringLiteral("\r\n");
    return list;
}

} // namespace rudivi::server

// A line list as the verbs' texts carry it: every line ended by CR LF, the
// last one too; an empty list is the empty text.
#pragma once

#include <QString>
#include <QStringList>

namespace rudivi::server {

QString LineList(const QStringList& lines);

} // namespace rudivi::server

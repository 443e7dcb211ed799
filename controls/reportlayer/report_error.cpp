/*
 * Builds report errors whose what() text starts with the line and column when they are known,
 * while Message() keeps the bare text.
 */
#include "controls/reportlayer/report_error.h"

namespace rudivi::report {

namespace {

QString Placed(const QString& message, TSourcePos pos)
{
    if (pos.line <= 0)
        return message;
    return QStringLiteral("строка %1, позиция %2: %3").arg(pos.line).arg(pos.column).arg(message);
}

} // namespace

EReportError::EReportError(const QString& message, TSourcePos pos)
    : std::runtime_error(Placed(message, pos).toStdString()), FMessage(message), FPos(pos)
{
}

QString EReportError::Text() const
{
    return Placed(FMessage, FPos);
}

} // namespace rudivi::report

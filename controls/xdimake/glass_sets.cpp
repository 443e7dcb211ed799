/*
 * Each function returns the fixed Qt resource path of one shipped glass button set; nothing is
 * opened or checked here.
 */
#include "controls/xdimake/glass_sets.h"

namespace rudivi::controls {

QString OperatorGlassSet()
{
    return QStringLiteral(":/glass/operator.size");
}

QString OperatorSmallGlassSet()
{
    return QStringLiteral(":/glass/operator-small.size");
}

QString MemberGlassSet()
{
    return QStringLiteral(":/glass/member.size");
}

} // namespace rudivi::controls

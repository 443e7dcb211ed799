/*
 * Builds a Russian-locale collator that ignores letter case when ordering names.
 */
#include "runtime/name_order.h"

#include <QLocale>

namespace rudivi {

QCollator RussianNameOrder()
{
    QCollator order(QLocale(QLocale::Russian, QLocale::Russia));
    order.setCaseSensitivity(Qt::CaseInsensitive);
    return order;
}

} // namespace rudivi

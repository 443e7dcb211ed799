#pragma once
// The order of deputies' names as a Russian reader looks them up: Russian
// collation, letter case aside, so that Ё sorts beside Е (and not after Я,
// as the code points would have it).
#include <QCollator>

namespace rudivi {

QCollator RussianNameOrder();

} // namespace rudivi

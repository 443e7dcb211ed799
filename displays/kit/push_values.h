#pragma once
// Reading the values of a pushed message: value i, or a default when the list
// is shorter. The Server sends the same verb with different kinds (a result
// kind as Integer or Byte, a count as Integer or Cardinal), so every integer
// kind reads as a number.
#include "link/message.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace rudivi::displays {

bool HasValue(const link::TArrayOfVariant& params, int i);
std::int64_t PushInt64(const link::TArrayOfVariant& params, int i, std::int64_t def = 0);
int PushInt(const link::TArrayOfVariant& params, int i, int def = 0);
bool PushBool(const link::TArrayOfVariant& params, int i, bool def = false);
// The value's text (a number as its decimal text).
QString PushText(const link::TArrayOfVariant& params, int i, const QString& def = {});
QByteArray PushBytes(const link::TArrayOfVariant& params, int i);

} // namespace rudivi::displays

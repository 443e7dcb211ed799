#pragma once
// Reading the values of a pushed message: value i, or a default when the list
// is shorter. The Server sends the same verb with different kinds (a result
// kind as Integer or Byte, a count as Integer or Cardinal), so every integer
// kind reads as a number.
#include "link/message.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

namespace rudivi::displays {

// One exchange with the Server: the reply's header ("" when no reply came)
// and its values in *reply. A display's logic sends through it, so tests
// hand it a link of their own.
using TExchange = std::function<QString(const QString& verb, const link::TArrayOfVariant& values,
                                        link::TArrayOfVariant* reply)>;
// Runs work on the main thread after the exchange that delivered a push.
using TPost = std::function<void(std::function<void()>)>;

bool HasValue(const link::TArrayOfVariant& params, int i);
std::int64_t PushInt64(const link::TArrayOfVariant& params, int i, std::int64_t def = 0);
int PushInt(const link::TArrayOfVariant& params, int i, int def = 0);
bool PushBool(const link::TArrayOfVariant& params, int i, bool def = false);
// The value's text (a number as its decimal text).
QString PushText(const link::TArrayOfVariant& params, int i, const QString& def = {});
QByteArray PushBytes(const link::TArrayOfVariant& params, int i);

} // namespace rudivi::displays

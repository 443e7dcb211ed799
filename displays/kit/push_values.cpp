/*
 * Each reader checks the index with HasValue and otherwise converts value i through the variant's
 * own As conversion, so a present value of another kind is converted rather than replaced by the
 * default.
 */
#include "displays/kit/push_values.h"

namespace rudivi::displays {

bool HasValue(const link::TArrayOfVariant& params, int i)
{
    // A negative index counts as missing too, so PushInt(params, -1, 9) gives 9.
    return i >= 0 && i < params.size();
}

std::int64_t PushInt64(const link::TArrayOfVariant& params, int i, std::int64_t def)
{
    return HasValue(params, i) ? params[i].AsInt64() : def;
}

int PushInt(const link::TArrayOfVariant& params, int i, int def)
{
    return HasValue(params, i) ? params[i].AsInteger() : def;
}

bool PushBool(const link::TArrayOfVariant& params, int i, bool def)
{
    return HasValue(params, i) ? params[i].AsBoolean() : def;
}

QString PushText(const link::TArrayOfVariant& params, int i, const QString& def)
{
    return HasValue(params, i) ? params[i].AsText() : def;
}

QByteArray PushBytes(const link::TArrayOfVariant& params, int i)
{
    return HasValue(params, i) ? params[i].AsBytes() : QByteArray();
}

} // namespace rudivi::displays

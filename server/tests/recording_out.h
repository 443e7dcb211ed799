#pragma once
// The link's per-login queues as the stores see them: every queued message
// is recorded with its login, in order.
#include "server/store/message_out.h"

#include <mutex>
#include <vector>

namespace rudivi::server::testing {

struct TQueued {
    QString login;
    QString msg;
    link::TArrayOfVariant params;
};

class TRecordingOut : public TMessageOut {
public:
    bool OutMessage(const QString& login, const QString& msg, const link::TArrayOfVariant& params) override
    {
        std::lock_guard lock(FLock);
        queued.push_back({login, msg, params});
        return true;
    }

    // "login msg" of every queued message, in order.
    std::vector<QString> Trail() const
    {
        std::lock_guard lock(FLock);
        std::vector<QString> out;
        for (const auto& q : queued)
            out.push_back(q.login + u' ' + q.msg);
        return out;
    }

    std::vector<TQueued> queued;

private:
    mutable std::mutex FLock;
};

// The type codes of a value list, for comparing the kinds a message carries.
inline std::vector<uint16_t> TypeCodes(const link::TArrayOfVariant& params)
{
    std::vector<uint16_t> out;
    for (const auto& v : params)
        out.push_back(v.Type());
    return out;
}

} // namespace rudivi::server::testing

#pragma once
// The desk's link to the Server on the workstation kit: found by broadcast
// when the desk starts or the clerk asks ("Проверить связь"), logged in as
// "Member". Without an answer nothing changes: the desk works alone, or its
// lost link stays with the lost-connection dialog that retries it. Making a
// new link first frees the old one ("BYE"), so the Server never holds two
// "Member" links of one desk.
#include "controls/workstation_link.h"
#include "runtime/runlog.h"
#include "registration/member/member_desk.h"

#include <functional>
#include <memory>

namespace rudivi::member {

inline constexpr char kLogin[] = "Member";

class TMemberLink : public TDeskLink {
public:
    enum class TResult { NoServer, Linked, Refused };

    TMemberLink(controls::TWorkstationSettings settings, controls::TWorkstationOptions options);
    ~TMemberLink() override;

    // Called with every new link before its login, once the old one is
    // freed, to fill its hooks.
    void SetOnNewLink(std::function<void(controls::TWorkstationLink&)> hook) { FOnNewLink = std::move(hook); }

    // The Server found (no answer: NoServer, and the old link, if any,
    // stays as it is), the old link freed, the clock set, a new link logged
    // in. A refused login leaves no link.
    TResult Connect();
    void Free();

    bool Up() const override;
    QString Request(const QString& verb, const link::TArrayOfVariant& params,
                    link::TArrayOfVariant* reply = nullptr) override;
    // The Server's address; empty without a link.
    QString Address() const;
    void Ping();
    controls::TWorkstationLink* Link() const { return FLink.get(); }

private:
    controls::TWorkstationSettings FSettings;
    controls::TWorkstationOptions FOptions;
    std::unique_ptr<controls::TWorkstationLink> FLink;
    std::function<void(controls::TWorkstationLink&)> FOnNewLink;
};

} // namespace rudivi::member

/*
 * Chooses the Server's start-up role from whether Padmux is present and whether a running Server
 * answered the probe, and gives the probe text a Server sends.
 */
#include "server/roles/roles.h"

#include "server/roles/discovery_answer.h"

namespace rudivi::server {

TRoleDecision DecideRole(bool padmuxPresent, const std::optional<QString>& answer)
{
    TRoleDecision decision;
    // With no answer, the role stays as Padmux decides: master with it, reduced without. Only an
    // answer can make a clone or end the start.
    decision.role = padmuxPresent ? TServerRole::Master : TServerRole::Reduced;
    if (!answer) {
        decision.text = QStringLiteral("Режим основного сервера");
        return decision;
    }
    const QString found = QStringLiteral("Найден сервер по адресу ") + *answer;
    if (!padmuxPresent) {
        decision.end = true;
        decision.level = LogError;
        decision.text = found + QStringLiteral(". Запуск усеченного сервера невозможен");
        return decision;
    }
    decision.role = TServerRole::Clone;
    decision.text = found + QStringLiteral(". Режим дублера");
    return decision;
}

QString RoleProbe(bool padmuxPresent)
{
    return padmuxPresent ? QString::fromLatin1(kServerProbe) : QString();
}

} // namespace rudivi::server

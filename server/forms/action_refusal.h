#pragma once
// A window action of the Server that failed (a statement the database
// refused, a store it could not write): its reason is logged as a refused
// verb's is, then shown in the standard error message.
#include <exception>
#include <functional>

#include <QString>

namespace rudivi::server {

// Where the refusals are logged: the Server's log, given the action's name
// and the reason. Set once by the program; unset, a refusal is only shown.
void SetRefusalLog(std::function<void(const QString& action, const QString& reason)> log);

// Logs and shows the refusal of `action` (its menu caption or button).
void ReportRefusal(const QString& action, const std::exception& error);

// Runs a window action; an exception is reported as its refusal. False when
// it threw.
bool RunAction(const QString& action, const std::function<void()>& run);

} // namespace rudivi::server

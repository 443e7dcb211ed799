#pragma once
// An event filter that watches the whole application, installed once per
// application and owned by it, so that it goes with it.
#include <QApplication>
#include <QPointer>

namespace rudivi::forms {

template <typename TFilter>
void InstallApplicationFilter(QApplication& app)
{
    static QPointer<TFilter> installed;
    if (installed && installed->parent() == &app)
        return;
    installed = new TFilter(&app);
    app.installEventFilter(installed);
}

} // namespace rudivi::forms

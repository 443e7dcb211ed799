#pragma once
// The main window's status bar (`StatusBar1`): five panels of fixed widths,
// the owner-drawn ones in "Verdana" 10 bold on the fill their state gives
// (StatusBar1DrawPanel). The panel texts come from the tick and the verbs
// through the main thread.
#include "server/forms/main_window_logic.h"

#include <QWidget>

#include <array>

namespace rudivi::server {

class TServerStatusBar : public QWidget {
public:
    explicit TServerStatusBar(QWidget* parent = nullptr);

    void SetPanel(int index, const QString& text);
    void SetRole(TWindowRole role);
    void SetTestFlag(bool test);
    void SetChairSend(bool chairSend);

    QString PanelText(int index) const;
    // The fill of an owner-drawn panel; invalid for the plain panel 2.
    QColor PanelColor(int index) const;
    QRect PanelRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void StatusBar1DrawPanel(QPainter& painter, int index);
    void RefreshRolePanel();

    std::array<QString, kStatusPanelCount> FTexts;
    TWindowRole FRole = TWindowRole::Master;
    bool FTest = true;
    bool FChairSend = true;
};

} // namespace rudivi::server

#pragma once
// The desks' status bar (`StatusBar1`): panels of fixed widths, each drawn by
// its owner (StatusBar1DrawPanel) on its own fill, the text in the bar's
// font (bold Verdana of size 10 unless changed) at 6 pixels from the panel's
// left edge. The bar is as high as its font needs; a panel whose text is
// wider than the panel widens to it; the last panel takes the rest of the
// width.
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

namespace rudivi::registration {

// $C0FFC0, $C0FFFF and $C0C0FF.
QColor LightGreen();
QColor LightYellow();
QColor LightRed();

class TDeskStatusBar : public QWidget {
public:
    explicit TDeskStatusBar(QList<int> widths, QWidget* parent = nullptr);

    void SetPanel(int index, const QString& text);
    QString PanelText(int index) const;
    // An invalid colour leaves the panel without a fill of its own.
    void SetPanelColor(int index, const QColor& fill);
    QColor PanelColor(int index) const;
    QRect PanelRect(int index) const;
    int PanelCount() const { return static_cast<int>(FWidths.size()); }
    // Every panel's width x factor, rounded (a window fitted to a monitor).
    void ScalePanels(double factor);
    int PanelWidth(int index) const { return FWidths.value(index); }
    // The size of the bar's font, in points (10 unless set).
    void SetTextSize(int points);
    int TextSize() const { return font().pointSize(); }
    // The text at the panel's top instead of its middle.
    void SetTextAtTop(bool atTop);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void StatusBar1DrawPanel(QPainter& painter, int index);
    int ShownWidth(int index) const;
    void FitHeight();

    QList<int> FWidths;
    QList<QString> FTexts;
    QList<QColor> FFills;
    bool FTextAtTop = false;
};

} // namespace rudivi::registration

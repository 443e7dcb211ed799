#pragma once
// The second window (`TformPhoto`): borderless, white, facing the deputies:
// the photo in its frame, the name, the status line, the product line and the
// date. Closing it closes the main window, so the program ends.
#include <QPointer>
#include <QWidget>

class QFrame;
class QLabel;

namespace rudivi::member {

class TformPhoto : public QWidget {
public:
    static constexpr int kDesignedWidth = 1262;
    static constexpr int kDesignedHeight = 711;

    explicit TformPhoto(QWidget* mainWindow);

    void SetStatus(const QString& text, const QColor& colour);
    void SetName(const QString& name);
    void SetPhoto(const QPixmap& photo);
    void SetDateLine(const QString& text);

    QFrame* Shape1 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* lbDeputate = nullptr;
    QLabel* lbStatus = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    QPointer<QWidget> FMainWindow;
};

} // namespace rudivi::member

#pragma once
// TformDetail ("Депутат"): the modal form in which the operator enters or
// edits one deputy record, with the card typed or read from the desktop card
// reader and the portraits optionally cropped by Facecut.
#include "registration/cardreader/card_reader.h"
#include "server/forms/card_form_logic.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStatusBar;

namespace rudivi::server {

class TDeputies;

class TformDetail : public QDialog {
    Q_OBJECT
public:
    // deputies stores the copies "Новая карта" makes (none: the button does
    // nothing). The card reader is probed here, as the form is created.
    TformDetail(const registration::TCardReaderSettings& reader, TFacecut facecut, TDeputies* deputies,
                QWidget* parent = nullptr);
    ~TformDetail() override;

    // Fills the form from a record (to edit it).
    void SetRecord(const TDeputyRecord& record);
    // The fields as the form holds them.
    TDeputyForm Fields() const;

    void ButtonLoadClick();    // "Загрузить"
    void ButtonBigPhotoClick(); // "Большое фото"
    void ButtonNewCardClick();  // "Новая карта"
    // A card from the reader: into the new card when it has the focus, else
    // into the card.
    void CardRead(int card);
    // Re-evaluates "Готово".
    void CheckReady();

    QSpinBox* SpinEdit1 = nullptr; // card
    QSpinBox* SpinEdit2 = nullptr; // new card
    QSpinBox* SpinEdit3 = nullptr; // convocation
    QCheckBox* CheckBox1 = nullptr; // "Автоматическая обрезка"
    QCheckBox* CheckBox2 = nullptr; // "Активная"
    QLineEdit* Edit1 = nullptr;     // "Фамилия"
    QLineEdit* Edit2 = nullptr;     // "Имя"
    QLineEdit* Edit3 = nullptr;     // "Отчество"
    QPlainTextEdit* Memo1 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;
    QPushButton* ButtonLoad = nullptr;
    QPushButton* ButtonBigPhoto = nullptr;
    QPushButton* ButtonOk = nullptr;     // "Готово"
    QPushButton* ButtonCancel = nullptr; // "Отмена"
    QPushButton* ButtonNewCard = nullptr;
    QStatusBar* StatusBar1 = nullptr;

private:
    void BuildControls();
    void LoadPortrait(QByteArray& target, QLabel* image, int size);
    void ShowPicture(QLabel* image, const QByteArray& bytes);

    registration::TCardReader FReader;
    TFacecut FFacecut;
    TDeputies* FDeputies;
    QByteArray FPhoto;
    QByteArray FBigPhoto;
};

} // namespace rudivi::server

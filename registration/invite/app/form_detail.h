#pragma once
// The guest dialog `TformDetail` ("Приглашенный"): period, organisation,
// names, document and photo of one guest, the photo optionally cropped to the
// face by Facecut.
#include "registration/invite/invite_db.h"
#include "tools/facecut/crop/facecut_run.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace rudivi::invite {

// The size Facecut is asked for.
inline constexpr int kPhotoSize = 240;

class TformDetail : public QDialog {
public:
    TformDetail(facecut::TFacecut facecut, QWidget* parent = nullptr);

    void SetOrganizations(const QStringList& organizations);
    void SetPeriod(const TPeriod& period);
    // An existing guest with its stored photo, if any.
    void SetRecord(const TGuestRecord& record);
    // What the dialog holds: a photo chosen here as stored (JPEG),
    // otherwise the stored bytes as they were (even ones that show nothing).
    TGuestRecord Record() const;
    bool HasPicture() const { return !FPicture.isEmpty(); }
    // A new photo was loaded ("Загрузить"): only then the photo changes.
    bool PictureChosen() const { return FPictureChosen; }
    QByteArray Picture() const { return FPicture; }

    // "Загрузить": a picture file through the questions interface, with
    // "Автоматическая обрезка" through Facecut. A file that is no picture or
    // a crop that gives none is told and the dialog keeps its picture.
    void Button2Click();

private:
    void ShowPicture();

    facecut::TFacecut FFacecut;
    QByteArray FPicture;
    std::optional<QByteArray> FStoredPhoto;
    bool FPictureChosen = false;
    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QLabel* Image1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
};

} // namespace rudivi::invite

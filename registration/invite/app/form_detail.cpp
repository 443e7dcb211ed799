/*
 * A dialog for editing one invited guest: dates, an organization combo box, names, documents and a
 * photo. SetRecord fills the widgets and remembers the stored photo. Record reads the widgets back
 * and returns that stored photo unchanged unless Button2Click has loaded a new picture, which is
 * then passed through PhotoForStorage. Button2Click either crops the chosen file with facecut or
 * reads it whole, and ShowPicture redraws Image1 from FPicture via PhotoFromStorage.
 * SetOrganizations replaces the list of choices without losing the typed text.
 */
#include "registration/invite/app/form_detail.h"

#include "runtime/questions.h"
#include "runtime/runlog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace rudivi::invite {

namespace {

// A cap of 64 MiB, checked before readAll so an oversized file is never loaded.
constexpr qint64 kMaxPictureFile = 64 * 1024 * 1024;

QDateEdit* DatePicker(QWidget* parent, const char* name)
{
    auto* picker = new QDateEdit(parent);
    picker->setObjectName(QString::fromLatin1(name));
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return picker;
}

QLineEdit* Edit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

// Returns the file's raw bytes, or nullopt with a message when the file cannot be opened, is over
// the cap, or does not decode as an image.
std::optional<QByteArray> ReadPictureFile(const QString& fileName, QString& error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPictureFile) {
        error = QStringLiteral("Не удалось прочитать файл ") + fileName;
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // The decode only validates the file; the original bytes are returned, so the file's own
    // format is kept.
    if (QImage::fromData(bytes).isNull()) {
        error = QStringLiteral("Файл не является рисунком: ") + fileName;
        return std::nullopt;
    }
    return bytes;
}

} // namespace

// Object names are set on each widget so they can be found with findChild.
TformDetail::TformDetail(facecut::TFacecut facecut, QWidget* parent)
    : QDialog(parent), FFacecut(std::move(facecut))
{
    setObjectName(QStringLiteral("formDetail"));
    setWindowTitle(QStringLiteral("Приглашенный"));

    auto* invitation = new QGroupBox(QStringLiteral("Приглашение"), this);
    DateTimePicker1 = DatePicker(invitation, "DateTimePicker1");
    DateTimePicker2 = DatePicker(invitation, "DateTimePicker2");
    auto* dates = new QFormLayout(invitation);
    dates->addRow(QStringLiteral("Дата начала"), DateTimePicker1);
    dates->addRow(QStringLiteral("Дата окончания"), DateTimePicker2);

    auto* organization = new QGroupBox(QStringLiteral("Организация"), this);
    ComboBox1 = new QComboBox(organization);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->setMaxVisibleItems(20);
    // NoInsert keeps typed text out of the item list. Record reads currentText, so a new
    // organization typed here still reaches the record.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setEditText(QStringLiteral("Новая организация"));
    (new QVBoxLayout(organization))->addWidget(ComboBox1);

    auto* person = new QGroupBox(QStringLiteral("Сотрудник"), this);
    Edit1 = Edit(person, "Edit1");
    Edit2 = Edit(person, "Edit2");
    Edit3 = Edit(person, "Edit3");
    Memo1 = new QPlainTextEdit(person);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    auto* names = new QFormLayout(person);
    names->addRow(QStringLiteral("Фамилия"), Edit1);
    names->addRow(QStringLiteral("Имя"), Edit2);
    names->addRow(QStringLiteral("Отчество"), Edit3);
    names->addRow(QStringLiteral("Документы"), Memo1);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // Image1 is a fixed kPhotoSize square, the same size passed to facecut for cropping.
    Image1->setFixedSize(kPhotoSize, kPhotoSize);
    Image1->setFrameShape(QFrame::Box);
    Image1->setAlignment(Qt::AlignCenter);
    CheckBox1 = new QCheckBox(QStringLiteral("Автоматическая обрезка"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Button2 = new QPushButton(QStringLiteral("Загрузить"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button1 = new QPushButton(QStringLiteral("Готово"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // As the default button, Enter accepts the dialog.
    Button1->setDefault(true);
    Button3 = new QPushButton(QStringLiteral("Отмена"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button3, &QPushButton::clicked, this, &QDialog::reject);

    auto* photo = new QVBoxLayout;
    photo->addWidget(Image1);
    photo->addWidget(CheckBox1);
    photo->addWidget(Button2);
    photo->addStretch();
    auto* fields = new QVBoxLayout;
    fields->addWidget(invitation);
    fields->addWidget(organization);
    fields->addWidget(person);
    auto* top = new QHBoxLayout;
    top->addLayout(fields, 1);
    top->addLayout(photo);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
}

// clear() would reset the edit text, so it is saved first and restored after the new items are
// added.
void TformDetail::SetOrganizations(const QStringList& organizations)
{
    const QString text = ComboBox1->currentText();
    ComboBox1->clear();
    ComboBox1->addItems(organizations);
    ComboBox1->setEditText(text);
}

void TformDetail::SetPeriod(const TPeriod& period)
{
    DateTimePicker1->setDate(period.begin);
    DateTimePicker2->setDate(period.end);
}

void TformDetail::SetRecord(const TGuestRecord& record)
{
    SetPeriod({record.dateBegin, record.dateEnd});
    ComboBox1->setEditText(record.organization);
    Edit1->setText(record.surname);
    Edit2->setText(record.name);
    Edit3->setText(record.secondName);
    Memo1->setPlainText(record.document);
    // The optional stored photo is kept apart so a record without a photo comes back without one.
    // FPictureChosen is reset, so Record returns the stored photo until a new file is loaded.
    FStoredPhoto = record.photo;
    FPicture = record.photo.value_or(QByteArray());
    FPictureChosen = false;
    ShowPicture();
}

TGuestRecord TformDetail::Record() const
{
    TGuestRecord record;
    record.dateBegin = DateTimePicker1->date();
    record.dateEnd = DateTimePicker2->date();
    record.organization = ComboBox1->currentText();
    record.surname = Edit1->text();
    record.name = Edit2->text();
    record.secondName = Edit3->text();
    record.document = Memo1->toPlainText();
    // Only a newly chosen picture goes through PhotoForStorage; otherwise the stored value is
    // returned untouched.
    record.photo = FPictureChosen ? PhotoForStorage(FPicture) : FStoredPhoto;
    return record;
}

void TformDetail::Button2Click()
{
    TFileQuestion question;
    question.mode = TFileQuestion::TMode::Open;
    question.filter = QStringLiteral("Рисунки (*.jpg *.jpeg *.png *.bmp *.gif);;Все файлы (*)");
    const QString file = Questions().ChooseFile(question);
    // An empty name means no file was chosen, and nothing changes.
    if (file.isEmpty())
        return;
    QString error;
    std::optional<QByteArray> picture;
    if (CheckBox1->isChecked()) {
        picture = facecut::CropWithFacecut(FFacecut, file, kPhotoSize, error);
        // A crop result that does not decode as an image is turned into a failure with its own
        // message.
        if (picture && QImage::fromData(*picture).isNull()) {
            picture.reset();
            error = QStringLiteral("Facecut не оставил обрезанной фотографии");
        }
    } else {
        picture = ReadPictureFile(file, error);
    }
    // On failure the error is logged and shown, and FPicture and FPictureChosen keep their earlier
    // values.
    if (!picture) {
        WriteLog(error);
        ShowMessage(error + QStringLiteral(". Фотография не изменена."), TMsgKind::Warning);
        return;
    }
    FPicture = *picture;
    FPictureChosen = true;
    ShowPicture();
}

void TformDetail::ShowPicture()
{
    // FPicture, whether loaded from the record or from a file, is decoded through
    // PhotoFromStorage. An empty or undecodable value clears the label.
    const QImage image = PhotoFromStorage(FPicture);
    if (image.isNull()) {
        Image1->clear();
        return;
    }
    // The image is scaled to the label's fixed size, keeping its aspect ratio.
    Image1->setPixmap(QPixmap::fromImage(image.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

} // namespace rudivi::invite

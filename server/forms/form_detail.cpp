/*
 * Builds the "Депутат" form and keeps the record's two portraits as raw image bytes in FPhoto and
 * FBigPhoto, with the labels only showing them. SetRecord fills the widgets and buffers. Fields
 * reads them back into a TDeputyForm, and that form is what DetailReady judges to enable "Готово".
 * Cards reach the number boxes either from the card reader's CardRead signal or by typing.
 * Portraits are loaded from a file, optionally through Facecut, and are validated before they
 * replace a buffer. "Новая карта" stores a copy of the current fields under the second card
 * through TDeputies.
 */
#include "server/forms/form_detail.h"

#include "server/forms/action_refusal.h"
#include "runtime/questions.h"

#include <QCheckBox>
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
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

#include <climits>
#include <exception>

namespace rudivi::server {

namespace {

// File dialog filter for portraits: common image formats first, then all files.
const QString kPictureFilter = QStringLiteral("Изображения (*.jpg *.jpeg *.png *.bmp);;Все файлы (*)");
// Confirmation shown before "Новая карта" stores a copy of the record under the new card.
const QString kCopyWarning = QStringLiteral(
    "Будет создана копия этой записи с новой картой. Прежняя копия останется активной. Продолжить?");

QSpinBox* NumberField(QWidget* parent)
{
    auto* spin = new QSpinBox(parent);
    // Full int range, so a value from a record or the reader is never clamped by the box.
    spin->setRange(INT_MIN, INT_MAX); // the number fields have no limits
    return spin;
}

} // namespace

TformDetail::TformDetail(const registration::TCardReaderSettings& reader, TFacecut facecut, TDeputies* deputies,
                         QWidget* parent)
    : QDialog(parent), FReader(reader), FFacecut(std::move(facecut)), FDeputies(deputies)
{
    // The widgets must exist before the reader can deliver a card to them and before CheckReady
    // reads the fields.
    BuildControls();
    connect(&FReader, &registration::TCardReader::CardRead, this, &TformDetail::CardRead);
    FReader.OpenPort();
    // Shows the reader's state after the port was opened.
    StatusBar1->showMessage(FReader.StatusText());
    // Sets the initial state of "Готово" for the empty form.
    CheckReady();
}

TformDetail::~TformDetail() = default;

void TformDetail::BuildControls()
{
    setWindowTitle(QStringLiteral("Депутат"));
    SpinEdit1 = NumberField(this);
    SpinEdit2 = NumberField(this);
    SpinEdit3 = NumberField(this);
    CheckBox2 = new QCheckBox(QStringLiteral("Активная"), this);
    // A new record starts active. SetRecord overwrites this when editing.
    CheckBox2->setChecked(true);
    CheckBox1 = new QCheckBox(QStringLiteral("Автоматическая обрезка"), this);
    Edit1 = new QLineEdit(this);
    Edit2 = new QLineEdit(this);
    Edit3 = new QLineEdit(this);
    Memo1 = new QPlainTextEdit(this);
    Image1 = new QLabel(this);
    // Large portrait preview at 420×420. The smaller label below shows the big photo, so the
    // preview sizes do not follow the field names.
    Image1->setFixedSize(420, 420);
    Image1->setScaledContents(true);
    Image1->setFrameShape(QFrame::Box);
    Image2 = new QLabel(this);
    Image2->setFixedSize(105, 105);
    Image2->setScaledContents(true);
    Image2->setFrameShape(QFrame::Box);
    ButtonLoad = new QPushButton(QStringLiteral("Загрузить"), this);
    ButtonBigPhoto = new QPushButton(QStringLiteral("Большое фото"), this);
    ButtonOk = new QPushButton(QStringLiteral("Готово"), this);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    ButtonNewCard = new QPushButton(QStringLiteral("Новая карта"), this);
    StatusBar1 = new QStatusBar(this);

    auto* top = new QFormLayout;
    top->addRow(QStringLiteral("Карта"), SpinEdit1);
    top->addRow(QStringLiteral("Созыв"), SpinEdit3);
    top->addRow(QString(), CheckBox2);

    auto* names = new QGroupBox(QStringLiteral("По-русски"), this);
    auto* namesLayout = new QFormLayout(names);
    namesLayout->addRow(QStringLiteral("Фамилия"), Edit1);
    namesLayout->addRow(QStringLiteral("Имя"), Edit2);
    namesLayout->addRow(QStringLiteral("Отчество"), Edit3);

    auto* newCard = new QHBoxLayout;
    newCard->addWidget(new QLabel(QStringLiteral("Карта"), this));
    newCard->addWidget(SpinEdit2, 1);
    newCard->addWidget(ButtonNewCard);

    auto* left = new QVBoxLayout;
    left->addLayout(top);
    left->addWidget(names);
    left->addWidget(new QLabel(QStringLiteral("Дополнительная информация"), this));
    left->addWidget(Memo1, 1);
    left->addLayout(newCard);

    auto* pictureButtons = new QHBoxLayout;
    pictureButtons->addWidget(ButtonLoad);
    pictureButtons->addWidget(ButtonBigPhoto);
    pictureButtons->addWidget(Image2);
    auto* right = new QVBoxLayout;
    right->addWidget(Image1);
    right->addWidget(CheckBox1);
    right->addLayout(pictureButtons);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);

    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);

    // Disabled until CheckReady finds the fields acceptable. As the default button it also accepts
    // the dialog on Enter once enabled.
    ButtonOk->setEnabled(false);
    ButtonOk->setDefault(true);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonLoad, &QPushButton::clicked, this, &TformDetail::ButtonLoadClick);
    connect(ButtonBigPhoto, &QPushButton::clicked, this, &TformDetail::ButtonBigPhotoClick);
    connect(ButtonNewCard, &QPushButton::clicked, this, &TformDetail::ButtonNewCardClick);

    // "Готово" follows every field, the names included.
    for (QSpinBox* spin : {SpinEdit1, SpinEdit2, SpinEdit3})
        connect(spin, &QSpinBox::valueChanged, this, &TformDetail::CheckReady);
    for (QLineEdit* edit : {Edit1, Edit2, Edit3})
        connect(edit, &QLineEdit::textChanged, this, &TformDetail::CheckReady);
}

void TformDetail::SetRecord(const TDeputyRecord& record)
{
    // Setting these widgets fires CheckReady repeatedly on half-filled fields, so the final call
    // at the end decides the real state.
    SpinEdit1->setValue(record.card);
    SpinEdit3->setValue(record.convocation);
    CheckBox2->setChecked(record.active);
    Edit1->setText(record.surname);
    Edit2->setText(record.name);
    Edit3->setText(record.secName);
    Memo1->setPlainText(record.information);
    FPhoto = record.photo;
    ShowPicture(Image1, FPhoto);
    // A record without a big photo leaves an empty buffer, and ShowPicture then clears the small
    // label.
    FBigPhoto = record.bigphoto.value_or(QByteArray());
    ShowPicture(Image2, FBigPhoto);
    CheckReady();
}

TDeputyForm TformDetail::Fields() const
{
    TDeputyForm form;
    form.card = SpinEdit1->value();
    form.surname = Edit1->text();
    form.name = Edit2->text();
    form.secName = Edit3->text();
    form.active = CheckBox2->isChecked();
    form.information = Memo1->toPlainText();
    // The portraits come from the byte buffers, not from the labels' pixmaps, so the stored bytes
    // are exactly the file or cropped image that was loaded.
    form.photo = FPhoto;
    form.bigphoto = FBigPhoto;
    form.convocation = SpinEdit3->value();
    return form;
}

void TformDetail::CheckReady()
{
    ButtonOk->setEnabled(DetailReady(Fields()));
}

void TformDetail::CardRead(int card)
{
    // A card is read into the new card box only while that box has the focus. Otherwise it becomes
    // the record's own card.
    QSpinBox* target = SpinEdit2->hasFocus() ? SpinEdit2 : SpinEdit1;
    target->setValue(card);
}

void TformDetail::ButtonLoadClick()
{
    LoadPortrait(FPhoto, Image1, kPortraitSize);
}

void TformDetail::ButtonBigPhotoClick()
{
    LoadPortrait(FBigPhoto, Image2, kBigPortraitSize);
}

void TformDetail::LoadPortrait(QByteArray& target, QLabel* image, int size)
{
    // Cancelling the file dialog returns an empty name, and then nothing changes.
    TFileQuestion question;
    question.mode = TFileQuestion::TMode::Open;
    question.filter = kPictureFilter;
    const QString file = Questions().ChooseFile(question);
    if (file.isEmpty())
        return;

    QByteArray bytes;
    // With "Автоматическая обрезка" checked, the file goes through Facecut at the given size. If
    // cropping fails, the portrait is kept and only a warning is shown.
    if (CheckBox1->isChecked()) {
        QString error;
        const std::optional<QByteArray> cropped = CropWithFacecut(FFacecut, file, size, error);
        if (!cropped) {
            ShowMessage(QStringLiteral("Фотография не обрезана, портрет не изменён: ") + error, TMsgKind::Warning);
            return;
        }
        bytes = *cropped;
    } else {
        QFile f(file);
        // An unreadable file leaves bytes empty, which the check below reports as an error.
        if (f.open(QIODevice::ReadOnly))
            bytes = f.readAll();
    }
    // The bytes must decode as an image before they replace the target, so a bad file never
    // overwrites a good portrait.
    if (bytes.isEmpty() || QImage::fromData(bytes).isNull()) {
        ShowMessage(QStringLiteral("Не удалось загрузить изображение ") + file, TMsgKind::Error);
        return;
    }
    target = bytes;
    ShowPicture(image, target);
    CheckReady();
}

void TformDetail::ShowPicture(QLabel* image, const QByteArray& bytes)
{
    QPixmap pixmap;
    // Empty bytes produce a null pixmap, which clears the label.
    if (!bytes.isEmpty())
        pixmap.loadFromData(bytes);
    image->setPixmap(pixmap);
}

void TformDetail::ButtonNewCardClick()
{
    // Needs a positive new card and a deputies store. Otherwise the button silently does nothing.
    if (SpinEdit2->value() <= 0 || !FDeputies)
        return;
    // Cancel is the default answer, so only an explicit "Yes" goes on.
    if (MessageDlg(kCopyWarning, TMsgKind::Warning, {TMsgButton::Yes, TMsgButton::Cancel}, TMsgButton::Cancel) !=
        TMsgButton::Yes)
        return;
    // The copy takes every current field, including unsaved edits, but gets the new card and is
    // always active. The form's own fields stay as they were.
    TDeputyForm copy = Fields();
    copy.card = SpinEdit2->value();
    copy.active = true;
    try {
        FDeputies->NewDeputate(copy);
    } catch (const std::exception& e) {
        // The store's refusal is reported under the button's caption, and the "Готово" message is
        // skipped.
        ReportRefusal(ButtonNewCard->text(), e);
        return;
    }
    ShowMessage(QStringLiteral("Готово"));
}

} // namespace rudivi::server

/*
 * Drives Invite's main window as a clerk would, through the fixture's scripted dialog and
 * questions. Results are checked in the database, the grid, the picture label and status panel 1,
 * which holds the guest count. The tests cover a new guest's default dates and cancelling, and
 * photos stored as JPEG and kept across edits even when they do not decode. They also cover the
 * grid's date format, the organisation list, deletion with its question from both button and key,
 * cropping and its failure, and a database path that cannot be opened.
 */
#include "registration/invite/tests/invite_form_fixture.h"

#include "registration/desk/desk_status_bar.h"

#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace rudivi::invite {
namespace {

using testing::InviteFormTest;
using testing::IsJpeg;
using testing::WritePicture;

TEST_F(InviteFormTest, ANewGuestGetsTodayAndTwelveMonthsAndNoPhotoIsNull)
{
    TformMain& form = Open();
    // The title starts with the program name and a version in parentheses.
    EXPECT_TRUE(form.windowTitle().startsWith("Пригласительный (v")) << form.windowTitle().toStdString();
    EXPECT_EQ(form.StatusBar()->PanelText(1), "Всего:0");
    // With no guest there is nothing to print.
    EXPECT_FALSE(form.findChild<QPushButton*>("btnPrint")->isEnabled());

    QDate begin, end;
    // The date pickers are read as the dialog opens, before anything is typed, so they hold the
    // defaults.
    form.SetRunDetail([&](TformDetail& dialog) {
        begin = dialog.findChild<QDateEdit*>("DateTimePicker1")->date();
        end = dialog.findChild<QDateEdit*>("DateTimePicker2")->date();
        // A new guest's organisation box starts with placeholder text.
        EXPECT_EQ(dialog.findChild<QComboBox*>("ComboBox1")->currentText(), "Новая организация");
        EXPECT_EQ(dialog.windowTitle(), "Приглашенный");
        dialog.findChild<QLineEdit*>("Edit1")->setText("Петров");
        return true;
    });
    form.btnNewClick();
    EXPECT_EQ(begin, QDate::currentDate());
    // The end is twelve months on from today.
    EXPECT_EQ(end, QDate::currentDate().addMonths(12));
    EXPECT_EQ(form.StatusBar()->PanelText(1), "Всего:1");
    ASSERT_TRUE(form.CurrentRow());
    // No photo was chosen, so the row holds NULL and the label shows nothing.
    EXPECT_FALSE(form.Database().Read(*form.CurrentRow())->photo.has_value());
    EXPECT_TRUE(form.findChild<QLabel*>("Image1")->pixmap().isNull());
    // Once a row is current, editing, deleting and printing are enabled.
    for (const char* button : {"btnEdit", "btnDelete", "btnPrint"})
        EXPECT_TRUE(form.findChild<QPushButton*>(button)->isEnabled()) << button;

    // A callback returning false is the dialog's cancel.
    form.SetRunDetail([](TformDetail&) { return false; });
    form.btnNewClick();
    EXPECT_EQ(form.StatusBar()->PanelText(1), "Всего:1") << "\"Отмена\" adds nothing";
}

TEST_F(InviteFormTest, APngPhotoIsStoredAsJpegAndShown)
{
    TformMain& form = Open();
    const QString png = FDir.filePath("photo.png");
    // 300×400 pure red, so the centre of the shown picture can be told from any other colour.
    ASSERT_TRUE(WritePicture(png, {300, 400}, Qt::red, "PNG"));
    AddGuest(form, "Минфин", "Орлова", png);
    ASSERT_TRUE(form.CurrentRow());
    const std::optional<QByteArray> stored = form.Database().Read(*form.CurrentRow())->photo;
    ASSERT_TRUE(stored);
    EXPECT_TRUE(IsJpeg(*stored));
    const QPixmap shown = form.findChild<QLabel*>("Image1")->pixmap();
    ASSERT_FALSE(shown.isNull());
    // JPEG is lossy, so the centre is checked within margins rather than as exact red.
    const QColor centre = shown.toImage().pixelColor(shown.width() / 2, shown.height() / 2);
    EXPECT_GT(centre.red(), 200);
    EXPECT_LT(centre.green(), 60);

    // Editing without a new photo keeps the stored one.
    form.SetRunDetail([](TformDetail& dialog) {
        // The edit dialog opens already holding the stored picture.
        EXPECT_TRUE(dialog.HasPicture());
        dialog.findChild<QLineEdit*>("Edit1")->setText("Орлова-Петрова");
        return true;
    });
    form.btnEditClick();
    EXPECT_EQ(form.Database().Read(*form.CurrentRow())->surname, "Орлова-Петрова");
    EXPECT_TRUE(form.Database().Read(*form.CurrentRow())->photo);
}

TEST_F(InviteFormTest, EditingAGuestWhosePhotoDoesNotDecodeKeepsItsBytes)
{
    // Bytes that do not decode as a picture, written directly so the form meets them on opening.
    const QByteArray spoilt = QByteArray("BM\x10\x00") + " a picture cut short";
    {
        // A separate TInviteDb writes the row. Leaving the block destroys it before the form opens
        // the same file.
        TInviteDb db;
        QString error;
        ASSERT_TRUE(db.Open(Options().databaseFile, error)) << error.toStdString();
        TGuestRecord guest;
        guest.surname = QStringLiteral("Орлова");
        guest.dateBegin = QDate(2026, 3, 1);
        guest.dateEnd = QDate(2027, 3, 1);
        guest.photo = spoilt;
        ASSERT_TRUE(db.Append(guest));
    }
    TformMain& form = Open();
    ASSERT_TRUE(form.CurrentRow());
    // An undecodable photo shows no picture, yet its row is still current.
    EXPECT_TRUE(form.findChild<QLabel*>("Image1")->pixmap().isNull()) << "nothing to show";
    form.SetRunDetail([](TformDetail& dialog) {
        dialog.findChild<QLineEdit*>("Edit1")->setText("Орлова-Петрова");
        return true;
    });
    form.btnEditClick();
    const std::optional<TGuestRecord> edited = form.Database().Read(*form.CurrentRow());
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->surname, "Орлова-Петрова");
    ASSERT_TRUE(edited->photo) << "the stored photo is not written as NULL";
    // The bytes are compared exactly, not just checked for presence.
    EXPECT_EQ(*edited->photo, spoilt);

    // A new photo chosen in the dialog does replace it.
    const QString png = FDir.filePath("new.png");
    ASSERT_TRUE(WritePicture(png, {60, 80}, Qt::blue, "PNG"));
    // Queued for the file question that Button2Click raises inside the dialog.
    FQuestions->AnswerFile(png);
    form.SetRunDetail([](TformDetail& dialog) {
        dialog.Button2Click();
        return true;
    });
    form.btnEditClick();
    const std::optional<QByteArray> replaced = form.Database().Read(*form.CurrentRow())->photo;
    ASSERT_TRUE(replaced);
    EXPECT_TRUE(IsJpeg(*replaced));
    // Without cropping, the new picture keeps its 60×80 size.
    EXPECT_EQ(QImage::fromData(*replaced).size(), QSize(60, 80));
}

TEST_F(InviteFormTest, TheGridShowsDatesAsTheDeskWritesThem)
{
    TformMain& form = Open();
    AddGuest(form, "Дума", "Первый");
    // Columns are found by header title, so the test does not depend on column order.
    const QAbstractItemModel* model = form.Grid()->model();
    ASSERT_EQ(model->rowCount(), 1);
    int begin = -1, end = -1;
    for (int column = 0; column < model->columnCount(); ++column) {
        const QString title = model->headerData(column, Qt::Horizontal).toString();
        if (title == "Начало")
            begin = column;
        if (title == "Окончание")
            end = column;
    }
    ASSERT_GE(begin, 0);
    ASSERT_GE(end, 0);
    // Dates show as day, month and four-digit year separated by dots.
    EXPECT_EQ(model->index(0, begin).data().toString(), QDate::currentDate().toString("dd.MM.yyyy"));
    EXPECT_EQ(model->index(0, end).data().toString(),
              DefaultPeriod(QDate::currentDate()).end.toString("dd.MM.yyyy"));
}

TEST_F(InviteFormTest, TheOrganisationListOffersEachOnceSorted)
{
    TformMain& form = Open();
    // Two Совет rows give one entry in the list.
    for (const char* organization : {"Совет", "Дума", "Совет", "Администрация"})
        AddGuest(form, organization, "Гость");
    QStringList offered;
    form.SetRunDetail([&](TformDetail& dialog) {
        auto* combo = dialog.findChild<QComboBox*>("ComboBox1");
        for (int i = 0; i < combo->count(); ++i)
            offered.append(combo->itemText(i));
        // The list shows up to 20 entries before it scrolls.
        EXPECT_EQ(combo->maxVisibleItems(), 20);
        // Returning false cancels, so reading the list adds no guest.
        return false;
    });
    form.btnNewClick();
    EXPECT_EQ(offered, (QStringList{"Администрация", "Дума", "Совет"}));
}

TEST_F(InviteFormTest, DeleteAsksFirstAlsoFromTheDeleteKey)
{
    TformMain& form = Open();
    AddGuest(form, "Дума", "Первый");
    AddGuest(form, "Дума", "Второй");
    // The key press must reach the focused grid.
    form.Grid()->setFocus();

    // Each answer is queued before the action that asks for it.
    FQuestions->AnswerButton(TMsgButton::No);
    QTest::keyClick(form.Grid(), Qt::Key_Delete);
    ASSERT_EQ(FQuestions->Asked().size(), 1);
    const TMessageQuestion& asked = FQuestions->Asked().back().message;
    EXPECT_EQ(asked.text, "Удалить запись?");
    EXPECT_EQ(asked.buttons, (QList<TMsgButton>{TMsgButton::Yes, TMsgButton::No}));
    // No is the default button, so a plain Enter does not delete.
    EXPECT_EQ(asked.defaultButton, TMsgButton::No);
    EXPECT_EQ(form.StatusBar()->PanelText(1), "Всего:2");

    FQuestions->AnswerButton(TMsgButton::Yes);
    QTest::keyClick(form.Grid(), Qt::Key_Delete);
    EXPECT_EQ(form.StatusBar()->PanelText(1), "Всего:1");
    FQuestions->AnswerButton(TMsgButton::Yes);
    // The button asks the same question and removes the last guest.
    form.btnDeleteClick();
    EXPECT_EQ(form.StatusBar()->PanelText(1), "Всего:0");
    // With no guest left there is nothing to delete.
    EXPECT_FALSE(form.findChild<QPushButton*>("btnDelete")->isEnabled());
}

TEST_F(InviteFormTest, FacecutCropsAPortraitInAFolderWithBlanks)
{
    // Blanks and Cyrillic in the folder and file names check that the path reaches the cropping
    // program whole.
    QTemporaryDir spaced(QDir::tempPath() + "/с пробелами XXXXXX");
    ASSERT_TRUE(spaced.isValid());
    const QString portrait = spaced.filePath("портрет гостя.png");
    ASSERT_TRUE(WritePicture(portrait, {600, 800}, Qt::darkCyan, "PNG"));
    TformMain& form = Open();
    AddGuest(form, "Дума", "Обрезанный", portrait, true);
    ASSERT_TRUE(form.CurrentRow());
    const std::optional<QByteArray> stored = form.Database().Read(*form.CurrentRow())->photo;
    ASSERT_TRUE(stored) << "Facecut's picture is stored";
    EXPECT_TRUE(IsJpeg(*stored));
    // The cropped picture is kPhotoSize on both sides, whatever the size of the 600×800 source.
    EXPECT_EQ(QImage::fromData(*stored).size(), QSize(kPhotoSize, kPhotoSize));
    // No question arose that the test had not scripted.
    EXPECT_EQ(FQuestions->Unscripted(), 0) << "no message";
}

TEST_F(InviteFormTest, NoPictureFromFacecutIsToldAndTheDialogKeepsItsPicture)
{
    const QString photo = FDir.filePath("photo.png");
    ASSERT_TRUE(WritePicture(photo, {100, 100}, Qt::yellow, "PNG"));
    // The cropping program's path points into a folder that does not exist.
    TformMain& form = Open(Options(FDir.filePath("missing/Facecut")));
    // One file answer for each of the two Button2Click calls in the dialog.
    FQuestions->AnswerFile(photo);
    FQuestions->AnswerFile(photo);
    QByteArray before;
    bool kept = false;
    form.SetRunDetail([&](TformDetail& dialog) {
        dialog.Button2Click(); // without cropping: loaded
        before = dialog.Picture();
        dialog.findChild<QCheckBox*>("CheckBox1")->setChecked(true);
        dialog.Button2Click(); // Facecut missing
        // The failed crop must leave the loaded picture unchanged and not empty.
        kept = dialog.Picture() == before && !before.isEmpty();
        return false;
    });
    form.btnNewClick();
    EXPECT_TRUE(kept);
    ASSERT_FALSE(FQuestions->Asked().isEmpty());
    const auto& told = FQuestions->Asked().back();
    EXPECT_EQ(told.kind, TScriptedQuestions::TKind::Message);
    // The last message says that the photograph was not changed.
    EXPECT_TRUE(told.message.text.contains("Фотография не изменена")) << told.message.text.toStdString();
}

TEST_F(InviteFormTest, ADatabaseThatCannotOpenEndsTheStart)
{
    TInviteOptions options = Options();
    QFile blocker(FDir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A file stands where the folder must be, so the database cannot be created under it.
    options.databaseFile = FDir.filePath("blocker/invite.db"); // a file where the folder should be
    TformMain form(options);
    // FormCreate reports false, which ends the start.
    EXPECT_FALSE(form.FormCreate());
}

} // namespace
} // namespace rudivi::invite

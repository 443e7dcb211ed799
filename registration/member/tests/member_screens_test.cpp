// The desk's windows on two offscreen monitors: fitting to the monitors, the
// photo frame, the status bar and grid colours, the dialogs, the lists
// printed to PDF, and the end through the second window.
#include "controls/forms/glass_btn.h"
#include "controls/reportlayer/forms/qt_report_output.h"
#include "controls/reportlayer/tests/pdf_read.h"
#include "controls/tests/with_preview.h"
#include "registration/desk/desk_status_bar.h"
#include "registration/member/app/form_dialogs.h"
#include "registration/member/app/form_photo.h"
#include "registration/member/tests/member_fixture.h"
#include "registration/member/tests/member_rig.h"
#include "runtime/cp1251.h"
#include "runtime/myinifiles.h"
#include "runtime/numbers.h"
#include "testing/cups/cups_queue.h"
#include "testing/display/test_display.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>

#include <cmath>

namespace rudivi::member::testing {
namespace {

// Each test gets a fresh rig and a fresh copy of the fixture database, so tests share no settings,
// answers, reports or registrations. The rig is built after the display test's own set-up and
// dropped before its tear-down.
class MemberScreens : public rudivi::testing::TDisplayTest {
protected:
    // The order matters: the display comes first, then the rig, and only then the database. The
    // database file lives in the rig's temporary folder, which does not exist until the rig does,
    // and it must be written before any test calls Start, which opens it.
    void SetUp() override
    {
        TDisplayTest::SetUp();
        FRig = std::make_unique<TMemberRig>();
        WriteFixture(FRig->Folder() + QStringLiteral("Data/member.db"));
    }
    void TearDown() override
    {
        // The rig goes first. Its destructor deletes the main window and puts back the previous
        // questions and report output while the display is still up; TDisplayTest::TearDown then
        // follows.
        FRig.reset();
        TDisplayTest::TearDown();
    }
    TformMain& Form() { return *FRig->form; }
    // Writes a solid-colour JPEG of the given size where PhotoFile names the card's photo. The
    // Photo folder is made first because QImage::save creates no folders. The ASSERT only ends
    // this helper, not the calling test.
    void SavePhoto(int card, int width, int height, const QColor& colour = Qt::darkBlue)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        QDir().mkpath(FRig->Folder() + QStringLiteral("Photo"));
        ASSERT_TRUE(image.save(PhotoFile(FRig->Folder(), card), "JPEG"));
    }
    std::unique_ptr<TMemberRig> FRig;
};

TEST_F(MemberScreens, BothWindowsFillTheirMonitors)
{
    ASSERT_TRUE(FRig->Start());
    FRig->Show();
    // The scale is the monitor's 1920 over the design's 1783, about 1.0768; the next line pins the
    // same value to four places.
    EXPECT_NEAR(Form().Scale(), 1920.0 / 1783.0, 1e-6);
    EXPECT_NEAR(Form().Scale(), 1.0768, 1e-4);
    EXPECT_EQ(Form().StatusBar1->TextSize(), 11);
    EXPECT_EQ(Form().StatusBar1->PanelWidth(0), 283); // 263 x 1.0768
    // Its frame fills the monitor, title bar and borders inside it.
    EXPECT_EQ(Form().frameGeometry(), QRect(0, 0, 1920, 1080));
    // With two monitors, the photo window goes to monitor 1 and starts where the main monitor's
    // 1920 pixels end.
    EXPECT_EQ(Form().Monitors().photo, 1);
    EXPECT_TRUE(Form().Photo()->isVisible());
    EXPECT_EQ(Form().Photo()->geometry(), QRect(1920, 0, 1920, 1080));
    EXPECT_EQ(Form().Photo()->Label1->text(), QStringLiteral("Система ЮКС Rudivi"));
    EXPECT_EQ(Form().Photo()->lbStatus->text(), QStringLiteral("Ожидание"));
    // 12 x 1.0768 = 12.92, which rounds to 13 points.
    EXPECT_EQ(Form().btnRegist->font().pointSize(), 13); // 12 x 1.0768
}

// The card field shows its designed nine zeros until a card is read; they
// are no card: "Зарегистрировать" still asks for one. A registration by
// hand then empties the field.
TEST_F(MemberScreens, TheCardFieldShowsItsDesignedTextUntilACardIsRead)
{
    ASSERT_TRUE(FRig->Start());
    FRig->Show();
    EXPECT_EQ(Form().lbCard->text(), QStringLiteral("000000000"));
    // The count is taken first so the check at the end can show that the click without a card
    // registered nobody.
    const int registered = Form().Db().CountRegistered();
    // With only the designed zeros in the field, the click asks for a card with kReadCardText
    // instead of registering.
    Form().btnRegistClick();
    ASSERT_FALSE(FRig->questions->Asked().isEmpty());
    EXPECT_EQ(FRig->questions->Asked().back().message.text, QString::fromUtf8(kReadCardText));
    EXPECT_EQ(Form().lbCard->text(), QStringLiteral("000000000"));
    EXPECT_EQ(Form().Db().CountRegistered(), registered) << "nobody registered";
    // A card read through the desk replaces the zeros with the card as nine digits.
    Form().Desk().CardMessage(kIvanov);
    EXPECT_EQ(Form().lbCard->text(), QStringLiteral("000001001"));
    // This second click has a card to register, and it empties the field.
    Form().btnRegistClick();
    EXPECT_EQ(Form().lbCard->text(), QString());
}

TEST_F(MemberScreens, APortraitPhotoKeepsItsProportionsCentredInTheFrame)
{
    ASSERT_TRUE(FRig->Start());
    // A 400 x 600 photo is scaled to the frame's height of 630, so its width becomes 630 x 400 /
    // 600 = 420.
    SavePhoto(kIvanov, 400, 600);
    Form().ImageUpdate(kIvanov);
    EXPECT_EQ(Form().Image1->height(), 630);
    EXPECT_EQ(Form().Image1->width(), 420);
    const QRect shape = Form().Shape1->geometry();
    // The photo is centred horizontally: half of the frame's spare width, (width − 420) / 2, is
    // added to the frame's left edge.
    EXPECT_EQ(Form().Image1->x(), (shape.width() - 420) / 2 + shape.left());
    EXPECT_FALSE(Form().Image1->pixmap().isNull());
    // A card with no photo file clears the picture, so a previous deputy's photo does not stay on
    // screen.
    Form().ImageUpdate(kPetrov); // no file
    EXPECT_TRUE(Form().Image1->pixmap().isNull());
    // A source of zero height gives no placement at all, rather than a size.
    EXPECT_FALSE(PhotoPlacement(QSize(400, 0), shape, 0, 630).has_value());
}

TEST_F(MemberScreens, StatusPanelColours)
{
    struct TCase {
        int panel;
        const char* text;
        const char* address;
        int registered;
        std::optional<TColor> colour;
    };
    // Panel 0, the clock, always has its own colour. Panel 1 is green only when its text is the
    // server address, and red for "Нет связи" or "Автономно". Panel 2 is green for any port path
    // and red for "Нет картридера" or an empty text. Panel 3 turns from red to green between 67
    // and 68 registered. Panel 4 has no colour while empty.
    const TCase cases[] = {
        {0, "12:00:00, 16.12.26", "", 0, kClockColor},
        {1, "10.77.0.1", "10.77.0.1", 0, kLightGreen},
        {1, "Нет связи", "10.77.0.1", 0, kLightRed},
        {1, "Автономно", "", 0, kLightRed},
        {2, "/dev/ttyUSB0", "", 0, kLightGreen},
        {2, "/tmp/port", "", 0, kLightGreen},
        {2, "Нет картридера", "", 0, kLightRed},
        {2, "", "", 0, kLightRed},
        {3, "", "", 67, kLightRed},
        {3, "", "", 68, kLightGreen},
        {4, "", "", 0, std::nullopt},
        {4, "отправлено", "", 0, kLightGreen},
        {4, "не отправлено", "", 0, kLightRed},
    };
    // Each failure prints the panel, text and count, so the failing case can be found in the
    // table.
    for (const TCase& c : cases)
        EXPECT_EQ(PanelColor(c.panel, QString::fromUtf8(c.text), QString::fromUtf8(c.address), c.registered),
                  c.colour)
            << c.panel << " " << c.text << " " << c.registered;
}

TEST_F(MemberScreens, GridShowsNullReasonRedAndEmptyReasonPlain)
{
    ASSERT_TRUE(FRig->Start());
    FRig->Show();
    QTableView* grid = Form().DBGrid1;
    // Row 0 is selected before the grab so that its blended colour is checked in the same picture
    // as the other rows.
    grid->setCurrentIndex(grid->model()->index(0, 1)); // Ivanov selected
    // One grab of the viewport serves all five rows. Each colour is sampled 3 pixels inside the
    // right edge of the name cell, halfway down, where the text leaves only the fill.
    const QImage image = grid->viewport()->grab().toImage();
    auto colourOf = [&](int row) {
        const QRect cell = grid->visualRect(grid->model()->index(row, 1));
        return image.pixelColor(cell.right() - 3, cell.center().y());
    };
    const QColor red = ColorFromBGR(kLightRed);
    const QColor green = ColorFromBGR(kLightGreen);
    EXPECT_EQ(colourOf(1), green);                     // Petrov, registered
    EXPECT_EQ(colourOf(2), red);                       // Sidorov, a reason
    EXPECT_NE(colourOf(3), red);                       // Smirnov, empty reason
    EXPECT_NE(colourOf(3), green);
    EXPECT_EQ(colourOf(4), red);                       // Smirnov, NULL reason
    // A selected row mixes the selection tint half and half with the row's own colour, here red
    // for Ivanov's missing reason.
    EXPECT_EQ(colourOf(0), ColorFromBGR(BlendColors(kSelectionTint, kLightRed, 0.5f))); // selected, NULL
    TDeputy empty;
    // Setting the reason to an empty string gives no colour, while a default TDeputy, whose reason
    // is left unset, gives red. This is the same distinction the grid shows for rows 3 and 4.
    empty.reason = QString();
    EXPECT_FALSE(GridCellColor(empty, false).has_value());
    EXPECT_EQ(GridCellColor(TDeputy{}, false), kLightRed);
}

// The grid's column titles are the desk's own words: the tablet computer's
// number as the status bar names it, and the deputy's name.
TEST_F(MemberScreens, TheGridsColumnTitlesAreRussian)
{
    ASSERT_TRUE(FRig->Start());
    const QAbstractItemModel* model = Form().DBGrid1->model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Комп."));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Фамилия Имя Отчество"));
}

TEST_F(MemberScreens, ACardShowsPhotoNameAndStatusOnTheSecondWindow)
{
    ASSERT_TRUE(FRig->Start());
    FRig->Show();
    SavePhoto(kIvanov, 400, 600);
    // The photo is saved before the card is read, so the second window finds it and shows it.
    Form().Desk().CardMessage(kIvanov);
    TformPhoto* photo = Form().Photo();
    // The name is shown over three lines, one word on each.
    EXPECT_EQ(photo->lbDeputate->text(), QStringLiteral("Иванов\nИван\nИванович"));
    EXPECT_EQ(photo->lbStatus->text(), QStringLiteral("Заберите планшетный компьютер"));
    EXPECT_EQ(photo->lbStatus->palette().color(QPalette::Window), ColorFromBGR(kLightYellow));
    EXPECT_FALSE(photo->Image1->pixmap().isNull());
    EXPECT_EQ(Form().lbCard->text(), QStringLiteral("000001001"));
    // Pictures of both windows for a person to look at, when asked for.
    if (const QString folder = qEnvironmentVariable("RUDIVI_MEMBER_GRAB_DIR"); !folder.isEmpty()) {
        Form().grab().save(folder + QStringLiteral("/member-main.png"));
        photo->grab().save(folder + QStringLiteral("/member-photo.png"));
    }
    // A card that is not in the fixture shows Label1, turns the status red and clears the photo
    // left by Ivanov.
    Form().Desk().CardMessage(kForeign);
    EXPECT_TRUE(Form().Label1->isVisible());
    EXPECT_EQ(photo->lbStatus->palette().color(QPalette::Window), ColorFromBGR(kLightRed));
    EXPECT_TRUE(photo->Image1->pixmap().isNull());
    // Texts from outside are shown as typed, never as markup.
    for (QWidget* window : {static_cast<QWidget*>(&Form()), static_cast<QWidget*>(photo)})
        for (QLabel* label : window->findChildren<QLabel*>())
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
}

TEST_F(MemberScreens, ClosingTheSecondWindowClosesTheMainWindow)
{
    ASSERT_TRUE(FRig->Start());
    FRig->Show();
    ASSERT_TRUE(Form().isVisible());
    // The photo window is closed directly, and the main window is expected to hide as well.
    Form().Photo()->close();
    EXPECT_FALSE(Form().isVisible());
}

TEST_F(MemberScreens, MonitorChoice)
{
    struct TCase {
        int configured, count, main, photo;
    };
    // A single monitor leaves no photo window (-1), whatever is configured. A configured number
    // outside the monitors, such as 5 or -1 with two monitors, falls back to main 0 and photo 1. A
    // valid number becomes the main monitor, and the photo monitor is picked among the others, as
    // each case states.
    const TCase cases[] = {{0, 1, 0, -1}, {1, 1, 0, -1}, {0, 2, 0, 1}, {1, 2, 1, 0},
                           {5, 2, 0, 1},  {-1, 2, 0, 1}, {2, 3, 2, 0}, {3, 4, 3, 2}};
    for (const TCase& c : cases) {
        const TMonitors m = ChooseMonitors(c.configured, c.count);
        EXPECT_EQ(m.main, c.main) << c.configured << "/" << c.count;
        EXPECT_EQ(m.photo, c.photo) << c.configured << "/" << c.count;
    }
}

TEST_F(MemberScreens, ReasonDialogTakesAStockReasonAndStoresEveryLine)
{
    QFile file(FRig->Folder() + QStringLiteral("Data/reason.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The stock reasons are stored in CP1251 with CR LF line ends, and each line becomes one item
    // in the combo box.
    file.write(ToCp1251(QStringLiteral("Болезнь\r\nКомандировка\r\n")));
    file.close();
    ASSERT_TRUE(FRig->Start());
    FRig->Show();
    // Row 0 holds Ivanov, whose reason is checked below.
    Form().Desk().SelectRow(0);
    // The scripted dialog types text with markup and an apostrophe, puts the cursor at its end,
    // and picks the second stock reason. The chosen reason is appended at the cursor together with
    // a CR LF.
    Form().SetRunDialog([](QDialog& dialog) {
        auto& edit = static_cast<TformEdit&>(dialog);
        EXPECT_EQ(edit.ComboBox1->count(), 2);
        EXPECT_EQ(edit.ComboBox1->maxVisibleItems(), 20);
        edit.Memo1->setPlainText(QStringLiteral("<b>д'Артаньян</b>: "));
        edit.Memo1->moveCursor(QTextCursor::End);
        edit.ComboBox1Click(1);
        return int(QDialog::Accepted);
    });
    // The reason is stored exactly as it was typed: markup, apostrophe and the trailing line end
    // all remain.
    Form().N1Click();
    EXPECT_EQ(Form().Db().Deputy(kIvanov)->reason, QStringLiteral("<b>д'Артаньян</b>: Командировка\r\n"));
    EXPECT_EQ(Form().Desk().Current()->card, kIvanov);

    // A rejected dialog leaves the stored reason as it was.
    Form().SetRunDialog([](QDialog&) { return int(QDialog::Rejected); });
    Form().N1Click();
    EXPECT_EQ(Form().Db().Deputy(kIvanov)->reason, QStringLiteral("<b>д'Артаньян</b>: Командировка\r\n"));
}

TEST_F(MemberScreens, DisplayTimesMeetingNameAndAboutBox)
{
    ASSERT_TRUE(FRig->Start());
    FRig->Show();
    // The wait dialog opens with 15 and 5, and allows at most 60 for the first value.
    Form().SetRunDialog([](QDialog& dialog) {
        auto& wait = static_cast<TformWait&>(dialog);
        EXPECT_EQ(wait.SpinEdit1->value(), 15);
        EXPECT_EQ(wait.SpinEdit2->value(), 5);
        EXPECT_EQ(wait.SpinEdit1->maximum(), 60);
        wait.SpinEdit1->setValue(20);
        wait.SpinEdit2->setValue(7);
        return int(QDialog::Rejected); // closed otherwise: the values count all the same
    });
    Form().N10Click();
    EXPECT_EQ(Form().Desk().Long, 20);
    EXPECT_EQ(Form().Desk().Short, 7);
    // The scripted answer feeds the input question that N11Click asks.
    FRig->questions->AnswerInput(QStringLiteral("Заседание д'Артаньяна"));
    Form().N11Click();
    EXPECT_EQ(Form().Desk().MeetingName, QStringLiteral("Заседание д'Артаньяна"));
    // N3Click shows the about box as a message, and its text begins with the program's name and
    // version.
    Form().N3Click();
    EXPECT_TRUE(FRig->questions->Asked().back().message.text.startsWith(QStringLiteral("Система ЮКС Rudivi (v")));
    Form().FormDestroy();
    TMyIniFile ini(FRig->Folder() + QStringLiteral("Member.cfg"));
    const TMemberSettings s = ReadMemberSettings(ini);
    EXPECT_EQ(s.session, QStringLiteral("Заседание д'Артаньяна"));
    EXPECT_EQ(s.longSeconds, 20);
    EXPECT_EQ(s.shortSeconds, 7);
    EXPECT_EQ(s.ntpServer, QStringLiteral("127.0.0.1"));
}

TEST_F(MemberScreens, ListsPrintTheMeetingAndTheRightDeputies)
{
    ASSERT_TRUE(FRig->Start());
    FRig->Show();
    Form().Desk().MeetingName = QStringLiteral("12-е заседание д'Артаньяна");
    // The rig's PDF output writes each list to printer.pdf, and every print overwrites the
    // previous one, so the text is read after each list.
    Form().PrintList(TList::Entrance);
    QString text = report::testing::PdfText(FRig->PdfFile());
    EXPECT_TRUE(text.contains(QStringLiteral("12-е заседание д'Артаньяна"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Петров Петр Петрович")));
    EXPECT_TRUE(text.contains(QStringLiteral("зарегистрирован")));
    // The fixture has five deputies; four of them are absent in the list below.
    EXPECT_TRUE(text.contains(QStringLiteral("Всего депутатов: 5")));

    Form().PrintList(TList::Absent);
    text = report::testing::PdfText(FRig->PdfFile());
    EXPECT_TRUE(text.contains(QStringLiteral("Отсутствующие депутаты")));
    EXPECT_TRUE(text.contains(QStringLiteral("Сидоров Сидор Сидорович")));
    EXPECT_TRUE(text.contains(QStringLiteral("болен")));
    EXPECT_FALSE(text.contains(QStringLiteral("Петров")));
    EXPECT_TRUE(text.contains(QStringLiteral("Отсутствуют: 4")));

    // N12 sends its list to the preview, and N7 sends its list to the designer. Each is recorded
    // once by the rig's output.
    Form().N12->trigger();
    EXPECT_EQ(FRig->output->Previewed().size(), 1u);
    Form().N7->trigger();
    ASSERT_EQ(FRig->output->Designed().size(), 1);
    EXPECT_TRUE(FRig->output->Designed()[0].contains(QStringLiteral("Отсутствующие депутаты")));

    // Without its template the entrance list cannot be made. The button then asks exactly one
    // message, and the grid is enabled again after the failure.
    QFile::remove(FRig->Folder() + QStringLiteral("Reports/entrance.report"));
    const qsizetype asked = FRig->questions->Asked().size();
    Form().GlassBtnA1->OnClick(Form().GlassBtnA1);
    ASSERT_EQ(FRig->questions->Asked().size(), asked + 1);
    EXPECT_EQ(FRig->questions->Asked().back().message.text,
              QStringLiteral("Отчет не создан. Повторите через меню \"Отчеты\""));
    EXPECT_TRUE(Form().DBGrid1->isEnabled());
}

TEST_F(MemberScreens, WithoutADefaultPrinterTheListsGoToThePreviewOrAPdfFile)
{
    ASSERT_TRUE(FRig->Start());
    FRig->Show();
    // A PDF output made without a file stands for a desk with no default printer. The raw pointer
    // is kept for the checks, while ownership passes to SetReportOutput.
    auto* noPrinter = new report::TPdfReportOutput; // no default printer
    // rigs holds the rig's own output until the end of the test, when it is put back.
    std::unique_ptr<report::TReportOutput> rigs = report::SetReportOutput(std::unique_ptr<report::TReportOutput>(noPrinter));

    // "Да" on the printer question sends the list to the preview.
    FRig->questions->AnswerButton(TMsgButton::Yes);
    Form().GlassBtnA1->OnClick(Form().GlassBtnA1);
    const TMessageQuestion asked = FRig->questions->Asked().back().message;
    EXPECT_TRUE(asked.text.startsWith(QStringLiteral("Принтер по умолчанию не найден."))) << asked.text.toStdString();
    EXPECT_EQ(asked.buttons, (QList<TMsgButton>{TMsgButton::Yes, TMsgButton::No, TMsgButton::Cancel}));
    ASSERT_EQ(noPrinter->Previewed().size(), 1u) << "\"Да\": the preview, where a printer or a file is chosen";
    EXPECT_TRUE(noPrinter->Previewed()[0].front().Texts(0).join('\n').contains(QStringLiteral("Петров Петр Петрович")));

    const QString pdf = FRig->Folder() + QStringLiteral("absent.pdf");
    // "Нет" leads to a save question that proposes the list's title as the file name. The scripted
    // answer chooses where the PDF is written, and the preview is not used.
    FRig->questions->AnswerButton(TMsgButton::No);
    FRig->questions->AnswerFile(pdf);
    Form().GlassBtnA2->OnClick(Form().GlassBtnA2);
    const TScriptedQuestions::TAsked& file = FRig->questions->Asked().back();
    EXPECT_EQ(file.kind, TScriptedQuestions::TKind::File);
    EXPECT_EQ(file.file.mode, TFileQuestion::TMode::Save);
    EXPECT_EQ(file.file.fileName, QStringLiteral("Отсутствующие депутаты.pdf"));
    const QString text = report::testing::PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Сидоров Сидор Сидорович"))) << text.toStdString();
    EXPECT_EQ(noPrinter->Previewed().size(), 1u);

    const qsizetype before = FRig->questions->Asked().size();
    // "Отмена" ends after the printer question, and neither a preview nor a file is made.
    FRig->questions->AnswerButton(TMsgButton::Cancel);
    Form().GlassBtnA1->OnClick(Form().GlassBtnA1);
    EXPECT_EQ(FRig->questions->Asked().size(), before + 1) << "cancelled: nothing more is asked";
    EXPECT_EQ(noPrinter->Previewed().size(), 1u);
    // Unscripted is zero when every question asked had a scripted answer.
    EXPECT_EQ(FRig->questions->Unscripted(), 0);
    EXPECT_TRUE(Form().DBGrid1->isEnabled());
    report::SetReportOutput(std::move(rigs));
}

// The lists on the default CUPS queue, as on a desk with a printer: the
// button prints at once, the menu's preview prints with its "Печать"; the
// PDF the queue wrote names the deputies of each list.
TEST_F(MemberScreens, ListsPrintOnTheDefaultQueueAtOnceAndFromThePreview)
{
    // The test command must provide its own CUPS, which writes printed jobs out as PDF files.
    ASSERT_FALSE(rudivi::testing::CupsPdfFolder().isEmpty()) << "the test command's private CUPS";
    ASSERT_TRUE(FRig->Start());
    FRig->Show();
    // The Qt output prints to the real default queue instead of the rig's PDF file.
    std::unique_ptr<report::TReportOutput> rigs = report::SetReportOutput(std::make_unique<report::forms::TQtReportOutput>());

    // The job watcher is made just before the print it waits for. WaitForPdf then returns the PDF
    // whose text holds the given line, or an empty path.
    const rudivi::testing::TCupsJobs atOnce;
    Form().GlassBtnA1->OnClick(Form().GlassBtnA1);
    const QString entrance = atOnce.WaitForPdf(QStringLiteral("Всего депутатов: 5"));
    ASSERT_FALSE(entrance.isEmpty()) << "the queue wrote the registration list";
    EXPECT_TRUE(report::testing::PdfText(entrance).contains(QStringLiteral("Петров Петр Петрович")));

    const rudivi::testing::TCupsJobs previewed;
    // PrintFromPreview opens the preview through the menu item and presses its print button.
    ASSERT_TRUE(controls::testing::PrintFromPreview([&] { Form().N6->trigger(); }));
    const QString absent = previewed.WaitForPdf(QStringLiteral("Отсутствуют: 4"));
    ASSERT_FALSE(absent.isEmpty()) << "the queue wrote the list of absent deputies";
    const QString text = report::testing::PdfText(absent);
    EXPECT_TRUE(text.contains(QStringLiteral("Сидоров Сидор Сидорович"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Петров")));
    EXPECT_EQ(FRig->questions->Unscripted(), 0);
    report::SetReportOutput(std::move(rigs));
}

// The menu's preview with "Принтер" set to a PDF file of the clerk's: the
// file holds the list of absent deputies.
TEST_F(MemberScreens, TheListPreviewedPrintsToThePdfFileChosen)
{
    ASSERT_TRUE(FRig->Start());
    FRig->Show();
    std::unique_ptr<report::TReportOutput> rigs = report::SetReportOutput(std::make_unique<report::forms::TQtReportOutput>());
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("отсутствующие.pdf"));
    // The helper chooses "Принтер" as a PDF file named by the path, using the rig's scripted
    // questions for any question it meets.
    EXPECT_TRUE(controls::testing::PrintToFileFromPreview([&] { Form().N6->trigger(); }, pdf, *FRig->questions));
    const QString text = report::testing::PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Отсутствуют: 4"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Сидоров Сидор Сидорович")));
    EXPECT_EQ(FRig->questions->Unscripted(), 0);
    report::SetReportOutput(std::move(rigs));
}

TEST_F(MemberScreens, ReportsMenuIsDisabledWithoutDeputies)
{
    // An empty deputate table leaves the "Отчеты" menu disabled after the start.
    ExecOn(FRig->Folder() + QStringLiteral("Data/member.db"), "delete from deputate");
    ASSERT_TRUE(FRig->Start());
    FRig->Show();
    EXPECT_FALSE(Form().N2->isEnabled());
}

TEST_F(MemberScreens, ABrokenDatabaseEndsTheStart)
{
    // Without the tablet table the database cannot be opened: Start returns false and the reason
    // is logged.
    ExecOn(FRig->Folder() + QStringLiteral("Data/member.db"), "drop table tablet");
    EXPECT_FALSE(FRig->Start());
    EXPECT_TRUE(FRig->log.contains(QStringLiteral("Невозможно открыть базу данных")));
}

} // namespace
} // namespace rudivi::member::testing

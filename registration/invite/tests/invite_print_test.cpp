// Invite's printing: the left button's release on "Печать" previews the
// current guest from Reports/invite.report (Ctrl and Alt together open the
// designer), the caption takes the template's description, no key file
// prints nothing (the file is read at every print), and a pass the door
// could not read back is refused with what to change. And the whole road of a pass: the invitation printed to PDF,
// its QR code rendered by pdftoppm and read by zbarimg, the digits sent
// through Guest's scanner line and shown by Guest.
#include "registration/invite/tests/invite_form_fixture.h"

#include "controls/reportlayer/forms/qt_report_output.h"
#include "controls/reportlayer/report_pdf_output.h"
#include "controls/tests/with_preview.h"
#include "controls/reportlayer/tests/pdf_read.h"
#include "registration/guest/app/form_main.h"
#include "registration/guest/tests/scanner_device.h"
#include "registration/desk/desk_status_bar.h"
#include "runtime/datetime_format.h"
#include "testing/cups/cups_queue.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace rudivi::invite {
namespace {

using registration::TCryptLib;
using registration::testing::KeyText;
using registration::testing::SampleKeys;
using registration::testing::WriteKeyText;
using report::TDrawItem;
using report::TReportPages;
using report::testing::PdfQrCode;
using rudivi::testing::ProcessEventsUntil;

// The sample template from the source tree. Each test copies it into its own Reports folder as
// invite.report.
const QString kSampleTemplate = QStringLiteral(RUDIVI_SOURCE_DIR "/docs/report-templates/invite.report");

// Adds to InviteFormTest a PDF report output that records every preview and design instead of
// showing windows, plus a fresh copy of the sample template.
class InvitePrintTest : public testing::InviteFormTest {
protected:
    void SetUp() override
    {
        InviteFormTest::SetUp();
        // FOutput keeps a raw pointer while SetReportOutput takes ownership.
        FOutput = new report::TPdfReportOutput;
        report::SetReportOutput(std::unique_ptr<report::TReportOutput>(FOutput));
        // Copied after the base SetUp has made Reports. A test may then remove or overwrite it.
        ASSERT_TRUE(QFile::copy(kSampleTemplate, TemplateFile()));
    }
    void TearDown() override
    {
        // Removes the recording output before the base tears down the form and the questions.
        report::SetReportOutput(nullptr);
        InviteFormTest::TearDown();
    }

    // The template's place in the Reports folder that Options gives the form.
    QString TemplateFile() const { return FDir.filePath("Reports/invite.report"); }

    // The button released as a person would: the event reaches the button.
    static void Release(TformMain& form, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {})
    {
        // Sent to btnPrint itself, so the form's handler sees which button and which modifiers
        // were used.
        QTest::mouseRelease(form.findChild<QPushButton*>("btnPrint"), button, modifiers);
    }

    // One entry per preview call.
    int Previews() const { return int(FOutput->Previewed().size()); }
    // The first document of the last preview.
    const TReportPages& LastPreview() const { return FOutput->Previewed().back().front(); }

    static std::vector<const TDrawItem*> QrCodes(const TReportPages& pages)
    {
        std::vector<const TDrawItem*> codes;
        // Only the first page is searched. at throws when the preview has no page.
        for (const TDrawItem& item : pages.pages.at(0).items)
            if (item.kind == TDrawItem::TKind::QrCode)
                codes.push_back(&item);
        return codes;
    }

    // What the program told through message boxes.
    QStringList Told() const
    {
        QStringList texts;
        // File questions are skipped; only messages count.
        for (const auto& asked : FQuestions->Asked())
            if (asked.kind == TScriptedQuestions::TKind::Message)
                texts.append(asked.message.text);
        return texts;
    }

    report::TPdfReportOutput* FOutput = nullptr;
};

// Columns come in the order the data set lists them. The photo holds NULL when there is none and
// the stored bytes otherwise.
TEST(GuestDataSet, OneRowNamedMainWithTheGuestsColumnsAndANullPhoto)
{
    TGuestRecord guest;
    guest.surname = QStringLiteral("Орлова");
    guest.dateBegin = QDate(2026, 2, 28);
    const report::TReportDataSet set = GuestDataSet(guest);
    EXPECT_EQ(set.name, "Main");
    EXPECT_EQ(set.columns, (QStringList{"organization", "surname", "name", "second_name", "document", "date_begin",
                                        "date_end", "photo"}));
    ASSERT_EQ(set.rows.size(), 1u);
    EXPECT_EQ(set.rows[0].value(set.Column("surname")).toString(), "Орлова");
    EXPECT_EQ(set.rows[0].value(set.Column("date_begin")).toDate(), QDate(2026, 2, 28));
    EXPECT_TRUE(set.rows[0].value(set.Column("photo")).isNull()) << "no photo is null, as the column holds NULL";
    // Any bytes pass through unchanged; these need not be a whole picture.
    guest.photo = QByteArray("\xFF\xD8\xFF");
    EXPECT_EQ(GuestDataSet(guest).rows[0].value(set.Column("photo")).toByteArray(), *guest.photo);
}

TEST_F(InvitePrintTest, TheLeftButtonsReleasePreviewsTheCurrentGuestAndCtrlAltDesigns)
{
    TformMain& form = Open();
    form.show();
    AddGuest(form, "Минфин", "Орлова");

    // A right-button release does nothing.
    Release(form, Qt::RightButton);
    EXPECT_EQ(Previews(), 0) << "only the left button prints";

    Release(form, Qt::LeftButton);
    ASSERT_EQ(Previews(), 1);
    // The first page's texts are joined, so one contains call can check each field.
    const QString texts = LastPreview().Texts(0).join('\n');
    EXPECT_TRUE(texts.contains("Орлова")) << texts.toStdString();
    EXPECT_TRUE(texts.contains("Минфин"));
    EXPECT_TRUE(texts.contains("Действителен с " + DateToStr(QDate::currentDate())));
    EXPECT_EQ(QrCodes(LastPreview()).size(), 1u);
    // After a print the template's description becomes the window caption.
    EXPECT_EQ(form.windowTitle(), kInviteDescription) << "the caption is the template's description";

    Release(form, Qt::LeftButton, Qt::ControlModifier);
    Release(form, Qt::LeftButton, Qt::AltModifier);
    // Ctrl alone or Alt alone previews like a plain click, adding two previews.
    EXPECT_EQ(Previews(), 3) << "Ctrl alone or Alt alone previews";
    EXPECT_TRUE(FOutput->Designed().isEmpty());

    // Only Ctrl and Alt held together open the designer, and then there is no preview.
    Release(form, Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(Previews(), 3);
    ASSERT_EQ(FOutput->Designed().size(), 1);
    const QString designed = FOutput->Designed().back();
    EXPECT_TRUE(designed.contains("description \"Пригласительный ВП ОВ\""));
    // The designed text carries today's creation date in ISO form.
    EXPECT_TRUE(designed.contains("created " + QDate::currentDate().toString(Qt::ISODate)))
        << designed.toStdString();
    // A qr item in the designed text shows the designer got the template loaded by the last print.
    EXPECT_TRUE(designed.contains("qr ")) << "the designer holds the template of the last print";
    const std::vector<report::TFunctionInfo>& functions = form.Printing().Report().Functions();
    // Crypt is the only function the report offers, filed under My functions.
    ASSERT_EQ(functions.size(), 1u);
    EXPECT_EQ(functions[0].declaration, "function Crypt(s: String): String");
    EXPECT_EQ(functions[0].category, "My functions");
    EXPECT_EQ(functions[0].description, "Шифрует строку");
    // Nothing was asked that the test had not scripted.
    EXPECT_EQ(FQuestions->Unscripted(), 0);
}

TEST_F(InvitePrintTest, TheFirstDesignOpensAnEmptyReportWithTheDescription)
{
    TformMain& form = Open();
    AddGuest(form, "Дума", "Первый");
    // Called directly with both modifiers, before any print, so the report held is still empty.
    form.btnPrintMouseUp(Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(FOutput->Designed().size(), 1);
    // An empty report has an empty name and no band.
    EXPECT_TRUE(FOutput->Designed().back().startsWith("report \"\"\n")) << FOutput->Designed().back().toStdString();
    EXPECT_FALSE(FOutput->Designed().back().contains("band"));
    EXPECT_EQ(Previews(), 0);
}

TEST_F(InvitePrintTest, AMissingTemplatePreviewsTheEmptyReportWithoutAMessage)
{
    // Without the template the print still previews, without any message.
    ASSERT_TRUE(QFile::remove(TemplateFile()));
    TformMain& form = Open();
    AddGuest(form, "Дума", "Первый");
    const QString caption = form.windowTitle();
    form.btnPrintMouseUp(Qt::LeftButton, {});
    EXPECT_EQ(Previews(), 1);
    EXPECT_TRUE(FQuestions->Asked().isEmpty());
    // The caption keeps what it had, since an empty report has no description.
    EXPECT_EQ(form.windowTitle(), caption) << "an empty report has no description to show";
}

// The template gone after an earlier print: the preview shows the report the
// engine holds, with the guest now current.
TEST_F(InvitePrintTest, AMissingTemplateAfterAPrintPreviewsTheReportHeld)
{
    TformMain& form = Open();
    AddGuest(form, "Дума", "Первый");
    form.btnPrintMouseUp(Qt::LeftButton, {});
    ASSERT_EQ(Previews(), 1);
    // The template is removed only after a print has loaded it into the report held.
    ASSERT_TRUE(QFile::remove(TemplateFile()));
    AddGuest(form, "Минфин", "Второва");
    form.btnPrintMouseUp(Qt::LeftButton, {});
    ASSERT_EQ(Previews(), 2);
    const QString texts = LastPreview().Texts(0).join('\n');
    // The held report shows the guest who became current afterwards.
    EXPECT_TRUE(texts.contains("Второва")) << texts.toStdString();
    EXPECT_EQ(QrCodes(LastPreview()).size(), 1u);
    EXPECT_TRUE(Told().isEmpty());
    // The caption keeps the description from the first print's template.
    EXPECT_EQ(form.windowTitle(), kInviteDescription);
}

// "Печать" in the invitation's preview prints on the default CUPS queue: the
// PDF it wrote holds the pass's fields.
TEST_F(InvitePrintTest, ThePreviewPrintsThePassOnTheDefaultQueue)
{
    // The test needs the private CUPS set up by the test command, whose PDF folder must be known.
    ASSERT_FALSE(rudivi::testing::CupsPdfFolder().isEmpty()) << "the test command's private CUPS";
    // The Qt output shows a real preview window. FOutput is cleared because it no longer names the
    // installed output.
    report::forms::InstallQtReportOutput();
    FOutput = nullptr;
    TformMain& form = Open();
    form.show();
    AddGuest(form, "Минфин области", "Орлова", {}, false, "паспорт 4510 654321");
    // Created before printing, so it collects the jobs from this point on.
    const rudivi::testing::TCupsJobs jobs;
    // The release happens inside PrintFromPreview, which then uses the preview's print.
    ASSERT_TRUE(controls::testing::PrintFromPreview([&] { Release(form, Qt::LeftButton); }));
    const QString pdf = jobs.WaitForPdf("Орлова");
    // An empty path means no PDF arrived from the queue.
    ASSERT_FALSE(pdf.isEmpty()) << "the queue wrote the invitation";
    const QString text = report::testing::PdfText(pdf);
    // Name and patronymic are checked as one piece, as the template prints them together.
    for (const QString& field : {QStringLiteral("ПРИГЛАСИТЕЛЬНЫЙ"), QStringLiteral("Минфин области"),
                                 QStringLiteral("Анна Ивановна"), QStringLiteral("паспорт 4510 654321"),
                                 "Действителен с " + DateToStr(QDate::currentDate())})
        EXPECT_TRUE(text.contains(field)) << field.toStdString() << "\n" << text.toStdString();
    // A successful print tells nothing.
    EXPECT_TRUE(Told().isEmpty());
}

// "Принтер" with a PDF file of the user's, then "Печать": the file holds the
// pass's fields, and the next invitation is printed there again.
TEST_F(InvitePrintTest, ThePreviewPrintsThePassToThePdfFileChosen)
{
    report::forms::InstallQtReportOutput();
    FOutput = nullptr;
    TformMain& form = Open();
    form.show();
    AddGuest(form, "Минфин области", "Орлова", {}, false, "паспорт 4510 654321");
    const QString pdf = FDir.filePath("пропуск.pdf");
    // The file is chosen in the preview's printer choice through the scripted file question.
    ASSERT_TRUE(controls::testing::PrintToFileFromPreview([&] { Release(form, Qt::LeftButton); }, pdf, *FQuestions));
    const QString text = report::testing::PdfText(pdf);
    for (const QString& field : {QStringLiteral("ПРИГЛАСИТЕЛЬНЫЙ"), QStringLiteral("Минфин области"),
                                 QStringLiteral("Орлова"), QStringLiteral("паспорт 4510 654321")})
        EXPECT_TRUE(text.contains(field)) << field.toStdString() << "\n" << text.toStdString();

    // The file is removed, so what the next print writes is shown to be new.
    ASSERT_TRUE(QFile::remove(pdf));
    AddGuest(form, "Дума", "Второва");
    // The second print uses the preview's plain print, yet writes the same file.
    ASSERT_TRUE(controls::testing::PrintFromPreview([&] { Release(form, Qt::LeftButton); }));
    EXPECT_TRUE(report::testing::PdfText(pdf).contains("Второва")) << "the choice is kept for the next print";
    EXPECT_TRUE(Told().isEmpty());
}

TEST_F(InvitePrintTest, WithoutAValidKeyFileNothingIsPrinted)
{
    TInviteOptions options = Options();
    // A key file that does not exist.
    options.keyFile = FDir.filePath("missing.key");
    TformMain& form = Open(options);
    AddGuest(form, "Дума", "Первый");
    form.btnPrintMouseUp(Qt::LeftButton, {});
    EXPECT_EQ(Previews(), 0);
    ASSERT_FALSE(FQuestions->Asked().isEmpty());
    const QString told = FQuestions->Asked().back().message.text;
    // The refusal starts with the prefix used for every refused print, followed by the reason.
    EXPECT_TRUE(told.startsWith("Приглашение не напечатано: Нет файла ключей пропусков")) << told.toStdString();
}

TEST_F(InvitePrintTest, TheSameGuestPrintedTwiceGivesTheSameCode)
{
    TformMain& form = Open();
    AddGuest(form, "Минфин", "Орлова");
    form.btnPrintMouseUp(Qt::LeftButton, {});
    form.btnPrintMouseUp(Qt::LeftButton, {});
    ASSERT_EQ(Previews(), 2);
    const auto first = QrCodes(FOutput->Previewed()[0].front());
    const auto second = QrCodes(FOutput->Previewed()[1].front());
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0]->modules, second[0]->modules);
}

TEST_F(InvitePrintTest, AGuestTooLongForTheDoorIsRefusedWithWhatToShorten)
{
    TformMain& form = Open();
    // 200 bytes of ordinary Russian data: the scanner's line holds 127.
    const QString organization = QStringLiteral("Министерство финансов и экономического развития");
    const QString document = QStringLiteral("паспорт 4510 123456 выдан ОВД Центрального района");
    AddGuest(form, organization, "Орлова", {}, false, document);
    // The pass text as the template builds it: the two dates and five fields joined by semicolons.
    const QString plain = DateToStr(QDate::currentDate()) + ';' + DateToStr(DefaultPeriod(QDate::currentDate()).end) +
                          ";Орлова;Анна;Ивановна;" + organization + ';' + document;
    // Far over the limit, so the refusal must name what to shorten.
    ASSERT_GE(plain.toUtf8().size(), 200);
    form.btnPrintMouseUp(Qt::LeftButton, {});
    EXPECT_EQ(Previews(), 0) << "nothing is printed";
    ASSERT_EQ(Told().size(), 1);
    const QString told = Told().back();
    // The byte count in the message is that of the whole pass text.
    EXPECT_TRUE(told.startsWith(QStringLiteral("Приглашение не напечатано: текст пропуска занимает %1 байт")
                                    .arg(plain.toUtf8().size())))
        << told.toStdString();
    EXPECT_TRUE(told.contains("«Организация» на ")) << told.toStdString();
    EXPECT_TRUE(told.contains("«Документ» на ")) << told.toStdString();
    // The refusal is shown as an error.
    EXPECT_EQ(FQuestions->Asked().back().message.kind, TMsgKind::Error);

    // Shortened as told, it prints.
    const QString shortOrganization = QStringLiteral("Минфин");
    // A short organisation and a one-line document bring the pass under the limit.
    form.SetRunDetail([&](TformDetail& dialog) {
        dialog.findChild<QComboBox*>("ComboBox1")->setEditText(shortOrganization);
        dialog.findChild<QPlainTextEdit*>("Memo1")->setPlainText("паспорт 4510 123456");
        return true;
    });
    form.btnEditClick();
    form.btnPrintMouseUp(Qt::LeftButton, {});
    EXPECT_EQ(Previews(), 1);
    // The later print adds no message.
    EXPECT_EQ(Told().size(), 1);
}

TEST_F(InvitePrintTest, AFieldTheDoorWouldCutIsNamed)
{
    TformMain& form = Open();
    // A double quote in the organisation and a line break in the document; each is named with its
    // field.
    AddGuest(form, "ООО \"Рога и копыта\"", "Орлова", {}, false, "паспорт 4510\nвыдан 01.02.2003");
    form.btnPrintMouseUp(Qt::LeftButton, {});
    EXPECT_EQ(Previews(), 0);
    ASSERT_EQ(Told().size(), 1);
    EXPECT_TRUE(Told().back().contains("в поле «Организация» знак «\"»")) << Told().back().toStdString();
    EXPECT_TRUE(Told().back().contains("в поле «Документ» перевод строки")) << Told().back().toStdString();
}

TEST_F(InvitePrintTest, ATemplateThatEnciphersNoPassPrintsNothing)
{
    QFile file(TemplateFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Each code enciphers only two fields, so neither text can be read back as the seven-field
    // pass.
    file.write("report \"Два кода\"\nband title height 100\n"
               "  qr 0 0 45 \"[Crypt(surname + ';' + document)]\"\n"
               "  qr 50 0 45 \"[Crypt(surname + ';' + document)]\"\nend\n");
    file.close();
    TformMain& form = Open();
    AddGuest(form, "Дума", "Короткий");
    form.btnPrintMouseUp(Qt::LeftButton, {});
    EXPECT_EQ(Previews(), 0);
    ASSERT_EQ(Told().size(), 1) << "one refusal for the print, however many codes";
    EXPECT_TRUE(Told().back().contains("семи полей")) << Told().back().toStdString();
}

TEST_F(InvitePrintTest, ATextAboveTheCiphersLimitIsRefusedBeforeEnciphering)
{
    TformMain& form = Open();
    // 40000 characters of x. The refusal comes from the length check and names the document field.
    AddGuest(form, "Дума", "Длинный", {}, false, QString(40000, QLatin1Char('x')));
    form.btnPrintMouseUp(Qt::LeftButton, {});
    EXPECT_EQ(Previews(), 0);
    ASSERT_FALSE(FQuestions->Asked().isEmpty());
    const QString told = FQuestions->Asked().back().message.text;
    EXPECT_TRUE(told.startsWith("Приглашение не напечатано: текст пропуска занимает")) << told.toStdString();
    EXPECT_TRUE(told.contains("«Документ» на ")) << told.toStdString();
}

TEST_F(InvitePrintTest, AKeyFileMadeWhileInviteRunsIsTakenAtTheNextPrint)
{
    // Invite starts without a key file.
    ASSERT_TRUE(QFile::remove(FDir.filePath("passes.key")));
    TformMain& form = Open();
    AddGuest(form, "Минфин", "Орлова");
    form.btnPrintMouseUp(Qt::LeftButton, {});
    EXPECT_EQ(Previews(), 0);
    ASSERT_EQ(Told().size(), 1);
    EXPECT_TRUE(Told().back().contains("Нет файла ключей пропусков")) << Told().back().toStdString();

    // The file made by PassKeys while Invite runs (here: written by the test).
    ASSERT_TRUE(WriteKeyText(FDir.filePath("passes.key"), KeyText(SampleKeys())));
    form.btnPrintMouseUp(Qt::LeftButton, {});
    EXPECT_EQ(Previews(), 1);
    EXPECT_EQ(Told().size(), 1);

    // And one that is spoilt afterwards stops the next print.
    ASSERT_TRUE(WriteKeyText(FDir.filePath("passes.key"), "Password=1\n"));
    form.btnPrintMouseUp(Qt::LeftButton, {});
    EXPECT_EQ(Previews(), 1);
    ASSERT_EQ(Told().size(), 2);
    EXPECT_TRUE(Told().back().contains("нет значения")) << Told().back().toStdString();
}

// Runs the whole road once with the sample document and once with the longest pass the door takes.
class InvitePassRoadTest : public InvitePrintTest, public ::testing::WithParamInterface<int> {};

// The guest's document: the sample's, or one that makes the pass text the
// longest the door can read (127 UTF-8 bytes).
QString DocumentOfLength(int passBytes, const QString& plainWithoutDocument)
{
    // 0 selects the sample document.
    if (passBytes == 0)
        return QStringLiteral("паспорт 4510 123456");
    // Each '7' is one UTF-8 byte, so the document fills exactly what the head leaves. With
    // ten-byte dates the head is 74 bytes, and 53 sevens reach 127.
    return QString(passBytes - int(plainWithoutDocument.toUtf8().size()), QLatin1Char('7'));
}

TEST_P(InvitePassRoadTest, APrintedPassIsReadBackByGuestThroughTheScanner)
{
    const QDate begin = QDate::currentDate();
    const QDate end = DefaultPeriod(begin).end;
    // The pass text without the document, built as the template builds it, ending in the separator
    // before the document.
    const QString head = DateToStr(begin) + ';' + DateToStr(end) + ";Орлова;Анна;Ивановна;Минфин;";
    const QString document = DocumentOfLength(GetParam(), head);
    const QString plain = head + document;
    if (GetParam() != 0) {
        // Confirms the text is exactly the target length.
        ASSERT_EQ(plain.toUtf8().size(), GetParam());
    }

    TformMain& form = Open();
    AddGuest(form, "Минфин", "Орлова", {}, false, document);
    form.btnPrintMouseUp(Qt::LeftButton, {});
    ASSERT_EQ(Previews(), 1);
    EXPECT_TRUE(Told().isEmpty()) << "a pass the door can read";

    const QString pdf = FDir.filePath("invite.pdf");
    // The recorded preview is printed again to a PDF file, so its QR code can be read as a printed
    // one would be.
    report::TPdfTarget target(pdf);
    QString error;
    ASSERT_TRUE(report::PrintDocuments(target, FOutput->Previewed().back(), "invite", &error)) << error.toStdString();
    // The digits the printed code decodes to.
    const QString digits = PdfQrCode(pdf, FDir.filePath("invite"), 200);
    // They must be exactly what the cipher gives for the pass text with the sample keys.
    EXPECT_EQ(digits.toLatin1(), TCryptLib(SampleKeys()).EncryptStr(plain));

    guest::testing::TScannerDevice scanner;
    ASSERT_TRUE(scanner.Ok());
    guest::TGuestOptions options;
    // Only the test's device is opened, not the machine's ports.
    options.scanner.SystemPorts = false;
    options.scanner.Paths = {scanner.Path()};
    options.scanner.WaitMs = 2000;
    // The door uses the same key file as Invite.
    options.keyFile = FDir.filePath("passes.key");
    guest::TformMain door(options);
    door.FormCreate();
    // The line ends in CR LF, as the scanner sends it.
    ASSERT_TRUE(scanner.Send(digits.toLatin1() + "\r\n"));
    auto label = [&](const char* name) { return door.findChild<QLabel*>(name)->text(); };
    // Waits for the surname, the sign that the line was read, deciphered and shown.
    ASSERT_TRUE(ProcessEventsUntil([&] { return label("Label4") == "Орлова"; })) << label("Label4").toStdString();
    EXPECT_EQ(label("Label8"), DateToStr(begin));
    EXPECT_EQ(label("Label9"), DateToStr(end));
    EXPECT_EQ(label("Label5"), "Анна");
    EXPECT_EQ(label("Label6"), "Ивановна");
    EXPECT_EQ(label("Label2"), "Минфин");
    EXPECT_EQ(label("Label7"), document);
    // Panel 2 reports what was received, here with the digits' count plus one.
    EXPECT_EQ(door.StatusBar()->PanelText(2), guest::ReceivedText(int(digits.size()) + 1));
    door.FormDestroy();
}

// The longest case uses kMaxPassBytes itself, the most the door reads.
INSTANTIATE_TEST_SUITE_P(Passes, InvitePassRoadTest, ::testing::Values(0, int(kMaxPassBytes)),
                         [](const auto& info) { return info.param == 0 ? "Sample" : "Longest"; });

} // namespace
} // namespace rudivi::invite

// Invite's printing: the left button's release on "Печать" previews the
// current guest from Reports/invite.report (Ctrl and Alt together open the
// designer), the caption takes the template's description, no key file
// prints nothing, and a pass text too long for the door's scanner warns once
// per print. And the whole road of a pass: the invitation printed to PDF,
// its QR code rendered by pdftoppm and read by zbarimg, the digits sent
// through Guest's scanner line and shown by Guest.
#include "registration/invite/tests/invite_form_fixture.h"

#include "controls/reportlayer/report_pdf_output.h"
#include "controls/reportlayer/tests/pdf_read.h"
#include "registration/guest/app/form_main.h"
#include "registration/guest/tests/scanner_device.h"
#include "runtime/datetime_format.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace rudivi::invite {
namespace {

using registration::TCryptLib;
using registration::testing::SampleKeys;
using report::TDrawItem;
using report::TReportPages;
using report::testing::PdfQrCode;
using rudivi::testing::ProcessEventsUntil;

const QString kSampleTemplate = QStringLiteral(RUDIVI_SOURCE_DIR "/docs/report-templates/invite.report");

class InvitePrintTest : public testing::InviteFormTest {
protected:
    void SetUp() override
    {
        InviteFormTest::SetUp();
        FOutput = new report::TPdfReportOutput;
        report::SetReportOutput(std::unique_ptr<report::TReportOutput>(FOutput));
        ASSERT_TRUE(QFile::copy(kSampleTemplate, TemplateFile()));
    }
    void TearDown() override
    {
        report::SetReportOutput(nullptr);
        InviteFormTest::TearDown();
    }

    QString TemplateFile() const { return FDir.filePath("Reports/invite.report"); }

    // The button released as a person would: the event reaches the button.
    static void Release(TformMain& form, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseRelease(form.findChild<QPushButton*>("btnPrint"), button, modifiers);
    }

    int Previews() const { return int(FOutput->Previewed().size()); }
    const TReportPages& LastPreview() const { return FOutput->Previewed().back().front(); }

    static std::vector<const TDrawItem*> QrCodes(const TReportPages& pages)
    {
        std::vector<const TDrawItem*> codes;
        for (const TDrawItem& item : pages.pages.at(0).items)
            if (item.kind == TDrawItem::TKind::QrCode)
                codes.push_back(&item);
        return codes;
    }

    QStringList Warnings() const
    {
        QStringList texts;
        for (const auto& asked : FQuestions->Asked())
            if (asked.kind == TScriptedQuestions::TKind::Message && asked.message.text == kPassTooLong)
                texts.append(asked.message.text);
        return texts;
    }

    report::TPdfReportOutput* FOutput = nullptr;
};

TEST_F(InvitePrintTest, TheLeftButtonsReleasePreviewsTheCurrentGuestAndCtrlAltDesigns)
{
    TformMain& form = Open();
    form.show();
    AddGuest(form, "Минфин", "Орлова");

    Release(form, Qt::RightButton);
    EXPECT_EQ(Previews(), 0) << "only the left button prints";

    Release(form, Qt::LeftButton);
    ASSERT_EQ(Previews(), 1);
    const QString texts = LastPreview().Texts(0).join('\n');
    EXPECT_TRUE(texts.contains("Орлова")) << texts.toStdString();
    EXPECT_TRUE(texts.contains("Минфин"));
    EXPECT_TRUE(texts.contains("Действителен с " + DateToStr(QDate::currentDate())));
    EXPECT_EQ(QrCodes(LastPreview()).size(), 1u);
    EXPECT_EQ(form.windowTitle(), kInviteDescription) << "the caption is the template's description";

    Release(form, Qt::LeftButton, Qt::ControlModifier);
    Release(form, Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(Previews(), 3) << "Ctrl alone or Alt alone previews";
    EXPECT_TRUE(FOutput->Designed().isEmpty());

    Release(form, Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(Previews(), 3);
    ASSERT_EQ(FOutput->Designed().size(), 1);
    const QString designed = FOutput->Designed().back();
    EXPECT_TRUE(designed.contains("description \"Пригласительный ВП ОВ\""));
    EXPECT_TRUE(designed.contains("created " + QDate::currentDate().toString(Qt::ISODate)))
        << designed.toStdString();
    EXPECT_TRUE(designed.contains("qr ")) << "the designer holds the template of the last print";
    const std::vector<report::TFunctionInfo>& functions = form.Printing().Report().Functions();
    ASSERT_EQ(functions.size(), 1u);
    EXPECT_EQ(functions[0].declaration, "function Crypt(s: String): String");
    EXPECT_EQ(functions[0].category, "My functions");
    EXPECT_EQ(functions[0].description, "Шифрует строку");
    EXPECT_EQ(FQuestions->Unscripted(), 0);
}

TEST_F(InvitePrintTest, TheFirstDesignOpensAnEmptyReportWithTheDescription)
{
    TformMain& form = Open();
    AddGuest(form, "Дума", "Первый");
    form.btnPrintMouseUp(Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(FOutput->Designed().size(), 1);
    EXPECT_TRUE(FOutput->Designed().back().startsWith("report \"\"\n")) << FOutput->Designed().back().toStdString();
    EXPECT_FALSE(FOutput->Designed().back().contains("band"));
    EXPECT_EQ(Previews(), 0);
}

TEST_F(InvitePrintTest, AMissingTemplatePreviewsTheEmptyReportWithoutAMessage)
{
    ASSERT_TRUE(QFile::remove(TemplateFile()));
    TformMain& form = Open();
    AddGuest(form, "Дума", "Первый");
    const QString caption = form.windowTitle();
    form.btnPrintMouseUp(Qt::LeftButton, {});
    EXPECT_EQ(Previews(), 1);
    EXPECT_TRUE(FQuestions->Asked().isEmpty());
    EXPECT_EQ(form.windowTitle(), caption) << "an empty report has no description to show";
}

TEST_F(InvitePrintTest, WithoutAValidKeyFileNothingIsPrinted)
{
    TInviteOptions options = Options();
    options.keyFile = FDir.filePath("missing.key");
    TformMain& form = Open(options);
    AddGuest(form, "Дума", "Первый");
    form.btnPrintMouseUp(Qt::LeftButton, {});
    EXPECT_EQ(Previews(), 0);
    ASSERT_FALSE(FQuestions->Asked().isEmpty());
    const QString told = FQuestions->Asked().back().message.text;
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

TEST_F(InvitePrintTest, APassTextOver127BytesWarnsOncePerPrintAndStillPrints)
{
    // Two codes of the same text: still one warning for the print.
    QFile file(TemplateFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("report \"Два кода\"\nband title height 100\n"
               "  qr 0 0 45 \"[Crypt(surname + ';' + document)]\"\n"
               "  qr 50 0 45 \"[Crypt(surname + ';' + document)]\"\nend\n");
    file.close();
    TformMain& form = Open();
    AddGuest(form, "Дума", "Короткий");
    form.btnPrintMouseUp(Qt::LeftButton, {});
    EXPECT_TRUE(Warnings().isEmpty()) << "a pass that fits is not warned about";

    // 60 Cyrillic letters are 120 bytes, with the surname past 127.
    AddGuest(form, "Дума", "Длинный", {}, false, QString(60, QChar(0x0434)));
    form.btnPrintMouseUp(Qt::LeftButton, {});
    EXPECT_EQ(Warnings().size(), 1);
    ASSERT_EQ(Previews(), 2);
    EXPECT_EQ(QrCodes(LastPreview()).size(), 2u) << "the digits are still printed";
    EXPECT_EQ(FQuestions->Asked().back().message.kind, TMsgKind::Warning);

    form.btnPrintMouseUp(Qt::LeftButton, {});
    EXPECT_EQ(Warnings().size(), 2) << "the next print warns again";
}

TEST_F(InvitePrintTest, APrintedPassIsReadBackByGuestThroughTheScanner)
{
    TformMain& form = Open();
    AddGuest(form, "Минфин", "Орлова");
    form.btnPrintMouseUp(Qt::LeftButton, {});
    ASSERT_EQ(Previews(), 1);

    const QString pdf = FDir.filePath("invite.pdf");
    report::TPdfTarget target(pdf);
    QString error;
    ASSERT_TRUE(report::PrintDocuments(target, FOutput->Previewed().back(), "invite", &error)) << error.toStdString();
    const QString digits = PdfQrCode(pdf, FDir.filePath("invite"), 200);
    const QDate begin = QDate::currentDate();
    const QDate end = DefaultPeriod(begin).end;
    const QString plain = DateToStr(begin) + ';' + DateToStr(end) + ";Орлова;Анна;Ивановна;Минфин;паспорт 4510 123456";
    EXPECT_EQ(digits.toLatin1(), TCryptLib(SampleKeys()).EncryptStr(plain));

    guest::testing::TScannerDevice scanner;
    ASSERT_TRUE(scanner.Ok());
    guest::TGuestOptions options;
    options.scanner.SystemPorts = false;
    options.scanner.Paths = {scanner.Path()};
    options.scanner.WaitMs = 2000;
    options.keyFile = FDir.filePath("passes.key");
    guest::TformMain door(options);
    door.FormCreate();
    ASSERT_TRUE(scanner.Send(digits.toLatin1() + "\r\n"));
    auto label = [&](const char* name) { return door.findChild<QLabel*>(name)->text(); };
    ASSERT_TRUE(ProcessEventsUntil([&] { return label("Label4") == "Орлова"; })) << label("Label4").toStdString();
    EXPECT_EQ(label("Label8"), DateToStr(begin));
    EXPECT_EQ(label("Label9"), DateToStr(end));
    EXPECT_EQ(label("Label5"), "Анна");
    EXPECT_EQ(label("Label6"), "Ивановна");
    EXPECT_EQ(label("Label2"), "Минфин");
    EXPECT_EQ(label("Label7"), "паспорт 4510 123456");
    door.FormDestroy();
}

} // namespace
} // namespace rudivi::invite

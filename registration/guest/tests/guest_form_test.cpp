/*
 * Tests that drive the guest form end to end. Each test builds a TformMain against a
 * pseudo-terminal scanner and a key file written into a temporary folder, sends pass lines through
 * the scanner, and pumps the Qt event loop until the seven value labels or the status bar show the
 * result. SetUp must run before Open, because it checks the scanner device and writes the key file
 * that Open points the form at. The checks cover the probe, good, cut, foreign-key and non-pass
 * lines, the received-count panel, plain-text labels and the panel colours when there is no
 * scanner.
 */
#include "registration/guest/app/form_main.h"
#include "registration/guest/tests/scanner_device.h"

#include "registration/cipher/tests/key_file.h"
#include "registration/desk/desk_status_bar.h"
#include "runtime/tests/widget_app.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rudivi::guest {
namespace {

using registration::TCryptLib;
using registration::testing::KeyText;
using registration::testing::SampleKeys;
using registration::testing::WriteKeyText;
using rudivi::testing::ProcessEventsUntil;
using testing::TScannerDevice;

// Object names of the value labels, in pass field order: start date, end date, surname, first
// name, second name, organization, document. Values() reads them in this order, so its lists
// compare directly with the field order of a pass.
const char* const kValueLabels[] = {"Label8", "Label9", "Label4", "Label5", "Label6", "Label2", "Label7"};

class GuestFormTest : public rudivi::testing::TWidgetTest {
protected:
    void SetUp() override
    {
        TWidgetTest::SetUp();
        // An ASSERT in SetUp stops the test before its body, so no test runs without a working
        // pseudo-terminal.
        ASSERT_TRUE(FScanner.Ok());
        // The key file lives in FDir, so each test gets a fresh copy that is removed with the
        // temporary folder.
        FKeyFile = FDir.filePath("passes.key");
        ASSERT_TRUE(WriteKeyText(FKeyFile, KeyText(SampleKeys())));
    }

    // Opens a form on the test scanner only. System ports are off, so the pty path is the only one
    // probed, and WaitMs bounds how long the probe may wait.
    std::unique_ptr<TformMain> Open(const QString& keyFile)
    {
        TGuestOptions options;
        options.scanner.SystemPorts = false;
        options.scanner.Paths = {FScanner.Path()};
        options.scanner.WaitMs = 2000;
        options.keyFile = keyFile;
        auto form = std::make_unique<TformMain>(options);
        // FormCreate is called before Open returns, and the first test expects the probe bytes to
        // have already reached the device by then.
        form->FormCreate();
        return form;
    }

    static QString Text(const TformMain& form, const char* label)
    {
        // Labels are looked up by object name, so renaming a label in the form breaks these
        // lookups.
        return form.findChild<QLabel*>(label)->text();
    }
    static QStringList Values(const TformMain& form)
    {
        QStringList values;
        for (const char* label : kValueLabels)
            values.append(Text(form, label));
        return values;
    }
    // Panel 2 holds the received-count text, panel 1 the scanner path, and panel 0 only its colour
    // in these tests.
    static QString Received(const TformMain& form) { return form.StatusBar()->PanelText(2); }

    // A scanner line: the encrypted hex digits followed by CR LF. Only the CR is counted in the
    // received text, as the counts below show.
    QByteArray Pass(const QString& plain) { return TCryptLib(SampleKeys()).EncryptStr(plain) + "\r\n"; }

    QTemporaryDir FDir;
    QString FKeyFile;
    TScannerDevice FScanner;
};

TEST_F(GuestFormTest, ProbeFindsTheScannerAndPassesFillTheLabels)
{
    auto form = Open(FKeyFile);
    // TScannerDevice answers only when the bytes it has heard equal the probe exactly, so any
    // extra byte sent by the form would fail this check.
    EXPECT_EQ(FScanner.Received(), ScannerProbe().Command) << "exactly the 16 probe bytes";
    EXPECT_EQ(form->StatusBar()->PanelText(1), FScanner.Path());
    EXPECT_EQ(form->StatusBar()->PanelColor(1), registration::LightYellow());
    EXPECT_EQ(form->StatusBar()->PanelColor(0), registration::LightGreen());
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Only the title prefix is checked, since the version that follows it varies.
    EXPECT_TRUE(form->windowTitle().startsWith("Приглашенные (v")) << form->windowTitle().toStdString();
    // Before any scan, the labels still show their designed captions rather than empty text.
    EXPECT_EQ(Values(*form), (QStringList{"Дата начала", "Дата окончания", "Фамилия", "Имя", "Отчество", "Название",
                                          "документ"}))
        << "designed captions until the first pass";

    // The plain text ends with a ';' after the document, yet the document label shows no trailing
    // separator.
    ASSERT_TRUE(FScanner.Send(Pass("01.02.2026;28.02.2027;Орлова;Анна;Ивановна;Минфин;паспорт 4510 123456;")));
    // The read arrives asynchronously, so events are pumped until the surname label changes.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Text(*form, "Label4") == "Орлова"; }));
    EXPECT_EQ(Values(*form), (QStringList{"01.02.2026", "28.02.2027", "Орлова", "Анна", "Ивановна", "Минфин",
                                          "паспорт 4510 123456"}));
    const QByteArray plain = QStringLiteral("01.02.2026;28.02.2027;Орлова;Анна;Ивановна;Минфин;паспорт 4510 123456;")
                                 .toUtf8();
    // Each UTF-8 byte becomes two hex digits, plus one for the CR. Cyrillic letters take two
    // bytes, so the count is twice the byte size plus one.
    EXPECT_EQ(Received(*form), ReceivedText(static_cast<int>(2 * plain.size() + 1)));

    // A pass of 32 bytes in two pieces: 64 digits and the CR.
    const QByteArray digits = TCryptLib(SampleKeys()).EncryptStr("01.03.2026;31.03.2026;A;B;C;D;EF");
    // The line arrives in two writes, 20 digits and then 44 digits with CR LF, to check that the
    // reader joins pieces up to the line end.
    ASSERT_TRUE(FScanner.Send(digits.left(20)));
    ASSERT_TRUE(FScanner.Send(digits.mid(20) + "\r\n"));
    // This waits on the status text because the count only appears once the whole line, with its
    // CR, is read.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Received(*form) == "Принято 65 симв."; }));
    EXPECT_EQ(Text(*form, "Label8"), "01.03.2026");
    EXPECT_EQ(Text(*form, "Label7"), "EF");
}

TEST_F(GuestFormTest, AnUnreadableLineClearsTheScreenAndTheNextPassIsRead)
{
    auto form = Open(FKeyFile);
    ASSERT_TRUE(FScanner.Send(Pass("01.01.2026;02.02.2026;Первый;Гость;Ильич;Совет;ID")));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Text(*form, "Label4") == "Первый"; }));

    // Thirteen digits that are no encrypted pass; the status must carry kNotHexLook.
    ASSERT_TRUE(FScanner.Send("4006381333931\r\n")); // an ordinary product barcode
    ASSERT_TRUE(ProcessEventsUntil([&] { return Received(*form).contains(registration::kNotHexLook); }));
    // After a failed scan the labels are empty: neither the previous guest nor the captions are
    // shown.
    for (const QString& value : Values(*form))
        EXPECT_TRUE(value.isEmpty()) << "a failed scan never shows an earlier guest: " << value.toStdString();
    // 14 is the 13 digits plus the CR.
    EXPECT_TRUE(Received(*form).startsWith("Принято 14 симв.")) << Received(*form).toStdString();

    // A good pass after the failure is read normally, so one bad line does not stop the reader.
    ASSERT_TRUE(FScanner.Send(Pass("03.03.2026;04.04.2026;Второй;Гость;Ильич;Совет;ID")));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Text(*form, "Label4") == "Второй"; }));
}

// A pass of all seven fields, the last with a space and digits.
const QString kWholePass = QStringLiteral("01.04.2026;30.04.2026;Первый;Гость;Ильич;Совет;паспорт 4510 123456");

TEST_F(GuestFormTest, ATextThatDoesNotDecipherIsRefusedAndShowsNothing)
{
    auto form = Open(FKeyFile);
    const QByteArray digits = TCryptLib(SampleKeys()).EncryptStr(kWholePass);
    struct TCase {
        const char* what;
        QByteArray line;
    };
    // The dates with their separators take 22 bytes, so 23 bytes end after the first byte of a
    // two-byte Cyrillic letter.
    const TCase cases[] = {
        // 22 bytes of dates and one byte of the surname's first letter.
        {"cut inside a letter", digits.left(2 * 23) + "\r\n"},
        {"made with other keys", TCryptLib(SampleKeys("271828")).EncryptStr(kWholePass) + "\r\n"},
    };
    // A good pass is shown first in each case, so empty labels afterwards prove that the refused
    // line cleared them.
    for (const TCase& c : cases) {
        ASSERT_TRUE(FScanner.Send(Pass(kWholePass)));
        ASSERT_TRUE(ProcessEventsUntil([&] { return Text(*form, "Label4") == "Первый"; })) << c.what;
        ASSERT_TRUE(FScanner.Send(c.line));
        ASSERT_TRUE(ProcessEventsUntil([&] { return Received(*form).contains("Пропуск не прочитан"); })) << c.what;
        // The count is the line size minus the LF, followed by the refusal text after a colon.
        EXPECT_EQ(Received(*form), ReceivedText(int(c.line.size()) - 1) + ": Пропуск не прочитан") << c.what;
        for (const QString& value : Values(*form))
            EXPECT_TRUE(value.isEmpty()) << c.what << ": " << value.toStdString();
    }
}

// A text that deciphers is shown as it reads: fewer than seven fields leave
// the rest empty, and dates in any form show as they are.
TEST_F(GuestFormTest, FewerFieldsShowEmptyAndDatesShowAsTheyAre)
{
    auto form = Open(FKeyFile);
    const QByteArray digits = TCryptLib(SampleKeys()).EncryptStr(kWholePass);
    struct TCase {
        const char* what;
        QByteArray line;
        QStringList shown;
    };
    // The cut case keeps 22 bytes of dates and the 12 bytes of a six-letter Cyrillic surname,
    // ending exactly at a field end, so it deciphers into three fields.
    const TCase cases[] = {
        {"five fields", Pass("01.04.2026;30.04.2026;Второй;Гость;Ильич"),
         {"01.04.2026", "30.04.2026", "Второй", "Гость", "Ильич", "", ""}},
        {"dates as words", Pass("апрель;до 1 мая;Третий;Гость;Ильич;Совет;ID"),
         {"апрель", "до 1 мая", "Третий", "Гость", "Ильич", "Совет", "ID"}},
        {"dates of another form", Pass("2026-04-01;1.5.26;Четвёртый;Г;И;С;ID"),
         {"2026-04-01", "1.5.26", "Четвёртый", "Г", "И", "С", "ID"}},
        // The dates and the surname of a code cut after them.
        {"cut after a field", digits.left(2 * (22 + 12)) + "\r\n", {"01.04.2026", "30.04.2026", "Первый", "", "", "", ""}},
        {"one field", Pass("Пятый"), {"Пятый", "", "", "", "", "", ""}},
    };
    for (const TCase& c : cases) {
        ASSERT_TRUE(FScanner.Send(Pass("01.01.2026;02.02.2026;Нулевой;А;Б;В;Г")));
        ASSERT_TRUE(ProcessEventsUntil([&] { return Text(*form, "Label4") == "Нулевой"; })) << c.what;
        ASSERT_TRUE(FScanner.Send(c.line));
        // Waiting for any change of Label4 also covers the one-field case, where the single field
        // lands in the start-date label and Label4 becomes empty.
        ASSERT_TRUE(ProcessEventsUntil([&] { return Text(*form, "Label4") != "Нулевой"; })) << c.what;
        EXPECT_EQ(Values(*form), c.shown) << c.what;
        // Unlike the refused lines, a line that deciphers shows only the count, with nothing
        // appended.
        EXPECT_EQ(Received(*form), ReceivedText(int(c.line.size()) - 1)) << c.what;
    }
}

TEST_F(GuestFormTest, TwoPassesInOneReadShowTheFirstOnly)
{
    auto form = Open(FKeyFile);
    QStringList shown;
    // Every emitted read is recorded, with "-" for a failed one, so a dropped second pass is told
    // apart from one that was read and refused.
    QObject::connect(&form->Reader(), &TGuestReader::PassRead, [&](const TPassRead& read) {
        shown.append(read.ok ? read.pass.surname : QStringLiteral("-"));
    });
    // The second pass of one read is the scanner's bounce: dropped.
    ASSERT_TRUE(FScanner.Send(Pass("01.01.2026;02.02.2026;Первый;А;Б;В;Г") +
                              Pass("03.03.2026;04.04.2026;Второй;Д;Е;Ж;З")));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Text(*form, "Label4") == "Первый"; }));
    ASSERT_TRUE(FScanner.Send(Pass("05.05.2026;06.06.2026;Третий;И;К;Л;М")));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Text(*form, "Label4") == "Третий"; }));
    // Exactly two entries: the second pass of the first write was never emitted, not even as a
    // failure.
    EXPECT_EQ(shown, (QStringList{"Первый", "Третий"}));
    EXPECT_EQ(Text(*form, "Label7"), "М");
}

TEST_F(GuestFormTest, LabelsShowPlainText)
{
    auto form = Open(FKeyFile);
    // The pass carries markup and an entity; the label must show them literally, which the wait on
    // the raw tag text checks.
    ASSERT_TRUE(FScanner.Send(Pass("01.01.2026;02.02.2026;<b>Жирный</b>;<img src=x>;&amp;;О;Д")));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Text(*form, "Label4") == "<b>Жирный</b>"; }));
    for (const char* label : kValueLabels)
        EXPECT_EQ(form->findChild<QLabel*>(label)->textFormat(), Qt::PlainText) << label;
}

// With foreign keys the line deciphers to something that is no pass and is refused. With no key
// file the status names the missing file at start and still does after a scan.
TEST_F(GuestFormTest, OtherKeysOrNoKeyFileNeverCrash)
{
    const QString otherKeys = FDir.filePath("other.key");
    ASSERT_TRUE(WriteKeyText(otherKeys, KeyText(SampleKeys("999999"))));
    {
        auto form = Open(otherKeys);
        ASSERT_TRUE(FScanner.Send(Pass("01.01.2026;02.02.2026;Орлов;Иван;Ильич;Дума;ID")));
        ASSERT_TRUE(ProcessEventsUntil([&] { return Received(*form).startsWith("Принято"); }));
        EXPECT_TRUE(Received(*form).endsWith("Пропуск не прочитан")) << Received(*form).toStdString();
        for (const QString& value : Values(*form))
            EXPECT_TRUE(value.isEmpty()) << value.toStdString();
    }
    auto form = Open(FDir.filePath("missing.key"));
    EXPECT_TRUE(Received(*form).startsWith("Нет файла ключей пропусков")) << Received(*form).toStdString();
    ASSERT_TRUE(FScanner.Send(Pass("01.01.2026;02.02.2026;Орлов;Иван;Ильич;Дума;ID")));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Received(*form).contains("Нет файла ключей пропусков") &&
                                      Received(*form).startsWith("Принято"); }));
    for (const QString& value : Values(*form))
        EXPECT_TRUE(value.isEmpty()) << value.toStdString();
}

// With system ports off and no paths given, no scanner can be found, so panel 1 shows kNoScanner.
TEST_F(GuestFormTest, NoScannerIsShownOnLightRed)
{
    TGuestOptions options;
    options.scanner.SystemPorts = false;
    options.keyFile = FKeyFile;
    TformMain form(options);
    form.FormCreate();
    EXPECT_EQ(form.StatusBar()->PanelText(1), kNoScanner);
    EXPECT_EQ(form.StatusBar()->PanelColor(1), registration::LightRed());
    // The resize gives the status bar real geometry before grab, and sampling three pixels inside
    // each panel rect checks the painted colour, not just a stored value.
    form.resize(900, 600);
    const QImage shot = form.StatusBar()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(form.StatusBar()->PanelRect(1).topLeft() + QPoint(3, 3)), registration::LightRed());
    EXPECT_EQ(shot.pixelColor(form.StatusBar()->PanelRect(0).topLeft() + QPoint(3, 3)), registration::LightGreen());
}

} // namespace
} // namespace rudivi::guest

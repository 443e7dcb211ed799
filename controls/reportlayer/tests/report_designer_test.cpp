// The designer, offscreen: typing redraws the preview after the pause, an
// error keeps the last pages and shows its place, saving replaces the file.
#include "controls/reportlayer/forms/page_view.h"
#include "controls/reportlayer/forms/report_designer_form.h"
#include "runtime/questions.h"
#include "runtime/tests/widget_app.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace rudivi::report {
namespace {

class DesignerTest : public rudivi::testing::TWidgetTest {
protected:
    void SetUp() override
    {
        TWidgetTest::SetUp();
        // The template file sits in FDir, a QTemporaryDir, so every test starts from the same text
        // on disk and nothing outlives the fixture.
        FFile = FDir.filePath(QStringLiteral("entrance.report"));
        QFile f(FFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kText);
        f.close();
        QString error;
        // LoadFromFile has to succeed here, because each designer built in the tests opens on this
        // file and shows FReport's pages.
        ASSERT_TRUE(FReport.LoadFromFile(FFile, &error));
        // One data set "Main" with the column deputate and a single row, so the master band prints
        // once and the preview reads "Имя: Иванов".
        FReport.SetDataSet({QStringLiteral("Main"), {QStringLiteral("deputate")}, {{QStringLiteral("Иванов")}}});
        // The scripted questions stand in for message boxes, so a failing save records its message
        // instead of waiting for a click; the old ones are kept in FPrevious for TearDown.
        FPrevious = SetQuestions(std::make_unique<TScriptedQuestions>());
    }
    void TearDown() override
    {
        // The saved questions go back before the base class tears the widget application down, so
        // no later test sees the scripted ones.
        SetQuestions(std::move(FPrevious));
        TWidgetTest::TearDown();
    }

    static QString FileText(const QString& name)
    {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    static constexpr char kText[] = "report \"T\"\nband master Main height 10\n  text 0 0 100 10 \"Имя: [deputate]\"\nend\n";
    QTemporaryDir FDir;
    QString FFile;
    TReport FReport;
    std::unique_ptr<TQuestions> FPrevious;
};

TEST_F(DesignerTest, TypingRedrawsTheErrorKeepsTheLastPagesSavingReplaces)
{
    forms::TformReportDesigner designer(FReport, FFile);
    designer.show();
    ASSERT_TRUE(designer.Preview()->Pages().Texts(0).contains(QStringLiteral("Имя: Иванов")));

    QPlainTextEdit* editor = designer.Editor();
    // The cursor is put right after "Имя:", so typing " X1" turns the object's text into "Имя: X1
    // [deputate]".
    QTextCursor cursor = editor->document()->find(QStringLiteral("Имя:"));
    ASSERT_FALSE(cursor.isNull());
    cursor.setPosition(cursor.selectionEnd());
    editor->setTextCursor(cursor);
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral(" X1"));
    // The count is read after typing, and the preview must still show the old text: the redraw
    // waits for the pause, and QTRY then waits up to 5 s for exactly one more redraw for all three
    // keys.
    const int before = designer.Model().Redraws();
    EXPECT_TRUE(designer.Preview()->Pages().Texts(0).contains(QStringLiteral("Имя: Иванов"))) << "not before the pause";
    QTRY_COMPARE_WITH_TIMEOUT(designer.Model().Redraws(), before + 1, 5000);
    EXPECT_TRUE(designer.Preview()->Pages().Texts(0).contains(QStringLiteral("Имя: X1 Иванов")));

    // A picture of the preview shows ink where the page's text is.
    const QImage shot = designer.Preview()->grab().toImage();
    // Only a non-null grab is checked, not the ink itself.
    EXPECT_FALSE(shot.isNull());

    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral("band bogus height 5"));
    QTest::keyClick(editor, Qt::Key_Return);
    // RedrawNow skips the pause, so the error is in the model at once.
    designer.RedrawNow();
    ASSERT_TRUE(designer.Model().Error().has_value());
    EXPECT_TRUE(designer.Status()->text().contains(QStringLiteral("строка 5, позиция 6"))) << designer.Status()->text().toStdString();
    // A template that fails to parse leaves the last good pages in the preview.
    EXPECT_TRUE(designer.Preview()->Pages().Texts(0).contains(QStringLiteral("Имя: X1 Иванов")));

    editor->setPlainText(QString::fromUtf8(kText).replace(QStringLiteral("Имя"), QStringLiteral("ФИО")));
    designer.SaveButton()->click();
    EXPECT_EQ(FileText(FFile), QString::fromUtf8(kText).replace(QStringLiteral("Имя"), QStringLiteral("ФИО")));
    EXPECT_TRUE(designer.Preview()->Pages().Texts(0).contains(QStringLiteral("ФИО: Иванов")));
    // The directory must hold only the template, so saving leaves no temporary file beside it.
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files).size(), 1) << "no temporary file left beside it";
}

TEST_F(DesignerTest, SaveThatCannotWriteKeepsTheOldFileAndSaysSo)
{
    // A fresh scripted object is installed through a unique_ptr that passes ownership, and the raw
    // pointer is kept only to read what was asked; the fixture's original questions are still
    // restored in TearDown.
    auto* questions = new TScriptedQuestions;
    SetQuestions(std::unique_ptr<TQuestions>(questions));
    // The folder "missing" does not exist, so writing this path fails.
    forms::TformReportDesigner designer(FReport, FDir.filePath(QStringLiteral("missing/entrance.report")));
    designer.Editor()->setPlainText(QStringLiteral("report \"new\"\n"));
    EXPECT_FALSE(designer.Save());
    ASSERT_EQ(questions->Asked().size(), 1);
    EXPECT_TRUE(questions->Asked()[0].message.text.contains(QStringLiteral("не сохранен")));
    // The fixture's file keeps its first text, since the save went to another path and failed.
    EXPECT_EQ(FileText(FFile), QString::fromUtf8(kText));
}

TEST_F(DesignerTest, TheProgramsFunctionsAreListedWithTheirDescriptions)
{
    {
        // The first designer lives in its own block, so it is destroyed before any function is
        // registered.
        forms::TformReportDesigner designer(FReport, FFile);
        EXPECT_FALSE(designer.Functions()->isVisibleTo(&designer)) << "no functions, no list";
    }
    const auto upper = [](const QVariantList& args) -> QVariant { return args.value(0).toString().toUpper(); };
    // "Up" and "UP" differ only in case; the count of one shows that the second replaces the
    // first, and the list shows its description "Прописные" in the form "group: signature -
    // description".
    FReport.RegisterFunction(QStringLiteral("Up"), upper, {{}, "function Up(s: String): String", "Мои", "Первое"});
    FReport.RegisterFunction(QStringLiteral("UP"), upper, {{}, "function Up(s: String): String", "Мои", "Прописные"});
    ASSERT_EQ(FReport.Functions().size(), 1u) << "registered again: replaced";
    forms::TformReportDesigner designer(FReport, FFile);
    EXPECT_TRUE(designer.Functions()->isVisibleTo(&designer));
    EXPECT_EQ(designer.Functions()->text(), QStringLiteral("Мои: function Up(s: String): String - Прописные"));
}

} // namespace
} // namespace rudivi::report

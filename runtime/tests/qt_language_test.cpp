// What Qt draws for a program after the skeleton's application set-up, on
// a machine whose own locale is not Russian: the question box's buttons, the
// input box, the file dialogs, the text boxes' context menus, the printer
// dialog, date and number fields.
#include "runtime/forms/application.h"
#include "runtime/forms/widget_questions.h"
#include "runtime/qt_language.h"
#include "runtime/tests/widget_app.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QPageSize>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace rudivi {
namespace {

// A button's text as a person reads it: without the mnemonic's "&".
QString Shown(QString text)
{
    // The mnemonic marker is dropped so that "&Да" compares as "Да".
    text.remove(QLatin1Char('&'));
    // Menu actions carry their shortcut after a tab; only the part before it is kept, so
    // "Копировать\tCtrl+C" gives "Копировать".
    return text.section(QLatin1Char('\t'), 0, 0);
}

// Sets up an English-speaking machine before the application exists, so that only InitApplication
// can make Qt speak Russian; TearDown destroys the application and resets the default locale to C,
// so that no test inherits another's language.
class QtLanguage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The machine speaks English; the programs must not.
        setenv("LANG", "en_US.UTF-8", 1);
        setenv("LC_ALL", "en_US.UTF-8", 1);
        // QLocale() reads the process default, so it is set to English as well as the environment.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The application is made only now, after the environment and locale are English.
        FApp.emplace();
        forms::InitApplication(*qApp, TProgram::Guest);
    }
    void TearDown() override
    {
        FApp.reset();
        QLocale::setDefault(QLocale::c());
    }

    // Optional so that the application is created in SetUp and destroyed in TearDown, before the
    // locale reset.
    std::optional<testing::TWidgetApp> FApp;
};

// Every text a person reads in a dialog Qt made: its title, labels, buttons
// and their hints, column titles and the items of its lists, except what
// `skip` holds (a folder path, a file name).
QStringList ReadableTexts(QWidget* dialog, const std::function<bool(const QWidget*)>& skip = {})
{
    // Only visible widgets count, since a dialog keeps hidden ones whose texts nobody reads; each
    // widget's tooltip is collected too.
    QStringList texts{dialog->windowTitle()};
    for (QWidget* widget : dialog->findChildren<QWidget*>()) {
        if (!widget->isVisible() || (skip && skip(widget)))
            continue;
        texts << widget->toolTip();
        if (auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts << Shown(button->text());
        else if (auto* combo = qobject_cast<QComboBox*>(widget))
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        else if (auto* header = qobject_cast<QHeaderView*>(widget))
            for (int i = 0; header->model() && i < header->count(); ++i)
                texts << header->model()->headerData(i, header->orientation()).toString();
    }
    // Many tooltips and labels are empty; dropping them keeps the counts and comparisons to real
    // text.
    texts.removeAll(QString());
    return texts;
}

// The texts among `texts` that hold a word in Latin letters.
QStringList English(const QStringList& texts)
{
    // Two Latin letters in a row make a word, so a lone letter such as the C in "Конверт C5" does
    // not count.
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    QStringList english;
    for (const QString& text : texts)
        if (text.contains(word))
            english << text;
    return english;
}

// Runs `look` on the modal dialog once it is open.
void WhenModal(std::function<void(QWidget*)> look)
{
    // ChooseFile and Input block in the dialog's own event loop, so this timer fires inside it;
    // until a modal widget appears it schedules itself again every 10 ms. It must be armed before
    // the blocking call.
    QTimer::singleShot(10, [look] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            look(dialog);
        else
            WhenModal(look);
    });
}

TEST_F(QtLanguage, AQuestionBoxSaysDaNetOkOtmena)
{
    forms::TWidgetQuestions questions;
    TMessageQuestion q;
    q.kind = TMsgKind::Confirmation;
    q.text = QStringLiteral("Завершить работу?");
    q.buttons = {TMsgButton::Yes, TMsgButton::No, TMsgButton::Ok, TMsgButton::Cancel};
    QStringList seen;
    // The box opens only inside Ask, so the check runs from a timer and retries every 10 ms until
    // the message box is the active modal widget.
    QTimer::singleShot(0, [&] {
        std::function<void()> look = [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                QTimer::singleShot(10, look);
                return;
            }
            for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok, QMessageBox::Cancel})
                seen << Shown(box->button(b)->text());
            // Clicking No ends Ask, which must map Qt's button back to TMsgButton::No.
            box->button(QMessageBox::No)->click();
        };
        look();
    });
    EXPECT_EQ(questions.Ask(q), TMsgButton::No);
    EXPECT_EQ(seen, (QStringList{"Да", "Нет", "ОК", "Отмена"}));
    // What the unattended answerer logs is what the box shows.
    EXPECT_EQ(ButtonText(TMsgButton::Ok), QStringLiteral("ОК"));
}

TEST_F(QtLanguage, DateAndNumberFieldsTakeTheRussianForms)
{
    // In SetUp the default locale was English; after InitApplication it must be Russian.
    EXPECT_EQ(QLocale().language(), QLocale::Russian);
    QDateEdit date(QDate(2026, 12, 16));
    // Day.month.year with a dot, as the Russian short date form gives it.
    EXPECT_EQ(date.text(), QStringLiteral("16.12.2026"));
    QDoubleSpinBox number;
    number.setValue(1.5);
    // A decimal comma and the spin box's two default decimals.
    EXPECT_EQ(number.text(), QStringLiteral("1,50"));
    // The standalone month name in its nominative form.
    EXPECT_EQ(QLocale().standaloneMonthName(12), QStringLiteral("декабрь"));
}

TEST_F(QtLanguage, ATextBoxsContextMenuIsRussian)
{
    QLineEdit edit(QStringLiteral("текст"));
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList items;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator())
            items << Shown(a->text());
    // The exact items, in Qt's order, of a one-line box with text; mnemonics and shortcuts are
    // removed first.
    EXPECT_EQ(items, (QStringList{"Отменить действие", "Повторить действие", "Вырезать", "Копировать", "Вставить",
                                  "Удалить", "Выделить всё"}));
    // A box of several lines (Agenda's texts, Member's reason) and a read-only one.
    QPlainTextEdit lines(QStringLiteral("строка"));
    lines.selectAll();
    QTextEdit shown;
    shown.setReadOnly(true);
    shown.setHtml(QStringLiteral("<a href=\"file:///x\">ссылка</a>"));
    // The multi-line box with a selection and the read-only box with a link are only checked for
    // having items and no Latin words, not for an exact list.
    for (const std::unique_ptr<QMenu>& other : {std::unique_ptr<QMenu>(lines.createStandardContextMenu()),
                                                std::unique_ptr<QMenu>(shown.createStandardContextMenu(QPoint(2, 2)))}) {
        QStringList texts;
        for (const QAction* a : other->actions())
            if (!a->isSeparator())
                texts << Shown(a->text());
        EXPECT_FALSE(texts.isEmpty());
        EXPECT_EQ(English(texts), QStringList()) << texts.join(u'|').toStdString();
    }
}

TEST_F(QtLanguage, ThePrinterDialogIsRussian)
{
    QPrinter printer;
    // PDF output keeps the dialog independent of any installed printer.
    printer.setOutputFormat(QPrinter::PdfFormat);
    QPrintDialog dialog(&printer);
    dialog.show();
    // Processing events lets the shown dialog build its button boxes before they are read.
    QApplication::processEvents();
    QStringList buttons;
    for (const QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>())
        for (const QAbstractButton* b : box->buttons())
            buttons << Shown(b->text());
    EXPECT_TRUE(buttons.contains(QStringLiteral("Печать"))) << buttons.join(u',').toStdString();
    EXPECT_TRUE(buttons.contains(QStringLiteral("Отмена"))) << buttons.join(u',').toStdString();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Печать"));
    // Paper names begin with a Russian word where Qt's catalogue keeps an English one.
    EXPECT_EQ(QPageSize::name(QPageSize::EnvelopeC5), QStringLiteral("Конверт C5"));
    // A name with no words stays as it is.
    EXPECT_EQ(QPageSize::name(QPageSize::A4), QStringLiteral("A4"));
    EXPECT_EQ(QPageSize::name(QPageSize::Custom), QStringLiteral("Особый"));
}

TEST_F(QtLanguage, AFileDialogSpeaksRussian)
{
    QTemporaryDir folder;
    {
        QFile file(folder.filePath(QStringLiteral("повестка.agdm")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    forms::TWidgetQuestions questions;
    // As the Server's file store asks it (no caption, no filter) and as Member saves a list.
    for (const TFileQuestion::TMode mode : {TFileQuestion::TMode::Open, TFileQuestion::TMode::Save}) {
        TFileQuestion q;
        q.mode = mode;
        q.folder = folder.path();
        QStringList texts;
        WhenModal([&](QWidget* dialog) {
            // The modal widget may be the file dialog itself or a window holding it, so both are
            // tried.
            auto* files = dialog->findChild<QFileDialog*>();
            if (!files)
                files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(files, nullptr) << "Qt's own file dialog";
            // The folder's path and the file names are the machine's, not Qt's words.
            texts = ReadableTexts(dialog, [](const QWidget* w) {
                return w->objectName() == QLatin1String("lookInCombo") || qobject_cast<const QLineEdit*>(w);
            });
            // The file list's column titles come from the tree view's model, not from a widget's
            // text.
            for (const QTreeView* view : dialog->findChildren<QTreeView*>())
                if (view->isVisible() && view->header())
                    for (int i = 0; i < view->header()->count(); ++i)
                        texts << view->model()->headerData(i, Qt::Horizontal).toString();
            // Rejecting makes ChooseFile return an empty path.
            files->reject();
        });
        EXPECT_EQ(questions.ChooseFile(q), QString());
        // More than five texts shows the dialog was really read, so the check for English words
        // cannot pass on an empty list.
        EXPECT_GT(texts.size(), 5) << texts.join(u'|').toStdString();
        EXPECT_EQ(English(texts), QStringList()) << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("Отмена"))) << texts.join(u'|').toStdString();
    }
}

// The file list's columns "Тип", "Размер" and "Дата изменения" in Russian
// too: a folder reads "Папка", the date has Russian figures, not "Dec".
TEST_F(QtLanguage, AFileDialogsListIsRussian)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("архив")));
    {
        QFile file(folder.filePath(QStringLiteral("повестка.agdm")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(3000, 'x'));
    }
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    forms::TWidgetQuestions questions;
    for (const TFileQuestion::TMode mode : {TFileQuestion::TMode::Open, TFileQuestion::TMode::Save}) {
        TFileQuestion q;
        q.mode = mode;
        q.folder = folder.path();
        QMap<QString, QStringList> rows; // name -> the row's texts
        WhenModal([&](QWidget* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(files, nullptr);
            // The detail view, as a person switches to it.
            files->setViewMode(QFileDialog::Detail);
            // The file dialog's own detail view, found by its object name.
            QTreeView* view = files->findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_NE(view, nullptr);
            // The file system model fills its rows in the background, so the rows are read again
            // while events run, until both entries appear; rows are keyed by the name column.
            const auto read = [&] {
                rows.clear();
                QAbstractItemModel* model = view->model();
                const QModelIndex root = view->rootIndex();
                for (int r = 0; r < model->rowCount(root); ++r) {
                    QStringList texts;
                    for (int c = 0; c < model->columnCount(root); ++c)
                        texts << model->index(r, c, root).data().toString();
                    rows.insert(texts.value(0), texts);
                }
                return rows.size() == 2;
            };
            testing::ProcessEventsUntil(read);
            files->reject();
        });
        EXPECT_EQ(questions.ChooseFile(q), QString());
        // Checked before indexing, so a missing entry fails here rather than crashing below.
        ASSERT_EQ(rows.size(), 2) << QStringList(rows.keys()).join(u'|').toStdString();
        const QStringList dir = rows.value(QStringLiteral("архив"));
        const QStringList file = rows.value(QStringLiteral("повестка.agdm"));
        // Four columns: name, size, type and date changed.
        ASSERT_EQ(dir.size(), 4);
        ASSERT_EQ(file.size(), 4);
        EXPECT_EQ(dir[2], QStringLiteral("Папка"));
        EXPECT_EQ(dir[3], russian.toString(QFileInfo(folder.filePath(QStringLiteral("архив"))).lastModified(),
                                          QLocale::ShortFormat));
        // Traditional format counts in 1024s: 3000 bytes are 2.93 units, shown with the Russian
        // decimal comma.
        EXPECT_EQ(file[1], russian.formattedDataSize(3000, 2, QLocale::DataSizeTraditionalFormat));
        EXPECT_EQ(file[3], russian.toString(QFileInfo(folder.filePath(QStringLiteral("повестка.agdm"))).lastModified(),
                                           QLocale::ShortFormat));
        // The folder's size cell may be empty, so it is only checked for English words.
        EXPECT_EQ(English({dir[1], dir[2], dir[3], file[1], file[3]}), QStringList())
            << dir.join(u'|').toStdString() << " / " << file.join(u'|').toStdString();
    }
}

TEST_F(QtLanguage, AnInputBoxSaysOkOtmena)
{
    forms::TWidgetQuestions questions;
    QStringList texts;
    WhenModal([&](QWidget* dialog) {
        // The line edit holds the default value "1-е", which is the caller's text, not Qt's.
        texts = ReadableTexts(dialog, [](const QWidget* w) { return qobject_cast<const QLineEdit*>(w) != nullptr; });
        static_cast<QDialog*>(dialog)->reject();
    });
    // Title, label and default text; rejecting the box must give no value.
    EXPECT_EQ(questions.Input({QStringLiteral("Заседание"), QStringLiteral("Название"), QStringLiteral("1-е")}),
              std::nullopt);
    // Exactly title, label and the two buttons: nothing Qt adds may remain in English.
    EXPECT_EQ(texts, (QStringList{"Заседание", "Название", "ОК", "Отмена"}));
}

TEST_F(QtLanguage, TheSetUpLoadsQtsOwnRussianCatalogue)
{
    QString problem;
    // Installing again must succeed and leave the problem text empty.
    EXPECT_TRUE(InstallRussianLanguage(*qApp, &problem)) << problem.toStdString();
    EXPECT_TRUE(problem.isEmpty());
    // qtbase_ru's own words, not ours.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Close"), QStringLiteral("Закрыть"));
}

} // namespace
} // namespace rudivi

// The deputy grid and the temporary-card list of the Server's window
// offscreen: the context menu's questions and calls, a failing call, the
// photo on a double click, and the temporary cards dragged both ways against
// the real deputies on the test cluster's demo data; the file store's items
// of the menu "Данные" against the real store.
#include "server/forms/deputy_grid.h"
#include "server/forms/form_main.h"
#include "server/forms/photo_panel.h"
#include "server/forms/tests/picture_bytes.h"

#include "runtime/questions.h"
#include "runtime/tests/widget_app.h"
#include "server/store/deputies.h"
#include "server/store/file_store.h"
#include "server/meeting/meeting_model.h"
#include "server/meeting/protocol_file.h"
#include "server/tests/meeting_db_fixture.h"
#include "server/tests/meeting_doubles.h"
#include "server/tests/recording_out.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDropEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace rudivi::server {
namespace {

using testing::RecordedCalls;
using testing::TRecordingOut;

// A window whose questions are scripted; made by the test once its hooks are set.
class TWindowHarness {
    // First: made before and freed after every widget of the harness.
    rudivi::testing::TWidgetApp FApp;

public:
    TWindowHarness()
    {
        auto scripted = std::make_unique<TScriptedQuestions>();
        questions = scripted.get();
        FPrevious = SetQuestions(std::move(scripted));
    }
    // Frees the window while the scripted questions are still installed; the source that
    // `SetQuestions` returns on the next line is discarded, so `questions` points at nothing from
    // then on.
    ~TWindowHarness()
    {
        window.reset();
        SetQuestions(std::move(FPrevious));
    }

    // Builds a new window and replaces any earlier one, which is freed here, as `DataMenuTest`
    // does with its second `Make`. `recorded` serves as all three result sinks and as the last
    // argument, with `protocol` writing into `dir`. The returned reference is good until the next
    // `Make` or the harness's end.
    TformMain& Make(TformMainHooks hooks)
    {
        window = std::make_unique<TformMain>(out, model, ResultCalls {recorded, recorded, recorded, protocol},
                                             recorded, std::move(hooks));
        return *window;
    }

    // Selects the grid's row whose card cell is `cardText`; false when none.
    bool SelectCard(const QString& cardText)
    {
        const TDeputyGridModel& rows = *window->DeputyGrid;
        for (int row = 0; row < rows.rowCount(); ++row)
            if (rows.Row(row).cardText == cardText) {
                window->GridDeputate->selectRow(row);
                return true;
            }
        return false;
    }
    // The centre of that row's card cell, in the grid's viewport.
    QPoint RowPoint(const QString& cardText)
    {
        // This is only an expectation, so a missing card is reported and the test goes on. The row
        // is found again through the selection that `SelectCard` left behind.
        EXPECT_TRUE(SelectCard(cardText)) << cardText.toStdString();
        const int row = window->GridDeputate->selectionModel()->selectedRows().first().row();
        // Scrolls the row into view first so the cell's rectangle lies inside the viewport. The
        // row stays selected afterwards, and later drags use that selection as their source row.
        window->GridDeputate->scrollTo(window->DeputyGrid->index(row, 0));
        return window->GridDeputate->visualRect(window->DeputyGrid->index(row, 0)).center();
    }
    // Returns a pointer to the model's own row, or nullptr when no row has that card text.
    const TGridRow* RowOf(const QString& cardText) const
    {
        const TDeputyGridModel& rows = *window->DeputyGrid;
        for (int row = 0; row < rows.rowCount(); ++row)
            if (rows.Row(row).cardText == cardText)
                return &rows.Row(row);
        return nullptr;
    }

    // This is declared before `protocol` so that the folder exists when the protocol file is built
    // from its path, since members are set up in declaration order.
    QTemporaryDir dir;
    ProtocolFile protocol {dir.path(), QDateTime::currentDateTime()};
    RecordedCalls recorded;
    TRecordingOut out;
    MeetingModel model;
    // This does not own the source: it points at the source the constructor installed.
    TScriptedQuestions* questions = nullptr;
    std::unique_ptr<TformMain> window;

private:
    // The question source that the constructor replaced; the destructor puts it back.
    std::unique_ptr<TQuestions> FPrevious;
};

// Two rows, given as card text, full name, short name and red flag. Card 300 comes first and is
// not red, and card 100 is red, so the list is not in card order.
std::vector<TGridRow> Rows()
{
    return {{QStringLiteral("000000300"), QStringLiteral("Жуков Иван Петрович"), QStringLiteral("Жуков И.П."), false},
            {QStringLiteral("000000100"), QStringLiteral("Ёлкин Пётр Ильич"), QStringLiteral("Ёлкин П.И."), true}};
}

// Hooks that record each call as "name card".
TDeputyHooks RecordingHooks(std::vector<QString>& calls)
{
    // Makes a hook that takes a card and records the name with the card number, which has no
    // leading zeros. For example, a call for card text "000000300" records "edit 300".
    const auto one = [&calls](const char* name) {
        return [&calls, name](std::int32_t card) { calls.push_back(QString::fromUtf8(name) + u' ' + QString::number(card)); };
    };
    // Makes a hook that takes no card and records only the bare name.
    const auto none = [&calls](const char* name) { return [&calls, name] { calls.push_back(QString::fromUtf8(name)); }; };
    // Every hook captures `calls` by reference, so the vector has to outlive the window that holds
    // the hooks.
    TDeputyHooks hooks;
    hooks.editDeputy = one("edit");
    hooks.deactivate = one("deactivate");
    hooks.deleteDeputy = one("delete");
    hooks.registerEntrance = one("register");
    hooks.cancelEntrance = one("cancel");
    hooks.refreshDeputies = none("refresh");
    hooks.addDeputy = none("add");
    hooks.clearChairEntrance = none("clearChair");
    return hooks;
}

// Looks one level deep only: the first top-level menu whose text matches exactly, then the first
// item in it with that text. Returns nullptr when either is missing.
QAction* MenuItem(QMenuBar* bar, const QString& menu, const QString& item)
{
    for (QAction* top : bar->actions())
        if (top->text() == menu && top->menu())
            for (QAction* action : top->menu()->actions())
                if (action->text() == item)
                    return action;
    return nullptr;
}

class DeputyGridTest : public ::testing::Test {
protected:
    TWindowHarness h;
};

TEST_F(DeputyGridTest, MenuQuestionsAndCalls)
{
    std::vector<QString> calls;
    TformMainHooks hooks;
    hooks.deputies = RecordingHooks(calls);
    TformMain& window = h.Make(hooks);
    window.SetDeputies(Rows());
    TDeputyGrid& grid = *window.GridDeputate;

    const QString deactivateText = QStringLiteral("Вернуть активность можно только через SQL запрос. Продолжить?");
    const QString deleteText = QStringLiteral("Запись будет удалена и в протоколе не будет показываться. Вы уверены?");
    // A single context-menu item with its scripted answer and the question and call it should lead
    // to.
    struct Case {
        QAction* item;
        std::optional<TMsgButton> answer; // nothing: no answer scripted (Enter)
        QString question;                 // empty: no question
        QString call;                     // empty: no call
    };
    // Each N2 and N3 item is tried three times: with Yes, with Cancel, and with no answer
    // scripted. Only Yes gets to the hook.
    const Case cases[] = {
        {grid.N1, {}, {}, QStringLiteral("edit 300")},
        {grid.N2, TMsgButton::Yes, deactivateText, QStringLiteral("deactivate 300")},
        {grid.N2, TMsgButton::Cancel, deactivateText, {}},
        {grid.N2, {}, deactivateText, {}},
        {grid.N3, TMsgButton::Yes, deleteText, QStringLiteral("delete 300")},
        {grid.N3, TMsgButton::Cancel, deleteText, {}},
        {grid.N3, {}, deleteText, {}},
        {grid.N24, {}, {}, QStringLiteral("register 300")},
        {grid.N25, {}, {}, QStringLiteral("cancel 300")},
        {grid.N26, {}, {}, QStringLiteral("refresh")},
        {MenuItem(window.menuBar(), QStringLiteral("Данные"), QStringLiteral("Добавить депутата")), {}, {},
         QStringLiteral("add")},
        {MenuItem(window.menuBar(), QStringLiteral("Cообщения"), QStringLiteral("Убрать \"На входе зарегистрировалось\"")),
         {}, {}, QStringLiteral("clearChair")},
    };
    // One selection, card 300, serves every case, so every call that carries a card expects 300.
    ASSERT_TRUE(h.SelectCard(QStringLiteral("000000300")));
    for (const Case& c : cases) {
        ASSERT_NE(c.item, nullptr);
        const std::string what = c.item->text().toStdString();
        calls.clear();
        // The question count before the trigger, so each case checks only the question it asked
        // itself.
        const qsizetype asked = h.questions->Asked().size();
        // An answer is scripted only for the next question. Without one, the question is taken as
        // an Enter press and counted by `Unscripted`.
        if (c.answer)
            h.questions->AnswerButton(*c.answer);
        c.item->trigger();
        EXPECT_EQ(calls, c.call.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.call}) << what;
        if (c.question.isEmpty()) {
            EXPECT_EQ(h.questions->Asked().size(), asked) << what;
            continue;
        }
        // Each confirmation offers Yes and Cancel and has Cancel as its default, so an Enter press
        // cancels.
        ASSERT_EQ(h.questions->Asked().size(), asked + 1) << what;
        const TMessageQuestion& q = h.questions->Asked().last().message;
        EXPECT_EQ(q.text, c.question);
        EXPECT_EQ(q.buttons, (QList<TMsgButton>{TMsgButton::Yes, TMsgButton::Cancel})) << what;
        EXPECT_EQ(q.defaultButton, TMsgButton::Cancel) << what;
    }
    // The two unanswered cases are the N2 and N3 rows with no answer, and both end without a call.
    EXPECT_EQ(h.questions->Unscripted(), 2); // the two Enter presses cancelled

    // No row selected, or not the master: the grid's items do nothing.
    calls.clear();
    // With nothing selected, even the items that need no question call nothing.
    grid.clearSelection();
    grid.N1->trigger();
    grid.N24->trigger();
    EXPECT_TRUE(calls.empty());
    ASSERT_TRUE(h.SelectCard(QStringLiteral("000000100")));
    // As a clone, the mouse-up reports false, and the items stay silent even with card 100
    // selected.
    window.SetRole(TWindowRole::Clone);
    EXPECT_FALSE(grid.GridDeputateMouseUp(QPoint(5, 5), false));
    grid.N24->trigger();
    grid.N26->trigger();
    EXPECT_TRUE(calls.empty());
    // Back as master, the selection that was kept now leads straight to the call.
    window.SetRole(TWindowRole::Master);
    grid.N24->trigger();
    EXPECT_EQ(calls, std::vector<QString>{QStringLiteral("register 100")});
}

TEST_F(DeputyGridTest, AFailingCallShowsTheErrorAndKeepsTheGrid)
{
    TformMainHooks hooks;
    // The delete hook fails the way a lost database connection would, by throwing.
    hooks.deputies.deleteDeputy = [](std::int32_t) { throw std::runtime_error("нет связи с базой"); };
    TformMain& window = h.Make(hooks);
    window.SetDeputies(Rows());
    ASSERT_TRUE(h.SelectCard(QStringLiteral("000000300")));
    // The Yes answers the delete confirmation, which is the first question. The error then shows
    // as a second question carrying the exception's text.
    h.questions->AnswerButton(TMsgButton::Yes);
    window.GridDeputate->DeleteClick();
    ASSERT_EQ(h.questions->Asked().size(), 2);
    EXPECT_EQ(h.questions->Asked()[1].message.kind, TMsgKind::Error);
    EXPECT_EQ(h.questions->Asked()[1].message.text, QStringLiteral("нет связи с базой"));
    // The failure leaves the grid as it was: both rows, card 300, and the one selected row.
    EXPECT_EQ(window.DeputyGrid->rowCount(), 2);
    ASSERT_NE(h.RowOf(QStringLiteral("000000300")), nullptr);
    EXPECT_EQ(window.GridDeputate->selectionModel()->selectedRows().size(), 1);
}


TEST_F(DeputyGridTest, DoubleClickShowsThePhotoOrHidesThePanel)
{
    TformMainHooks hooks;
    // Returns a record for every card, but only card 300 gets a photo.
    hooks.deputies.findDeputy = [](std::int32_t card) -> std::optional<TDeputyRecord> {
        TDeputyRecord r;
        r.card = card;
        if (card == 300)
            r.photo = testing::PngPicture(40, 80, Qt::green);
        return r;
    };
    TformMain& window = h.Make(hooks);
    // The window is shown so that `isVisible` can tell whether the panel is on screen.
    window.show();
    window.SetDeputies(Rows());
    TPhotoPanel& panel = *window.Panel4;
    ASSERT_TRUE(h.SelectCard(QStringLiteral("000000300")));
    window.GridDeputate->GridDeputateDblClick();
    EXPECT_TRUE(panel.isVisible());
    // The 40 x 80 picture comes out at 210 x 420, keeping its 1:2 shape.
    EXPECT_EQ(panel.Image1->pixmap().size(), QSize(210, 420));
    ASSERT_TRUE(h.SelectCard(QStringLiteral("000000100"))); // no photo: the panel hides and lets go of the picture
    window.GridDeputate->GridDeputateDblClick();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(panel.Image1->pixmap().isNull());
}

// The grid and the list wired to the real deputies of the demo data.
class TmpCardDragTest : public testing::MeetingDb {
protected:
    void SetUp() override
    {
        // The database fixture runs first because `TDeputies` is built over its `db` and `log`.
        MeetingDb::SetUp();
        FDeputies = std::make_unique<TDeputies>(db, log, h.out, h.model);
        TDeputies& d = *FDeputies;
        TformMainHooks hooks;
        // The hooks forward to the real deputies, so a drop changes the demo database.
        hooks.deputies.giveTmpCard = [&d](std::int32_t deputy, std::int32_t tmp) { d.GiveTmpCard(deputy, tmp); };
        hooks.deputies.returnTmpCard = [&d](std::int32_t card) { d.ReturnTmpCard(card); };
        hooks.deputies.findDeputy = [&d](std::int32_t card) { return d.FindByCard(card); };
        TformMain& window = h.Make(hooks);
        // The refill callback is set after the window exists and before `LoadTmpCards` and
        // `Reopen`, so any refill those cause reaches the window.
        d.SetOnRefill([this] { Refill(); });
        d.LoadTmpCards();
        d.Reopen(true);
        window.show();
        grid = window.GridDeputate;
        list = window.listTmpCards;
    }
    void TearDown() override
    {
        // Unhooked before the database fixture tears down, so no refill can come back into this
        // fixture.
        FDeputies->SetOnRefill({});
        MeetingDb::TearDown();
    }
    void Refill()
    {
        // Copies the deputies' grid rows, their temporary cards and the count given out into the
        // window. This count is what `lblTmpCardsOut` shows.
        h.window->SetDeputies(FDeputies->Grid());
        h.window->SetTmpCards(FDeputies->TmpCards(), FDeputies->GivenOut());
    }
    bool ListHas(const QString& card) const { return !list->findItems(card, Qt::MatchExactly).isEmpty(); }
    void PickListCard(const QString& card)
    {
        // Exactly one list item has to match, because that item becomes the list's current item,
        // and the current item is the card a drag from the list carries.
        const auto items = list->findItems(card, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << card.toStdString();
        list->setCurrentItem(items.first());
    }

    TWindowHarness h;
    std::unique_ptr<TDeputies> FDeputies;
    TDeputyGrid* grid = nullptr;
    TTmpCardList* list = nullptr;
};

// A deputy's own card in the demo data, a free temporary card, and that deputy's full name, as the
// asserts below use them.
const QString kOwn = QStringLiteral("013912528");
const QString kTmp = QStringLiteral("000000105");
const QString kName = QStringLiteral("Абрамов Александр Александрович");

TEST_F(TmpCardDragTest, GiveAndReturnATemporaryCard)
{
    ASSERT_TRUE(ListHas(kTmp));
    EXPECT_EQ(h.window->lblTmpCardsOut->text(), QStringLiteral("0"));
    PickListCard(kTmp);
    // Picks the row's point and then clears the selection, so the check that a drag over selects
    // the row starts from no selection.
    const QPoint row = h.RowPoint(kOwn);
    grid->clearSelection();

    // Only a drag from the list is taken, and it selects the row under the pointer.
    EXPECT_FALSE(grid->GridDeputateDragOver(nullptr, row));
    EXPECT_FALSE(grid->GridDeputateDragOver(grid, row));
    EXPECT_TRUE(grid->selectionModel()->selectedRows().isEmpty());
    EXPECT_TRUE(grid->GridDeputateDragOver(list, row));
    std::int32_t card = 0;
    QString name;
    ASSERT_TRUE(grid->SelectedDeputy(card, name));
    // The selected deputy's card is the numeric value of `kOwn`'s text.
    EXPECT_EQ(card, 13912528);

    // Cancel changes nothing.
    h.questions->AnswerButton(TMsgButton::Cancel);
    grid->GridDeputateDragDrop(list, row);
    ASSERT_EQ(h.questions->Asked().size(), 1);
    EXPECT_EQ(h.questions->Asked()[0].message.text, kName + QStringLiteral(" - выдать карту 000000105 ?"));
    // A cancelled drop sends nothing and leaves the card in the list.
    EXPECT_TRUE(h.out.Trail().empty());
    EXPECT_TRUE(ListHas(kTmp));

    h.questions->AnswerButton(TMsgButton::Yes);
    grid->GridDeputateDragDrop(list, row);
    // After Yes, the deputy's row shows the temporary card instead of his own, in red. The
    // own-card row is gone and the counter reads 1.
    const TGridRow* given = h.RowOf(kTmp);
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(given->fullName, kName);
    EXPECT_TRUE(given->red);
    EXPECT_EQ(h.RowOf(kOwn), nullptr);
    EXPECT_FALSE(ListHas(kTmp));
    EXPECT_EQ(h.window->lblTmpCardsOut->text(), QStringLiteral("1"));
    // The first message carries the deputy's card and then the temporary card, and the database
    // records the deputy's card as the temporary card's owner.
    ASSERT_EQ(h.out.Trail(), (std::vector<QString>{"Mixer TMPCARD", "Clone TMPCARD"}));
    EXPECT_EQ(h.out.queued[0].params, (link::TArrayOfVariant{link::TVariant::Integer(13912528), link::TVariant::Integer(105)}));
    EXPECT_EQ(Query1("select card || ' ' || private_card from vote.deputate where card = 105"), "105 13912528");

    // Back: the list takes only a drag from the grid.
    h.RowPoint(kTmp);
    EXPECT_FALSE(list->listTmpCardsDragOver(nullptr));
    EXPECT_FALSE(list->listTmpCardsDragOver(list));
    EXPECT_TRUE(list->listTmpCardsDragOver(grid));
    list->listTmpCardsDragDrop(nullptr);
    // Still two questions: the drop with no source asked nothing.
    EXPECT_EQ(h.questions->Asked().size(), 2); // a foreign drop asks nothing
    h.questions->AnswerButton(TMsgButton::Cancel);
    list->listTmpCardsDragDrop(grid);
    ASSERT_EQ(h.questions->Asked().size(), 3);
    EXPECT_EQ(h.questions->Asked()[2].message.text, kName + QStringLiteral(" - вернуть карту ?"));
    EXPECT_FALSE(ListHas(kTmp));
    EXPECT_EQ(h.out.Trail().size(), 2u);

    h.questions->AnswerButton(TMsgButton::Yes);
    // After Yes, the card is back in the list, the deputy has his own row again and it is not red.
    // The third message carries the temporary card first and then the deputy's card, and the
    // ownership in the database is cleared to NULL.
    list->listTmpCardsDragDrop(grid);
    EXPECT_TRUE(ListHas(kTmp));
    const TGridRow* back = h.RowOf(kOwn);
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->red);
    EXPECT_EQ(h.window->lblTmpCardsOut->text(), QStringLiteral("0"));
    ASSERT_EQ(h.out.Trail().size(), 4u);
    EXPECT_EQ(h.out.queued[2].params, (link::TArrayOfVariant{link::TVariant::Integer(105), link::TVariant::Integer(13912528)}));
    EXPECT_EQ(Query1("select coalesce(private_card::text, 'NULL') from vote.deputate where card = 13912528"), "NULL");

    // A deputy who holds no temporary card: no question, nothing sent.
    h.RowPoint(kOwn);
    list->listTmpCardsDragDrop(grid);
    EXPECT_EQ(h.questions->Asked().size(), 4);
    EXPECT_EQ(h.out.Trail().size(), 4u);
}

TEST_F(TmpCardDragTest, DropEventsFromElsewhereAreRefused)
{
    PickListCard(kTmp);
    const QPoint row = h.RowPoint(kOwn);
    // An event that no drag of this program started has no source.
    QMimeData mime;
    mime.setText(kTmp);
    QDropEvent onGrid(QPointF(row), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(grid->viewport(), &onGrid);
    EXPECT_FALSE(onGrid.isAccepted());
    QDropEvent onList(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(list->viewport(), &onList);
    EXPECT_FALSE(onList.isAccepted());
    EXPECT_TRUE(h.questions->Asked().isEmpty());
    EXPECT_TRUE(h.out.Trail().empty());
    EXPECT_TRUE(ListHas(kTmp));

    // Not the master: the list's own drag is refused too.
    h.window->SetRole(TWindowRole::Clone);
    EXPECT_FALSE(grid->GridDeputateDragOver(list, row));
    EXPECT_FALSE(list->listTmpCardsDragOver(grid));
}

class DataMenuTest : public testing::MeetingDb {
protected:
    TWindowHarness h;
    // This is built over the database fixture's `db`, so its stored files live in the test
    // database.
    TFileStore store {db};
};

TEST_F(DataMenuTest, FileStoreItemsWorkOnTheStoreAndAreOffWithoutOne)
{
    const QString write = QStringLiteral("Записать файл в DB");
    const QString read = QStringLiteral("Читать файл из DB");
    // Without a file store, all four items are still in the menu but disabled.
    TformMain& bare = h.Make({});
    for (const QString& item : {write, read, QStringLiteral("Записать текст в DB"), QStringLiteral("Читать текст из DB")}) {
        ASSERT_NE(MenuItem(bare.menuBar(), QStringLiteral("Данные"), item), nullptr) << item.toStdString();
        EXPECT_FALSE(MenuItem(bare.menuBar(), QStringLiteral("Данные"), item)->isEnabled()) << item.toStdString();
    }

    TformMainHooks hooks;
    hooks.fileStore = &store;
    // The second `Make` replaces the bare window with one that has the store.
    TformMain& window = h.Make(hooks);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("schema1.set"));
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The byte count is passed so the leading NUL byte is written too.
        f.write(QByteArray("\x00\x01\xff", 3));
    }
    // The scripted file answer picks the source file. The item stores it under its file name, as
    // the load by "schema1.set" shows.
    h.questions->AnswerFile(source);
    MenuItem(window.menuBar(), QStringLiteral("Данные"), write)->trigger();
    EXPECT_EQ(store.LoadFromDB(QStringLiteral("schema1.set")), QByteArray("\x00\x01\xff", 3));

    // Read back under the same name into another folder.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("copy")));
    const QString target = dir.filePath(QStringLiteral("copy/schema1.set"));
    // The target's file name matches the stored name, and the item writes the stored bytes to that
    // path.
    h.questions->AnswerFile(target);
    MenuItem(window.menuBar(), QStringLiteral("Данные"), read)->trigger();
    QFile copy(target);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("\x00\x01\xff", 3));
}

} // namespace
} // namespace rudivi::server

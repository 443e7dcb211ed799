// The console grid of the page "Пульты" offscreen, over a real console block:
// the cells' colours on pixels, the error mark, the card colours, the menu's
// commands in the block, the double click's boxes and seat selection.
#include "server/forms/console_grid.h"
#include "server/forms/form_main.h"

#include "runtime/numbers.h"
#include "runtime/questions.h"
#include "runtime/tests/widget_app.h"
#include "server/meeting/meeting_model.h"
#include "server/meeting/protocol_file.h"
#include "server/tests/meeting_doubles.h"
#include "server/tests/recording_out.h"

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <functional>

namespace rudivi::server {
namespace {

// CellConsole is 12 * row + column, so cell (1, 1) is console 13 and its right neighbour is
// console 14.
constexpr int kColumn = 1, kRow = 1, kConsole = 13; // cell (1, 1) is console 12 * 1 + 1

class ConsoleGridTest : public rudivi::testing::TWidgetTest {
protected:
    void SetUp() override
    {
        TWidgetTest::SetUp();
        // The block is initialised before the grid is given it, so the first paint reads set
        // records.
        link::InitPanelsBlock(*FBlock, link::NowValue());
        auto scripted = std::make_unique<TScriptedQuestions>();
        FQuestions = scripted.get();
        FPrevious = SetQuestions(std::move(scripted));
        // The grid reads the model for cards and seats and the block for console states.
        FGrid = std::make_unique<TConsoleGrid>(FModel);
        FGrid->SetBlock(FBlock.get());
    }
    void TearDown() override
    {
        // The grid goes first, while the questions and the block it may still touch exist.
        FGrid.reset();
        SetQuestions(std::move(FPrevious));
        TWidgetTest::TearDown();
    }

    // The record of console 13 unless another console is asked for.
    link::TPanelState& Rec(int console = kConsole) { return FBlock->Panels[console]; }

    // The pixel at an offset of the cell at 96 dots per inch.
    QColor Pixel(const QImage& shot, int x, int y) const
    {
        const QRect cell = FGrid->CellRect(kColumn, kRow);
        // Offsets are given at 96 dots per inch and scaled, so the checks hold at any screen
        // density.
        return shot.pixelColor(cell.left() + FGrid->Scaled(x), cell.top() + FGrid->Scaled(y));
    }
    // How many pixels of the cell's box (offsets at 96 dots per inch) have exactly that colour.
    int Count(const QImage& shot, const QRect& box96, const QColor& colour) const
    {
        const QRect cell = FGrid->CellRect(kColumn, kRow);
        int n = 0;
        // Both bounds are included, as QRect's bottom and right are: QRect(30, 0, 66, 46) covers x
        // 30 to 95 and y 0 to 45.
        for (int y = box96.top(); y <= box96.bottom(); ++y)
            for (int x = box96.left(); x <= box96.right(); ++x)
                n += shot.pixelColor(cell.left() + FGrid->Scaled(x), cell.top() + FGrid->Scaled(y)) == colour;
        return n;
    }
    QImage Shot() { return FGrid->grab().toImage(); }
    // A press and a double click of the left button at `pos` of the grid.
    void DoubleClick(const QPoint& pos)
    {
        // The press comes first because the grid makes the cell under the mouse current on the
        // press, and the double click acts on the current cell.
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonDblClick}) {
            QMouseEvent event(type, QPointF(pos), FGrid->mapToGlobal(QPointF(pos)), Qt::LeftButton, Qt::LeftButton, {});
            QApplication::sendEvent(FGrid.get(), &event);
        }
    }

    std::unique_ptr<link::TPanelsBlock> FBlock = std::make_unique<link::TPanelsBlock>();
    MeetingModel FModel;
    std::unique_ptr<TConsoleGrid> FGrid;
    TScriptedQuestions* FQuestions = nullptr;
    std::unique_ptr<TQuestions> FPrevious;
};

// The ColorFromBGR values are given with blue in the lowest byte; the others are plain red, green,
// blue.
const QColor kSilver = ColorFromBGR(0x00C0C0C0);
const QColor kLightYellow = ColorFromBGR(0x00C0FFFF);
const QColor kLightCyan = ColorFromBGR(0x00FFFFC0);
const QColor kLightBrown = ColorFromBGR(0x009FBFDF);
const QColor kLightGreen = ColorFromBGR(0x009FDFBF);
const QColor kLime(0, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kYellow(255, 255, 0);
const QColor kMark = ColorFromBGR(0x006060FF);

TEST_F(ConsoleGridTest, CellsAndSizesAt96Dpi)
{
    EXPECT_EQ(CellConsole(0, 0), 0);
    EXPECT_EQ(CellConsole(11, 0), 11);
    EXPECT_EQ(CellConsole(0, 1), 12);
    // The last of the 12 by 12 cells is console 143.
    EXPECT_EQ(CellConsole(11, 11), 143);
    // A cell is 126 by 82 at 96 dots per inch.
    EXPECT_EQ(FGrid->CellSize(), QSize(FGrid->Scaled(126), FGrid->Scaled(82)));
    int column = -1, row = -1;
    ASSERT_TRUE(FGrid->CellAt(FGrid->CellRect(kColumn, kRow).center(), column, row));
    EXPECT_EQ(CellConsole(column, row), kConsole);
    // A point right of the grid falls in no cell.
    EXPECT_FALSE(FGrid->CellAt(QPoint(FGrid->width() + 5, 3), column, row));
}

TEST_F(ConsoleGridTest, CellColoursByConsoleState)
{
    struct Case {
        const char* what;
        std::function<void(link::TPanelState&)> set;
        QColor background, voteBox, lamp;
    };
    // Without Alive the record counts as not heard and the background stays silver.
    const auto alive = [](link::TPanelState& r) { r.Alive = 1; };
    // A record not heard still shows its vote and lamp. Mode 2 is vote mode and mode 0 test mode,
    // while an alive record left as initialised is in work mode. Votes 1, 2 and 3 map to lime, red
    // and yellow; lamps 0x40, 0x04 and 0x10 map to lime, yellow and red, and any other lamp value
    // stays silver.
    const Case cases[] = {
        {"never heard", [](link::TPanelState&) {}, kSilver, kSilver, kSilver},
        {"not heard with a vote and a lamp", [](link::TPanelState& r) { r.Vote = 2, r.Lamp = 0x10; }, kSilver, kRed, kRed},
        {"work mode, no card", alive, kLightBrown, kLightBrown, kSilver},
        {"work mode with a card", [&](link::TPanelState& r) { alive(r), r.Card = 777; }, kLightGreen, kLightGreen, kSilver},
        {"vote mode", [&](link::TPanelState& r) { alive(r), r.Mode = 2, r.Card = 777; }, kLightYellow, kLightYellow, kSilver},
        {"test mode", [&](link::TPanelState& r) { alive(r), r.Mode = 0; }, kLightCyan, kLightCyan, kSilver},
        {"voted for, green lamp", [&](link::TPanelState& r) { alive(r), r.Vote = 1, r.Lamp = 0x40; }, kLightBrown, kLime, kLime},
        {"voted against, yellow lamp", [&](link::TPanelState& r) { alive(r), r.Vote = 2, r.Lamp = 0x04; }, kLightBrown, kRed, kYellow},
        {"abstained, red lamp", [&](link::TPanelState& r) { alive(r), r.Vote = 3, r.Lamp = 0x10; }, kLightBrown, kYellow, kRed},
        {"a lamp value no console reports", [&](link::TPanelState& r) { alive(r), r.Lamp = 0x08; }, kLightBrown, kLightBrown, kSilver},
    };
    for (const Case& c : cases) {
        // Each case starts from a reset record, so no field carries over from the case before.
        link::InitPanelState(Rec());
        c.set(Rec());
        const QImage shot = Shot();
        EXPECT_EQ(Pixel(shot, 100, 70), c.background) << c.what;
        // A corner of the vote box that no key circle covers.
        EXPECT_EQ(Pixel(shot, 46, 42), c.voteBox) << c.what;
        EXPECT_EQ(Pixel(shot, 62, 36), c.lamp) << c.what;
        // The lamp's outline is black in every state.
        EXPECT_EQ(Pixel(shot, 56, 36), QColor(Qt::black)) << c.what; // the lamp's outline
    }
    // The neighbours are not touched.
    const QImage shot = Shot();
    const QRect next = FGrid->CellRect(kColumn + 1, kRow);
    // Only console 13 was changed, so console 14's cell keeps the not-heard background.
    EXPECT_EQ(shot.pixelColor(next.left() + 100, next.top() + 70), kSilver);
}

TEST_F(ConsoleGridTest, KeysAreCirclesInTheirColours)
{
    // Pressed keys are circles over the vote box: for at x 12, against at 26, abstain at 40.
    Rec().Alive = 1;
    Rec().KeyFor = 1;
    Rec().KeyAbstain = 1;
    const QImage shot = Shot();
    EXPECT_EQ(Pixel(shot, 12, 36), kLime);
    EXPECT_EQ(Pixel(shot, 26, 36), kLightBrown); // against not pressed: the vote box shows
    EXPECT_EQ(Pixel(shot, 40, 36), kYellow);
    Rec().KeyAgainst = 1;
    // Pressing against changes only that circle, seen in a fresh shot.
    EXPECT_EQ(Pixel(Shot(), 26, 36), kRed);
}

TEST_F(ConsoleGridTest, ALockedRecordShowsAsNotHeardWithoutWaiting)
{
    Rec().Alive = 1;
    Rec().Vote = 1;
    // A held record is drawn at once as not heard, vote included.
    Rec().Lock = 0; // held by another program
    const QImage shot = Shot();
    EXPECT_EQ(Pixel(shot, 100, 70), kSilver);
    EXPECT_EQ(Pixel(shot, 46, 42), kSilver);
    // Once the record is free the vote colour shows again.
    Rec().Lock = 1;
    EXPECT_EQ(Pixel(Shot(), 46, 42), kLime);
}

TEST_F(ConsoleGridTest, ErrorMarkOnlyWithAnError)
{
    Rec().Alive = 1;
    // The upper part of the cell where the error mark is drawn.
    const QRect top(30, 0, 66, 46);
    EXPECT_EQ(Count(Shot(), top, kMark), 0);
    // Each error code from 1 to 6 draws a mark of more than 200 pixels.
    for (const std::uint8_t error : {1, 2, 3, 4, 5, 6}) {
        Rec().Error = error;
        EXPECT_GT(Count(Shot(), top, kMark), 200) << int(error);
    }
    Rec().Alive = 0; // not heard: the error stays shown
    EXPECT_GT(Count(Shot(), top, kMark), 200);
    // Each error code has its own sign; code 7 has none.
    EXPECT_EQ(ErrorSign(1), QString(QChar(0x20A8)));
    EXPECT_EQ(ErrorSign(3), QStringLiteral("!"));
    EXPECT_EQ(ErrorSign(6), QString(QChar(0x25BA)));
    EXPECT_TRUE(ErrorSign(7).isEmpty());
}

TEST_F(ConsoleGridTest, CardColoursByWhoKnowsTheCard)
{
    // Card 13912528 belongs to a deputy, 105 is a blank card and 4242 is known to neither.
    FModel.Deputies().Publish({{1, 13912528, QStringLiteral("Иванов И.И."), QStringLiteral("Иванов Иван Ильич")}});
    FModel.With([](MeetingState& s) { s.BlankCards = {105}; });
    const QRect cardText(20, 12, 86, 16);
    const QRect unknownMark(2, 24, 12, 12);
    const QColor maroon = ColorFromBGR(0x00000080);
    const QColor grey = ColorFromBGR(0x00808080);
    struct Case {
        std::int32_t card;
        QColor text;
        bool mark;
    };
    // A deputy's card is black, a blank card maroon, and an unknown card grey with a mark at the
    // cell's left.
    const Case cases[] = {{13912528, Qt::black, false}, {105, maroon, false}, {4242, grey, true}};
    Rec().Alive = 1;
    for (const Case& c : cases) {
        Rec().Card = c.card;
        const QImage shot = Shot();
        EXPECT_GT(Count(shot, cardText, c.text), 5) << c.card;
        // The other two colours must be absent from the card text, so exactly one colour is used.
        for (const QColor& other : {QColor(Qt::black), maroon, grey})
            if (other != c.text) {
                EXPECT_EQ(Count(shot, cardText, other), 0) << c.card;
            }
        EXPECT_EQ(Count(shot, unknownMark, kMark) > 0, c.mark) << c.card;
    }
    // No card: "-1" in black at the left, nothing centred.
    Rec().Card = -1;
    const QImage shot = Shot();
    EXPECT_GT(Count(shot, QRect(4, 12, 16, 16), Qt::black), 0);
    EXPECT_EQ(Count(shot, QRect(40, 12, 50, 16), Qt::black), 0);
}

TEST_F(ConsoleGridTest, MenuCommandsForThisConsoleAndForAll)
{
    struct Case {
        QAction* item;
        link::TCommand command;
        bool forAll;
    };
    const Case cases[] = {
        {FGrid->N6, link::cmdGreen1, false},   {FGrid->N7, link::cmdYellow1, false},
        {FGrid->N8, link::cmdRed1, false},     {FGrid->N10, link::cmdBlack1, false},
        {FGrid->N23, link::cmdBlack1, true},   {FGrid->N5, link::cmdReboot, false},
        {FGrid->N33, link::cmdReread, false},  {FGrid->N11, link::cmdTestMode, false},
        {FGrid->N12, link::cmdWorkMode, false}, {FGrid->N22, link::cmdVoteMode, false},
        {FGrid->N34, link::cmdReread, true},   {FGrid->N18, link::cmdTestMode, true},
        {FGrid->N19, link::cmdWorkMode, true}, {FGrid->N21, link::cmdVoteMode, true},
    };
    // The mouse up at the cell's centre makes console 13 the current console for the menu.
    ASSERT_TRUE(FGrid->gridPanelsMouseUp(FGrid->CellRect(kColumn, kRow).center(), false));
    ASSERT_EQ(FGrid->CurrentConsole(), kConsole);
    for (const Case& c : cases) {
        // The block is reset for each case; the counters 77 and 78 show which records a command
        // touched.
        link::InitPanelsBlock(*FBlock, 0);
        FBlock->Panels[kConsole].Counter = 77;
        FBlock->Panels[kConsole + 1].Counter = 78;
        c.item->trigger();
        const QString what = c.item->text();
        // Each menu item carries its command as its data.
        EXPECT_EQ(c.item->data().toInt(), c.command) << what.toStdString();
        // A command for all goes into the header and leaves the record alone, while a
        // single-console command goes into the record and resets its counter to 0; either way both
        // locks end at 1.
        EXPECT_EQ(FBlock->Header.Command, c.forAll ? c.command : link::cmdNone) << what.toStdString();
        EXPECT_EQ(Rec().Command, c.forAll ? link::cmdNone : c.command) << what.toStdString();
        EXPECT_EQ(Rec().Counter, c.forAll ? 77u : 0u) << what.toStdString();
        EXPECT_EQ(Rec().Lock, 1) << what.toStdString();
        EXPECT_EQ(FBlock->Header.Lock, 1) << what.toStdString();
        // Console 14 is never touched.
        EXPECT_EQ(Rec(kConsole + 1).Command, link::cmdNone) << what.toStdString();
        EXPECT_EQ(Rec(kConsole + 1).Counter, 78u) << what.toStdString();
    }
    EXPECT_EQ(FGrid->N6->text(), QStringLiteral("Зажечь зеленый"));
    EXPECT_EQ(FGrid->N5->text(), QStringLiteral("Сбросить"));
    EXPECT_EQ(FGrid->N21->text(), QStringLiteral("Режим голосования всем"));

    // A record held by another program gets no command.
    link::InitPanelsBlock(*FBlock, 0);
    Rec().Lock = 0;
    // A record held by another program is waited on for 5 ms, then the command is dropped and
    // false returned.
    EXPECT_FALSE(PanelCommand(*FBlock, kConsole, link::cmdRed1, std::chrono::milliseconds(5)));
    EXPECT_EQ(Rec().Command, link::cmdNone);
}

TEST_F(ConsoleGridTest, ClearErrorsOfThisConsoleAndOfEverySeatsConsole)
{
    // The addresses map to consoles 5 and 13, and seats 0 and 2 share console 5, which
    // SeatConsoles lists once.
    FModel.With([](MeetingState& s) {
        s.Seats.resize(3);
        s.Seats[0].IP = QStringLiteral("10.77.0.105");
        s.Seats[1].IP = QStringLiteral("10.77.0.113");
        s.Seats[2].IP = QStringLiteral("10.77.0.105"); // the same console twice
    });
    const auto fail = [&](int console) {
        Rec(console).Error = link::peMessagesLost;
        Rec(console).ErrorDetail = 3;
    };
    for (const int console : {5, kConsole, 20})
        fail(console);
    // N15 clears only the current console's error and detail.
    FGrid->SetCurrentCell(8, 1); // console 20
    FGrid->N15->trigger();
    EXPECT_EQ(Rec(20).Error, 0);
    EXPECT_EQ(Rec(20).ErrorDetail, 0);
    EXPECT_EQ(Rec(5).Error, link::peMessagesLost);

    fail(20);
    // N20 clears the consoles that some seat names, so console 20, named by no seat, keeps its
    // error.
    FGrid->N20->trigger();
    EXPECT_EQ(Rec(5).Error, 0);
    EXPECT_EQ(Rec(kConsole).Error, 0);
    EXPECT_EQ(Rec(kConsole).ErrorDetail, 0);
    EXPECT_EQ(Rec(20).Error, link::peMessagesLost); // no seat names console 20
    EXPECT_EQ(SeatConsoles(FModel.With([](MeetingState& s) { return s.Seats; })), (std::vector<int>{5, kConsole}));
}

TEST_F(ConsoleGridTest, DoubleClickTellsTheError)
{
    struct Case {
        std::uint8_t error;
        std::int32_t detail;
        TMsgKind kind;
        const char* text; // empty: no box
    };
    // Codes 0 and 7 show no box. The lost-message count picks the plural form, with 1, 3 and 11
    // each using a different form, and error 3's detail is a time in milliseconds. A lost console
    // is an error and a found one an information box.
    const Case cases[] = {
        {0, 0, TMsgKind::Information, ""},
        {1, 0, TMsgKind::Warning, "Пульт №13 сбросился"},
        {2, 1, TMsgKind::Warning, "От пульта №13 пропало 1 сообщение"},
        {2, 3, TMsgKind::Warning, "От пульта №13 пропало 3 сообщения"},
        {2, 11, TMsgKind::Warning, "От пульта №13 пропало 11 сообщений"},
        {3, 1000, TMsgKind::Warning, "От пульта №13 нет сообщений 1000 мсек"},
        {4, 0, TMsgKind::Warning, "Пульт №13 отправил сбойное сообщение"},
        {5, 0, TMsgKind::Error, "Пульт №13 потерян"},
        {6, 0, TMsgKind::Information, "Пульт №13 найден"},
        {7, 0, TMsgKind::Information, ""},
    };
    FGrid->SetCurrentCell(0, 0); // the press makes the cell under the mouse current
    for (const Case& c : cases) {
        Rec().Error = c.error;
        Rec().ErrorDetail = c.detail;
        // The number of boxes asked so far, so a case without a box can be told apart.
        const qsizetype before = FQuestions->Asked().size();
        DoubleClick(FGrid->CellRect(kColumn, kRow).center());
        const QString text = QString::fromUtf8(c.text);
        if (text.isEmpty()) {
            EXPECT_EQ(FQuestions->Asked().size(), before) << int(c.error);
            continue;
        }
        ASSERT_EQ(FQuestions->Asked().size(), before + 1) << int(c.error);
        EXPECT_EQ(FQuestions->Asked().last().message.text, text);
        EXPECT_EQ(FQuestions->Asked().last().message.kind, c.kind) << c.text;
        // The record is released after it is read.
        EXPECT_EQ(Rec().Lock, 1);
    }
}

TEST_F(ConsoleGridTest, DoubleClickSelectsTheConsolesSeatInTheWindow)
{
    QTemporaryDir dir;
    ProtocolFile protocol(dir.path(), QDateTime::currentDateTime());
    testing::RecordedCalls recorded;
    testing::TRecordingOut out;
    FModel.With([](MeetingState& s) {
        s.Seats.resize(3);
        s.Seats[1].IP = QStringLiteral("10.77.0.113");
        s.Seats[1].Rem = QStringLiteral("Иванов И.И.");
        s.Seats[1].Card = 13912528;
        // Seat 2 shares seat 1's console, yet seat 1 is chosen because the first seat of a console
        // wins.
        s.Seats[2].IP = QStringLiteral("10.77.0.113"); // the first seat of the console wins
    });
    TformMain window(out, FModel, ResultCalls {recorded, recorded, recorded, protocol}, recorded);
    window.SetPanelsBlock(FBlock.get());
    // The search boxes show entries from these lists, and the card text there is zero-padded.
    window.SetSearchLists({QStringLiteral("Иванов И.И.")}, {QStringLiteral("013912528")});
    TConsoleGrid& grid = *window.gridPanels;
    EXPECT_EQ(grid.parentWidget(), window.tabPanel);

    grid.SetCurrentCell(kColumn, kRow);
    grid.gridPanelsDblClick();
    EXPECT_EQ(window.SelectedSeat(), 1);
    // The seat's address ends in 113, and that is what SpinEdit1 shows.
    EXPECT_EQ(window.SpinEdit1->value(), 113);
    EXPECT_EQ(window.cbFIO->currentText(), QStringLiteral("Иванов И.И."));
    EXPECT_EQ(window.cbCard->currentText(), QStringLiteral("013912528"));

    grid.SetCurrentCell(3, 0); // no seat has console 3
    grid.gridPanelsDblClick();
    // A console with no seat clears the selection and shows no box.
    EXPECT_EQ(window.SelectedSeat(), -1);
    EXPECT_TRUE(FQuestions->Asked().isEmpty());
}

} // namespace
} // namespace rudivi::server

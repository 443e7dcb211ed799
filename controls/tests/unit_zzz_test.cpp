// The lost-connection dialogs on the offscreen platform: what they show, the
// close box refused until the login succeeded, minimising the main window.
#include "controls/forms/unit_zzz.h"
#include "link/tcp_client.h"
#include "link/tcp_server.h"
#include "runtime/hirestimer.h"
#include "runtime/numbers.h"
#include "runtime/tests/widget_app.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace rudivi::controls {
namespace {

// Each test gets a server and a client aimed at that server's port. It also gets a shown 800 by
// 600 main window at (100, 100), which parents the dialogs.
class LostLinkDialogs : public rudivi::testing::TWidgetTest {
protected:
    void SetUp() override
    {
        TWidgetTest::SetUp();
        // SetUp reads the port from FServer, which is declared before FClient.
        FClient.SetPort(FServer.Port());
        FMainWindow = std::make_unique<QWidget>();
        Main().setGeometry(100, 100, 800, 600);
        Main().show();
    }
    void TearDown() override
    {
        FMainWindow.reset();
        TWidgetTest::TearDown();
    }
    // Bundles the client, the main timer and a lookup that always replies 127.0.0.1. The lookup
    // succeeds only when FAnswer is true, so tests flip FAnswer to decide whether a retry finds
    // the server.
    TReconnectHost Host()
    {
        TReconnectHost host;
        host.client = &FClient;
        host.mainTimer = &FTimer;
        host.findServer = [this](QString& reply) {
            reply = QStringLiteral("127.0.0.1");
            return FAnswer;
        };
        return host;
    }
    // Processes events for ms milliseconds, at most 10 ms per call, so that showing and moving
    // have taken effect before sizes and positions are checked.
    static void Settle(int ms = 50)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    link::TTCPserver FServer{0};
    link::TTCPclient FClient;
    THiResTimer FTimer;
    std::unique_ptr<QWidget> FMainWindow;
    QWidget& Main() { return *FMainWindow; }
    bool FAnswer = false;
};

TEST_F(LostLinkDialogs, TheDialogShowsItsTextsAndColours)
{
    TformZZZ form(Host(), &Main());
    form.show();
    Settle();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Связь с сервером потеряна"));
    EXPECT_EQ(form.size(), QSize(620, 165));
    EXPECT_EQ(form.Label1()->text(),
              QStringLiteral("Периодически будет предпринята попытка восстановления связи с сервером"));
    EXPECT_EQ(form.Label1()->textFormat(), Qt::PlainText);
    EXPECT_EQ(form.Button1()->text(), QStringLiteral("Попробовать сейчас"));
    EXPECT_EQ(form.Button2()->text(), QStringLiteral("Прервать и выйти"));
    EXPECT_EQ(form.ProgressBar1()->maximum(), 10);
    EXPECT_EQ(form.ProgressBar1()->value(), 10);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form.font().pixelSize(), 19);
    // Centred on the main window.
    const QPoint offCentre = form.geometry().center() - Main().geometry().center();
    // A difference of up to 10 is allowed between the dialog's centre and the main window's
    // centre.
    EXPECT_LE(offCentre.manhattanLength(), 10); // the frame's margins
    const QImage picture = form.grab().toImage();
    // The colour is stored as BGR and is converted before it is compared with the grabbed pixel.
    EXPECT_EQ(picture.pixelColor(2, 2), ColorFromBGR(TLostLinkDialog::kBackgroundBGR));
}

TEST_F(LostLinkDialogs, TheTinyFormStandsAtItsPlaceWithoutText)
{
    TformZZZtiny form(Host(), &Main());
    form.show();
    Settle();
    EXPECT_EQ(form.size(), QSize(56, 28));
    EXPECT_EQ(form.pos(), QPoint(227, 259));
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form.Button1()->text(), QStringLiteral(">"));
    EXPECT_EQ(form.Button2()->text(), QStringLiteral("x"));
    EXPECT_EQ(form.ProgressBar1()->size(), QSize(52, 8));
    EXPECT_EQ(form.findChildren<QLabel*>().size(), 0);
    EXPECT_EQ(form.font().pixelSize(), 11);
}

TEST_F(LostLinkDialogs, TheCloseBoxIsRefusedUntilTheLoginSucceeded)
{
    // Both forms go through the same TLostLinkDialog interface.
    for (const bool tiny : {false, true}) {
        std::unique_ptr<TLostLinkDialog> form;
        if (tiny)
            form = std::make_unique<TformZZZtiny>(Host(), &Main());
        else
            form = std::make_unique<TformZZZ>(Host(), &Main());
        FAnswer = false;
        form->show();
        Settle();
        // close() returns false because the close was refused.
        EXPECT_FALSE(form->close()) << tiny;
        EXPECT_TRUE(form->isVisible()) << tiny;
        // FAnswer is false here, so the lookup fails and the dialog stays open.
        form->Button1()->click(); // nobody answers
        EXPECT_TRUE(form->isVisible()) << tiny;
        FAnswer = true;
        // With the lookup succeeding, the retry hides the dialog, connects the client, enables the
        // main timer and stops the retry cycle.
        form->Button1()->click();
        EXPECT_FALSE(form->isVisible()) << tiny;
        EXPECT_TRUE(FClient.Connected()) << tiny;
        EXPECT_TRUE(FTimer.Enabled()) << tiny;
        EXPECT_FALSE(form->Cycle().Running()) << tiny;
        // The timer is turned off again so that the next form starts from the same state.
        FTimer.SetEnabled(false);
    }
}

TEST_F(LostLinkDialogs, MinimisingTheMainWindowHidesItAndKeepsTheDialogShown)
{
    TformZZZ form(Host(), &Main());
    form.show();
    Settle();
    // Minimising the main window hides it, while the dialog stays shown, not minimised, and keeps
    // retrying.
    Main().showMinimized();
    Settle();
    EXPECT_FALSE(Main().isVisible());
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.isMinimized());
    EXPECT_TRUE(form.Cycle().Running());
}

TEST_F(LostLinkDialogs, EndingQuitsTheMessageLoop)
{
    TformZZZ form(Host(), &Main());
    form.show();
    bool ended = false;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [&] { ended = true; });
    // The click is queued so that it runs only once exec has started the loop.
    QTimer::singleShot(0, form.Button2(), &QPushButton::click);
    // The guard exits with code 7 after 5 seconds. A return of 0 therefore means it was Button2
    // that ended the loop.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(7); }); // the guard
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(ended);
}

} // namespace
} // namespace rudivi::controls

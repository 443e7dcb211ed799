/*
 * Builds Guest's window: a white, always-on-top window with large bold labels for the pass fields
 * and a status bar with clock, scanner and received panels. The constructor reads the keys,
 * creates the TGuestReader, routes its signals to ShowPass and ShowScannerStatus, and lays out the
 * labels. FormCreate then shows the version, loads the saved bounds, reports a missing key, opens
 * the scanner port and starts a one-second clock. FormDestroy runs its work only once, whether
 * main or the destructor calls it first.
 */
#include "registration/guest/app/form_main.h"

#include "registration/desk/desk_status_bar.h"
#include "runtime/forms/form_kit.h"
#include "runtime/hirestimer.h"
#include "runtime/myinifiles.h"
#include "runtime/program.h"
#include "runtime/runlog.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <exception>

namespace rudivi::guest {

namespace {

// These are the status bar's panel indices. The widths for them are set in BuildLabels.
constexpr int kPanelClock = 0;
constexpr int kPanelScanner = 1;
constexpr int kPanelReceived = 2;
// This is the size before any saved bounds are loaded.
const QSize kDesignedSize(1000, 640);

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int pointSize, bool highlight)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText); // pass texts come from outside
    QFont font(QStringLiteral("Arial"), pointSize, QFont::Bold);
    label->setFont(font);
    if (highlight) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, palette.color(QPalette::Highlight));
        label->setPalette(palette);
    }
    return label;
}

} // namespace

TGuestOptions ReadGuestOptions()
{
    // The key file path is always set. Only the scanner settings depend on the settings file.
    TGuestOptions options;
    options.keyFile = registration::DefaultPassKeysFile();
    try {
        TMyIniFile ini(SettingsFileName(TProgram::Guest));
        options.scanner = ReadScannerSettings(ini);
    } catch (const std::exception& e) {
        WriteLog(QString::fromStdString(e.what()));
    }
    return options;
}

TformMain::TformMain(TGuestOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("formMain"));
    setWindowTitle(QStringLiteral("Приглашенные"));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    QString keyError;
    // A failed read leaves keys empty with the reason in keyError. The reader then refuses every
    // pass with that reason.
    std::optional<registration::TPassKeys> keys = registration::ReadPassKeys(options.keyFile, keyError);
    FReader = std::make_unique<TGuestReader>(options.scanner, keys, keyError);
    // With this form as the context object, Qt drops these connections when the form is destroyed.
    connect(FReader.get(), &TGuestReader::PassRead, this, [this](const TPassRead& read) { ShowPass(read); });
    connect(FReader.get(), &TGuestReader::StatusChanged, this, [this](const QString& t) { ShowScannerStatus(t); });

    BuildLabels();
    resize(kDesignedSize);
    // The window is centred on the primary screen. The move is skipped when there is no screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TformMain::~TformMain()
{
    // FDestroyed makes this call do nothing after main's explicit FormDestroy.
    FormDestroy();
}

void TformMain::BuildLabels()
{
    Label3 = MakeLabel(this, "Label3", QStringLiteral("Сотрудник"), 14, false);
    Label1 = MakeLabel(this, "Label1", QStringLiteral("Организация"), 14, false);
    Label8 = MakeLabel(this, "Label8", QStringLiteral("Дата начала"), 22, false);
    Label8->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Label10 is the dash between the start and end dates.
    Label10 = MakeLabel(this, "Label10", QStringLiteral("-"), 22, false);
    Label9 = MakeLabel(this, "Label9", QStringLiteral("Дата окончания"), 22, false);
    Label4 = MakeLabel(this, "Label4", QStringLiteral("Фамилия"), 36, true);
    Label5 = MakeLabel(this, "Label5", QStringLiteral("Имя"), 36, true);
    Label6 = MakeLabel(this, "Label6", QStringLiteral("Отчество"), 36, true);
    Label7 = MakeLabel(this, "Label7", QStringLiteral("документ"), 18, false);
    Label7->setWordWrap(true);
    Label7->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2 = MakeLabel(this, "Label2", QStringLiteral("Название"), 30, true);
    Label2->setWordWrap(true);

    auto* dates = new QHBoxLayout;
    // The two dates stretch equally, so the dash stays between them.
    dates->addWidget(Label8, 1);
    dates->addWidget(Label10);
    dates->addWidget(Label9, 1);

    // The clock panel is green. The scanner panel is red until a scanner status arrives.
    FStatusBar = new registration::TDeskStatusBar({263, 201, 263}, this);
    FStatusBar->SetPanelColor(kPanelClock, registration::LightGreen());
    FStatusBar->SetPanelColor(kPanelScanner, registration::LightRed());

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(dates);
    layout->addWidget(Label3);
    layout->addWidget(Label4);
    layout->addWidget(Label5);
    layout->addWidget(Label6);
    // Only the document label takes spare height; it wraps and stays top-aligned.
    layout->addWidget(Label7, 1);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(FStatusBar);
}

void TformMain::FormCreate()
{
    forms::ShowVersion(this, TProgram::Guest);
    forms::LoadMainBounds(this, TProgram::Guest);
    WriteLog(QString::fromUtf8(kSettingsReadText));
    // Without keys, the reason is logged and shown in the received panel before any scan.
    if (!FReader->HasKeys()) {
        WriteLog(FReader->KeyError());
        FStatusBar->SetPanel(kPanelReceived, FReader->KeyError());
    }
    FReader->OpenPort();
    FTimer = std::make_unique<THiResTimer>();
    FTimer->SetInterval(1000);
    FTimer->SetBeforeTimer([this](THiResTimer*) { Timer1BeforeTimer(); });
    // One direct call shows the clock at once instead of after the first interval.
    Timer1BeforeTimer();
    FTimer->SetEnabled(true);
}

void TformMain::FormDestroy()
{
    // A second call returns here, so the port is closed only once.
    if (FDestroyed)
        return;
    FDestroyed = true;
    FReader->ClosePort();
    // FTimer is null if FormCreate never ran.
    if (FTimer)
        FTimer->SetEnabled(false);
    FTimer.reset();
}

void TformMain::ShowPass(const TPassRead& read)
{
    // After a failed read every field is empty, so the labels are cleared rather than left showing
    // the previous guest.
    const TGuestPass& pass = read.pass; // empty when the pass could not be read
    Label8->setText(pass.dateBegin);
    Label9->setText(pass.dateEnd);
    Label4->setText(pass.surname);
    Label5->setText(pass.name);
    Label6->setText(pass.secondName);
    Label2->setText(pass.organization);
    Label7->setText(pass.document);
    // A failure appends the error, for example "Принято 42 симв.: " followed by read.error.
    FStatusBar->SetPanel(kPanelReceived, read.ok ? ReceivedText(read.received)
                                                 : ReceivedText(read.received) + QStringLiteral(": ") + read.error);
}

void TformMain::ShowScannerStatus(const QString& text)
{
    FStatusBar->SetPanel(kPanelScanner, text);
    // Red is used only when the text equals kNoScanner exactly; any other status is yellow.
    FStatusBar->SetPanelColor(kPanelScanner, text == kNoScanner ? registration::LightRed()
                                                                : registration::LightYellow());
}

void TformMain::Timer1BeforeTimer()
{
    FStatusBar->SetPanel(kPanelClock, forms::StatusClockText(QDateTime::currentDateTime()));
}

} // namespace rudivi::guest

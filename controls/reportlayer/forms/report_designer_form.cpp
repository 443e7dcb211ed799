/*
 * Builds the designer dialog: a monospace editor beside a scrollable page view, a status line, the
 * list of registered functions, and Save and Close buttons. Each edit restarts a single-shot
 * timer. When it fires, RedrawNow lays the text out again through the model, and ShowState shows
 * the page count or the error and hands the model's pages to the view. Save first performs a
 * pending redraw, then writes through the model.
 */
#include "controls/reportlayer/forms/report_designer_form.h"

#include "controls/reportlayer/forms/page_view.h"
#include "controls/reportlayer/report_print.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QTextBlock>
#include <QVBoxLayout>

namespace rudivi::report::forms {

TformReportDesigner::TformReportDesigner(TReport& report, QString fileName, QWidget* parent)
    : QDialog(parent), FReport(report), FFileName(std::move(fileName)), FModel(report),
      FEditor(new QPlainTextEdit(this)), FPreview(new TReportPageView), FScroll(new QScrollArea(this)),
      FStatus(new QLabel(this)), FFunctions(new QLabel(this)), FSave(new QPushButton(QStringLiteral("Сохранить"), this))
{
    setWindowTitle(QStringLiteral("Шаблон отчета - %1").arg(FFileName));
    FEditor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    FEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
    FEditor->setPlainText(report.Text());
    // FPreview is created without a parent; setWidget makes the scroll area its owner.
    FScroll->setWidget(FPreview);
    FScroll->setWidgetResizable(true);
    FScroll->setBackgroundRole(QPalette::Dark);

    auto* split = new QSplitter(this);
    split->addWidget(FEditor);
    split->addWidget(FScroll);
    split->setSizes({600, 500});
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FStatus, 1);
    buttons->addWidget(FSave);
    buttons->addWidget(close);
    QStringList functions;
    for (const TFunctionInfo& f : report.Functions())
        functions.append(QStringLiteral("%1: %2 - %3").arg(f.category, f.declaration, f.description));
    FFunctions->setTextFormat(Qt::PlainText);
    FFunctions->setText(functions.join(u'\n'));
    // The label is hidden when the program registered no functions.
    FFunctions->setVisible(!functions.isEmpty());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addWidget(FFunctions);
    layout->addLayout(buttons);
    resize(1200, 800);

    FRedraw.setSingleShot(true);
    FRedraw.setInterval(kRedrawPause);
    connect(&FRedraw, &QTimer::timeout, this, &TformReportDesigner::RedrawNow);
    // Every change restarts the timer, so the redraw happens only kRedrawPause ms after the last
    // change.
    connect(FEditor, &QPlainTextEdit::textChanged, this, [this] { FRedraw.start(); });
    connect(FSave, &QPushButton::clicked, this, [this] { Save(); });
    connect(new QShortcut(QKeySequence::Save, this), &QShortcut::activated, this, [this] { Save(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Shows the model's state for the initial text before any edit.
    ShowState();
}

void TformReportDesigner::RedrawNow()
{
    // Stopping the timer matters when this is called directly, as Save does, so that a pending
    // timeout does not redraw a second time.
    FRedraw.stop();
    FModel.Refresh(FEditor->toPlainText());
    ShowState();
}

void TformReportDesigner::ShowState()
{
    if (const auto& error = FModel.Error()) {
        FStatus->setText(error->Text());
        FStatus->setStyleSheet(QStringLiteral("color: #b00000"));
    } else {
        FStatus->setText(QStringLiteral("Страниц: %1").arg(FModel.Pages().Count()));
        FStatus->setStyleSheet({});
    }
    // The view receives the model's pages in both branches, so on an error it shows whatever pages
    // the model still holds.
    FPreview->SetPages(FModel.Pages());
}

bool TformReportDesigner::Save()
{
    // A pending redraw is done first, so the model holds the text that is about to be saved.
    if (FRedraw.isActive())
        RedrawNow();
    // The report's text is updated before the file is written, so it changes even when saving
    // fails.
    FReport.SetText(FEditor->toPlainText());
    QString error;
    if (!FModel.Save(FFileName, &error)) {
        ReportFailure(error);
        return false;
    }
    FStatus->setText(QStringLiteral("Сохранено: %1").arg(FFileName));
    return true;
}

} // namespace rudivi::report::forms

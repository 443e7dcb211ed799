#pragma once
// What the window tests of the desk share: a program folder with Member.cfg,
// the scripted questions, the PDF report output, a card reader played on a
// socat pseudo-terminal, and waiting with the event loop running.
#include "controls/reportlayer/report_pdf_output.h"
#include "registration/cardreader/card_code.h"
#include "testing/pty/pty_device.h"
#include "registration/member/app/form_main.h"
#include "runtime/questions.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

namespace rudivi::member::testing {

// Runs the event loop until done() or the time is up.
inline bool SpinUntil(const std::function<bool()>& done, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

inline void Spin(int ms)
{
    SpinUntil([] { return false; }, ms);
}

// The reader's line for a card: the raw code whose bits the card bit table
// turns into the card, as "prefix facility,number" and CR LF.
inline QByteArray CardLine(int card)
{
    int raw = 0;
    for (int i = 0; i < 24; ++i) {
        const int target = registration::DecodeCardBits(1 << i);
        if (card & target)
            raw |= 1 << i;
    }
    return QStringLiteral("Em-Marine[1F00] %1,%2\r\n").arg(raw >> 16).arg(raw & 0xFFFF).toLatin1();
}

// The card reader: answers the probe "i" as the reader does.
inline std::unique_ptr<rudivi::testing::TPtyDevice> MakeCardReader()
{
    return std::make_unique<rudivi::testing::TPtyDevice>([](char c) {
        return c == 'i' ? QByteArray("\r\nUSB Z-2\r\n") : QByteArray();
    });
}

class TMemberRig {
public:
    explicit TMemberRig(const QString& readerPath = {}, const QString& extraCfg = {})
    {
        FPreviousQuestions = SetQuestions(std::unique_ptr<TQuestions>(questions = new TScriptedQuestions));
        FPreviousOutput = report::SetReportOutput(
            std::unique_ptr<report::TReportOutput>(output = new report::TPdfReportOutput(PdfFile())));
        QFile cfg(Folder() + QStringLiteral("Member.cfg"));
        cfg.open(QIODevice::WriteOnly);
        QString text = QStringLiteral("[NTP]\r\nServer=127.0.0.1\r\n[CardReader]\r\nSystemPorts=0\r\nPorts=") +
                       readerPath + QStringLiteral("\r\n") + extraCfg;
        cfg.write(text.toUtf8());
        cfg.close();
        QDir().mkpath(Folder() + QStringLiteral("Reports"));
        for (const char* name : {"entrance.report", "absent.report"})
            QFile::copy(QStringLiteral(RUDIVI_SOURCE_DIR "/docs/report-templates/") + QString::fromLatin1(name),
                        Folder() + QStringLiteral("Reports/") + QString::fromLatin1(name));
    }
    ~TMemberRig()
    {
        form.reset();
        report::SetReportOutput(std::move(FPreviousOutput));
        SetQuestions(std::move(FPreviousQuestions));
    }

    QString Folder() const { return FDir.path() + QLatin1Char('/'); }
    QString PdfFile() const { return FDir.filePath(QStringLiteral("printer.pdf")); }

    // The main window, made and started; log lines kept.
    bool Start()
    {
        TMemberOptions options;
        options.folder = Folder();
        options.log = [this](const QString& text) { log << text; };
        form = std::make_unique<TformMain>(options);
        return form->FormCreate();
    }
    void Show(TMsgButton newDay = TMsgButton::No)
    {
        questions->AnswerButton(newDay);
        form->show();
        form->FormShow();
    }

    TScriptedQuestions* questions = nullptr;
    report::TPdfReportOutput* output = nullptr;
    std::unique_ptr<TformMain> form;
    QStringList log;

private:
    QTemporaryDir FDir;
    std::unique_ptr<TQuestions> FPreviousQuestions;
    std::unique_ptr<report::TReportOutput> FPreviousOutput;
};

} // namespace rudivi::member::testing

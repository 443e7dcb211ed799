#pragma once
// The tests' private CUPS (testing/cups/cupsd.sh, started by the test
// command): its cups-pdf queue is the default printer and writes each job as
// a PDF file into RUDIVI_CUPS_PDF_DIR. Tests print as a user does, wait for
// the queue to have printed the job and read its document back here; tests of a computer without printers point CUPS at a
// socket where no server answers.
#include "controls/reportlayer/tests/pdf_read.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QString>
#include <QThread>

namespace rudivi::testing {

inline QString CupsPdfFolder()
{
    return qEnvironmentVariable("RUDIVI_CUPS_PDF_DIR");
}

// The jobs the queue writes from now on.
class TCupsJobs {
public:
    TCupsJobs() : FBefore(Files()) {}

    // The first job the queue has printed since, whose text holds `marker`,
    // waiting for the queue as long as `timeoutMs`; empty when none came.
    // The path is the job's document as the program sent it (the spool keeps
    // it): the queue's own PDF went through PostScript, where some fonts
    // keep their shapes but lose their letters.
    QString WaitForPdf(const QString& marker, int timeoutMs = 60000) const
    {
        const QDeadlineTimer deadline(timeoutMs);
        do {
            for (const QString& file : Files()) {
                if (FBefore.contains(file))
                    continue;
                const QString document = DocumentOf(file);
                if (report::testing::PdfText(document).contains(marker))
                    return document;
            }
            QThread::msleep(50);
        } while (!deadline.hasExpired());
        return {};
    }

private:
    // "job_7-title.pdf" was job 7, whose document is d00007-001.
    static QString DocumentOf(const QString& printed)
    {
        const QString name = QFileInfo(printed).fileName();
        bool ok = false;
        const int job = name.section(u'-', 0, 0).mid(4).toInt(&ok);
        const QString spooled = QDir(qEnvironmentVariable("RUDIVI_CUPS_SPOOL_DIR"))
                                    .filePath(QStringLiteral("d%1-001").arg(job, 5, 10, QLatin1Char('0')));
        return ok && name.startsWith(QLatin1String("job_")) && QFileInfo::exists(spooled) ? spooled : printed;
    }
    static QSet<QString> Files()
    {
        QSet<QString> files;
        const QString folder = CupsPdfFolder();
        if (folder.isEmpty())
            return files;
        for (const QFileInfo& info : QDir(folder).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files))
            files.insert(info.absoluteFilePath());
        return files;
    }

    QSet<QString> FBefore;
};

// From here on this process finds no printer at all: CUPS is asked at a
// socket in `folder` where nothing listens. Call before the first printer
// look-up of the process.
inline void UseNoPrinters(const QString& folder)
{
    qputenv("CUPS_SERVER", QDir(folder).filePath(QStringLiteral("no-cups.sock")).toLocal8Bit());
}

} // namespace rudivi::testing

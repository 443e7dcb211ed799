// report-protocol-pdf: prints one vote's protocol to a PDF file through
// Report's own logic (the list of the meeting, the protocol's row selected,
// "Печать" with a print dialog answered by the PDF file), without a screen.
// The run command uses it after its vote.
//   report-protocol-pdf CONNECTION YEAR SESSION PROTOCOL TEMPLATE-FOLDER OUT.pdf
#include "controls/reportlayer/report_pdf_output.h"
#include "runtime/datetime_format.h"
#include "server/store/db_queue.h"
#include "tools/report/protocol_list.h"

#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace rudivi;
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s CONNECTION YEAR SESSION PROTOCOL TEMPLATE-FOLDER OUT.pdf\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    SetRussianFormat();
    const QString out = QString::fromLocal8Bit(argv[6]);
    auto* output = new report::TPdfReportOutput;
    output->AnswerDialog(out);
    report::SetReportOutput(std::unique_ptr<report::TReportOutput>(output));
    try {
        server::TDbQueue queue;
        server::TDatabase db(queue);
        db.Open(std::string(argv[1]));
        report_tool::TVotingQueries queries(db);
        report_tool::TProtocolList list(queries, {QString::fromLocal8Bit(argv[5])}, true);
        report_tool::TVotingFilter filter;
        filter.year = std::atoi(argv[2]);
        filter.session = std::atoi(argv[3]);
        if (!list.Choose(filter, std::atoi(argv[4]))) {
            std::fprintf(stderr, "report-protocol-pdf: no protocol %s in meeting %s of %s\n", argv[4], argv[3], argv[2]);
            return 1;
        }
        list.SetSelected({list.Current()});
        list.PrintProtocol(list.CurrentVotingId(), report_tool::TReportMode::rmPrint);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "report-protocol-pdf: %s\n", e.what());
        return 1;
    }
    return QFileInfo::exists(out) ? 0 : 1;
}

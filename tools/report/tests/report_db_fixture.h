#pragma once
// A meeting database with the demo deputies and a meeting's rows in
// vote.voting: a vote recorded before any agenda item, an agenda item, a
// registration, two votes, a test vote, and a second meeting a week later.
#include "server/tests/meeting_db_fixture.h"

#include "controls/reportlayer/report_pdf_output.h"
#include "runtime/questions.h"
#include "runtime/tests/widget_app.h"
#include "tools/report/protocol_queries.h"

#include <QFile>
#include <QTemporaryDir>

#include <pqxx/pqxx>

#include <array>
#include <memory>
#include <optional>

namespace rudivi::report_tool::testing {

class ReportDb : public rudivi::server::testing::MeetingDb {
protected:
    void SetUp() override
    {
        MeetingDb::SetUp();
        if (HasFatalFailure())
            return;
        pqxx::connection c(ConnectionString());
        pqxx::work tx(c);
        const auto ids = tx.exec("select deputate_id, surname_rus || ' ' || substr(name_rus, 1, 1) || '. ' || "
                                 "substr(sec_name_rus, 1, 1) || '.' from vote.deputate where active "
                                 "order by surname_rus, name_rus limit 3");
        for (int i = 0; i < 3; ++i) {
            FIds[size_t(i)] = ids[i][0].as<long long>();
            FFio[size_t(i)] = QString::fromStdString(ids[i][1].c_str());
        }
        const std::string a = std::to_string(FIds[0]), b = std::to_string(FIds[1]), d = std::to_string(FIds[2]);
        const std::string insert =
            "insert into vote.voting (event_date, event_time, session, continue, protocol, test, event, "
            "description, deputates, votes) values ";
        // The second meeting first, so that the meetings list must sort.
        tx.exec(insert + "('2026-03-09', '10:00:00', 6, true, 1, false, 3, 'ГОЛОСОВАНИЕ ВТОРОЕ', ARRAY[" + a +
                "], ARRAY[4])");
        tx.exec(insert + "('2026-03-02', '09:00:00', 5, false, 1, false, 3, 'ГОЛОСОВАНИЕ ДО ПОВЕСТКИ', ARRAY[" + a +
                "], ARRAY[5])");
        tx.exec(insert + "('2026-03-02', '09:10:00', 5, false, 2, false, 0, 'О бюджете на 2027 год', null, null)");
        tx.exec(insert + "('2026-03-02', '09:20:00', 5, false, 3, false, 2, 'РЕГИСТРАЦИЯ', ARRAY[" + a + "," + b +
                "," + d + "], ARRAY[2,2,1])");
        tx.exec(insert + "('2026-03-02', '09:30:00', 5, false, 4, false, 3, 'ОТКРЫТОЕ ГОЛОСОВАНИЕ ПРИНЯТО', ARRAY[" +
                a + "," + b + "], ARRAY[4,5])");
        tx.exec(insert + "('2026-03-02', '09:40:00', 5, false, 5, false, 3, 'ОТКРЫТОЕ ГОЛОСОВАНИЕ НЕ ПРИНЯТО', ARRAY[" +
                d + "], ARRAY[6])");
        tx.exec(insert + "('2026-03-02', '09:50:00', 5, false, 6, true, 3, 'ТЕСТОВОЕ ГОЛОСОВАНИЕ', ARRAY[" + a +
                "], ARRAY[4])");
        tx.commit();
    }

    // The special text of the vote with that protocol number, from a fresh connection.
    std::string Special(int session, int protocol)
    {
        return Query1("select special from vote.voting where session=" + std::to_string(session) +
                      " and protocol=" + std::to_string(protocol) + " and not test");
    }

    std::array<long long, 3> FIds{};
    std::array<QString, 3> FFio; // "Surname N. P.", in name order
};

// The same database with what printing needs: a widget application, the
// questions scripted, a report output whose printers are PDF files, and the
// sample protocol template in a folder of the test's own.
class ReportOutputDb : public ReportDb {
protected:
    void SetUp() override
    {
        ReportDb::SetUp();
        if (HasFatalFailure())
            return;
        FApp.emplace();
        ASSERT_TRUE(FDir.isValid());
        FQuestions = new TScriptedQuestions;
        FPreviousQuestions = SetQuestions(std::unique_ptr<TQuestions>(FQuestions));
        FOutput = new report::TPdfReportOutput;
        report::SetReportOutput(std::unique_ptr<report::TReportOutput>(FOutput));
        ASSERT_TRUE(QFile::copy(QStringLiteral(RUDIVI_SOURCE_DIR "/docs/report-templates/protocol.report"),
                                FDir.filePath(QStringLiteral("protocol.report"))));
    }
    void TearDown() override
    {
        report::SetReportOutput(nullptr);
        SetQuestions(std::move(FPreviousQuestions));
        FApp.reset();
        ReportDb::TearDown();
    }

    std::optional<rudivi::testing::TWidgetApp> FApp;
    QTemporaryDir FDir;
    TScriptedQuestions* FQuestions = nullptr;
    std::unique_ptr<TQuestions> FPreviousQuestions;
    report::TPdfReportOutput* FOutput = nullptr;
    TVotingQueries FQueries{db};
};

} // namespace rudivi::report_tool::testing

#pragma once
// The desk's two lists through the report layer: "entrance" (the
// registration) and "absent" (the absent deputies), templates in Reports
// beside the program. Both get the data set "Main", the whole deputies table
// in name order, and the variable "Session", the meeting name as a plain
// value (so a name with an apostrophe prints as typed).
#include "controls/reportlayer/report.h"
#include "registration/member/member_db.h"

#include <QString>
#include <vector>

namespace rudivi::member {

enum class TList { Entrance, Absent };

inline constexpr char kNoPrinterQuestion[] =
    ".\nПоказать список в предварительном просмотре (\"Да\"), где можно выбрать принтер или файл PDF, "
    "или сразу сохранить его в файл PDF (\"Нет\")?";

// "entrance.report" or "absent.report".
QString ListFileName(TList list);
// "Регистрация на входе" or "Отсутствующие депутаты".
QString ListDescription(TList list);

report::TReportDataSet DeputiesDataSet(const std::vector<TDeputy>& deputies);

class TMemberLists {
public:
    explicit TMemberLists(QString reportsFolder) : FFolder(std::move(reportsFolder)) {}

    // Prints at once on the default printer; a template that does not load
    // warns `Отчет не создан. Повторите через меню "Отчеты"`. Without a
    // default printer the clerk is offered the print preview (where a
    // printer or a PDF file can be chosen) or a PDF file at once. True when
    // printed or previewed.
    bool PrintNow(TList list, const std::vector<TDeputy>& deputies, const QString& session);
    // The prepared list in the preview (an empty report when the template
    // does not load).
    void Preview(TList list, const std::vector<TDeputy>& deputies, const QString& session);
    // The designer on the template (an empty report to start from when it
    // does not load), with its creation date and description.
    void Design(TList list, const std::vector<TDeputy>& deputies, const QString& session);

    QString TemplateFile(TList list) const;

private:
    bool PrintWithoutPrinter(TList list, const report::TReportPages& pages, const QString& why);
    bool Load(report::TReport& report, TList list, const std::vector<TDeputy>& deputies, const QString& session);

    QString FFolder;
};

} // namespace rudivi::member

#pragma once
// The printing of an invitation: the template "invite.report" in Invite's
// Reports folder, the data set "Main" holding the current guest, and the
// report function `Crypt`. The preview and the designer go through the
// report layer's output, so tests print to PDF.
#include "controls/reportlayer/report.h"
#include "registration/invite/invite_crypt.h"
#include "registration/invite/invite_db.h"

#include <QString>

namespace rudivi::invite {

// The description the designer gives the template.
inline const QString kInviteDescription = QStringLiteral("Пригласительный ВП ОВ");
inline constexpr char kInviteTemplate[] = "invite";
inline constexpr char kMainDataSet[] = "Main";

// The data set "Main": one row, the guest's columns by their names.
report::TReportDataSet GuestDataSet(const TGuestRecord& guest);

class TInvitePrint {
public:
    TInvitePrint(TInviteCrypt& crypt, QString reportsFolder);

    QString TemplateFile() const;

    // Loads the template and shows the guest's invitation in the preview.
    // A missing template leaves the report held in memory. Without valid
    // keys (the key file is read again for every print), or when a pass of
    // the invitation could not be read back at the door, nothing is
    // printed: the reason is shown and logged. On success
    // `description` takes the template's description (empty when it has
    // none), which becomes the main window's caption.
    bool Preview(const TGuestRecord& guest, QString* description);
    // Opens the designer on the report held in memory (the template of the
    // last print, or an empty report), its creation date now and its
    // description kInviteDescription; its live preview shows the guest.
    void Design(const TGuestRecord& guest);

    report::TReport& Report() { return FReport; }

private:
    void GiveData(const TGuestRecord& guest);

    TInviteCrypt& FCrypt;
    QString FReportsFolder;
    report::TReport FReport;
};

} // namespace rudivi::invite

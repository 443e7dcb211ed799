#pragma once
// The file store of the workstations (files.dbfs) and the hall plan row
// (files.hall, row 0). Each operation runs in one database turn with every
// name and value bound. Text files are kept as their UTF-16 code units, two
// bytes each, low byte first, with no signature (WideToBytes of the runtime).
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace rudivi::server {

class TDatabase;

// Row 0 of files.hall.
struct THallRow {
    QString description;
    QByteArray image;
    QString plan;
};

// The plan text with one seat's microphone, console address and name written
// into its section "Места" (what "SAVEPLACE" changes), each line ending in CR LF.
QString PlanWithPlace(const QString& planText, int seat, int mic, const QString& address, const QString& name);

class TFileStore {
public:
    explicit TFileStore(TDatabase& db) : FDb(db) {}

    // The names that match the mask ("*" any text; every other character,
    // "%" and "_" included, stands for itself), each followed by a line feed.
    // Sort word "date": oldest first; empty: the database's order; any other
    // word: by name.
    QString FileListDB(const QString& mask, const QString& sort);
    // The file's bytes; empty when there is no such file.
    QByteArray LoadFromDB(const QString& fileName);
    // Stores the bytes under the name: one row per name, the newer bytes win.
    void SaveToDB(const QString& fileName, const QByteArray& data);
    void DeleteFromDB(const QString& fileName);

    void SaveTextToDB(const QString& fileName, const QString& text);
    QString LoadTextFromDB(const QString& fileName);

    // The plan text (its lines joined by CR LF, a CR LF after the last)
    // written into row 0, bound as text.
    void SavePlanToDB(const QStringList& planLines);
    std::optional<THallRow> LoadHallFromDB();
    // One seat of the stored plan rewritten (PlanWithPlace) and stored again;
    // false when there is no plan row.
    bool SavePlaceToDB(int seat, int mic, const QString& address, const QString& name);

private:
    TDatabase& FDb;
};

} // namespace rudivi::server

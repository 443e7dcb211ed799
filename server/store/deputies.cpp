/*
 * Keeps the active deputies as a read-only list that is rebuilt from vote.deputate after every
 * change and swapped in under a short lock, so that readers on any thread copy the shared pointer
 * and always work on a whole list. Each change runs its statement first. Reopen then reads the
 * list again, and Publish builds the grid, the search lists and the free temporary cards, hands
 * the active deputies to the meeting model and calls the refill callback. Only after that does the
 * replication message go to the clone. Reopen(true) counts free cards from FPool, so LoadTmpCards
 * is to run before it. Entrance changes edit the packed list inside the meeting lock and send
 * their pushes outside it.
 */
#include "server/store/deputies.h"

#include "server/store/database.h"
#include "server/meeting/meeting_calls.h"
#include "server/meeting/meeting_model.h"
#include "server/store/schema_check.h"
#include "server/store/server_log.h"
#include "runtime/myfuncs.h"
#include "runtime/vocabulary.h"

#include <algorithm>

namespace rudivi::server {

namespace {
// In Russian order whatever the database's collation (a cluster made in
// C.UTF-8 would put "Ё" after "Я" and capitals first).
const QString kDeputyList = QStringLiteral(
    "select *,(surname_rus || ' ' || substr(name_rus, 1, 1) || '. ' || substr(sec_name_rus, 1, 1) || '.') as fio \n"
    "from vote.deputate\n"
    "where active=True\n"
    "order by surname_rus collate \"%1\", name_rus collate \"%1\", sec_name_rus collate \"%1\"")
                                .arg(QLatin1String(kRussianCollation));

// Returned by GetFIO when no record in the current list has the card.
const QString kNotInBase = QStringLiteral("Нет в базе");

// private_card and bigphoto are tested for NULL so that a NULL leaves the optional empty;
// GiveTmpCard and ReturnTmpCard read an empty privateCard as "no temporary card held". fio is not
// set here: ReadList adds it from the query's computed column, and ReadForEdit leaves it empty.
TDeputyRecord RecordFromRow(const TDbRow& row)
{
    TDeputyRecord r;
    r.deputateId = row.Int64("deputate_id");
    r.card = row.Int("card");
    if (!row.IsNull("private_card"))
        r.privateCard = row.Int("private_card");
    r.surname = row.Text("surname_rus");
    r.name = row.Text("name_rus");
    r.secName = row.Text("sec_name_rus");
    r.active = row.Bool("active");
    r.information = row.Text("information");
    r.photo = row.Bytes("photo");
    if (!row.IsNull("bigphoto"))
        r.bigphoto = row.Bytes("bigphoto");
    r.convocation = row.Int("convocation");
    return r;
}

// The values of the insert and the update, in the order of their parameters.
TDbValues FormValues(const TDeputyForm& f)
{
    // UpdateDeputate appends deputateId after convocation to bind :id, so a new form field has to
    // go before that point and into both statements at the same position.
    return {f.card, f.surname, f.name, f.secName, f.active, f.information, f.photo, f.bigphoto, f.convocation};
}

// Convocation is not part of the message; callers append it last (after the id for an update), so
// the clone receives the statement, the eight fields, [id] and then convocation.
link::TArrayOfVariant FormMessage(const QString& statement, const TDeputyForm& f)
{
    return {link::TVariant::Text(statement),   link::TVariant::Integer(f.card),
            link::TVariant::Text(f.surname),   link::TVariant::Text(f.name),
            link::TVariant::Text(f.secName),   link::TVariant::Boolean(f.active),
            link::TVariant::Text(f.information), link::TVariant::Bytes(f.photo),
            link::TVariant::Bytes(f.bigphoto)};
}

} // namespace

// The grid is sorted by this text; for example, surname "A", name "B" and secName "C" give "A B
// C".
QString TDeputyRecord::FullName() const
{
    return surname + u' ' + name + u' ' + secName;
}

// FList starts as an empty list, so Current never returns null, even before the first Reopen.
TDeputies::TDeputies(TDatabase& db, TServerLog& log, TMessageOut& out, MeetingModel& meeting)
    : FDb(db), FLog(log), FOut(out), FMeeting(meeting), FList(std::make_shared<TList>())
{
}

QString TDeputies::InsertStatement()
{
    return QStringLiteral("INSERT INTO vote.deputate\n"
                          "(card, surname_rus, name_rus, sec_name_rus, active, information, photo, bigphoto, "
                          "convocation)\n"
                          "VALUES\n"
                          "(:card, :surname_rus, :name_rus, :sec_name_rus, :active, :information, :photo, :bigphoto, "
                          ":convocation)");
}

QString TDeputies::UpdateStatement()
{
    return QStringLiteral("UPDATE vote.deputate\n"
                          "SET card=:card, surname_rus=:surname_rus, name_rus=:name_rus, sec_name_rus=:sec_name_rus,\n"
                          "active=:active, information=:information, photo=:photo, bigphoto=:bigphoto, "
                          "convocation=:convocation\n"
                          "WHERE deputate_id=:id");
}

// The pool is built in a local vector and assigned in one step; it only affects the lists at the
// next Publish.
void TDeputies::LoadTmpCards()
{
    std::vector<int32_t> pool;
    for (const TDbRow& row : FDb.Exec(QStringLiteral("select * from files.tmpcards order by card")).rows)
        pool.push_back(row.Int("card"));
    FPool = std::move(pool);
}

void TDeputies::LoadBlankCards()
{
    std::vector<int32_t> cards;
    for (const TDbRow& row : FDb.Exec(QStringLiteral("select * from files.blankcards order by card")).rows)
        cards.push_back(row.Int("card"));
    // The query runs before the meeting lock is taken; only the move into the state happens under
    // it.
    FMeeting.With([&](MeetingState& s) { s.BlankCards = std::move(cards); });
}

std::shared_ptr<const TDeputies::TList> TDeputies::Current() const
{
    // Only the pointer copy happens under FSwap; the caller's copy keeps its snapshot alive even
    // if Publish swaps in a new list meanwhile.
    std::lock_guard lock(FSwap);
    return FList;
}

std::vector<TDeputyRecord> TDeputies::ReadList()
{
    std::vector<TDeputyRecord> records;
    // Only active rows, in the Russian collation order of kDeputyList; records, searchNames and
    // searchCards keep this order.
    for (const TDbRow& row : FDb.Exec(kDeputyList).rows) {
        TDeputyRecord r = RecordFromRow(row);
        r.fio = row.Text("fio");
        records.push_back(std::move(r));
    }
    return records;
}

void TDeputies::Reopen(bool startup)
{
    Publish(ReadList(), startup);
}

void TDeputies::Publish(std::vector<TDeputyRecord> records, bool startup)
{
    // The new list is filled completely before it is swapped in, so readers never see it half
    // built.
    auto list = std::make_shared<TList>();
    std::vector<int32_t> held;
    std::vector<ActiveDeputy> active;
    for (const TDeputyRecord& r : records) {
        list->grid.push_back({CardToStr(r.card), r.FullName(), r.fio, r.privateCard.has_value()});
        list->gridCards.push_back(r.card);
        list->searchNames.append(r.fio);
        list->searchCards.append(CardToStr(r.card));
        held.push_back(r.card);
        active.push_back({static_cast<int32_t>(r.deputateId), r.card, r.fio, r.FullName()});
    }
    // The grid in the order of the full names; the card column goes with its row.
    std::vector<size_t> order(list->grid.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts indices, not rows, so that the card column can follow the same permutation; stable, so
    // equal full names keep their list order. Full names "B", "A", "B" at indices 0, 1, 2 give the
    // order 1, 0, 2.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return list->grid[a].fullName < list->grid[b].fullName; });
    std::vector<TGridRow> grid;
    std::vector<int32_t> gridCards;
    for (size_t i : order) {
        grid.push_back(list->grid[i]);
        // gridCards[i] stays the card of grid[i] after the sort.
        gridCards.push_back(list->gridCards[i]);
    }
    list->grid = std::move(grid);
    list->gridCards = std::move(gridCards);
    // The free temporary cards: the pool without the cards deputies hold.
    for (int32_t card : FPool)
        if (std::find(held.begin(), held.end(), card) == held.end())
            list->tmpCards.append(CardToStr(card));
    // The startup call fixes the baseline. For example, 10 cards free at start-up and 7 free now
    // give givenOut 3.
    if (startup)
        FStartupFree = static_cast<int>(list->tmpCards.size());
    list->givenOut = FStartupFree - static_cast<int>(list->tmpCards.size());
    list->records = std::move(records);
    {
        // The swap happens under FSwap, so Current returns either the old pointer or the new one.
        std::lock_guard lock(FSwap);
        FList = list;
    }
    // The meeting model and the window are told only after the swap, so a refill reading Grid
    // already sees the new list. Both calls run in the thread that made the change.
    FMeeting.Deputies().Publish(std::move(active));
    if (FOnRefill)
        FOnRefill();
}

// Each accessor takes its own snapshot, so two calls in a row may see different lists if a Publish
// happens between them.
std::vector<TGridRow> TDeputies::Grid() const
{
    return Current()->grid;
}

QStringList TDeputies::TmpCards() const
{
    return Current()->tmpCards;
}

int TDeputies::GivenOut() const
{
    return Current()->givenOut;
}

int TDeputies::Elected() const
{
    return static_cast<int>(Current()->grid.size());
}

QStringList TDeputies::SearchNames() const
{
    return Current()->searchNames;
}

QStringList TDeputies::SearchCards() const
{
    return Current()->searchCards;
}

std::optional<TDeputyRecord> TDeputies::FindByCard(int32_t card) const
{
    const auto list = Current();
    // Linear search over the active records only. If several records share a card, the first in
    // list order wins.
    for (const TDeputyRecord& r : list->records)
        if (r.card == card)
            return r;
    return std::nullopt;
}

QString TDeputies::GetFIO(int32_t card) const
{
    const auto r = FindByCard(card);
    return r ? r->fio : kNotInBase;
}

int TDeputies::SearchCard(int32_t card) const
{
    const QString text = CardToStr(card);
    const auto list = Current();
    // Compares the nine-digit card text, and the index returned is a row of the name-sorted grid,
    // not of records.
    for (size_t i = 0; i < list->grid.size(); ++i)
        if (list->grid[i].cardText == text)
            return static_cast<int>(i);
    return -1;
}

void TDeputies::NewDeputate(const TDeputyForm& form)
{
    // The message is sent only after the insert and Reopen have succeeded, and it carries the
    // statement text, the form values and then the convocation.
    FDb.Exec(InsertStatement(), FormValues(form));
    Reopen();
    link::TArrayOfVariant message = FormMessage(InsertStatement(), form);
    message.append(link::TVariant::Integer(form.convocation));
    SendMsgClone(FOut, QStringLiteral("INSERTDEP"), message);
}

std::optional<TDeputyRecord> TDeputies::ReadForEdit(int32_t card)
{
    // Reads the table directly, so inactive rows with the card are found too.
    const TDbResult r = FDb.Exec(QStringLiteral("select * from vote.deputate where card=:card"), {card});
    // An active record wins over inactive ones that kept the same card.
    std::optional<TDeputyRecord> found;
    for (const TDbRow& row : r.rows) {
        TDeputyRecord record = RecordFromRow(row);
        // The first row is kept unless a later active row replaces an inactive one; among several
        // active rows, the first stays.
        if (!found || (record.active && !found->active))
            found = std::move(record);
    }
    return found;
}

void TDeputies::UpdateDeputate(int64_t deputateId, const TDeputyForm& form)
{
    TDbValues values = FormValues(form);
    // The id is bound as int64 in the last position, after convocation, for the :id parameter.
    values.emplace_back(std::in_place_type<int64_t>, deputateId);
    FDb.Exec(UpdateStatement(), values);
    Reopen();
    link::TArrayOfVariant message = FormMessage(UpdateStatement(), form);
    message.append(link::TVariant::Int64(deputateId));
    message.append(link::TVariant::Integer(form.convocation));
    SendMsgClone(FOut, QStringLiteral("UPDATEDEP"), message);
}

void TDeputies::ChangeByCard(const QString& verb, const QString& statement)
{
    const TDbResult r = FDb.Exec(statement);
    // More than one affected row means several records shared the card, inactive ones included.
    // All of them are changed, and only a warning is logged.
    if (r.affected > 1)
        FLog.AddLog(LogWarning, QStringLiteral("%s: изменено записей - %d"), {verb, static_cast<int32_t>(r.affected)});
    Reopen();
    // The clone receives the full statement text and runs it as is.
    SendMsgClone(FOut, verb, {link::TVariant::Text(statement)});
}

void TDeputies::Deactivate(int32_t card)
{
    // The card is a number of the grid, written into the statement text.
    ChangeByCard(QStringLiteral("INACTIVEDEP"),
                 QStringLiteral("UPDATE vote.deputate SET active=false WHERE card=") + QString::number(card));
}

void TDeputies::Delete(int32_t card)
{
    // Removes every row with the card, inactive ones too, because the statement has no active
    // condition.
    ChangeByCard(QStringLiteral("DELETEDEP"),
                 QStringLiteral("DELETE FROM vote.deputate WHERE card=") + QString::number(card));
}

void TDeputies::ChangeEntrance(const std::function<bool(QByteArray&)>& change)
{
    QByteArray list;
    bool chairSend = false;
    // The change callback runs inside the meeting lock; the list and ChairSend are copied there so
    // that the sending below happens without the lock.
    const bool changed = FMeeting.With([&](MeetingState& s) {
        if (!change(s.Entrance))
            return false;
        list = s.Entrance;
        chairSend = s.ChairSend;
        return true;
    });
    if (!changed)
        return;
    // The list holds packed four-byte integers: 12 bytes give a count of 3 cards.
    const int32_t count = static_cast<int32_t>(list.size() / 4);
    SendMsgClone(FOut, QStringLiteral("ENTRANCE"), {link::TVariant::Bytes(list)});
    // The clone and the mixer get the whole list; the chairman gets only the count, and only while
    // ChairSend is set.
    if (chairSend)
        FOut.OutMessage(LoginChairman(), QStringLiteral("ENTRANCE"), {link::TVariant::Integer(count)});
    FOut.OutMessage(LoginMixer(), QStringLiteral("ENTRANCE"), {link::TVariant::Bytes(list)});
    if (FStatus)
        FStatus(EntrancePanelText(count));
    if (FOnEntrance)
        FOnEntrance();
}

bool TDeputies::RegisterAtEntrance(int32_t card)
{
    bool changed = false;
    ChangeEntrance([&](QByteArray& packed) {
        // A card already in the list leaves it unchanged, so nothing is sent and false is
        // returned.
        if (IndexOfPackedInt(packed, card) >= 0)
            return false;
        AddPackedInt(packed, card);
        // Sets the flag and, through the same value, tells ChangeEntrance to send the new list.
        return changed = true;
    });
    return changed;
}

bool TDeputies::CancelEntrance(int32_t card)
{
    bool changed = false;
    ChangeEntrance([&](QByteArray& packed) {
        return changed = RemovePackedInt(packed, card);
    });
    return changed;
}

void TDeputies::ClearChairEntrance()
{
    // Sends a single zero byte to the chairman only; the entrance list itself is not changed.
    FOut.OutMessage(LoginChairman(), QStringLiteral("ENTRANCE"), {link::TVariant::Byte(0)});
}

bool TDeputies::GiveTmpCard(int32_t deputyCard, int32_t tmpCard)
{
    // These checks use the current snapshot, which may be older than the table; the guarded UPDATE
    // below decides in the end.
    const auto record = FindByCard(deputyCard);
    if (!record)
        return false;
    if (record->privateCard) {
        // A second temporary card would lose the deputy's own card for good.
        FLog.AddLog(LogWarning, QStringLiteral("%s уже выдана временная карта"), {record->FullName()});
        return false;
    }
    // The card has to be in the free list as its nine-digit text.
    if (!TmpCards().contains(CardToStr(tmpCard)))
        return false;
    const int32_t own = record->card;
    // Only a record that holds no temporary card takes one, also when the
    // open list is older than the table.
    const TDbResult r = FDb.Exec(QStringLiteral("UPDATE vote.deputate SET card=:card, private_card=:private_card "
                                                "WHERE deputate_id=:id AND private_card IS NULL"),
                                 {tmpCard, own, record->deputateId});
    // Reopen runs before the check, so a stale list is refreshed even when the update changed
    // nothing.
    Reopen();
    if (r.affected != 1)
        return false;
    FOut.OutMessage(LoginMixer(), QStringLiteral("TMPCARD"),
                    {link::TVariant::Integer(own), link::TVariant::Integer(tmpCard)});
    SendMsgClone(FOut, QStringLiteral("TMPCARD"),
                 {link::TVariant::Integer(own), link::TVariant::Integer(tmpCard), link::TVariant::Boolean(true)});
    return true;
}

bool TDeputies::ReturnTmpCard(int32_t heldCard)
{
    // heldCard is the temporary card now stored in the card column; the deputy's own card is in
    // privateCard.
    const auto record = FindByCard(heldCard);
    if (!record || !record->privateCard)
        return false;
    const int32_t temp = record->card;
    const int32_t own = *record->privateCard;
    // Restores the own card and clears private_card. The temporary card then leaves the held set
    // and, at the next Publish, appears as free again if it is in the pool.
    FDb.Exec(QStringLiteral("UPDATE vote.deputate SET card=:card, private_card=NULL WHERE deputate_id=:id"),
             {own, record->deputateId});
    Reopen();
    FOut.OutMessage(LoginMixer(), QStringLiteral("TMPCARD"),
                    {link::TVariant::Integer(temp), link::TVariant::Integer(own)});
    SendMsgClone(FOut, QStringLiteral("TMPCARD"),
                 {link::TVariant::Integer(temp), link::TVariant::Integer(own), link::TVariant::Boolean(false)});
    return true;
}

} // namespace rudivi::server

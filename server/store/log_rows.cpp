#include "server/store/log_rows.h"

#include "server/store/database.h"

#include "runtime/wake_deferral.h"

#include <cstdio>
#include <utility>

#include <pthread.h>

namespace rudivi::server {

namespace {
const std::string kRowCopy = "COPY vote.system_log (log_time, log_level, description, param_str, param_int, "
                             "machine_addr, module_id) FROM STDIN (FORMAT binary)";
} // namespace

// The columns in the order kRowCopy names them.
void TLogRowChunk::Append(std::int64_t wallMs, std::uint16_t level, QStringView description, QStringView paramStr,
                          std::int32_t paramInt, QStringView machine)
{
    TCopyTuples row(data);
    row.BeginRow(7);
    row.Timestamp(wallMs);
    row.Int4(level);
    row.Text(description);
    row.Text(paramStr);
    row.Int4(paramInt);
    row.Text(machine);
    row.Int4(0); // module_id: the Server's number in the login table
    ends.push_back(data.size());
}

std::string_view TLogRowChunk::Kept() const
{
    const size_t begin = dropped > 0 ? ends[dropped - 1] : 0;
    return std::string_view(data).substr(begin);
}

TLogRowQueue::TLogRowQueue(THooks hooks) : FHooks(std::move(hooks)) {}

TLogRowQueue::~TLogRowQueue()
{
    {
        std::lock_guard lock(FLock);
        FStop = true;
    }
    FWake.notify_all();
    FStored.notify_all();
    if (FThread.joinable())
        FThread.join();
    if (FWaiting > 0)
        std::fprintf(stderr, "system_log: %zu rows not stored at the end\n", FWaiting);
}

void TLogRowQueue::WakeWriter(void* queue)
{
    static_cast<TLogRowQueue*>(queue)->FWake.notify_one();
}

// The writer is woken once per batch: by the first rows after it went idle
// and by the rows that fill a batch, never by the rows it gathers meanwhile.
void TLogRowQueue::Queue(TLogRowChunk chunk)
{
    const size_t rows = chunk.Rows();
    if (rows == 0)
        return;
    bool wake = false;
    {
        std::unique_lock lock(FLock);
        // The writer itself, logging, never waits for itself.
        if (std::this_thread::get_id() != FThread.get_id())
            FStored.wait_for(lock, kRowRoomWait, [&] { return FStop || FFailing || FWaiting < kRowsHighWater; });
        if (FStop)
            return;
        const bool belowBatch = FWaiting < kBatchRows;
        FChunks.push_back(std::move(chunk));
        FWaiting += rows;
        FQueued += rows;
        // Past the bound the oldest rows not on their way to the database go.
        while (FWaiting + FInFlight > kMaxPendingRows && FWaiting > 0) {
            TLogRowChunk& oldest = FChunks.front();
            const size_t n = std::min(oldest.Rows(), FWaiting + FInFlight - kMaxPendingRows);
            oldest.dropped += n;
            FWaiting -= n;
            FSettled += n;
            FDropped += n;
            if (oldest.Rows() == 0)
                FChunks.pop_front();
        }
        if (!FThread.joinable())
            FThread = std::thread([this] { Writer(); });
        if (FWriterIdle) {
            FWriterIdle = false;
            wake = true;
        } else if (belowBatch && FWaiting >= kBatchRows) {
            wake = true;
        }
    }
    if (wake)
        WakeSoon(&TLogRowQueue::WakeWriter, this);
}

bool TLogRowQueue::Flush(std::chrono::milliseconds wait)
{
    std::unique_lock lock(FLock);
    const uint64_t target = FQueued;
    ++FFlushers;
    FWake.notify_one();
    const bool done = FStored.wait_for(lock, wait, [&] { return FSettled >= target; });
    --FFlushers;
    return done;
}

size_t TLogRowQueue::Pending() const
{
    std::lock_guard lock(FLock);
    return FWaiting + FInFlight;
}

// Whole chunks, oldest first, up to kBatchRows rows (at least one chunk).
// They leave the queue while they are stored, so that neither the store nor
// the freeing of their bytes holds the queue's lock.
std::vector<TLogRowChunk> TLogRowQueue::TakeBatch()
{
    std::vector<TLogRowChunk> batch;
    size_t rows = 0;
    while (!FChunks.empty() && (batch.empty() || rows + FChunks.front().Rows() <= kBatchRows)) {
        rows += FChunks.front().Rows();
        batch.push_back(std::move(FChunks.front()));
        FChunks.pop_front();
    }
    FWaiting -= rows;
    FInFlight = rows;
    return batch;
}

// A batch that was not stored goes back to the front, as it was.
void TLogRowQueue::Settle(std::vector<TLogRowChunk> batch, size_t rows, bool stored)
{
    FInFlight = 0;
    if (stored) {
        FSettled += rows;
        FStored.notify_all();
        return;
    }
    for (auto chunk = batch.rbegin(); chunk != batch.rend(); ++chunk)
        FChunks.push_front(std::move(*chunk));
    FWaiting += rows;
}

// Gathers what comes within a short while (or a full batch), stores it with
// one COPY, and keeps the rows while the database cannot take them, trying
// again each second.
void TLogRowQueue::Writer()
{
    ::pthread_setname_np(::pthread_self(), "log rows");
    using namespace std::chrono_literals;
    constexpr auto kGather = 50ms;
    constexpr auto kRetry = 1s;
    std::unique_lock lock(FLock);
    for (;;) {
        FWriterIdle = true;
        FWake.wait(lock, [&] { return FStop || FWaiting > 0; });
        FWriterIdle = false;
        if (FStop)
            return;
        FWake.wait_for(lock, kGather, [&] { return FStop || FFlushers > 0 || FWaiting >= kBatchRows; });
        std::vector<TLogRowChunk> batch = TakeBatch();
        const size_t rows = FInFlight;
        const bool wasFailing = FFailing;
        lock.unlock();
        std::string error;
        const bool stored = Store(batch, error);
        if (!stored && !wasFailing)
            FHooks.failed(QString::fromLocal8Bit(error));
        if (stored)
            batch = {};
        lock.lock();
        Settle(std::move(batch), rows, stored);
        if (stored) {
            const size_t dropped = std::exchange(FDropped, 0);
            if (FFailing || dropped > 0) {
                FFailing = false;
                lock.unlock();
                if (dropped > 0)
                    FHooks.dropped(static_cast<std::int32_t>(dropped));
                lock.lock();
            }
            continue;
        }
        FFailing = true;
        FStored.notify_all(); // a hand-on waiting for room waits no more
        FWake.wait_for(lock, kRetry, [&] { return FStop; });
    }
}

// The batch goes chunk by chunk: the database reads one while the next is sent.
bool TLogRowQueue::Store(const std::vector<TLogRowChunk>& batch, std::string& error)
{
    TDatabase* db = FHooks.database();
    if (!db || !db->IsOpen()) {
        FConnection.Close();
        error = "database connection is closed";
        return false;
    }
    if (!FConnection.Begin(db->ConnectionString(), kRowCopy, error) || !FConnection.Put(CopyHeader(), error))
        return false;
    for (const TLogRowChunk& chunk : batch)
        if (!FConnection.Put(chunk.Kept(), error))
            return false;
    return FConnection.Put(CopyTrailer(), error) && FConnection.End(error);
}

} // namespace rudivi::server

#pragma once
// The rows of vote.system_log between the log call and the database: kept as
// the bytes of a binary COPY, a chunk for each batch of log calls handed on,
// and written by a thread of their own over the log's own connection, in the
// order they were logged. No log call waits for the database; rows the
// database cannot take are kept (at most kMaxPendingRows, the oldest dropped
// and counted) and tried again each second.
#include "server/store/log_copy.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace rudivi::server {

class TDatabase;

// Rows in binary COPY form, back to back, with the end of each; the first
// `dropped` of them are dropped (an outage past the bound).
struct TLogRowChunk {
    std::string data;
    std::vector<size_t> ends;
    size_t dropped = 0;

    void Append(std::int64_t wallMs, std::uint16_t level, QStringView description, QStringView paramStr,
                std::int32_t paramInt, QStringView machine);
    size_t Rows() const { return ends.size() - dropped; }
    // The bytes of the rows not dropped.
    std::string_view Kept() const;
};

class TLogRowQueue {
public:
    // Rows kept while the database cannot take them; beyond, the oldest go.
    static constexpr size_t kMaxPendingRows = 100000;
    // Rows written by one COPY.
    static constexpr size_t kBatchRows = 10000;
    // Beyond this many rows waiting while the database takes rows, new rows
    // wait for room (at most kRowRoomWait) instead of pushing the oldest out.
    static constexpr size_t kRowsHighWater = kMaxPendingRows / 2;
    static constexpr std::chrono::seconds kRowRoomWait{2};

    struct THooks {
        std::function<TDatabase*()> database;                  // the database attached, or none
        std::function<void(const QString&)> failed;            // the rows wait: a line of the list
        std::function<void(std::int32_t)> dropped;             // rows were dropped: logged
    };
    explicit TLogRowQueue(THooks hooks);
    // Stops the writer; rows still waiting then are reported and lost.
    ~TLogRowQueue();
    TLogRowQueue(const TLogRowQueue&) = delete;
    TLogRowQueue& operator=(const TLogRowQueue&) = delete;

    // The chunk's rows after every row queued before. While the database
    // takes rows, a flood beyond what it stores waits here for room; during
    // an outage nothing waits and the bound drops the oldest.
    void Queue(TLogRowChunk chunk);
    // Waits until every row queued before the call is stored; false when
    // that did not happen within `wait` (the rows stay queued).
    bool Flush(std::chrono::milliseconds wait);
    // Rows queued and not yet stored.
    size_t Pending() const;

private:
    void Writer();
    std::vector<TLogRowChunk> TakeBatch();
    bool Store(const std::vector<TLogRowChunk>& batch, std::string& error);
    void Settle(std::vector<TLogRowChunk> batch, size_t rows, bool stored);
    static void WakeWriter(void* queue);

    THooks FHooks;
    TLogConnection FConnection; // the writer's

    mutable std::mutex FLock;
    std::condition_variable FWake;   // the writer: rows, a flush or the end
    std::condition_variable FStored; // the flushers and a hand-on waiting for room
    std::deque<TLogRowChunk> FChunks; // waiting, oldest first
    size_t FWaiting = 0;   // rows in FChunks
    size_t FInFlight = 0;  // rows taken by the writer, being stored now; older than every row waiting
    uint64_t FQueued = 0;  // rows ever queued
    uint64_t FSettled = 0; // rows stored or dropped
    size_t FDropped = 0;   // dropped since the last report
    int FFlushers = 0;
    bool FStop = false;
    bool FWriterIdle = false; // waiting for a first row: the next row wakes it
    bool FFailing = false;    // the last batch was not stored
    std::thread FThread;
};

} // namespace rudivi::server

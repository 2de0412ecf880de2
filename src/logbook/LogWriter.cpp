#include "logbook/LogWriter.h"

#include "logbook/CsvLog.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// The writer wakes for this many queued rows before its next flush is due: bursts go out early.
constexpr std::size_t WakeRows = 4096;

} // namespace

struct LogWriter::Shared {
    Shared(const QString& logPath, LogOpening logOpening, LogColumns logColumns, LogWriter* writer)
        : path(logPath), opening(logOpening), columns(logColumns), owner(writer) {}

    // Sends `report` to the owner's thread, while there is an owner. With `mutex` held, so the
    // owner cannot go in between.
    template <typename Report> void Post(Report report) {
        if (owner != nullptr) {
            QMetaObject::invokeMethod(
                owner, [writer = owner, report] { report(*writer); }, Qt::QueuedConnection);
        }
    }

    // Waits on `changed` for `done`, at most until `deadline`; true when done.
    template <typename Done>
    bool WaitFor(std::unique_lock<std::mutex>& lock, QDeadlineTimer deadline, Done done) {
        if (deadline.isForever()) {
            changed.wait(lock, done);
            return true;
        }
        return changed.wait_for(lock, deadline.remainingTimeAsDuration(), done);
    }

    const QString path;
    const LogOpening opening;
    const LogColumns columns;
    // Used by the writer's thread alone, but for its count of rows written.
    CsvLog log;
    mutable std::mutex mutex;
    // The writer's: rows to write, or closing.
    std::condition_variable wake;
    // The owner's: opened, or ended.
    std::condition_variable changed;
    LogWriter* owner;
    std::vector<LoggedReading> queue;
    bool opened = false;
    bool closing = false;
    bool ended = false;
    bool saidFull = false;
    qint64 taken = 0;
    qint64 dropped = 0;
    QString failure;
};

LogWriter::LogWriter(const QString& path, LogOpening opening, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>(path, opening, LogColumns{}, this)),
      thread_(&LogWriter::Run, shared_) {}

LogWriter::LogWriter(const QString& path, LogOpening opening, LogColumns columns)
    : shared_(std::make_shared<Shared>(path, opening, columns, this)),
      thread_(&LogWriter::Run, shared_) {}

LogWriter::~LogWriter() {
    bool ended = false;
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->owner = nullptr;
        shared_->closing = true;
        ended = shared_->ended;
    }
    shared_->wake.notify_one();
    if (ended) {
        thread_.join();
    } else {
        thread_.detach();
    }
}

LogWriter::Opening LogWriter::WaitOpened(QDeadlineTimer deadline) {
    std::unique_lock lock(shared_->mutex);
    shared_->WaitFor(lock, deadline, [this] { return shared_->opened || shared_->ended; });
    return shared_->opened ? Opening::Open : shared_->ended ? Opening::Failed : Opening::Waiting;
}

bool LogWriter::Add(const LoggedReading& row) {
    const std::lock_guard lock(shared_->mutex);
    Shared& s = *shared_;
    if (s.closing || s.ended) {
        return false;
    }
    if (s.taken - s.log.RowsWritten() >= QueueRows) {
        ++s.dropped;
        if (!s.saidFull) {
            s.saidFull = true;
            s.Post([](LogWriter& writer) { emit writer.queueFull(); });
        }
        return false;
    }
    s.queue.push_back(row);
    ++s.taken;
    if (s.queue.size() == WakeRows) {
        s.wake.notify_one();
    }
    return true;
}

void LogWriter::Add(const std::vector<LoggedReading>& rows) {
    for (const LoggedReading& row : rows) {
        Add(row);
    }
}

void LogWriter::Close() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->closing = true;
    }
    shared_->wake.notify_one();
}

bool LogWriter::Wait(QDeadlineTimer deadline) {
    std::unique_lock lock(shared_->mutex);
    return shared_->WaitFor(lock, deadline, [this] { return shared_->ended; });
}

QString LogWriter::Path() const {
    return shared_->path;
}

qint64 LogWriter::Taken() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->taken;
}

qint64 LogWriter::Written() const {
    return shared_->log.RowsWritten();
}

qint64 LogWriter::Dropped() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->dropped;
}

QString LogWriter::Failure() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->failure;
}

void LogWriter::Run(std::shared_ptr<Shared> shared) {
    Shared& s = *shared;
    CsvLog& log = s.log;
    QString error;
    const bool opened = log.Open(s.path, error, s.opening, s.columns);
    {
        const std::lock_guard lock(s.mutex);
        s.opened = opened;
        if (!opened) {
            s.failure = error;
            s.ended = true;
            s.Post([error](LogWriter& writer) { emit writer.failed(error); });
        }
    }
    s.changed.notify_all();
    if (!opened) {
        return;
    }
    using Clock = std::chrono::steady_clock;
    constexpr auto flushInterval = std::chrono::milliseconds(FlushIntervalMs);
    std::vector<LoggedReading> batch;
    Clock::time_point nextFlush = Clock::now() + flushInterval;
    for (;;) {
        bool closing = false;
        {
            std::unique_lock lock(s.mutex);
            s.wake.wait_until(lock, nextFlush,
                              [&s] { return s.closing || s.queue.size() >= WakeRows; });
            batch.swap(s.queue);
            closing = s.closing;
        }
        bool ok = true;
        for (const LoggedReading& row : batch) {
            if (!log.Append(row.reading, row.offsetDb, row.pause, row.limit, row.line)) {
                ok = false;
                break;
            }
        }
        batch.clear();
        const Clock::time_point now = Clock::now();
        if (ok && closing) {
            ok = log.Close();
        } else if (ok && now >= nextFlush) {
            ok = log.Flush();
            nextFlush = now + flushInterval;
        }
        {
            const std::lock_guard lock(s.mutex);
            if (!ok) {
                s.failure = log.Failure();
                s.ended = true;
                s.Post([message = s.failure](LogWriter& writer) { emit writer.failed(message); });
            } else if (closing) {
                s.ended = true;
                s.Post([](LogWriter& writer) { emit writer.closed(); });
            }
        }
        if (!ok || closing) {
            s.changed.notify_all();
            return;
        }
    }
}

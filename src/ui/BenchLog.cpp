/*
 * Turns readings into log rows and passes them in batches to one LogWriter per log. New rows go to
 * writer_ alone, while a stopped writer stays in writers_ until it reports, so an old log can
 * still be finishing as a new one runs. OnClosed and OnFailed release a writer that has reported;
 * Finish instead waits for the writers and deletes them itself.
 */
#include "ui/BenchLog.h"

#include "measure/Power.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace {

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

} // namespace

BenchLog::BenchLog(Prompts& prompts, QObject* parent) : QObject(parent), prompts_(prompts) {}

BenchLog::~BenchLog() {
    const QString missing = Finish(LastWriteWaitMs);
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "wattline: %s\n", qPrintable(missing));
    }
}

void BenchLog::Start(const QString& path) {
    // Kept rows must reach the old log before the path and counters change to the new one.
    Stop();
    auto* writer = new LogWriter(path, LogOpening::Replace, this);
    // Each handler captures its writer, since an earlier log may report after this one has
    // started.
    connect(writer, &LogWriter::queueFull, this, [this, writer] { OnQueueFull(writer); });
    connect(writer, &LogWriter::failed, this,
            [this, writer](const QString& message) { OnFailed(writer, message); });
    connect(writer, &LogWriter::closed, this, [this, writer] { OnClosed(writer); });
    writers_.push_back(writer);
    writer_ = writer;
    latest_ = writer;
    decimator_.Restart();
    path_ = path;
    rows_ = 0;
    dropped_ = 0;
    emit stateChanged(QStringLiteral("Logging to %1").arg(Native(path_)));
}

void BenchLog::Stop() {
    if (writer_ == nullptr) {
        return;
    }
    // HandOver needs writer_ still set, and the last rows have to be queued before Close.
    HandOver();
    writer_->Close();
    writer_ = nullptr;
    emit stateChanged(QStringLiteral("Writing the last rows to %1").arg(Native(path_)));
}

void BenchLog::Append(const Reading& reading, double offsetDb, const LimitCheck& limits) {
    if (writer_ == nullptr) {
        return;
    }
    const std::optional<Reading> row = decimator_.Take(reading);
    if (!row) {
        return;
    }
    // The offset is applied only for the limit check; the row keeps the raw reading and the offset
    // side by side. A reading that was not measured is judged without a level.
    const std::optional<double> levelDbm =
        row->Measured()
            ? std::optional<double>(OffsetLevelDbm(static_cast<double>(*row->levelDbm), offsetDb))
            : std::nullopt;
    kept_.push_back({*row, offsetDb, false, limits.Judge(levelDbm)});
    ++rows_;
    if (kept_.size() >= HandOverRows) {
        HandOver();
    }
}

void BenchLog::AppendPause(qint64 timeUs) {
    if (writer_ == nullptr) {
        return;
    }
    Reading mark;
    mark.timeUs = timeUs;
    // The mark bypasses the decimator and goes out at once behind the rows already kept, so their
    // order holds.
    kept_.push_back({mark, 0.0, true});
    ++rows_;
    HandOver();
}

void BenchLog::HandOver() {
    if (writer_ == nullptr || kept_.empty()) {
        return;
    }
    writer_->Add(kept_);
    kept_.clear();
    dropped_ = writer_->Dropped();
}

QString BenchLog::Finish(int waitMs) {
    Stop();
    // One deadline serves all writers: of 5000 ms, a first writer that takes 3000 leaves 2000 for
    // the next.
    const QDeadlineTimer deadline(waitMs);
    QStringList missing;
    for (LogWriter* writer : writers_) {
        // A report still on its way would come too late: what the writer ended with is said here.
        if (!writer->Wait(deadline)) {
            missing << QStringLiteral("%1 rows did not reach the log %2: it was still being "
                                      "written when the program closed")
                           .arg(writer->Taken() - writer->Written())
                           .arg(Native(writer->Path()));
        } else if (!writer->Failure().isEmpty()) {
            missing << writer->Failure();
        }
        delete writer;
    }
    writers_.clear();
    latest_ = nullptr;
    return missing.join(QLatin1Char('\n'));
}

void BenchLog::OnQueueFull(LogWriter* writer) {
    // A stopped log may still report, and path_ can by then name another log.
    if (writer != writer_) {
        return;
    }
    emit rowsDropped(QStringLiteral("The log %1 is falling behind (a slow disk?): rows are "
                                    "being dropped")
                         .arg(Native(path_)));
}

void BenchLog::OnFailed(LogWriter* writer, const QString& message) {
    // Only the running log's failure ends logging. Its drop count is saved while the writer is at
    // hand, and the kept rows go because no writer is left to take them.
    if (writer == writer_) {
        dropped_ = writer_->Dropped();
        writer_ = nullptr;
        kept_.clear();
    }
    Release(writer);
    emit stateChanged(message);
    prompts_.ShowMessage(message, PromptButtons::Ok, PromptIcon::Warning);
}

void BenchLog::OnClosed(LogWriter* writer) {
    if (writer == latest_) {
        QString text = QStringLiteral("Log complete: %1 rows in %2")
                           .arg(writer->Written())
                           .arg(Native(writer->Path()));
        if (writer->Dropped() > 0) {
            text += QStringLiteral("; %1 rows dropped: the disk did not keep up")
                        .arg(writer->Dropped());
        }
        emit stateChanged(text);
    }
    // The path is copied before the writer is let go. Unlike the status text, finished goes out
    // for earlier logs too.
    const QString path = writer->Path();
    Release(writer);
    emit finished(path);
}

void BenchLog::Release(LogWriter* writer) {
    writers_.erase(std::remove(writers_.begin(), writers_.end(), writer), writers_.end());
    if (latest_ == writer) {
        latest_ = nullptr;
    }
    // Deletion is deferred because this runs in a handler of the writer's own signal.
    writer->deleteLater();
}

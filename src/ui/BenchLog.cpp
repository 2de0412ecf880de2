#include "ui/BenchLog.h"

#include <QDeadlineTimer>
#include <QDir>

#include <cstdio>

BenchLog::BenchLog(Prompts& prompts, QObject* parent) : QObject(parent), prompts_(prompts) {}

BenchLog::~BenchLog() {
    if (!thread_) {
        return;
    }
    if (on_) {
        SendClose();
    }
    thread_->quit();
    if (!thread_->wait(QDeadlineTimer(LastWriteWaitMs))) {
        // A disk that has not taken the last rows by now: the thread may not be destroyed while
        // it runs, and the program is closing, so it is left to end with the process.
        std::fprintf(stderr, "wattline: the last rows of the log %s may be missing.\n",
                     qPrintable(QDir::toNativeSeparators(path_)));
        (void)thread_.release();
    }
}

void BenchLog::Start(const QString& path) {
    Stop();
    if (!thread_) {
        thread_ = std::make_unique<QThread>();
        thread_->setObjectName(QStringLiteral("BenchLogWriter"));
        writer_ = new BenchLogWriter;
        writer_->moveToThread(thread_.get());
        connect(thread_.get(), &QThread::finished, writer_, &QObject::deleteLater);
        connect(writer_, &BenchLogWriter::failed, this, &BenchLog::OnFailed);
        connect(writer_, &BenchLogWriter::closed, this, &BenchLog::OnClosed);
        thread_->start();
    }
    ++session_;
    decimator_.Restart();
    on_ = true;
    path_ = path;
    rows_ = 0;
    QMetaObject::invokeMethod(
        writer_, [writer = writer_, session = session_, path] { writer->Open(session, path); },
        Qt::QueuedConnection);
    emit stateChanged(QStringLiteral("Logging to %1").arg(QDir::toNativeSeparators(path_)));
}

void BenchLog::SendClose() {
    HandOver();
    on_ = false;
    QMetaObject::invokeMethod(
        writer_, [writer = writer_, session = session_] { writer->Close(session); },
        Qt::QueuedConnection);
}

void BenchLog::Stop() {
    if (!on_) {
        return;
    }
    SendClose();
    emit stateChanged(
        QStringLiteral("Writing the last rows to %1").arg(QDir::toNativeSeparators(path_)));
}

void BenchLog::Append(const Reading& reading, double offsetDb) {
    if (!on_) {
        return;
    }
    const std::optional<Reading> row = decimator_.Take(reading);
    if (!row) {
        return;
    }
    kept_.push_back({*row, offsetDb});
    ++rows_;
}

void BenchLog::HandOver() {
    if (!on_ || kept_.empty()) {
        return;
    }
    QMetaObject::invokeMethod(
        writer_,
        [writer = writer_, session = session_, rows = std::move(kept_)] {
            writer->Write(session, rows);
        },
        Qt::QueuedConnection);
    kept_.clear();
}

void BenchLog::OnFailed(int session, const QString& message) {
    if (session == session_ && on_) {
        on_ = false;
        kept_.clear();
    }
    emit stateChanged(message);
    prompts_.ShowMessage(message, PromptButtons::Ok, PromptIcon::Warning);
}

void BenchLog::OnClosed(int session, const QString& path) {
    if (session == session_) {
        emit stateChanged(QStringLiteral("Log complete: %1 rows in %2")
                              .arg(rows_)
                              .arg(QDir::toNativeSeparators(path)));
    }
    emit finished(path);
}

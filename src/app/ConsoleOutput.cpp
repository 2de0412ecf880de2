#include "app/ConsoleOutput.h"

#include <QRegularExpression>
#include <QStringList>
#include <QtGlobal>

#include <unistd.h>

namespace {

ConsoleOutput* messageTarget = nullptr;

// A message box's text as one line. Its lines are often sentences without a full stop of their
// own, ended by the line break alone: joined, each gets one, so no two run together.
QString OneLine(const QString& text) {
    static const QRegularExpression lineBreak(QStringLiteral("[\\r\\n]+"));
    QStringList sentences;
    for (const QString& line : text.split(lineBreak, Qt::SkipEmptyParts)) {
        QString sentence = line.simplified();
        if (sentence.isEmpty()) {
            continue;
        }
        if (!sentences.isEmpty() && !QStringLiteral(".!?:;,").contains(sentences.last().back())) {
            sentences.last() += QLatin1Char('.');
        }
        sentences << sentence;
    }
    return sentences.join(QLatin1Char(' '));
}

void HandleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (messageTarget != nullptr) {
        messageTarget->Write(qFormatLogMessage(type, context, text));
    }
}

} // namespace

ConsoleOutput::ConsoleOutput(bool progressOnStderr)
    : progress_(progressOnStderr ? stderr : stdout), terminal_(isatty(fileno(progress_)) == 1) {}

ConsoleOutput::~ConsoleOutput() {
    EndProgress();
    if (messageTarget == this) {
        qInstallMessageHandler(nullptr);
        messageTarget = nullptr;
    }
}

void ConsoleOutput::InstallMessageHandler() {
    messageTarget = this;
    qInstallMessageHandler(HandleQtMessage);
}

void ConsoleOutput::Message(const QString& text) {
    const QString line = OneLine(text);
    if (line.isEmpty() || lastMessage_.contains(line)) {
        return;
    }
    lastMessage_ = line;
    Write(QStringLiteral("wattline: ") + line);
}

void ConsoleOutput::Write(const QString& line) {
    ClearProgress();
    std::fprintf(stderr, "%s\n", qPrintable(line));
    std::fflush(stderr);
}

void ConsoleOutput::Progress(const QString& text) {
    if (terminal_) {
        // Back to the line's start, the text, the rest of the line cleared.
        std::fprintf(progress_, "\r%s\x1b[K", qPrintable(text));
        progressShown_ = true;
    } else {
        std::fprintf(progress_, "%s\n", qPrintable(text));
    }
    std::fflush(progress_);
}

void ConsoleOutput::EndProgress() {
    if (progressShown_) {
        std::fputc('\n', progress_);
        std::fflush(progress_);
        progressShown_ = false;
    }
}

void ConsoleOutput::ClearProgress() {
    if (progressShown_) {
        std::fputs("\r\x1b[K", progress_);
        std::fflush(progress_);
        progressShown_ = false;
    }
}

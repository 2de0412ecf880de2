#pragma once

#include <QString>

#include <cstdio>

// The terminal side of a headless run. Messages go to standard error, one line each; the
// progress goes to standard output, or to standard error while the log itself is written to
// standard output. On a terminal the progress is one line redrawn in place; elsewhere progress
// lines are plain lines, for a log file.
class ConsoleOutput {
public:
    explicit ConsoleOutput(bool progressOnStderr);
    ~ConsoleOutput();

    // "wattline: <text>" on one line, each of the text's lines a sentence of its own. A text
    // already said by the line before (a failure's status line, then its message box) is not
    // repeated.
    void Message(const QString& text);
    // One line on standard error as it is, the progress line cleared first.
    void Write(const QString& line);
    // Redraws the progress line (on a terminal) or adds a plain line (elsewhere).
    void Progress(const QString& text);
    bool ProgressOnTerminal() const { return terminal_; }
    // Ends the progress line, so what follows starts on a line of its own.
    void EndProgress();

    // Qt's own messages (the remote server's log, warnings, --verbose traces) are written
    // around the progress line, each as it came.
    void InstallMessageHandler();

private:
    void ClearProgress();

    std::FILE* progress_;
    bool terminal_;
    bool progressShown_ = false;
    QString lastMessage_;
};

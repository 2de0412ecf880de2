#pragma once

#include <QString>

#if defined(_WIN32)
#include <QLibrary>
#endif

// A shared library loaded while the program runs, through the platform's own search when given
// a bare name. Failures carry the loader's own message.
class RuntimeLibrary {
public:
    RuntimeLibrary() = default;
    ~RuntimeLibrary();
    RuntimeLibrary(const RuntimeLibrary&) = delete;
    RuntimeLibrary& operator=(const RuntimeLibrary&) = delete;

    bool Load(const QString& name, QString& why);
    // The symbol's address, or null with the loader's reason.
    void* Resolve(const char* symbol, QString& why);
    // Where the platform found the library.
    QString Path() const;

private:
#if defined(_WIN32)
    QLibrary library_;
#else
    void* handle_ = nullptr;
#endif
};

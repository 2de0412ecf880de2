#include "meter/backends/RuntimeLibrary.h"

#if defined(_WIN32)

RuntimeLibrary::~RuntimeLibrary() {
    if (library_.isLoaded()) {
        library_.unload();
    }
}

bool RuntimeLibrary::Load(const QString& name, QString& why) {
    library_.setFileName(name);
    if (!library_.load()) {
        why = library_.errorString();
        return false;
    }
    return true;
}

void* RuntimeLibrary::Resolve(const char* symbol, QString& why) {
    void* address = reinterpret_cast<void*>(library_.resolve(symbol));
    if (address == nullptr) {
        why = library_.errorString();
    }
    return address;
}

QString RuntimeLibrary::Path() const {
    return library_.fileName();
}

#else

#include <dlfcn.h>
#include <link.h>

namespace {

QString LoaderMessage() {
    const char* message = dlerror();
    return message != nullptr ? QString::fromLocal8Bit(message)
                              : QStringLiteral("no reason given by the loader");
}

} // namespace

RuntimeLibrary::~RuntimeLibrary() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

bool RuntimeLibrary::Load(const QString& name, QString& why) {
    // A bare name goes through the loader's search: LD_LIBRARY_PATH, the cache, system folders.
    handle_ = dlopen(name.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        why = LoaderMessage();
        return false;
    }
    return true;
}

void* RuntimeLibrary::Resolve(const char* symbol, QString& why) {
    dlerror();
    void* address = dlsym(handle_, symbol);
    if (address == nullptr) {
        why = LoaderMessage();
    }
    return address;
}

QString RuntimeLibrary::Path() const {
    link_map* map = nullptr;
    if (handle_ == nullptr || dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
        return {};
    }
    return QString::fromLocal8Bit(map->l_name);
}

#endif

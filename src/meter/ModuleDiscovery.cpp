#include "meter/ModuleDiscovery.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

namespace {

void* IndexArgument(DWORD index) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(index));
}

// The library's text up to its NUL, or the whole buffer should it write none.
template <std::size_t Size> QByteArray TextOf(const std::array<char, Size>& buffer) {
    return QByteArray(buffer.data(), static_cast<qsizetype>(strnlen(buffer.data(), Size)));
}

std::optional<QByteArray> DescriptionAt(D2xx& library, DWORD index) {
    std::array<char, FT_DESCRIPTION_SIZE> buffer{};
    if (library.FT_ListDevices(IndexArgument(index), buffer.data(),
                               FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION) != FT_OK) {
        return std::nullopt;
    }
    return TextOf(buffer);
}

QByteArray SerialAt(D2xx& library, DWORD index) {
    std::array<char, FT_SERIAL_NUMBER_SIZE> buffer{};
    if (library.FT_ListDevices(IndexArgument(index), buffer.data(),
                               FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER) != FT_OK) {
        return {};
    }
    return TextOf(buffer);
}

std::optional<DWORD> LocationAt(D2xx& library, DWORD index) {
    DWORD location = 0;
    if (library.FT_ListDevices(IndexArgument(index), &location,
                               FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION) != FT_OK) {
        return std::nullopt;
    }
    return location;
}

// Whether every module of a group sharing one serial has a location of its own.
bool LocationsTellApart(const std::vector<MeterModule>& group) {
    std::vector<DWORD> seen;
    for (const MeterModule& module : group) {
        if (!module.location ||
            std::find(seen.begin(), seen.end(), *module.location) != seen.end()) {
            return false;
        }
        seen.push_back(*module.location);
    }
    return true;
}

} // namespace

QString ModuleSerialOf(const QByteArray& interfaceSerial) {
    const QByteArray module =
        interfaceSerial.endsWith('A') ? interfaceSerial.chopped(1) : interfaceSerial;
    return QString::fromLatin1(module);
}

ModuleListing ListMeterModules(D2xx& library, const QString& meterDescription) {
    ModuleListing listing;
    DWORD count = 0;
    listing.status = library.FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY);
    if (listing.status != FT_OK) {
        return listing;
    }
    const QByteArray wanted = meterDescription.toLatin1();
    // Grouped by interface A's serial; an unreadable serial is a shared one, so the location is
    // needed to tell such a module apart.
    std::map<QByteArray, std::vector<MeterModule>> bySerial;
    for (DWORD index = 0; index < count; ++index) {
        const std::optional<QByteArray> description = DescriptionAt(library, index);
        if (!description) {
            ++listing.unreadable;
            continue;
        }
        if (*description != wanted) {
            continue;
        }
        MeterModule module;
        module.interfaceSerial = SerialAt(library, index);
        module.serial = ModuleSerialOf(module.interfaceSerial);
        module.location = LocationAt(library, index);
        bySerial[module.interfaceSerial].push_back(std::move(module));
    }
    for (auto& [serial, group] : bySerial) {
        const bool alone = group.size() == 1 && !serial.isEmpty();
        if (alone) {
            group.front().location.reset();
            listing.modules.push_back(group.front());
            continue;
        }
        if (LocationsTellApart(group)) {
            listing.modules.insert(listing.modules.end(), group.begin(), group.end());
            continue;
        }
        // Without a serial the library cannot be asked for any one of them.
        if (serial.isEmpty()) {
            for (std::size_t unnamed = 0; unnamed < group.size(); ++unnamed) {
                listing.unresolved << QStringLiteral("a module without a readable serial number");
            }
            continue;
        }
        group.front().location.reset();
        listing.modules.push_back(group.front());
        for (std::size_t other = 1; other < group.size(); ++other) {
            listing.unresolved << group[other].Name();
        }
    }
    std::sort(listing.modules.begin(), listing.modules.end(),
              [](const MeterModule& a, const MeterModule& b) {
                  return a.interfaceSerial != b.interfaceSerial
                             ? a.interfaceSerial < b.interfaceSerial
                             : a.location.value_or(0) < b.location.value_or(0);
              });
    return listing;
}

#include "calibration/DefaultCal.h"

#include "calibration/CalFolder.h"
#include "state/SettingKeys.h"

#include <QDir>
#include <QFileDevice>

namespace {
constexpr int LowestCount = 200;
constexpr int CountsPerDb = 40;
} // namespace

CalNames DefaultCalNames() {
    CalNames names;
    for (size_t i = 0; i < names.size(); ++i) {
        names[i] = QStringLiteral("Range %1").arg(i + 1);
    }
    return names;
}

float DefaultCalCount(int row) {
    return static_cast<float>(LowestCount + CountsPerDb * row);
}

CalRows DefaultCalRows() {
    CalRows rows;
    for (size_t k = 0; k < rows.size(); ++k) {
        const QString text = QStringLiteral(" %1 ").arg(LowestCount + CountsPerDb * int(k));
        rows[k].fill(text);
    }
    return rows;
}

CalWriteResult CreateDefaultCal(SharedState& state, SettingsStore& store, MainView& view) {
    state.CalFileName = DefaultCalPath();
    if (!QDir().mkpath(CalFolder())) {
        return {false, QFileDevice::OpenError,
                QStringLiteral("the folder %1 could not be created").arg(CalFolder())};
    }
    const CalWriteResult result =
        WriteCalFile(state.CalFileName, DefaultCalNames(), DefaultCalRows());
    if (!result.ok) {
        return result;
    }
    store.WriteSetting(SettingKeys::LastOpened, state.CalFileName);
    view.SetFileLabel(state.CalFileName);
    return result;
}

#include "ports/LogCategories.h"

Q_LOGGING_CATEGORY(lcMeter, "wattline.meter", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMeasure, "wattline.measure", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCalibration, "wattline.calibration", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "wattline.settings", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSim, "wattline.sim", QtInfoMsg)
Q_LOGGING_CATEGORY(lcRemote, "wattline.remote", QtInfoMsg)

void EnableVerboseLogging() {
    QLoggingCategory::setFilterRules(QStringLiteral("wattline.*.debug=true"));
}

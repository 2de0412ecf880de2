#pragma once

#include <QtGlobal>

// Where /metrics is served without a port given: the port Prometheus's exporters customarily
// leave to applications that serve their own metrics.
inline constexpr quint16 DefaultMetricsPort = 9464;

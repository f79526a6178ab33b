#pragma once

#include <QByteArray>

#include <optional>

namespace kestrune {

// The whole cores a cgroup v2 "cpu.max" text ("QUOTA PERIOD") allows, rounded up so a quota of
// 1.5 cores still runs two converters; none when it sets no limit ("max ...") or cannot be read.
std::optional<int> coresAllowedByCpuMax(const QByteArray &cpuMax);

// How many cores this process can use at once: those its CPU affinity allows, fewer where the
// CPU quota of its cgroup (a container, a batch scheduler's job) is lower. At least 1.
int usableCores();

} // namespace kestrune

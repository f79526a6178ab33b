#pragma once

#include <QProcess>

#include <chrono>

namespace kestrune {

// The address space each outside tool may use: far more than any page it converts needs, and
// little enough that a tool misled by a damaged file fails on its own instead of taking the
// machine down.
constexpr qint64 ToolAddressSpaceLimit = qint64(2) * 1024 * 1024 * 1024;

// How long one tool run may take before it is stopped and counted as failed.
constexpr std::chrono::milliseconds ToolTimeLimit{120000};
// How often a start that found the program busy ("Text file busy") is tried, 20 ms apart.
constexpr int BusyStartAttempts = 25;

// Makes every program process starts limited to ToolAddressSpaceLimit, and ended when this
// program ends however it ends, so no tool is ever left running on its own. Tools run with one
// OpenMP thread (OMP_THREAD_LIMIT=1): the run starts one per core.
void limitTool(QProcess &process);

} // namespace kestrune

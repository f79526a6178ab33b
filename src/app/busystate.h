#pragma once

namespace kestrune {

// Decides whether the window shows busy: while a conversion run or any folder scan is under way.
// Runs and scans only say when they start and end, so neither overrides the other's marker.
class BusyState
{
public:
    void setRunBusy(bool busy) { m_runBusy = busy; }
    // Scans may nest: a scan lets the window run, and another may start meanwhile.
    void scanStarted() { ++m_scans; }
    void scanEnded() { --m_scans; }
    bool isBusy() const { return m_runBusy || m_scans > 0; }

private:
    bool m_runBusy = false;
    int m_scans = 0;
};

} // namespace kestrune

#pragma once
// Finds a process's windows on the test display ($DISPLAY) by the process id
// their owner records on them (_NET_WM_PID), straight through Xlib: windows
// that other tests open and close during the walk are skipped, not fatal.

#include <string>
#include <vector>

namespace test {

// The windows whose recorded process id is `pid`, in the display's stacking
// order. When there is none, `error` says why (no display, or the windows
// seen with their process ids).
std::vector<unsigned long> WindowsOfProcess(long pid, std::string* error = nullptr);

// The window's title as the desktop shows it (WM_NAME); "" when it has none
// or is gone.
std::string WindowTitle(unsigned long window);

}  // namespace test

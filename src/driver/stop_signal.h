// Stopping a search cleanly on SIGINT, SIGTERM or SIGHUP (a closed terminal
// or remote session): the handler only records the signal; the search loop
// looks at the record at every step boundary it reaches (once per call of
// the search, every few milliseconds) and stops there. A second signal while
// a stop is pending ends the
// process at once.
#pragma once

#include <csignal>

namespace ondara {

namespace stop_signal_detail {
extern volatile std::sig_atomic_t received;
}

// The signal that asked for a stop (SIGINT, SIGTERM or SIGHUP), or 0: one
// load.
inline int stop_signal_received() {
  return stop_signal_detail::received;
}

// Forgets a recorded signal (for a process that searches more than once).
void clear_stop_signal();

// Installs the handlers for SIGINT, SIGTERM and SIGHUP while it exists and puts the
// previous handlers back when it goes; a signal ignored at that moment is
// left ignored. The first signal is recorded; a
// second one, of either kind, ends the process with _exit(128 + signal).
class StopSignalScope {
 public:
  StopSignalScope();
  ~StopSignalScope();
  StopSignalScope(const StopSignalScope&) = delete;
  StopSignalScope& operator=(const StopSignalScope&) = delete;

 private:
  struct sigaction previous_int_;
  struct sigaction previous_term_;
  struct sigaction previous_hup_;
};

}  // namespace ondara

#include "driver/stop_signal.h"

#include <unistd.h>

namespace ondara {

namespace stop_signal_detail {
volatile std::sig_atomic_t received = 0;
}

// Async-signal-safe: one store, or _exit for a second signal.
static void on_stop_signal(int signal) {
  if (stop_signal_detail::received != 0) _exit(128 + signal);
  stop_signal_detail::received = signal;
}

void clear_stop_signal() {
  stop_signal_detail::received = 0;
}

// No SA_RESTART: a pause of the clock-mode wait may end early, which only
// shortens the wait's sleep; the wait reads the clock again.
StopSignalScope::StopSignalScope() {
  struct sigaction action = {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGHUP);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, &previous_int_);
  sigaction(SIGTERM, &action, &previous_term_);
  sigaction(SIGHUP, &action, &previous_hup_);
}

StopSignalScope::~StopSignalScope() {
  sigaction(SIGINT, &previous_int_, nullptr);
  sigaction(SIGTERM, &previous_term_, nullptr);
  sigaction(SIGHUP, &previous_hup_, nullptr);
}

}  // namespace ondara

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

// Installs the handler for signal unless the signal is ignored, saving the
// disposition found in previous. A signal ignored when the program starts
// stays ignored: nohup ignores SIGHUP so that the run outlives its terminal,
// and a shell starts a script's background job with SIGINT ignored so that
// Ctrl-C leaves it alone.
static void install_unless_ignored(int signal, const struct sigaction& action,
                                   struct sigaction& previous) {
  sigaction(signal, nullptr, &previous);
  if (previous.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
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
  install_unless_ignored(SIGINT, action, previous_int_);
  install_unless_ignored(SIGTERM, action, previous_term_);
  install_unless_ignored(SIGHUP, action, previous_hup_);
}

StopSignalScope::~StopSignalScope() {
  sigaction(SIGINT, &previous_int_, nullptr);
  sigaction(SIGTERM, &previous_term_, nullptr);
  sigaction(SIGHUP, &previous_hup_, nullptr);
}

}  // namespace ondara

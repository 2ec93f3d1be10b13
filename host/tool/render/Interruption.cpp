/*
 * Turns SIGINT, SIGTERM and, where defined, SIGHUP into a stored signal number that
 * stopIfInterrupted later throws as RenderInterrupted; watchInterruptions must run first.
 */
#include "Interruption.h"

#include <csignal>

namespace nalto::modhost {

namespace {

volatile std::sig_atomic_t arrived = 0;

extern "C" void noteSignal(int signal) {
  arrived = signal;
  // Restoring the default action means a second signal of the same kind ends the program at once.
  std::signal(signal, SIG_DFL);
}

}  // namespace

RenderInterrupted::RenderInterrupted(int which)
    : std::runtime_error(which == SIGINT    ? "interrupted (Ctrl-C)"
                         : which == SIGTERM ? "stopped (SIGTERM)"
                                            : "stopped (its terminal closed)"),
      signal(which) {}

void watchInterruptions() {
  std::signal(SIGINT, noteSignal);
  std::signal(SIGTERM, noteSignal);
#if defined(SIGHUP)
  std::signal(SIGHUP, noteSignal);  // the terminal it ran in was closed
#endif
}

void stopIfInterrupted() {
  if (arrived != 0) throw RenderInterrupted(arrived);
}

}  // namespace nalto::modhost

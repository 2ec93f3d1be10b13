#include "Interruption.h"

#include <csignal>

namespace nalto::modhost {

namespace {

volatile std::sig_atomic_t arrived = 0;

extern "C" void noteSignal(int signal) {
  arrived = signal;
  std::signal(signal, SIG_DFL);
}

}  // namespace

RenderInterrupted::RenderInterrupted(int which)
    : std::runtime_error(which == SIGINT ? "interrupted (Ctrl-C)" : "stopped (SIGTERM)"),
      signal(which) {}

void watchInterruptions() {
  std::signal(SIGINT, noteSignal);
  std::signal(SIGTERM, noteSignal);
}

void stopIfInterrupted() {
  if (arrived != 0) throw RenderInterrupted(arrived);
}

}  // namespace nalto::modhost

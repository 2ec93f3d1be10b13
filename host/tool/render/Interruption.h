// Ctrl-C (SIGINT), SIGTERM and, where there is one, SIGHUP during a render: the signal only raises a flag, which the render
// looks at after every block; it then stops by throwing RenderInterrupted, so that everything it
// holds is released as usual and its unfinished folder removed. A second signal ends the program
// at once.
#pragma once

#include <stdexcept>

namespace nalto::modhost {

struct RenderInterrupted : std::runtime_error {
  explicit RenderInterrupted(int signal);
  int signal;
};

void watchInterruptions();
// Throws RenderInterrupted once a signal has arrived.
void stopIfInterrupted();

}  // namespace nalto::modhost

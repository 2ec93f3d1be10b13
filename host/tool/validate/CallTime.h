// The time a check's process calls into the module take. A module that is only slow (a routine
// that returns, after milliseconds or seconds) ends its check with "too slow", well before the
// check's time limit, which is left for a call that never returns: slow is told from hung.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace nalto::modhost {

// Thrown out of a check once its process calls took more than their share of its time limit.
class ModuleTooSlow : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CallTime {
 public:
  // A check begins: its process calls may take `budgetSeconds` in all.
  static void startCheck(double budgetSeconds);
  // Runs `call`, a process call over `samples` samples, and adds its time; throws
  // ModuleTooSlow once the check's calls went past their budget.
  template <class Call>
  static void timed(int32_t samples, Call&& call) {
    const int64_t started = nowMicroseconds();
    call();
    add(samples, nowMicroseconds() - started);
  }

 private:
  static int64_t nowMicroseconds();
  static void add(int32_t samples, int64_t microseconds);
};

}  // namespace nalto::modhost

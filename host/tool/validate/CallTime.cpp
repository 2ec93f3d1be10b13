/*
 * Keeps one running total of process-call time and samples for the current check in file-level
 * state. startCheck sets the budget and zeroes the totals. Each timed call goes through add, which
 * throws ModuleTooSlow once the total passes the budget.
 */
#include "CallTime.h"

#include <chrono>
#include <string>

namespace nalto::modhost {

namespace {
double budgetMicroseconds = 0.0;  // 0: no budget
int64_t spentMicroseconds = 0;
int64_t samplesDone = 0;
}  // namespace

void CallTime::startCheck(double budgetSeconds) {
  budgetMicroseconds = budgetSeconds * 1e6;
  spentMicroseconds = 0;
  samplesDone = 0;
}

int64_t CallTime::nowMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void CallTime::add(int32_t samples, int64_t microseconds) {
  spentMicroseconds += microseconds;
  samplesDone += samples;
  // A budget of 0 or less disables the limit. Spending exactly the budget still passes; one
  // microsecond more throws.
  if (budgetMicroseconds <= 0.0 || static_cast<double>(spentMicroseconds) <= budgetMicroseconds)
    return;
  throw ModuleTooSlow("too slow: " + std::to_string(spentMicroseconds / 1000) + " ms for " +
                      std::to_string(samplesDone) +
                      " samples in its process calls, which all returned (the check stops once "
                      "they took " +
                      std::to_string(static_cast<int64_t>(budgetMicroseconds / 1e6)) +
                      " s, half its time limit)");
}

}  // namespace nalto::modhost

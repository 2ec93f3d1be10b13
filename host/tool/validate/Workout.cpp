/*
 * Builds started workbenches and exercises them for the checks. runWorkout drives a number of
 * blocks while changing tempo and transport and stirring events. visitEveryChoice and
 * forListCombinations step list pins through their values. runProcessingMatrix repeats the workout
 * over a fixed set of rates, lengths and call patterns and hands each bench to a callback. The
 * breach helpers turn a bench's counts and texts into failures on a CheckResult.
 */
#include "Workout.h"

namespace nalto::modhost {

namespace {
// Each setup processes about half a second of audio, so the block count depends on the rate and
// the length.
constexpr double kProcessedSeconds = 0.5;
constexpr int32_t kBlocksPerChoice = 3;
constexpr int32_t kStirEvery = 4;
const double kTempos[] = {120.0, 90.0, 140.5, 60.0};
}  // namespace

std::unique_ptr<Workbench> startedWorkbench(const host::ModuleLibrary& library,
                                            const WorkbenchSetup& setup, CheckResult& result) {
  // When countDescribedPins answers false, no instance is made and null is returned.
  if (!countDescribedPins(library, result)) return nullptr;
  auto bench = std::make_unique<Workbench>(library, setup);
  if (!bench->made()) {
    result.skip("makeModule answers null");
    return nullptr;
  }
  bench->start();
  return bench;
}

void runWorkout(Workbench& bench, int32_t blocks, CallPattern pattern) {
  // Scales the spacing so that about 64 stirs happen whatever the length. For 23 blocks it stirs
  // every block and changes tempo every 4 blocks. For 48000 blocks it stirs every 750 blocks and
  // changes tempo every 3000.
  const int32_t stirEvery = std::max(1, blocks / 64);
  for (int32_t block = 0; block < blocks; ++block) {
    if (block % (stirEvery * kStirEvery) == 0) {
      bench.setTempo(kTempos[(block / (stirEvery * kStirEvery)) % 4]);
      // The transport runs with a chance of 3 in 4.
      bench.setTransportRunning(bench.random()() % 4 != 0);
    }
    if (block % stirEvery == 0) bench.stir();
    bench.runBlock(pattern);
  }
}

void visitEveryChoice(Workbench& bench, CallPattern pattern) {
  for (int32_t pin : bench.listPins()) {
    const auto& choices = bench.pins()[static_cast<size_t>(pin)].choices;
    if (!choices) continue;
    for (const ListChoice& choice : choices->choices) {
      bench.setListValue(pin, choice.value);
      // Each choice is held for three blocks. The stir before each block may itself change list
      // pins, this one included.
      for (int32_t i = 0; i < kBlocksPerChoice; ++i) {
        bench.stir();
        bench.runBlock(pattern);
      }
    }
  }
}

// Steps through the combinations like an odometer, with the first pin changing fastest. Two pins
// with 2 and 3 values give 6 visits, unless `most` is smaller. With no pins there is a single
// visit, and with `most` 0 there is none.
void forListCombinations(Workbench& bench, int32_t except, size_t most,
                         const std::function<void()>& visit) {
  std::vector<std::vector<int16_t>> values;
  std::vector<int32_t> pins;
  for (int32_t pin : bench.listPins()) {
    const auto& choices = bench.pins()[static_cast<size_t>(pin)].choices;
    if (pin == except || !choices || choices->choices.empty()) continue;
    pins.push_back(pin);
    values.emplace_back();
    for (const ListChoice& choice : choices->choices) values.back().push_back(choice.value);
  }
  std::vector<size_t> position(pins.size(), 0);
  for (size_t visited = 0; visited < most; ++visited) {
    for (size_t k = 0; k < pins.size(); ++k) bench.setListValue(pins[k], values[k][position[k]]);
    visit();
    size_t k = 0;
    while (k < pins.size() && ++position[k] == values[k].size()) position[k++] = 0;
    if (k == pins.size()) return;
  }
}

// Three rates with four setups each gives 12 entries. Random call counts are used only with
// 1024-sample blocks.
std::vector<ProcessingSetup> processingMatrix() {
  std::vector<ProcessingSetup> matrix;
  for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
    for (int32_t length : {1, 64, 1024}) matrix.push_back({rate, length, CallPattern::WholeBlock});
    matrix.push_back({rate, 1024, CallPattern::RandomCounts});
  }
  return matrix;
}

void runProcessingMatrix(const host::ModuleLibrary& library, uint32_t seed, CheckResult& result,
                         const std::function<void(const Workbench&)>& inspect) {
  for (const ProcessingSetup& setup : processingMatrix()) {
    auto bench = startedWorkbench(library, {setup.sampleRate, setup.blockLength, seed}, result);
    // The first skip ends the whole matrix, and the skip stays recorded on the result.
    if (!bench) return;
    // At 44100 Hz with 64-sample blocks, 0.5·44100/64 = 344.5, which gives 344 blocks. At 48000 Hz
    // with 1-sample blocks it gives 24000.
    const auto blocks =
        static_cast<int32_t>(kProcessedSeconds * setup.sampleRate / setup.blockLength);
    runWorkout(*bench, blocks, setup.pattern);
    visitEveryChoice(*bench, setup.pattern);
    inspect(*bench);
  }
}

void reportBreaches(const Workbench& bench, CheckResult& result,
                    std::initializer_list<Breach> kinds) {
  for (Breach kind : kinds) {
    for (const std::string& text : bench.breaches(kind)) result.fail(text);
    // Breaches beyond the listed texts are folded into one line.
    const int64_t unlisted =
        bench.breachCount(kind) - static_cast<int64_t>(bench.breaches(kind).size());
    if (unlisted > 0) result.fail("... and " + std::to_string(unlisted) + " more like these");
  }
}

void summarizeBreaches(const Workbench& bench, CheckResult& result) {
  summarizeBreaches(std::vector<const Workbench*>{&bench}, result);
}

void summarizeBreaches(const std::vector<std::unique_ptr<Workbench>>& benches,
                       CheckResult& result) {
  std::vector<const Workbench*> driven;
  for (const auto& bench : benches) driven.push_back(bench.get());
  summarizeBreaches(driven, result);
}

// Gives one failure per kind, totalled over all benches. It quotes the first kept text of the
// first bench that has any breach of that kind.
void summarizeBreaches(const std::vector<const Workbench*>& benches, CheckResult& result) {
  const struct {
    Breach kind;
    const char* what;
  } kinds[] = {{Breach::OutputWrite, "writes outside the call's samples of an output"},
               {Breach::InputWrite, "writes to an input buffer"},
               {Breach::MessageClock, "messages stamped outside their call or out of order"}};
  for (const auto& kind : kinds) {
    int64_t count = 0;
    std::string first;
    for (const Workbench* bench : benches) {
      count += bench->breachCount(kind.kind);
      if (first.empty() && bench->breachCount(kind.kind) > 0)
        first = bench->breaches(kind.kind).front();
    }
    if (count > 0) result.fail(std::to_string(count) + " " + kind.what + "; the first: " + first);
  }
}

}  // namespace nalto::modhost

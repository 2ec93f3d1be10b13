// The held-note list on its own: presses and releases against the slots, count and last key.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "HeldNoteList.h"

namespace {

using nalto::HeldNoteList;

constexpr int32_t kNoKey = HeldNoteList::kNoKey;

// One call on the list; the key is ignored for Empty.
struct ListStep {
  enum Kind { Press, Release, Empty } kind;
  int32_t key;
};

ListStep press(int32_t key) { return {ListStep::Press, key}; }
ListStep release(int32_t key) { return {ListStep::Release, key}; }
ListStep empty() { return {ListStep::Empty, 0}; }

// The expected state after every step has run; keyCount is checked against the size of list.
struct ListCase {
  const char* name;
  std::vector<ListStep> steps;
  std::vector<int32_t> list;  // slots 1 to keyCount
  int32_t lastPressed;
  std::vector<std::pair<int32_t, int32_t>> beyond;  // (slot, value) outside the list
};

// A list as the module leaves it after start: reset, with no press seen yet.
HeldNoteList startedList() {
  HeldNoteList list;
  list.reset();
  return list;
}

void apply(HeldNoteList& list, const ListStep& step) {
  switch (step.kind) {
    case ListStep::Press:
      list.press(step.key);
      break;
    case ListStep::Release:
      list.release(step.key);
      break;
    case ListStep::Empty:
      list.empty();
      break;
  }
}

// Slot 0 lies outside the list, so keys are read from slots 1 to keyCount, e.g. keyCount 3 gives
// slots[1], slots[2] and slots[3].
std::vector<int32_t> listed(const HeldNoteList& list) {
  return std::vector<int32_t>(list.slots + 1, list.slots + 1 + list.keyCount);
}

class HeldNoteListCases : public testing::TestWithParam<ListCase> {};

TEST_P(HeldNoteListCases, LeavesSlotsCountAndLastKey) {
  const ListCase& c = GetParam();
  HeldNoteList list = startedList();
  for (const ListStep& step : c.steps) apply(list, step);

  // Compared in slot order, which the cases give sorted ascending, with equal keys side by side
  // and 127 markers last.
  EXPECT_EQ(listed(list), c.list);
  EXPECT_EQ(list.keyCount, static_cast<int32_t>(c.list.size()));
  EXPECT_EQ(list.lastPressed, c.lastPressed);
  // Slots past keyCount are checked too: releases leave 127 markers there and empty leaves the old
  // keys.
  for (const auto& [slot, value] : c.beyond) EXPECT_EQ(list.slots[slot], value) << "slot " << slot;
  EXPECT_EQ(list.slots[0], 0) << "slot 0 is never written after reset";
}

// Worked example: presses 60, 64, 60 sort to 60, 60, 64; release(60) leaves 64 and one 127 marker
// with keyCount 2, and because 60 was the last key pressed, lastPressed becomes kNoKey. A press
// equal to lastPressed is dropped, and lastPressed survives empty.
const ListCase kListCases[] = {
    {"PressesSortAscending", {press(64), press(60), press(67)}, {60, 64, 67}, 67, {{4, 0}}},
    {"ImmediateRepeatIsDropped", {press(60), press(60)}, {60}, 60, {{2, 0}}},
    {"RepeatAfterAnotherPressIsAdded", {press(60), press(64), press(60)}, {60, 60, 64}, 60, {}},
    {"EqualKeysStaySideBySide", {press(5), press(3), press(5), press(1)}, {1, 3, 5, 5}, 1, {}},
    {"ReleaseOfDoubledKeyLeavesOneMarker",
     {press(60), press(64), press(60), release(60)},
     {64, 127},
     kNoKey,
     {{3, 127}}},
    {"SecondReleaseDropsTheMarker",
     {press(60), press(64), press(60), release(60), release(60)},
     {64},
     kNoKey,
     {{2, 127}, {3, 127}}},
    {"TripledKeyKeepsTwoMarkersUntilFurtherReleases",
     {press(60), press(61), press(60), press(62), press(60), release(60)},
     {61, 62, 127, 127},
     kNoKey,
     {{5, 127}}},
    {"FurtherReleasesOfTheKeyDropItsMarkersOneByOne",
     {press(60), press(61), press(60), press(62), press(60), release(60), release(60), release(60)},
     {61, 62},
     kNoKey,
     {{3, 127}, {4, 127}, {5, 127}}},
    {"ReleaseOfAnotherKeyKeepsTheMarkers",
     {press(60), press(61), press(60), press(62), release(60), release(99), release(0)},
     {61, 62, 127},
     62,
     {{4, 127}}},
    {"ReleaseOfAKeyNotHeldKeepsAHeldKey127",
     {press(60), press(127), release(0)},
     {60, 127},
     127,
     {}},
    {"Key127HeldBesideAMarkerLeavesOnlyByItsOwnRelease",
     {press(60), press(64), press(60), press(127), release(60), release(127), release(127)},
     {64, 127},
     kNoKey,
     {{3, 127}}},
    {"EmptyForgetsTheMarkers",
     {press(60), press(64), press(60), release(60), empty(), press(70), release(60)},
     {70},
     70,
     {{2, 127}}},
    {"ReleaseOfAKeyNotHeldChangesNothing",
     {press(60), press(64), press(67), release(62)},
     {60, 64, 67},
     67,
     {{4, 0}}},
    // A key let go and struck again is a new press, also between other held keys.
    {"KeyStruckAgainAfterItsReleaseGoesIn",
     {press(60), press(64), release(64), press(64)},
     {60, 64},
     64,
     {{3, 0}}},
    {"KeyStruckAgainBetweenOtherHeldKeysStaysAfterTheirRelease",
     {press(64), press(60), release(60), press(60), release(64)},
     {60},
     60,
     {{2, 127}}},
    {"EmptyingReleaseClearsLastPressed",
     {press(60), press(64), release(64), release(60)},
     {},
     kNoKey,
     {{1, 127}, {2, 127}}},
    {"KeyZeroGoesInAfterAnEmptyingRelease", {press(60), release(60), press(0)}, {0}, 0, {{2, 0}}},
    {"FirstPressOfKeyZeroGoesIn", {press(0)}, {0}, 0, {}},
    {"KeyZeroGoesInAfterAnotherKey", {press(60), release(60), press(5), press(0)}, {0, 5}, 0, {}},
    {"ReleaseOnEmptyListOnlyLetsTheKeyGo",
     {press(60), empty(), release(60)},
     {},
     kNoKey,
     {{1, 60}}},
    {"EmptyKeepsSlotsAndLastPressed", {press(60), press(64), empty()}, {}, 64, {{1, 60}, {2, 64}}},
    // The last key pressed and not let go is filtered after an empty too: a press sent twice.
    {"PressAfterEmptyFiltersTheLastKey", {press(60), press(64), empty(), press(64)}, {}, 64, {}},
    {"KeyLetGoAfterEmptyGoesInAgain",
     {press(60), press(64), empty(), release(64), press(64)},
     {64},
     64,
     {{2, 64}}},
    {"PressAfterEmptyFillsSlotOne",
     {press(60), press(64), empty(), press(62)},
     {62},
     62,
     {{2, 64}}},
    {"Key127IsStoredLikeAMarker", {press(60), press(127)}, {60, 127}, 127, {}},
    {"ReleaseOf127ChangesNoSlot", {press(60), press(127), release(127)}, {60}, kNoKey, {{2, 127}}},
};

// The generator makes each case's name the test's name, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sequences, HeldNoteListCases, testing::ValuesIn(kListCases),
                         [](const testing::TestParamInfo<ListCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(HeldNoteList, ResetClearsEverySlotAndKeepsLastPressed) {
  HeldNoteList list = startedList();
  // 60 is pressed last, so releasing 50 leaves lastPressed at 60 for reset to keep.
  for (int32_t key : {70, 50, 60}) list.press(key);
  list.release(50);
  // Slot 0 is written by hand so the loop below shows that reset clears it as well.
  list.slots[0] = 9;

  list.reset();

  EXPECT_EQ(list.keyCount, 0);
  EXPECT_EQ(list.lastPressed, 60);
  for (int32_t slot = 0; slot < HeldNoteList::kSlotCount; ++slot)
    EXPECT_EQ(list.slots[slot], 0) << "slot " << slot;
}

// Each test starts with keys 1 to kCapacity pressed, so slot k holds key k and lastPressed is
// kCapacity.
class FullHeldNoteList : public testing::Test {
 protected:
  void SetUp() override {
    for (int32_t key = 1; key <= HeldNoteList::kCapacity; ++key) list.press(key);
  }

  // ASSERT stops at the first wrong slot, so one fault does not flood the output.
  void expectUnchanged() const {
    EXPECT_EQ(list.keyCount, HeldNoteList::kCapacity);
    EXPECT_EQ(list.lastPressed, HeldNoteList::kCapacity);
    for (int32_t slot = 1; slot <= HeldNoteList::kCapacity; ++slot)
      ASSERT_EQ(list.slots[slot], slot) << "slot " << slot;
  }

  // Initialized from startedList at construction, before SetUp runs, so the presses go into a
  // reset list.
  HeldNoteList list = startedList();
};

TEST_F(FullHeldNoteList, PressChangesNothing) {
  // Once full, neither a key below every held key nor one above them gets in.
  list.press(0);
  list.press(200);
  expectUnchanged();
}

// add is called directly: it too leaves a full list alone.
TEST_F(FullHeldNoteList, AddChangesNothing) {
  list.add(0);
  expectUnchanged();
}

// A press dropped while full leaves lastPressed as it was, so once release(50) frees a slot, the
// same key 0 is not taken for a repeat and sorts into slot 1.
TEST_F(FullHeldNoteList, KeyDroppedWhileFullIsNotFilteredLater) {
  list.press(0);
  list.release(50);
  list.press(0);
  EXPECT_EQ(list.keyCount, HeldNoteList::kCapacity);
  EXPECT_EQ(list.slots[1], 0);
  // lastPressed now follows the press that got in.
  EXPECT_EQ(list.lastPressed, 0);
}

}  // namespace

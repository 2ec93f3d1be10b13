#include "ArpeggiatorModule.h"

#include <cstdlib>

#include "nalto/ModuleEntry.h"
#include "nalto/PinRow.h"
#include "nalto/SampleScan.h"

namespace nalto {

namespace {

enum Pin : int32_t { MidiIn, Gate, OnOff, Mode, MidiOut, PulseOut, PinCount };

enum Switch : int16_t { SwitchOff = 0, SwitchOn = 1 };
enum Order : int16_t { OrderUp = 1, OrderDown = 2, OrderRandom1 = 3, OrderRandom2 = 4 };

constexpr float kGateThreshold = 0.5f;
constexpr int32_t kNoteOffStatus = 0x80;
constexpr int32_t kNoteOnStatus = 0x90;
constexpr int32_t kMessageKindMask = 0xF0;  // high four bits of the status byte
constexpr int32_t kStepVelocity = 100;
constexpr uint32_t kByteMask = 0xFFu;
constexpr int32_t kChannelMask = 0x0F;        // low four bits of the status byte
constexpr uint32_t kMessageMask = 0xFFFFFFu;  // status and both data bytes

const char kName[] = "Nalto Arpline";
const char kAboutText[] =
    "Nalto Arpline\n"
    "By the Nalto modules authors\n"
    "No web site: the user guide is in the zip of Nalto modules " NALTO_VERSION
    "\n"
    "Copyright (c) the Nalto modules authors, MIT licence\n"
    "\n"
    "Basic Arpeggiator";

int32_t messageByte(uint32_t message, int32_t shift) {
  return static_cast<int32_t>((message >> shift) & kByteMask);
}

}  // namespace

using Rows = PinRows<ArpeggiatorModule>;

const PinRow<ArpeggiatorModule> ArpeggiatorModule::kPins[PinCount] = {
    Rows::midiIn("MIDI In"),
    Rows::streamIn("Gate", "5", &pinVariable<&ArpeggiatorModule::gateBuffer>),
    Rows::listIn("On/Off", "0", "Off=0,On=1", &pinVariable<&ArpeggiatorModule::onOff>),
    Rows::listIn("Mode", "1", "Up=1,Down=2,Random1=3,Random2=4",
                 &pinVariable<&ArpeggiatorModule::mode>),
    Rows::midiOut("MIDI Out"),
    Rows::streamOut("Pulse Out", &pinVariable<&ArpeggiatorModule::pulseBuffer>),
};

void ArpeggiatorModule::fillModuleInfo(ModuleInfoRecord& info) {
  info.name = kName;
  info.identifier = kName;
  info.aboutText = kAboutText;
}

bool ArpeggiatorModule::describePin(int32_t index, PinDescription& description) {
  return describePinFromTable(kPins, index, *this, description);
}

void ArpeggiatorModule::start() {
  heldNotes.reset();
  triggered = 0;
  playPosition = 1;
  pulseValue = 0.0f;
  lastPulseWritten = 0.0f;
  // Counted as if a pass had just been marked, so the first pass lasts as many steps as keys are
  // held, as every later one does.
  random1Counter = 1;
  ModuleCore::start();
  setProcessRoutine(routine<&ArpeggiatorModule::processGate>);
  char scratch[HostStartupScratchBytes];
  callHost(HostStartupQuery, 0, 0, scratch, 0.0f);
}

void ArpeggiatorModule::pinStatusChanged(PinLink&) {
  followStatus<&ArpeggiatorModule::processGate, &ArpeggiatorModule::settleCountdown,
               &ArpeggiatorModule::settled>(Gate, PulseOut);
}

// The host holds an idle module's last sample, so the module asks to idle only once "Pulse Out"
// is back at 0.0: a call that ends on a cycle pulse announces the fall that the next call writes
// (a one-off status on its own last sample) and settles for one more block size.
bool ArpeggiatorModule::settled(int32_t count) {
  if (lastPulseWritten == 0.0f) return true;
  if (count <= 0) return false;  // a call without samples has no sample to stamp
  sendStatus(PulseOut, sampleClockAfter(count - 1), StatusOneOff);
  settleCountdown = blockSize();
  return false;
}

void ArpeggiatorModule::midiReceived(int32_t clock, int32_t message, int16_t) {
  const auto bits = static_cast<uint32_t>(message);
  const int32_t status = messageByte(bits, MidiStatusShift);
  if (status >= MidiSystemStatus) return;
  channel = status & kChannelMask;
  velocity = messageByte(bits, MidiData2Shift);
  const int32_t key = messageByte(bits, MidiData1Shift);
  // Only the keys of a keyboard count: a note-off releases whatever its release velocity, a
  // note-on with velocity 0 releases, and controllers, program changes, pressure and pitch bend
  // leave the list alone.
  const int32_t kind = status & kMessageKindMask;
  const bool releases = kind == kNoteOffStatus || (kind == kNoteOnStatus && velocity == 0);

  if (onOff == SwitchOff) {
    endStepNoteNow(clock);
    heldNotes.empty();
    // A key let go while off is a new press when it is struck again after switching on.
    if (releases) heldNotes.letGo(key);
    passOn(clock, bits);
    return;
  }
  if (onOff != SwitchOn) return;
  // The end of a note passed through before the switch went to On still goes through.
  if (passedNotes.endsSoundingNote(bits)) passOn(clock, bits);
  if (releases) {
    heldNotes.release(key);
  } else if (kind == kNoteOnStatus) {
    heldNotes.press(key);
  }
}

// Switched off, the player's keys go straight through and may strike the very key the running
// step plays: the step's note ends first, at the clock of the message that found the switch off,
// and the step runs on as a rest, so the gate's fall ends nothing the player holds.
void ArpeggiatorModule::endStepNoteNow(int32_t clock) {
  if (triggered != 1 || playingKey >= HeldNoteList::kReleaseMarker) return;
  sendNote(clock, playingChannel, playingKey, 0);
  playingKey = HeldNoteList::kReleaseMarker;
}

// Sends a message on unchanged (status and both data bytes) and keeps track of the notes it
// starts and ends.
void ArpeggiatorModule::passOn(int32_t clock, uint32_t message) {
  sendMidi(MidiOut, clock, static_cast<int32_t>(message & kMessageMask));
  passedNotes.follow(message);
}

// Walks from one step start or end to the next. Between them "Pulse Out" holds its value, so each
// run is a fill; only the samples around starts and ends go through the per-sample rules.
void ArpeggiatorModule::processGate(int32_t offset, int32_t count) {
  if (count <= 0) {
    pulseValue = 0.0f;
    return;
  }
  const float* gate = gateBuffer + offset;
  float* pulse = pulseBuffer + offset;
  int32_t from = 0;
  for (;;) {
    // Edges: sample by sample, from the call's start and from each start or end on, for as long
    // as they come close together.
    from = processSamples(gate, pulse, from, count);
    if (from == count) break;

    // Run: the samples up to the next step start or end.
    const int32_t edge = nextEdge(gate, from, count);
    fillPulse(pulse, from, edge);
    from = edge;
  }
  lastPulseWritten = pulseValue;
  pulseValue = 0.0f;
}

// The first sample in [from, to) that starts or ends a step, or `to`.
int32_t ArpeggiatorModule::nextEdge(const float* gate, int32_t from, int32_t to) const {
  // A NaN gate compares false and so counts as low.
  const auto high = [gate](int32_t i) { return gate[i] >= kGateThreshold; };
  // A running step ends at the first low sample, whatever the list holds by now.
  if (triggered == 1) return firstSampleWhere(from, to, [&](int32_t i) { return !high(i); });
  // Otherwise a step starts at the first high sample, if keys are held.
  if (triggered == 0 && heldNotes.keyCount > 0) return firstSampleWhere(from, to, high);
  return to;
}

// The per-sample rules from `from` on, until kQuietBeforeScan samples in a row have started and
// ended nothing or `to` is reached; answers where it stopped.
int32_t ArpeggiatorModule::processSamples(const float* gate, float* pulse, int32_t from,
                                          int32_t to) {
  float value = pulseValue;  // a local copy, which no store into the buffer can change
  int32_t quiet = 0;         // samples in a row without a step start or end
  int32_t i = from;
  for (; i < to && quiet < kQuietBeforeScan; ++i) {
    // A NaN gate compares false and so counts as low.
    const bool high = gate[i] >= kGateThreshold;
    ++quiet;

    // Step start: the first high sample while no step runs and keys are held. Step end: the first
    // low sample of a running step, whatever the list holds by now.
    if (high && triggered == 0 && heldNotes.keyCount > 0) {
      startStep(i);
      value = pulseValue;
      quiet = 0;
    } else if (!high && triggered == 1) {
      endStep(i);
      value = pulseValue;
      quiet = 0;
    }

    // Cycle pulse: as the last wrap in this call left it.
    pulse[i] = value;
  }
  return i;
}

void ArpeggiatorModule::fillPulse(float* pulse, int32_t from, int32_t to) const {
  const float value = pulseValue;  // a local copy, which no store into the buffer can change
  for (int32_t i = from; i < to; ++i) pulse[i] = value;
}

void ArpeggiatorModule::startStep(int32_t sampleIndex) {
  triggered = 1;
  // Keys let go since the last step may leave the position past the list: a step only ever
  // plays a slot of the list, so the order wraps here as it would have at the last step's end.
  if (playPosition > heldNotes.keyCount) wrapIntoTheList();
  playingKey = heldNotes.slots[playPosition];
  playingChannel = channel;
  // A marker or a key above the MIDI range makes the step a rest.
  if (playingKey < HeldNoteList::kReleaseMarker) {
    sendNote(sampleClockAfter(sampleIndex), playingChannel, playingKey, kStepVelocity);
  }
}

void ArpeggiatorModule::endStep(int32_t sampleIndex) {
  triggered = 0;
  // A rest started no note and ends none. The end goes out on the channel of the note-on,
  // whichever channel a message came on since: on any other the note would never end.
  if (playingKey < HeldNoteList::kReleaseMarker) {
    sendNote(sampleClockAfter(sampleIndex), playingChannel, playingKey, 0);
  }
  advance();
}

void ArpeggiatorModule::sendNote(int32_t clock, int32_t noteChannel, int32_t key,
                                 int32_t noteVelocity) {
  const int32_t message =
      (kNoteOnStatus + noteChannel) | (key << MidiData1Shift) | (noteVelocity << MidiData2Shift);
  sendMidi(MidiOut, clock, message);
}

// Moves playPosition on by the chosen order and sets the cycle pulse. playPosition stays within
// 1 to 99 on every path, so every step reads a slot of the list's storage.
void ArpeggiatorModule::advance() {
  switch (mode) {
    case OrderUp:
      pulseValue = stepUp() ? 1.0f : 0.0f;
      break;
    case OrderDown:
      pulseValue = stepDown() ? 1.0f : 0.0f;
      break;
    case OrderRandom1:
      if (heldNotes.keyCount > 0) playPosition = randomSlot();
      ++random1Counter;
      if (random1Counter > heldNotes.keyCount) {
        random1Counter = 1;
        pulseValue = 1.0f;
      } else {
        pulseValue = 0.0f;
      }
      break;
    case OrderRandom2: {
      const bool wrapped = stepUp();
      if (heldNotes.keyCount > 0) playPosition = randomSlot();
      pulseValue = wrapped ? 1.0f : 0.0f;
      break;
    }
    default:
      break;
  }
}

// A position past the list goes where the order's wrap puts it, with the cycle pulse a wrap
// gives: Up to the first key, Down to the top key, Random2 to a new draw. Random1 draws anew and
// leaves its cycle count alone; an unknown order, which never moves the position, starts over at
// the first key.
void ArpeggiatorModule::wrapIntoTheList() {
  switch (mode) {
    case OrderUp:
      playPosition = 1;
      pulseValue = 1.0f;
      break;
    case OrderDown:
      playPosition = heldNotes.keyCount;
      pulseValue = 1.0f;
      break;
    case OrderRandom1:
      playPosition = randomSlot();
      break;
    case OrderRandom2:
      playPosition = randomSlot();
      pulseValue = 1.0f;
      break;
    default:
      playPosition = 1;
      break;
  }
}

// One slot up, back to slot 1 past the top; true when it wrapped.
bool ArpeggiatorModule::stepUp() {
  ++playPosition;
  if (playPosition <= heldNotes.keyCount) return false;
  playPosition = 1;
  return true;
}

// One slot down, round to the top slot below slot 1; true when it wrapped. With an empty list
// there is no top slot: the position goes to 1, so no step ever plays slot 0.
bool ArpeggiatorModule::stepDown() {
  --playPosition;
  if (playPosition > 0) return false;
  playPosition = heldNotes.keyCount > 0 ? heldNotes.keyCount : 1;
  return true;
}

int32_t ArpeggiatorModule::randomSlot() const { return std::rand() % heldNotes.keyCount + 1; }

}  // namespace nalto

NALTO_MODULE_LIBRARY(nalto::ArpeggiatorModule)

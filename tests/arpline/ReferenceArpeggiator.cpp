/*
 * Models the arpeggiator sample by sample as the behaviour the module is held to. midiReceived
 * decodes each channel message. While onOff is 0 it silences any sounding step, empties heldNotes
 * and passes the message through. While onOff is 1 it feeds presses and releases into heldNotes.
 * processGate starts a step on a rising gate edge when keys are held and ends it on the falling
 * edge, where advance moves playPosition by mode. pulseValue, set by advance or wrapIntoTheList,
 * is written to every later sample of the call and cleared at its end.
 */
#include "ReferenceArpeggiator.h"

#include <cstdlib>

namespace arpline_test {

void ReferenceArpeggiator::midiReceived(ReferenceHost& host, int32_t clock, int32_t message) {
  const auto bits = static_cast<uint32_t>(message);
  const auto status = static_cast<int32_t>(bits & 0xFFu);
  // System messages are dropped before channel and velocity are overwritten.
  if (status >= 0xF0) return;
  channel = status & 0x0F;
  velocity = static_cast<int32_t>((bits >> 16) & 0xFFu);
  const auto key = static_cast<int32_t>((bits >> 8) & 0xFFu);
  const int32_t kind = status & 0xF0;
  const bool releases = kind == 0x80 || (kind == 0x90 && velocity == 0);
  if (onOff == 0) {
    // Turning off cuts a sounding step with a note-on of velocity 0, e.g. key 60 on channel 3
    // gives 0x3C93; setting playingKey to 127 keeps the falling edge from sending a second one.
    if (triggered == 1 && playingKey < 127) {
      host.sendMidi(clock, (0x90 + playingChannel) | (playingKey << 8));
      playingKey = 127;
    }
    heldNotes.empty();
    if (releases) heldNotes.letGo(key);
    passOn(host, clock, bits);
    return;
  }
  if (onOff != 1) return;
  // While on, only messages that passedNotes reports as ending a note passed through while off go
  // out.
  if (passedNotes.endsSoundingNote(bits)) passOn(host, clock, bits);
  if (releases) {
    heldNotes.release(key);
  } else if (kind == 0x90) {
    heldNotes.press(key);
  }
}

void ReferenceArpeggiator::passOn(ReferenceHost& host, int32_t clock, uint32_t message) {
  // The mask keeps the status and both data bytes, and passedNotes records what went out so its
  // later release can be matched.
  host.sendMidi(clock, static_cast<int32_t>(message & 0xFFFFFFu));
  passedNotes.follow(message);
}

void ReferenceArpeggiator::processGate(ReferenceHost& host, const float* gate, float* pulse,
                                       int32_t count) {
  if (count <= 0) {
    pulseValue = 0.0f;
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    const bool high = gate[i] >= 0.5f;
    // Checked on every high sample, so keys that arrive while the gate is already high start a
    // step at once.
    if (high && triggered == 0 && heldNotes.keyCount > 0) {
      triggered = 1;
      if (playPosition > heldNotes.keyCount) wrapIntoTheList();
      playingKey = heldNotes.slots[playPosition];
      playingChannel = channel;
      // A 127 slot is a marker: the step sends nothing but still advances on its falling edge.
      if (playingKey < 127) sendNote(host, i, 100);
    }
    if (!high && triggered == 1) {
      triggered = 0;
      if (playingKey < 127) sendNote(host, i, 0);
      advance();
    }
    pulse[i] = pulseValue;
  }
  pulseValue = 0.0f;
}

void ReferenceArpeggiator::sendNote(ReferenceHost& host, int32_t sampleIndex,
                                    int32_t noteVelocity) {
  const int32_t message = (0x90 + playingChannel) | (playingKey << 8) | (noteVelocity << 16);
  // Added as unsigned so a clock near the top of the range wraps instead of overflowing.
  const auto clock = static_cast<uint32_t>(host.sampleClock()) + static_cast<uint32_t>(sampleIndex);
  host.sendMidi(static_cast<int32_t>(clock), message);
}

void ReferenceArpeggiator::advance() {
  switch (mode) {
    case 1:
      pulseValue = stepUp() ? 1.0f : 0.0f;
      break;
    case 2:
      pulseValue = stepDown() ? 1.0f : 0.0f;
      break;
    case 3:
      if (heldNotes.keyCount > 0) playPosition = randomSlot();
      ++random1Counter;
      // With 3 keys the counter goes 2, 3, 4, so a pass is marked every third step.
      if (random1Counter > heldNotes.keyCount) {
        random1Counter = 1;
        pulseValue = 1.0f;
      } else {
        pulseValue = 0.0f;
      }
      break;
    case 4: {
      const bool wrapped = stepUp();
      if (heldNotes.keyCount > 0) playPosition = randomSlot();
      pulseValue = wrapped ? 1.0f : 0.0f;
      break;
    }
    default:
      break;
  }
}

void ReferenceArpeggiator::wrapIntoTheList() {
  switch (mode) {
    case 1:
      playPosition = 1;
      pulseValue = 1.0f;
      break;
    case 2:
      playPosition = heldNotes.keyCount;
      pulseValue = 1.0f;
      break;
    case 3:
      playPosition = randomSlot();
      break;
    case 4:
      playPosition = randomSlot();
      pulseValue = 1.0f;
      break;
    default:
      playPosition = 1;
      break;
  }
}

bool ReferenceArpeggiator::stepUp() {
  ++playPosition;
  if (playPosition <= heldNotes.keyCount) return false;
  playPosition = 1;
  return true;
}

bool ReferenceArpeggiator::stepDown() {
  --playPosition;
  if (playPosition > 0) return false;
  playPosition = heldNotes.keyCount > 0 ? heldNotes.keyCount : 1;
  return true;
}

int32_t ReferenceArpeggiator::randomSlot() const { return std::rand() % heldNotes.keyCount + 1; }

}  // namespace arpline_test

/*
 * NotesPlayer plays noteOn and noteOff events on eight voices. start takes a voice and end
 * releases one. render sums every non-idle voice's sine pair, shaped by its envelope and scaled by
 * its velocity gain, into the mono buffer.
 */
#include "NotesPlayer.h"

#include <algorithm>
#include <cmath>

namespace nalto::modhost {

double noteFrequency(double note, double sampleRate) {
  // Equal temperament with note 69 at 440 Hz, clamped to 20 Hz up to 0.45 of the rate; at 48000 Hz
  // the top is 21600 Hz.
  const double frequency = 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
  return std::clamp(frequency, 20.0, 0.45 * sampleRate);
}

NotesPlayer::NotesPlayer(double sampleRate) : sampleRate_(sampleRate) {
  for (Voice& voice : voices_) voice.envelope.setAllTimes(0.005, 0.12, 0.6, 0.08, sampleRate);
}

void NotesPlayer::play(const SoundEvent& event) {
  if (event.kind == SoundEvent::Kind::noteOn) start(event);
  if (event.kind == SoundEvent::Kind::noteOff) end(event.key);
}

void NotesPlayer::start(const SoundEvent& event) {
  // The first idle voice is taken; if none is idle, the voice with the lowest start count is
  // taken.
  auto free = std::find_if(voices_.begin(), voices_.end(),
                           [](const Voice& voice) { return voice.envelope.idle(); });
  if (free == voices_.end())
    free = std::min_element(voices_.begin(), voices_.end(),
                            [](const Voice& a, const Voice& b) { return a.started < b.started; });
  Voice& voice = *free;
  // Taking the key modulo 128 drops the channel and leaves the note number.
  const double frequency = noteFrequency(event.key % 128, sampleRate_);
  voice.fundamental.reset();
  voice.octave.reset();
  voice.fundamental.setFrequency(frequency, sampleRate_);
  voice.octave.setFrequency(std::min(2.0 * frequency, 0.45 * sampleRate_), sampleRate_);
  // Restarting the envelope from 0 makes a stolen voice attack from silence.
  voice.envelope.setValue(0.0);
  voice.envelope.keyOn();
  voice.key = event.key;
  voice.gain = event.value;
  voice.started = notesStarted_++;
}

// The note that started first of those sounding on this channel and key.
void NotesPlayer::end(int32_t key) {
  Voice* oldest = nullptr;
  for (Voice& voice : voices_)
    if (voice.key == key && (oldest == nullptr || voice.started < oldest->started)) oldest = &voice;
  // A note end that matches no sounding note is ignored.
  if (oldest == nullptr) return;
  oldest->envelope.keyOff();
  // Freeing the key lets a second end of the same key release the next-oldest note; the voice
  // itself sounds on through its release.
  oldest->key = -1;
}

bool NotesPlayer::sounding() const {
  return std::any_of(voices_.begin(), voices_.end(),
                     [](const Voice& voice) { return !voice.envelope.idle(); });
}

void NotesPlayer::render(float* mono, int32_t frames) {
  // Cleared first, because each voice adds into it.
  std::fill(mono, mono + frames, 0.0f);
  for (Voice& voice : voices_) {
    if (voice.envelope.idle()) continue;
    for (int32_t i = 0; i < frames; ++i) {
      const double tone = voice.fundamental.tick() + 0.3 * voice.octave.tick();
      mono[i] += static_cast<float>(voice.envelope.tick() * tone) * voice.gain;
    }
  }
}

}  // namespace nalto::modhost

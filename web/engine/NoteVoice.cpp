/*
 * Synthesizes up to eight triangle-wave voices from packed MIDI messages. receive decodes status,
 * key and velocity from the low three bytes, then starts or releases a voice. render runs each
 * active voice's envelope and phase and adds it into the output. newestKey reports the held voice
 * that started last, from the same start counter that picks which voice a new note replaces.
 */
#include "NoteVoice.h"

#include <cmath>

namespace nalto::web {

namespace {
constexpr double kAttackSeconds = 0.004;
constexpr double kReleaseSeconds = 0.15;
constexpr double kSilent = 1e-4;
constexpr double kLoudness = 0.3;  // a held chord of several notes stays below full scale
}  // namespace

void NoteVoice::receive(int32_t message) {
  // The channel bits are masked off, so note messages on any channel are heard.
  const int32_t status = message & 0xF0;
  const int32_t key = (message >> 8) & 0x7F;
  const int32_t velocity = (message >> 16) & 0x7F;
  if (status != 0x90 && status != 0x80) return;
  if (status == 0x80 || velocity == 0) {
    for (Voice& voice : voices_)
      if (voice.key == key) voice.held = false;
    return;
  }
  // The first silent, released voice is taken; failing that, the voice with the smallest start
  // count is taken, with voice 0 as the starting guess.
  Voice* chosen = &voices_[0];
  for (Voice& voice : voices_) {
    if (voice.level < kSilent && !voice.held) {
      chosen = &voice;
      break;
    }
    if (voice.started < chosen->started) chosen = &voice;
  }
  chosen->key = key;
  chosen->held = true;
  // Equal temperament from key 69 at 440 Hz, in cycles per sample: key 81 at 48000 Hz gives
  // 880/48000, about 0.0183.
  chosen->step = 440.0 * std::pow(2.0, (key - 69) / 12.0) / sampleRate_;
  chosen->peak = velocity / 127.0;
  chosen->started = ++notes_;
}

void NoteVoice::render(float* out, int32_t count, float gain) {
  // The attack adds peak/(0.004·rate) per sample, reaching the peak in 192 samples at 48 kHz; the
  // release factor takes a level from 1 to kSilent in 0.15 s.
  const double attack = 1.0 / (kAttackSeconds * sampleRate_);
  const double release = std::exp(std::log(kSilent) / (kReleaseSeconds * sampleRate_));
  for (Voice& voice : voices_) {
    if (voice.key < 0) continue;
    for (int32_t i = 0; i < count; ++i) {
      voice.level = voice.held ? std::fmin(voice.peak, voice.level + attack * voice.peak)
                               : voice.level * release;
      // Phase 0 or 1 gives +1, and phase 0.5 gives -1.
      const double triangle = 4.0 * std::fabs(voice.phase - 0.5) - 1.0;
      out[i] += static_cast<float>(triangle * voice.level * kLoudness * gain);
      voice.phase += voice.step;
      voice.phase -= std::floor(voice.phase);
    }
    // A voice is freed only at the end of a block, once it is released and has decayed below
    // kSilent.
    if (!voice.held && voice.level < kSilent) voice.key = -1;
  }
}

int32_t NoteVoice::newestKey() const {
  const Voice* newest = nullptr;
  for (const Voice& voice : voices_)
    if (voice.held && (newest == nullptr || voice.started > newest->started)) newest = &voice;
  return newest ? newest->key : -1;
}

}  // namespace nalto::web

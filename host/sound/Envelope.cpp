/*
 * Derives per-sample steps from times in seconds and moves the envelope between stages.
 */
#include "Envelope.h"

namespace nalto::modhost {

void Envelope::setAllTimes(double attack, double decay, double sustain, double release,
                           double sampleRate) {
  // Attack 0.0005 s at 48000 Hz spans 24 samples, so each step is 1/24.
  attackStep_ = 1.0 / (attack * sampleRate);
  sustain_ = sustain;
  decayStep_ = (1.0 - sustain_) / (decay * sampleRate);
  releaseStep_ = sustain_ / (release * sampleRate);
  releaseSamples_ = release * sampleRate;
}

void Envelope::setValue(double value) {
  stage_ = Stage::sustain;
  target_ = value;
  value_ = value;
  sustain_ = value;
}

void Envelope::keyOn() {
  // A target of 0, as after keyOff, peaks at 1; any positive target, as from setValue, stays the
  // peak.
  if (target_ <= 0.0) target_ = 1.0;
  stage_ = Stage::attack;
}

// The release takes its time from wherever the envelope stands.
void Envelope::keyOff() {
  target_ = 0.0;
  stage_ = Stage::release;
  if (releaseSamples_ > 0.0) releaseStep_ = value_ / releaseSamples_;
}

}  // namespace nalto::modhost

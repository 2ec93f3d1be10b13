// An attack, decay, sustain and release envelope, stepped once per sample: it rises by a fixed
// step to its peak, falls to the sustain level, holds, and on release falls from wherever it is
// to 0 in the release time, then idles. Every voice, click and tone of the sound is shaped by it.
#pragma once

namespace nalto::modhost {

class Envelope {
 public:
  enum class Stage { attack, decay, sustain, release, idle };

  // Times in seconds, all above 0; the sustain level 0 to 1.
  void setAllTimes(double attack, double decay, double sustain, double release, double sampleRate);
  // Holds at `value` from now on (the sustain level becomes it).
  void setValue(double value);
  void keyOn();
  void keyOff();
  Stage stage() const { return stage_; }
  bool idle() const { return stage_ == Stage::idle; }

  double tick() {
    switch (stage_) {
      case Stage::attack:
        value_ += attackStep_;
        if (value_ >= target_) {
          value_ = target_;
          target_ = sustain_;
          stage_ = Stage::decay;
        }
        break;
      case Stage::decay:
        if (value_ > sustain_) {
          value_ -= decayStep_;
          if (value_ <= sustain_) {
            value_ = sustain_;
            stage_ = Stage::sustain;
          }
        } else {  // a peak below the sustain level rises to it
          value_ += decayStep_;
          if (value_ >= sustain_) {
            value_ = sustain_;
            stage_ = Stage::sustain;
          }
        }
        break;
      case Stage::release:
        value_ -= releaseStep_;
        if (value_ <= 0.0) {
          value_ = 0.0;
          stage_ = Stage::idle;
        }
        break;
      case Stage::sustain:
      case Stage::idle:
        break;
    }
    return value_;
  }

 private:
  Stage stage_ = Stage::idle;
  double value_ = 0.0;
  double target_ = 0.0;
  double attackStep_ = 0.001;
  double decayStep_ = 0.001;
  double releaseStep_ = 0.005;
  double releaseSamples_ = -1.0;  // the release time in samples, once set
  double sustain_ = 0.5;
};

}  // namespace nalto::modhost

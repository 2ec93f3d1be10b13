/*
 * Writes a take's stereo mix to a 16-bit WAV file and, when an Ogg path is given, to an Ogg Vorbis
 * file. The mix is rendered twice in stretches of kStretch frames. The first pass only measures
 * the peak after the end fade. A fresh SoundMix and event range then render it again, scaled by
 * takeGain(peak), and write each stretch to both files. Open files are closed by their unique_ptr
 * if a write fails or an interruption throws. closeChecked closes them explicitly so a failed
 * close is reported, and only then is the Ogg stream's serial number set.
 */
#include "AudioFiles.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "Interruption.h"
#include "OggSerial.h"
#include "SoundMix.h"
#include "TakeEnd.h"

namespace nalto::modhost {

namespace {

constexpr int32_t kStretch = SoundMix::kLongestRender;  // frames mixed at a time
constexpr double kOggQuality = 0.1;                     // libsndfile's 0 (smallest) to 1 (best)
constexpr uint32_t kOggSerial = 0x4E414C54;             // every audio.ogg's stream serial number

struct SoundFileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

// SF_INFO holds a whole sample rate, so 44100.4 becomes 44100.
int32_t wholeRate(double sampleRate) { return static_cast<int32_t>(std::lround(sampleRate)); }

SoundFile openForWriting(const std::string& path, int32_t format, double sampleRate) {
  SF_INFO info{};
  info.samplerate = wholeRate(sampleRate);
  info.channels = 2;
  info.format = format;
  SoundFile file(sf_open(path.c_str(), SFM_WRITE, &info));
  // There is no handle yet, so sf_strerror(nullptr) reports why the open failed.
  if (!file) throw std::runtime_error(path + ": cannot be written: " + sf_strerror(nullptr));
  return file;
}

void writeFrames(SNDFILE* file, const std::string& path, const float* stereo, int32_t frames) {
  // The count is in frames of two interleaved floats each, so `stereo` must hold 2 * frames
  // values.
  if (sf_writef_float(file, stereo, frames) != frames)
    throw std::runtime_error(path + ": cannot be written: " + sf_strerror(file));
}

void closeChecked(SoundFile& file, const std::string& path) {
  // release() hands the handle to sf_close so the deleter does not close it a second time; `file`
  // is empty afterwards, even when closing fails.
  if (sf_close(file.release()) != 0) throw std::runtime_error(path + ": cannot be completed");
}

}  // namespace

void writeAudioFiles(const AudioTake& take, const std::string& wavPath,
                     const std::string& oggPath) {
  // The mix is made twice, first for its peak, so that a long render's sound takes no more
  // memory than a short one's.
  std::vector<float> stereo(2 * kStretch);
  float peak = 0.0f;
  {
    SoundMix mix(take.sources, take.sampleRate);
    SoundEvents events{take.events.data(), take.events.data() + take.events.size()};
    for (int64_t done = 0; done < take.length; done += kStretch) {
      stopIfInterrupted();
      // The last stretch is shorter. If kStretch were 4096 and the take 10000 frames, the
      // stretches would be 4096, 4096 and 1808 frames.
      const auto frames = static_cast<int32_t>(std::min<int64_t>(kStretch, take.length - done));
      mix.render(frames, stereo.data(), events);
      // The fade comes before the peak is taken, so the peak is that of the sound that will be
      // written.
      fadeTakeEnd(stereo.data(), frames, done, take.length, take.sampleRate);
      for (int32_t i = 0; i < 2 * frames; ++i) peak = std::max(peak, std::fabs(stereo[i]));
    }
  }
  // The first pass used up its mix and event range, so the second pass starts both afresh to
  // render the same samples again.
  SoundMix mix(take.sources, take.sampleRate);
  SoundEvents events{take.events.data(), take.events.data() + take.events.size()};
  const float gain = takeGain(peak);
  SoundFile wav = openForWriting(wavPath, SF_FORMAT_WAV | SF_FORMAT_PCM_16, take.sampleRate);
  SoundFile ogg;
  if (!oggPath.empty()) {
    ogg = openForWriting(oggPath, SF_FORMAT_OGG | SF_FORMAT_VORBIS, take.sampleRate);
    // libsndfile's compression level runs opposite to quality: a quality of 0.1 sets a level of
    // 0.9.
    double compression = 1.0 - kOggQuality;
    sf_command(ogg.get(), SFC_SET_COMPRESSION_LEVEL, &compression, sizeof compression);
  }
  for (int64_t done = 0; done < take.length; done += kStretch) {
    stopIfInterrupted();
    const auto frames = static_cast<int32_t>(std::min<int64_t>(kStretch, take.length - done));
    mix.render(frames, stereo.data(), events);
    fadeTakeEnd(stereo.data(), frames, done, take.length, take.sampleRate);
    for (int32_t i = 0; i < 2 * frames; ++i) stereo[i] *= gain;
    writeFrames(wav.get(), wavPath, stereo.data(), frames);
    if (ogg) writeFrames(ogg.get(), oggPath, stereo.data(), frames);
  }
  closeChecked(wav, wavPath);
  if (ogg) {
    closeChecked(ogg, oggPath);
    // The serial is rewritten in the finished file, so it is set only after the file is closed.
    setOggSerial(oggPath, kOggSerial);
  }
}

}  // namespace nalto::modhost

/*
 * Builds a render's sound behind a private State. The constructor decides once whether to listen:
 * ListenedStreams is created only when sound is not turned off, there are sources, and the render
 * is within kLongestSoundSeconds or --audio was given. sink() exposes those streams for the render
 * to feed, and write() turns them and the recordings into audio.wav and, if chosen, audio.ogg.
 * summary() explains what happened, including why no audio was written.
 */
#include "RenderSound.h"

#include <optional>
#include <sstream>

#include "AudioFiles.h"
#include "ListenedStreams.h"

namespace nalto::modhost {

namespace {

std::string heard(const Rack& rack, const ListenSource& source) {
  // A module rendered alone is a rack of one unnamed instance; its pins are named by the module's
  // pin names, and a rack's pins by the rack's pin text.
  const bool single = rack.instances.size() == 1 && rack.instances.front().name.empty();
  auto name = [&](const RackPin& pin) {
    const std::string text =
        single ? rack.instances.front().module.pins[static_cast<size_t>(pin.pin)].name
               : rack.pinText(pin);
    return "\"" + text + "\"";
  };
  switch (source.kind) {
    case ListenKind::notes:
      return "notes of " + name(source.pin);
    case ListenKind::click:
      return "clicks of " + name(source.pin) +
             (source.accent ? " (accented by " + name(*source.accent) + ")" : "");
    case ListenKind::pitch:
      // Pitch, and any kind not matched above, falls through to the tone description after the
      // switch.
      break;
  }
  return "a tone from " + name(source.pin) + (source.gate ? " gated by " + name(*source.gate) : "");
}

}  // namespace

struct RenderSound::State {
  const Rack& rack;
  SoundChoice choice;
  std::optional<ListenedStreams> listened;
  bool tooLong = false;
  bool written = false;
};

RenderSound::RenderSound(const Rack& rack, std::vector<ListenSource> sources, SoundChoice choice)
    : state_(new State{rack, choice, {}}) {
  const Patch& settings = rack.settings;
  // At 48000 Hz, 600 s is 28,800,000 samples; any longer length counts as too long.
  state_->tooLong =
      static_cast<double>(settings.length) / settings.sampleRate > kLongestSoundSeconds;
  if (choice.none || sources.empty() || (state_->tooLong && !choice.anyLength)) return;
  state_->listened.emplace(std::move(sources));
}

RenderSound::~RenderSound() = default;

StreamSink* RenderSound::sink() { return state_->listened ? &*state_->listened : nullptr; }

void RenderSound::write(const Recordings& recordings, const OutputFolder& folder) {
  if (!state_->listened) return;
  const Patch& settings = state_->rack.settings;
  const std::vector<SoundEvent> events = state_->listened->events(recordings);
  writeAudioFiles({state_->listened->sources(), events, settings.sampleRate, settings.length},
                  folder.file("audio.wav"), state_->choice.ogg ? folder.file("audio.ogg") : "");
  state_->written = true;
}

std::string RenderSound::summary() const {
  const State& state = *state_;
  if (state.choice.none) return "";
  std::ostringstream text;
  // written is set only by write, so the summary describes files actually made; the other branches
  // give the reason there are none.
  if (state.written) {
    std::string what;
    for (const ListenSource& source : state.listened->sources())
      what += (what.empty() ? "" : ", ") + heard(state.rack, source);
    text << "  audio.wav  " << what << "\n";
    if (state.choice.ogg) text << "  audio.ogg  the same, compressed (Ogg Vorbis)\n";
  } else if (state.tooLong && !state.choice.anyLength) {
    // The limit prints in minutes: 600 / 60 shows as 10.
    text << "  no audio: the render lasts over " << kLongestSoundSeconds / 60.0
         << " minutes; give --audio to write its sound\n";
  } else {
    text << "  no audio: nothing to hear (the patch's \"listen\" is empty, or nothing has a MIDI "
            "or pulse output)\n";
  }
  return text.str();
}

}  // namespace nalto::modhost

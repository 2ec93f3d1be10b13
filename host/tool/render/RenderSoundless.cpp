// A modhost built without the sound libraries (the cross builds): it reads "listen" like every
// other build but writes no sound.
#include "RenderSound.h"

namespace nalto::modhost {

struct RenderSound::State {
  SoundChoice choice;
};

RenderSound::RenderSound(const Rack&, std::vector<ListenSource>, SoundChoice choice)
    : state_(new State{choice}) {}

RenderSound::~RenderSound() = default;

StreamSink* RenderSound::sink() { return nullptr; }

void RenderSound::write(const Recordings&, const OutputFolder&) {}

std::string RenderSound::summary() const {
  return state_->choice.none ? "" : "  no audio: this modhost is built without sound\n";
}

}  // namespace nalto::modhost

// One thing a listened output does at a sample: a note starts or ends, a click, or a tone's
// value or gate changes. The events of a render, in clock order, are all its sound depends on.
#pragma once

#include <cstdint>

namespace nalto::modhost {

struct SoundEvent {
  enum class Kind : uint8_t { noteOn, noteOff, click, tone };

  int64_t clock;
  int32_t source;  // index into the listened sources
  Kind kind;
  int32_t key;  // notes: channel * 128 + key; tone: 1 while its gate is high, else 0
  float value;  // notes: velocity / 127; click: 1 accented, else 0; tone: the stream value
};

}  // namespace nalto::modhost

/*
 * Plays a patch's timed host changes onto the live host's time, and turns a rack's timed changes
 * into the page's JSON. reset hands over the changes in clock order and clears every takeover.
 * apply then moves a cursor forward, so each change is applied at most once and later calls never
 * revisit earlier ones.
 */
#include "PatchTimeline.h"

#include <utility>

namespace nalto::web {

using nlohmann::json;

void PatchTimeline::reset(std::vector<modhost::TimedHostChange> changes) {
  changes_ = std::move(changes);
  next_ = 0;
  taken_ = 0;
}

void PatchTimeline::apply(int64_t clock, modhost::HostTime& time) {
  // Every change at or before clock applies here, so one inside the previous block lands now; for
  // a taken-over control, the cursor still moves past its changes.
  for (; next_ < changes_.size() && changes_[next_].clock <= clock; ++next_) {
    const modhost::TimedHostChange& change = changes_[next_];
    if (change.tempo && !taken(kTempo)) time.tempo = *change.tempo;
    if (change.running && !taken(kTransport)) time.running = *change.running;
    if (change.songPosition && !taken(kSongPosition)) time.songPosition = *change.songPosition;
  }
}

json timelineJson(const modhost::Rack& rack) {
  const double rate = rack.settings.sampleRate;
  json host = json::array();
  for (const modhost::TimedHostChange& change : rack.settings.host) {
    // Clocks become seconds: clock 96000 at 48000 Hz gives at 2.
    json entry = {{"at", static_cast<double>(change.clock) / rate}};
    if (change.tempo) entry["tempo"] = *change.tempo;
    if (change.running) entry["transport"] = *change.running;
    if (change.songPosition) entry["songPosition"] = *change.songPosition;
    host.push_back(entry);
  }
  json lists = json::array();
  // Only list changes after clock 0 are listed; describe shows the clock-0 values as the pins'
  // values.
  for (size_t i = 0; i < rack.instances.size(); ++i)
    for (const modhost::TimedListValue& list : rack.instances[i].inputs.lists)
      if (list.clock > 0)
        lists.push_back({{"at", static_cast<double>(list.clock) / rate},
                         {"instance", i},
                         {"pin", list.pin},
                         {"value", list.value}});
  return {{"host", host}, {"lists", lists}};
}

}  // namespace nalto::web

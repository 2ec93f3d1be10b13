/*
 * Trims a patch's timed changes, and the host's tempo, transport and song-position entries, down
 * to those strictly before the render's length. Each array of changes goes through changesBefore,
 * which moves the kept entries out of the array it is given. Pins holding a single choice, and
 * non-array host values, are kept as they are.
 */
#include "SetupExport.h"

#include "JsonEntry.h"

namespace nalto::web {

using nlohmann::json;

namespace {

bool beforeEnd(const json& at, const modhost::PatchTime& time) {
  // Only a change whose clock lies strictly below the length survives, so a change exactly at the
  // end is dropped.
  return time.clock(modhost::JsonEntry(at, "")) < time.length;
}

// `changes` holds the entries of one array; `at` finds each one's time.
template <class At>
json changesBefore(json& changes, const modhost::PatchTime& time, At at) {
  json kept = json::array();
  for (json& change : changes)
    if (beforeEnd(at(change), time)) kept.push_back(std::move(change));
  return kept;
}

void keepEventsBefore(json& module, const char* key, const modhost::PatchTime& time) {
  if (!module.contains(key)) return;
  json kept =
      changesBefore(module[key], time, [](const json& e) -> const json& { return e.at("at"); });
  // A kind of event with nothing left is erased rather than kept as an empty array.
  if (kept.empty())
    module.erase(key);
  else
    module[key] = std::move(kept);
}

void keepListChangesBefore(json& module, const modhost::PatchTime& time) {
  if (!module.contains("lists")) return;
  json& lists = module["lists"];
  // The iterator advances by hand because erase already returns the next pin.
  for (auto pin = lists.begin(); pin != lists.end();) {
    if (pin->is_array()) {  // [[time, choice], ...]; a single choice holds from the start
      *pin = changesBefore(*pin, time, [](const json& c) -> const json& { return c.at(0); });
      if (pin->empty()) {
        pin = lists.erase(pin);
        continue;
      }
    }
    ++pin;
  }
  if (lists.empty()) module.erase("lists");
}

}  // namespace

json exportedHost(const json& host, const modhost::PatchTime& time, const PatchTimeline& timeline,
                  double tempo, bool running, double songPosition) {
  json exported = json::object();
  auto keep = [&](const char* key, PatchTimeline::Control control, const json& value) {
    const auto patch = host.find(key);
    // A control the timeline has taken, or one the patch omits, gets the given value.
    if (timeline.taken(control) || patch == host.end()) {
      exported[key] = value;
    } else if (patch->is_array()) {  // [[time, value], ...]
      // This copies the changes because `host` is const and changesBefore moves entries out.
      json changes = *patch;
      json kept =
          changesBefore(changes, time, [](const json& c) -> const json& { return c.at(0); });
      // If every change lies at or after the end, the given value stands in.
      exported[key] = kept.empty() ? value : kept;
    } else {
      exported[key] = *patch;
    }
  };
  keep("tempo", PatchTimeline::kTempo, tempo);
  keep("transport", PatchTimeline::kTransport, running);
  keep("songPosition", PatchTimeline::kSongPosition, songPosition);
  return exported;
}

void keepChangesBefore(json& module, const modhost::PatchTime& time) {
  keepListChangesBefore(module, time);
  keepEventsBefore(module, "midi", time);
  keepEventsBefore(module, "statuses", time);
}

}  // namespace nalto::web

// An exported setup is a patch like any other, and modhost refuses a whole patch when one of its
// timed changes (a list change, a MIDI event, a status) lies at or after the end of the render.
// A setup exported for fewer seconds than its patch's changes reach keeps only the changes
// before its end: the others would never sound in it.
#pragma once

#include <nlohmann/json.hpp>

#include "ModuleInputs.h"
#include "PatchTimeline.h"

namespace nalto::web {

// Drops from one module's object (a patch's top level, or one module of a rack) every timed
// change at or after `time.length`; a list pin or a kind of event left with none goes.
void keepChangesBefore(nlohmann::json& module, const modhost::PatchTime& time);

// The host's entry of an exported setup: each of the tempo, the transport and the song position
// as the patch has it (its changes before `time.length`), or the value the musician set in its
// place, or the value it starts with where the patch says nothing.
nlohmann::json exportedHost(const nlohmann::json& host, const modhost::PatchTime& time,
                            const PatchTimeline& timeline, double tempo, bool running,
                            double songPosition);

}  // namespace nalto::web

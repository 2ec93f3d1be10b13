// Plays a patch through a module library as the host would, and records what happened.
#pragma once

#include <string>
#include <vector>

#include "InstanceRun.h"
#include "Patch.h"
#include "Recording.h"

namespace nalto::modhost {

// Throws std::runtime_error when the library cannot be driven or a sink cannot write.
Recording render(const ModuleSummary& module, const Patch& patch,
                 const std::vector<StreamSink*>& sinks = {}, const RunOptions& options = {});

}  // namespace nalto::modhost

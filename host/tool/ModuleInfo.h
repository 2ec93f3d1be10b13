// What modhost info prints of a module: its texts and pin table for a person, or as JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "ModuleSummary.h"

namespace nalto::modhost {

std::string summaryText(const ModuleSummary& summary);
nlohmann::json summaryJson(const ModuleSummary& summary);

}  // namespace nalto::modhost

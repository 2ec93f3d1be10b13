// Renders a patch given as JSON text through a module library, keeping every sample.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "PatchFile.h"
#include "Renderer.h"

namespace nalto::modhost {

inline ModuleSummary moduleAt(const std::string& library) {
  std::string error;
  const auto module = readModuleSummary(library, error);
  // The reader's error text becomes the exception message.
  if (!module) throw std::runtime_error(error);
  return *module;
}

struct Rendered {
  Recording recording;
  KeptSamples samples;

  // at() throws std::out_of_range for a pin whose samples were not kept.
  const std::vector<float>& stream(int32_t pin) const { return samples.streams.at(pin); }
};

inline Rendered renderPatch(const std::string& library, const std::string& patchText) {
  const ModuleSummary module = moduleAt(library);
  const Patch patch = parsePatch(nlohmann::json::parse(patchText), module);
  Rendered rendered;
  // The recording is rendered with the kept samples passed as a sink, so every stream pin's
  // samples end up beside it.
  rendered.recording = render(module, patch, {&rendered.samples});
  return rendered;
}

}  // namespace nalto::modhost

#include "PatchText.h"

#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "JsonEntry.h"

namespace nalto::modhost {

namespace {

using nlohmann::json;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// Follows the parser through the nesting of objects and lists, so that a key given twice can be
// named by its JSON path ("streams.Gate.pulses"): the parser itself would keep the last one.
class KeyWatch {
 public:
  // Answers the duplicated key's path at the first key seen twice in one object, else "".
  std::string see(json::parse_event_t event, const json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        elementStarts();
        open_.push_back({event == json::parse_event_t::object_start, {}, "", 0});
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        open_.pop_back();
        break;
      case json::parse_event_t::key: {
        Container& object = open_.back();
        object.key = parsed.get<std::string>();
        if (!object.keys.insert(object.key).second) return path();
        break;
      }
      case json::parse_event_t::value:
        elementStarts();
        break;
    }
    return "";
  }

 private:
  struct Container {
    bool object;
    std::set<std::string> keys;
    std::string key;  // an object's latest key
    size_t items;     // a list's items so far
  };

  void elementStarts() {
    if (!open_.empty() && !open_.back().object) ++open_.back().items;
  }

  // Where the latest key or item of the innermost container is.
  std::string path() const {
    std::string text;
    for (const Container& container : open_) {
      if (container.object)
        text += (text.empty() ? "" : ".") + container.key;
      else
        text += "[" + std::to_string(container.items - 1) + "]";
    }
    return text;
  }

  std::vector<Container> open_;
};

json parseStrictly(std::istream& input, const std::string& name) {
  KeyWatch watch;
  std::string duplicate;
  const json::parser_callback_t callback = [&](int, json::parse_event_t event, json& parsed) {
    if (duplicate.empty()) duplicate = watch.see(event, parsed);
    return true;
  };
  json root;
  try {
    root = json::parse(input, callback, true, true);
  } catch (const json::exception& error) {
    fail(name + ": not JSON: " + error.what());
  }
  if (!duplicate.empty())
    fail(name + ": " + duplicate + ": given twice in one object; each key may appear once");
  if (!root.is_object())
    fail(name + ": a patch is one JSON object, {\"length\": ..., ...}, not " + describeType(root));
  return root;
}

}  // namespace

json parsePatchStream(std::istream& input, const std::string& name) {
  return parseStrictly(input, name);
}

json parsePatchText(const std::string& text, const std::string& name) {
  std::istringstream input(text);
  return parseStrictly(input, name);
}

}  // namespace nalto::modhost

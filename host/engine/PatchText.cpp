#include "PatchText.h"

#include <set>
#include <stdexcept>
#include <vector>

#include "JsonEntry.h"
#include "PatchLimits.h"

namespace nalto::modhost {

namespace {

using nlohmann::json;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// Follows the parser through the nesting of objects and lists, so that a key given twice can be
// named by its JSON path ("streams.Gate.pulses"): the parser itself would keep the last one.
class KeyWatch {
 public:
  // Answers the duplicated key's path at the first key seen twice in one object, else "". Throws
  // PatchError at a text too long or nesting too deep.
  std::string see(json::parse_event_t event, const json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        elementStarts();
        open_.push_back({event == json::parse_event_t::object_start, {}, "", 0});
        if (open_.size() > kMostNesting)
          refuse("lists and objects nest " + std::to_string(open_.size()) +
                 " deep here; a patch nests them at most " + std::to_string(kMostNesting) +
                 " deep");
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        open_.pop_back();
        break;
      case json::parse_event_t::key: {
        Container& object = open_.back();
        const std::string& key = parsed.get_ref<const std::string&>();
        if (key.size() > kMostTextBytes) {
          object.key = key.substr(0, 16) + "…";
          refuse(tooLong("a key", key.size()));
        }
        object.key = key;
        if (!object.keys.insert(object.key).second) return path();
        break;
      }
      case json::parse_event_t::value:
        elementStarts();
        if (parsed.is_string() && parsed.get_ref<const std::string&>().size() > kMostTextBytes)
          refuse(tooLong("a text", parsed.get_ref<const std::string&>().size()));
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

  static std::string tooLong(const char* what, size_t bytes) {
    return std::string(what) + " of " + std::to_string(bytes) + " bytes; a text holds at most " +
           std::to_string(kMostTextBytes) + " bytes";
  }

  [[noreturn]] void refuse(const std::string& what) const {
    const std::string where = path();
    throw PatchError(where.empty() ? what : where + ": " + what);
  }

  void elementStarts() {
    if (!open_.empty() && !open_.back().object) ++open_.back().items;
  }

  // Where the latest key or item of the innermost container is.
  std::string path() const {
    std::string text;
    for (const Container& container : open_) {
      if (container.object && !container.key.empty())
        text += (text.empty() ? "" : ".") + container.key;
      else if (!container.object && container.items > 0)
        text += "[" + std::to_string(container.items - 1) + "]";
    }
    return text;
  }

  std::vector<Container> open_;
};

// Reads the whole input, refusing it past the largest patch without reading further.
std::string boundedText(std::istream& input, const std::string& name) {
  std::string text;
  char chunk[65536];
  while (input.read(chunk, sizeof chunk) || input.gcount() > 0) {
    text.append(chunk, static_cast<size_t>(input.gcount()));
    checkPatchSize(text.size(), name);
  }
  if (input.bad()) fail(name + ": cannot be read");
  return text;
}

json parseStrictly(const std::string& text, const std::string& name,
                   const std::function<void()>& poll) {
  checkPatchSize(text.size(), name);
  KeyWatch watch;
  std::string duplicate;
  size_t events = 0;
  constexpr size_t kPollEvery = 4096;
  const json::parser_callback_t callback = [&](int, json::parse_event_t event, json& parsed) {
    if (poll && ++events % kPollEvery == 0) poll();
    const std::string found = watch.see(event, parsed);
    if (duplicate.empty()) duplicate = found;
    return true;
  };
  json root;
  try {
    root = json::parse(text, callback, true, true);
  } catch (const json::exception& error) {
    fail(name + ": not JSON: " + error.what());
  } catch (const PatchError& error) {
    fail(name + ": " + error.what());
  }
  if (!duplicate.empty())
    fail(name + ": " + duplicate + ": given twice in one object; each key may appear once");
  if (!root.is_object())
    fail(name + ": a patch is one JSON object, {\"length\": ..., ...}, not " + describeType(root));
  return root;
}

}  // namespace

void checkPatchSize(uint64_t bytes, const std::string& name) {
  if (bytes > kMostPatchBytes)
    fail(name + ": more than " + std::to_string(kMostPatchBytes) + " bytes; a patch is at most " +
         std::to_string(kMostPatchBytes / 1000000) + " MB");
}

json parsePatchStream(std::istream& input, const std::string& name,
                      const std::function<void()>& poll) {
  return parseStrictly(boundedText(input, name), name, poll);
}

json parsePatchText(const std::string& text, const std::string& name,
                    const std::function<void()>& poll) {
  return parseStrictly(text, name, poll);
}

}  // namespace nalto::modhost

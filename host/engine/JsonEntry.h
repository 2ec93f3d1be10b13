// One entry of a patch file with its JSON path ("streams.Gate.pulses.period", "midi[2].bytes[1]"),
// read strictly: every reader names the type it wants, an object lists the keys it knows, and a
// mistake throws PatchError with one line that starts with the path.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace nalto::modhost {

struct PatchError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class JsonEntry {
 public:
  JsonEntry(const nlohmann::json& value, std::string path)
      : value_(value), path_(std::move(path)) {}

  const nlohmann::json& json() const { return value_; }
  const std::string& path() const { return path_; }
  [[noreturn]] void fail(const std::string& what) const;

  // An object whose keys are all among `known`; refuses any other key by name.
  void expectObject(std::initializer_list<const char*> known) const;
  void expectObject(const std::vector<std::string>& known) const;
  bool has(const char* key) const;
  JsonEntry at(const char* key) const;  // a key that must be there
  JsonEntry at(const std::string& key) const { return at(key.c_str()); }
  std::vector<std::pair<std::string, JsonEntry>> members() const;  // an object's, in key order
  std::vector<JsonEntry> items() const;                            // an array's
  // An array of two; `form` says what the two are.
  std::vector<JsonEntry> pair(const char* form = "[time, value]") const;

  double number() const;
  double number(double lowest, double highest) const;
  int64_t integer(int64_t lowest, int64_t highest) const;
  std::string text() const;
  bool flag() const;

 private:
  const nlohmann::json& value_;
  std::string path_;
};

// The JSON type of a value as a patch's reader says it ("a text", "a list", ...).
std::string describeType(const nlohmann::json& value);

}  // namespace nalto::modhost

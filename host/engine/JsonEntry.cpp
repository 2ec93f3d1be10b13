/*
 * Every reader checks the JSON type it wants and on a mismatch calls fail, which throws PatchError
 * with the entry's path in front. Children made by at, members and items extend the path with
 * ".key" or "[i]", so an error deep in a patch names the whole route to it.
 */
#include "JsonEntry.h"

#include <algorithm>
#include <cmath>

namespace nalto::modhost {

using nlohmann::json;

// Every type not named here, the integer, unsigned and floating number types among them, is
// reported as "a number".
std::string describeType(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "true or false";
    case json::value_t::string:
      return "a text";
    case json::value_t::array:
      return "a list";
    case json::value_t::object:
      return "an object";
    default:
      return "a number";
  }
}

namespace {

std::string shown(double value) {
  json number = value;
  if (std::floor(value) == value && std::fabs(value) < 1e15) number = static_cast<int64_t>(value);
  return number.dump();
}

}  // namespace

// The root entry has an empty path, so its messages carry no prefix; any other reads as "path:
// what".
void JsonEntry::fail(const std::string& what) const {
  throw PatchError(path_.empty() ? what : path_ + ": " + what);
}

void JsonEntry::expectObject(std::initializer_list<const char*> known) const {
  expectObject(std::vector<std::string>(known.begin(), known.end()));
}

void JsonEntry::expectObject(const std::vector<std::string>& known) const {
  if (!value_.is_object()) fail("must be an object, not " + describeType(value_));
  // The first unknown key fails, and its message lists every known key joined by ", ".
  for (const auto& [key, value] : value_.items()) {
    if (std::find(known.begin(), known.end(), key) != known.end()) continue;
    std::string list;
    for (const std::string& name : known) list += (list.empty() ? "" : ", ") + name;
    fail("unknown key \"" + key + "\" (known here: " + list + ")");
  }
}

bool JsonEntry::has(const char* key) const { return value_.is_object() && value_.contains(key); }

JsonEntry JsonEntry::at(const char* key) const {
  if (!has(key)) fail("\"" + std::string(key) + "\" is missing");
  // At the root the key alone becomes the path; below it the key is joined with a dot, e.g.
  // "streams" and "Gate" give "streams.Gate".
  return {value_.at(key), path_.empty() ? key : path_ + "." + key};
}

std::vector<std::pair<std::string, JsonEntry>> JsonEntry::members() const {
  if (!value_.is_object()) fail("must be an object, not " + describeType(value_));
  std::vector<std::pair<std::string, JsonEntry>> result;
  for (const auto& [key, value] : value_.items())
    result.emplace_back(key, JsonEntry(value, path_.empty() ? key : path_ + "." + key));
  return result;
}

std::vector<JsonEntry> JsonEntry::items() const {
  if (!value_.is_array()) fail("must be a list, not " + describeType(value_));
  std::vector<JsonEntry> result;
  for (size_t i = 0; i < value_.size(); ++i)
    result.emplace_back(value_[i], path_ + "[" + std::to_string(i) + "]");
  return result;
}

std::vector<JsonEntry> JsonEntry::pair(const char* form) const {
  if (!value_.is_array() || value_.size() != 2)
    fail("must be a pair " + std::string(form) + ", not " +
         (value_.is_array() ? "a list of " + std::to_string(value_.size()) : describeType(value_)));
  return items();
}

double JsonEntry::number() const {
  if (!value_.is_number()) fail("must be a number, not " + describeType(value_));
  return value_.get<double>();
}

double JsonEntry::number(double lowest, double highest) const {
  const double value = number();
  // Written as a negated pair of comparisons so that a NaN value also fails.
  if (!(value >= lowest && value <= highest))
    fail(shown(value) + " is outside " + shown(lowest) + " to " + shown(highest));
  return value;
}

int64_t JsonEntry::integer(int64_t lowest, int64_t highest) const {
  const double value = number();
  // Wholeness is checked before range, so 2.5 is refused as "not a whole number" even when it lies
  // outside the bounds. A whole 12 read with integer(0, 10) fails as "12 is outside 0 to 10".
  if (std::floor(value) != value) fail(shown(value) + " is not a whole number");
  return static_cast<int64_t>(number(static_cast<double>(lowest), static_cast<double>(highest)));
}

std::string JsonEntry::text() const {
  if (!value_.is_string()) fail("must be a text, not " + describeType(value_));
  return value_.get<std::string>();
}

bool JsonEntry::flag() const {
  if (!value_.is_boolean()) fail("must be true or false, not " + describeType(value_));
  return value_.get<bool>();
}

}  // namespace nalto::modhost

// Checks of the library as a whole: loading, exports, the information record, makeModule.
#include <cstring>
#include <map>
#include <set>

#include "Checks.h"
#if defined(_WIN32)
#include "PeExports.h"
#else
#include "ElfExports.h"
#endif
#include "ModuleSummary.h"
#include "nalto/DispatchOpcode.h"

namespace nalto::modhost {

namespace {

// Fill pattern for the guarded blocks: a byte that no longer holds it was written by the module.
constexpr unsigned char kUnwritten = 0xA5;
// Pattern bytes on each side of the record, so a write up to 64 bytes before the record or past
// its end is caught.
constexpr size_t kGuardBytes = 64;
// Upper bounds for textProblem. A name or identifier may hold up to 256 bytes before its
// terminator, and aboutText up to 4096.
constexpr size_t kLongestName = 256;
constexpr size_t kLongestAbout = 4096;

// A ModuleInfoRecord inside a larger block filled with a pattern, so that any byte the module
// writes can be found.
struct GuardedInfo {
  // Layout is 64 guard bytes, then the record, then 64 guard bytes, so the record starts at bytes
  // + kGuardBytes.
  unsigned char bytes[kGuardBytes + sizeof(ModuleInfoRecord) + kGuardBytes];
  // Every byte starts at the pattern. Two GuardedInfo blocks the module fills the same way
  // therefore compare equal, guards included.
  GuardedInfo() { std::memset(bytes, kUnwritten, sizeof bytes); }
  ModuleInfoRecord* record() { return reinterpret_cast<ModuleInfoRecord*>(bytes + kGuardBytes); }
  // Offsets (relative to the record) of changed bytes outside [from, to).
  std::vector<long> writtenOutside(size_t from, size_t to) const {
    std::vector<long> written;
    for (size_t i = 0; i < sizeof bytes; ++i) {
      // Offsets are relative to the record's first byte, so front guard bytes come out negative.
      // Byte 0 of the block is offset -64, and the first rear guard byte is
      // sizeof(ModuleInfoRecord).
      const long relative = static_cast<long>(i) - static_cast<long>(kGuardBytes);
      // The allowed window is half-open: from is allowed and to is not.
      const bool allowed = relative >= static_cast<long>(from) && relative < static_cast<long>(to);
      if (!allowed && bytes[i] != kUnwritten) written.push_back(relative);
    }
    return written;
  }
};

// Lists at most the first six offsets and adds ", ..." when there are more. For example, {-3, 0,
// 8} gives "-3, 0, 8", and seven offsets give six of them followed by ", ...".
std::string byteList(const std::vector<long>& offsets) {
  std::string text;
  for (size_t i = 0; i < offsets.size() && i < 6; ++i)
    text += (i ? ", " : "") + std::to_string(offsets[i]);
  return text + (offsets.size() > 6 ? ", ..." : "");
}

// For any index but 0, getModuleProperties must answer 0, still set sdkVersion to
// ModuleSdkVersion, and write no other byte of the record or its guards. Each of these is a
// separate failure, so one index can add three.
void checkOtherIndex(const host::ModuleLibrary& library, int32_t index, CheckResult& result) {
  GuardedInfo info;
  const int32_t answer = library.getModuleProperties()(index, info.record());
  const std::string call = "getModuleProperties(" + std::to_string(index) + ")";
  if (answer != 0) result.fail(call + " answers " + std::to_string(answer) + ", not 0");
  if (info.record()->sdkVersion != ModuleSdkVersion)
    result.fail(call + " leaves sdkVersion at " + std::to_string(info.record()->sdkVersion));
  // The only writable window is the four bytes of sdkVersion.
  const size_t versionAt = offsetof(ModuleInfoRecord, sdkVersion);
  const auto written = info.writtenOutside(versionAt, versionAt + sizeof(int32_t));
  if (!written.empty())
    result.fail(call + " writes bytes other than sdkVersion, at offsets " + byteList(written));
}

// Index 0 must answer 1, set sdkVersion, write nothing from hostOwnedA onward or outside the
// record, and fill the record the same way on a second call.
void checkIndexZero(const host::ModuleLibrary& library, CheckResult& result) {
  GuardedInfo first;
  GuardedInfo second;
  const int32_t answer = library.getModuleProperties()(0, first.record());
  // The second call's answer is not read; only its bytes are compared at the end.
  library.getModuleProperties()(0, second.record());
  if (answer != 1)
    result.fail("getModuleProperties(0) answers " + std::to_string(answer) + ", not 1");
  if (first.record()->sdkVersion != ModuleSdkVersion)
    result.fail("getModuleProperties(0) writes sdkVersion " +
                std::to_string(first.record()->sdkVersion) + ", not 2120");
  // Collects every written byte outside [0, hostOwnedA): the front guard, the host-owned part of
  // the record and the rear guard.
  const auto hostBytes = first.writtenOutside(0, offsetof(ModuleInfoRecord, hostOwnedA));
  const auto versionAt = static_cast<long>(offsetof(ModuleInfoRecord, sdkVersion));
  std::vector<long> wrong;
  // Drops any offset inside sdkVersion from the list, since the module is expected to write that
  // field wherever it lies.
  for (long at : hostBytes)
    if (at < versionAt || at >= versionAt + static_cast<long>(sizeof(int32_t))) wrong.push_back(at);
  if (!wrong.empty())
    result.fail("getModuleProperties(0) writes the host's bytes or past the record, at offsets " +
                byteList(wrong));
  // Compares whole blocks, guards included. A write outside the record that differs between the
  // two calls also counts, while bytes neither call touched match because both blocks start at the
  // pattern.
  if (std::memcmp(first.bytes, second.bytes, sizeof first.bytes) != 0)
    result.fail("getModuleProperties(0) fills the record differently when asked twice");
}

// Sentinel larger than any real continuation count (0 to 3), which lets textProblem tell a byte
// that cannot start a sequence.
constexpr size_t kNotUtf8 = 99;

// How many continuation bytes follow a UTF-8 lead byte.
size_t utf8Continuations(unsigned char lead) {
  // The cases are: 0xxxxxxx gives 0, 110xxxxx gives 1, 1110xxxx gives 2 and 11110xxx gives 3. A
  // continuation byte (10xxxxxx) or 0xF8 to 0xFF as lead gives kNotUtf8. For example, 0xC3 >> 5 is
  // 6, so one byte follows.
  if (lead < 0x80) return 0;
  if ((lead >> 5) == 0x6) return 1;
  if ((lead >> 4) == 0xE) return 2;
  if ((lead >> 3) == 0x1E) return 3;
  return kNotUtf8;
}

// Empty when the text is fine, else what is wrong with it.
std::string textProblem(const char* text, size_t longest, bool lines) {
  if (text == nullptr) return "is null";
  // Scans at most longest + 1 bytes, so text with no terminator stops there. A length of longest +
  // 1 means no end was found: with longest 256, a 256-byte name passes and a 257-byte one fails.
  const size_t length = strnlen(text, longest + 1);
  if (length > longest) return "has no end within " + std::to_string(longest) + " bytes";
  if (length == 0) return "is empty";
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Only bytes below 0x20 are caught; 0x7F and bytes from 0x80 up are left to the UTF-8 pass.
    if (c < 0x20 && !(lines && (c == '\n' || c == '\t')))
      return "holds control character " + std::to_string(c) + " at byte " + std::to_string(i);
  }
  size_t i = 0;
  while (i < length) {
    const auto c = static_cast<unsigned char>(text[i]);
    const size_t extra = utf8Continuations(c);
    // Rejects a sequence whose last byte would fall at or past the terminator. For example, with
    // length 2 and lead 0xE2 at i = 0, bytes 1 and 2 are needed, and 0 + 2 >= 2 rejects it.
    if (extra == kNotUtf8 || i + extra >= length) return "is not UTF-8";
    for (size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return "is not UTF-8";
    i += extra + 1;
  }
  return {};
}

// Host callback handed to makeModule: it ignores every argument and answers 0.
intptr_t NALTO_CALL quietHost(ModuleInstanceRecord*, int32_t, int32_t, int32_t, void*, float) {
  return 0;
}

// Each mismatch is its own failure, so one record can collect several.
void checkRecord(const ModuleInstanceRecord& record, void* handle, CheckResult& result) {
  if (record.magic != InstanceMagic) result.fail("the record's magic is not 0x5345507B");
  if (record.version != InstanceVersion) result.fail("the record's version is not 1");
  // The module must hand back the same pointer the host passed as makeModule's last argument.
  if (record.hostHandle != handle) result.fail("the record does not hold the host's handle");
  if (record.object == nullptr) result.fail("the record's object is null");
  if (record.dispatcher == nullptr || record.processRoutine == nullptr ||
      record.eventRoutine == nullptr)
    result.fail("the record lacks an entry (dispatcher, process routine or event routine)");
  // reserved1 is compared byte for byte against four zero int32_t values.
  const int32_t zeros[4] = {0, 0, 0, 0};
  if (record.reserved0 != nullptr || std::memcmp(record.reserved1, zeros, sizeof zeros) != 0)
    result.fail("the record's reserved bytes are not zero");
}

}  // namespace

// Fails with the loader's own error text when the library does not load.
CheckResult checkLoad(const CheckContext& context) {
  CheckResult result("load");
  host::ModuleLibrary library(context.path);
  if (!library.loaded()) result.fail(library.error());
  return result;
}

#if defined(_WIN32)
// A Windows host may find each export by its name or by its ordinal: both must be the interface's.
CheckResult checkExports(const CheckContext& context) {
  // Reads the file's export table without loading the library. An unreadable table makes this
  // check a skip, not a failure. For example, makeModule at ordinal 3 fails with "exports
  // makeModule as ordinal 3, not 2".
  CheckResult result("exports");
  std::string error;
  const auto exports = readPeExports(context.path, error);
  if (!exports) {
    result.skip("cannot read the exports: " + error);
    return result;
  }
  const std::map<std::string, uint32_t> wanted = {{"getModuleProperties", 1}, {"makeModule", 2}};
  std::set<std::string> found;
  for (const PeExport& entry : *exports) {
    const std::string ordinal = std::to_string(entry.ordinal);
    const auto expected = wanted.find(entry.name);
    if (entry.name.empty())
      result.fail("also exports ordinal " + ordinal + ", without a name");
    else if (expected == wanted.end())
      result.fail("also exports " + entry.name + " (ordinal " + ordinal + ")");
    else if (entry.ordinal != expected->second)
      result.fail("exports " + entry.name + " as ordinal " + ordinal + ", not " +
                  std::to_string(expected->second));
    // A nameless entry inserts the empty string, which matches no wanted name.
    found.insert(entry.name);
  }
  // Each interface name absent from the table is a separate failure.
  for (const auto& [name, ordinal] : wanted)
    if (found.count(name) == 0) result.fail("does not export " + name);
  result.note(std::to_string(exports->size()) + " exports, by name and ordinal");
  return result;
}
#else
// Only names are compared here. Every exported name other than the two is a failure, and so is
// each of the two that is missing.
CheckResult checkExports(const CheckContext& context) {
  CheckResult result("exports");
  std::string error;
  const auto names = readElfExports(context.path, error);
  if (!names) {
    result.skip("cannot read the exports: " + error);
    return result;
  }
  const std::set<std::string> wanted = {"getModuleProperties", "makeModule"};
  std::set<std::string> found;
  for (const std::string& name : *names) {
    if (wanted.count(name) == 0) result.fail("also exports " + name);
    found.insert(name);
  }
  for (const std::string& name : wanted)
    if (found.count(name) == 0) result.fail("does not export " + name);
  result.note(std::to_string(names->size()) + " exported names");
  return result;
}
#endif

// Skips when the library does not load. Index 0 is checked first, then 1, -1, 2 and both int32
// extremes, each by checkOtherIndex.
CheckResult checkProperties(const CheckContext& context) {
  CheckResult result("properties");
  host::ModuleLibrary library(context.path);
  if (!library.loaded()) {
    result.skip("the library does not load");
    return result;
  }
  checkIndexZero(library, result);
  for (int32_t index : {1, -1, 2, INT32_MAX, INT32_MIN}) checkOtherIndex(library, index, result);
  return result;
}

CheckResult checkInfoTexts(const CheckContext& context) {
  CheckResult result("info-texts");
  host::ModuleLibrary library(context.path);
  // Zero-initialised, so any text field moduleInfo does not fill stays null and textProblem
  // reports it as null.
  ModuleInfoRecord info{};
  if (!library.moduleInfo(info)) {
    result.skip("getModuleProperties(0) gives no record");
    return result;
  }
  // Pairs each field's label with its text and limits; only aboutText may span lines.
  const struct {
    const char* field;
    const char* text;
    size_t longest;
    bool lines;
  } texts[] = {{"name", info.name, kLongestName, false},
               {"identifier", info.identifier, kLongestName, false},
               {"aboutText", info.aboutText, kLongestAbout, true}};
  for (const auto& text : texts) {
    const std::string problem = textProblem(text.text, text.longest, text.lines);
    if (!problem.empty()) result.fail(std::string(text.field) + " " + problem);
  }
  // The name is quoted only when every text passed, so moduleText gets a name already found to be
  // bounded UTF-8.
  if (!result.failed()) result.note("\"" + moduleText(info.name) + "\"");
  return result;
}

// First tries argument pairs that makeModule must refuse with null, then makes one instance with
// (0, ModuleKindInstance), checks its record and stops it.
CheckResult checkMakeModule(const CheckContext& context) {
  CheckResult result("make-module");
  host::ModuleLibrary library(context.path);
  if (!library.loaded()) {
    result.skip("the library does not load");
    return result;
  }
  // Each pair moves the first argument away from 0 or the second away from the kind used below,
  // including negative and extreme values.
  const int32_t refused[][2] = {{1, 1}, {0, 2}, {0, 0}, {-1, 1}, {0, -1}, {INT32_MAX, 1}};
  for (const auto& wrong : refused) {
    ModuleInstanceRecord* record = library.makeModule()(wrong[0], wrong[1], &quietHost, nullptr);
    if (record == nullptr) continue;
    result.fail("makeModule(" + std::to_string(wrong[0]) + ", " + std::to_string(wrong[1]) +
                ") makes an instance instead of answering null");
    // An instance made in error is stopped through its own dispatcher before the next pair is
    // tried; its answer is not read.
    record->dispatcher(record, DispatchStop, 0, 0, nullptr, 0.0f);
  }
  // Only the address of handle is used, as the host handle that checkRecord compares
  // record.hostHandle against.
  int handle = 0;
  ModuleInstanceRecord* record = library.makeModule()(0, ModuleKindInstance, &quietHost, &handle);
  if (record == nullptr) {
    result.fail("makeModule(0, 1) answers null");
    return result;
  }
  checkRecord(*record, &handle, result);
  // A null dispatcher has already been reported by checkRecord; this only avoids calling it.
  if (record->dispatcher != nullptr) {
    const int32_t answer = record->dispatcher(record, DispatchStop, 0, 0, nullptr, 0.0f);
    if (answer != 1) result.fail("DispatchStop answers " + std::to_string(answer) + ", not 1");
  }
  return result;
}

}  // namespace nalto::modhost

/*
 * Reads a 32-bit i386 Windows library's exports straight from the file bytes, without loading it.
 * readPeExports reads the whole file into a PeImage, and optionalHeaderAt checks the headers.
 * readSections then records each section's address span in the image, which fileOffset uses to
 * turn relative virtual addresses into file offsets, so sections must be read before any address
 * is resolved. exportsOf joins the export directory's address, name and name-ordinal tables into
 * entries in ordinal order. PeImage's readers give 0 or empty text past the file, so tables are
 * bounds-checked with has() before they are used.
 */
#include "PeExports.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

namespace nalto::modhost {

namespace {

// Offsets and sizes of the PE format's records that the reader needs.
constexpr uint32_t kNewHeaderAt = 0x3C;  // in the MS-DOS header: where the PE header starts
constexpr uint32_t kFileHeaderBytes = 20;
constexpr uint16_t kMachineI386 = 0x14C;
constexpr uint16_t kOptionalMagicPe32 = 0x10B;
// The count of data directories and the directory array inside the PE32 optional header; the
// export directory is entry 0.
constexpr uint32_t kDirectoryCountAt = 92;  // in the PE32 optional header
constexpr uint32_t kDirectoriesAt = 96;
constexpr uint32_t kSectionBytes = 40;
constexpr uint16_t kCharacteristicDll = 0x2000;
constexpr uint32_t kExportDirectoryBytes = 40;
// A bound on the declared function count, so a damaged count cannot drive a huge table walk.
constexpr uint32_t kMostExports = 65536;

class PeImage {
 public:
  explicit PeImage(std::vector<char> bytes) : bytes_(std::move(bytes)) {}

  bool has(uint64_t offset, uint64_t size) const {
    // Written as a subtraction so that offset + size cannot overflow. For example, in a 100-byte
    // file, has(98, 4) compares 2 >= 4 and is false.
    return offset <= bytes_.size() && bytes_.size() - offset >= size;
  }
  uint16_t u16(uint64_t offset) const { return static_cast<uint16_t>(little(offset, 2)); }
  uint32_t u32(uint64_t offset) const { return static_cast<uint32_t>(little(offset, 4)); }

  // The NUL-terminated text at `offset`, or empty when it runs past the file.
  std::string text(uint64_t offset) const {
    if (offset >= bytes_.size()) return {};
    const char* start = bytes_.data() + offset;
    const size_t left = bytes_.size() - offset;
    const size_t length = strnlen(start, left);
    // length == left means no NUL was found before the end of the file.
    return length == left ? std::string() : std::string(start, length);
  }

  void addSection(uint32_t address, uint32_t size, uint32_t fileOffset) {
    sections_.push_back({address, size, fileOffset});
  }
  // The file offset of a relative virtual address, when a section holds it.
  std::optional<uint64_t> fileOffset(uint32_t address) const {
    // The first section holding the address wins. Comparing address - section.address avoids
    // overflow of address + size.
    for (const Section& section : sections_)
      if (address >= section.address && address - section.address < section.size)
        return uint64_t{section.fileOffset} + (address - section.address);
    return std::nullopt;
  }

 private:
  struct Section {
    uint32_t address;
    uint32_t size;
    uint32_t fileOffset;
  };

  // Little-endian: builds the value from the highest byte down, so bytes 4C 01 give 0x014C. A read
  // past the file gives 0.
  uint64_t little(uint64_t offset, int width) const {
    if (!has(offset, static_cast<uint64_t>(width))) return 0;
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
      value = (value << 8) | static_cast<unsigned char>(bytes_[offset + static_cast<uint64_t>(i)]);
    return value;
  }

  std::vector<char> bytes_;
  std::vector<Section> sections_;
};

std::string hexadecimal(uint16_t value) {
  // Eight bytes hold "0x", up to four hex digits and the terminator.
  char text[8];
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(value));
  return text;
}

std::optional<std::vector<char>> fileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The offset of the optional header, after checking that the file is a PE32 i386 library.
std::optional<uint32_t> optionalHeaderAt(const PeImage& image, std::string& error) {
  const uint32_t peAt = image.u32(kNewHeaderAt);
  // Checks in order: the MS-DOS signature, room for the PE signature and file header at peAt, then
  // the PE signature itself.
  if (!image.has(0, 2) || image.u16(0) != 0x5A4D || !image.has(peAt, 4 + kFileHeaderBytes) ||
      image.u32(peAt) != 0x00004550) {
    error = "not a PE file";
    return std::nullopt;
  }
  const uint32_t fileHeader = peAt + 4;
  const uint32_t optionalAt = fileHeader + kFileHeaderBytes;
  // The optional header's magic is checked before the machine, so a 64-bit file gets the PE32+
  // message.
  if (image.u16(optionalAt) != kOptionalMagicPe32) {
    error = "not a 32-bit PE file (PE32+ is 64-bit)";
    return std::nullopt;
  }
  if (image.u16(fileHeader) != kMachineI386) {
    error = "not built for Intel 80386 (machine " + hexadecimal(image.u16(fileHeader)) + ")";
    return std::nullopt;
  }
  // Offset 18 of the file header holds the characteristics, whose DLL bit marks a library.
  if ((image.u16(fileHeader + 18) & kCharacteristicDll) == 0) {
    error = "a PE32 program, not a library (DLL)";
    return std::nullopt;
  }
  return optionalAt;
}

void readSections(PeImage& image, uint32_t optionalAt) {
  const uint32_t fileHeader = optionalAt - kFileHeaderBytes;
  // The section count is at file header offset 2. The section table follows the optional header,
  // whose size is at offset 16.
  const uint16_t count = image.u16(fileHeader + 2);
  const uint32_t first = optionalAt + image.u16(fileHeader + 16);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = first + i * kSectionBytes;
    // Stops at the first section header past the end of the file; sections read so far are kept.
    if (!image.has(at, kSectionBytes)) break;
    const uint32_t virtualSize = image.u32(at + 8);
    const uint32_t rawSize = image.u32(at + 16);
    // Uses the larger of virtual and raw size, so an address in either span maps to a file offset.
    image.addSection(image.u32(at + 12), virtualSize > rawSize ? virtualSize : rawSize,
                     image.u32(at + 20));
  }
}

std::optional<std::vector<PeExport>> exportsOf(const PeImage& image, uint64_t directory,
                                               std::string& error) {
  // Export directory fields: ordinal base at 16, function and name counts at 20 and 24, and the
  // relative addresses of the three tables at 28, 32 and 36.
  const uint32_t base = image.u32(directory + 16);
  const uint32_t functions = image.u32(directory + 20);
  const uint32_t names = image.u32(directory + 24);
  const auto addresses = image.fileOffset(image.u32(directory + 28));
  const auto nameAddresses = image.fileOffset(image.u32(directory + 32));
  const auto nameOrdinals = image.fileOffset(image.u32(directory + 36));
  // Any table not wholly inside the file, or more names than functions, fails the whole read.
  if (functions > kMostExports || names > functions ||
      (functions > 0 && (!addresses || !image.has(*addresses, uint64_t{functions} * 4))) ||
      (names > 0 && (!nameAddresses || !nameOrdinals || !image.has(*nameAddresses, names * 4ull) ||
                     !image.has(*nameOrdinals, names * 2ull)))) {
    error = "its export table runs past the file";
    return std::nullopt;
  }
  std::map<uint32_t, PeExport> byIndex;
  for (uint32_t i = 0; i < functions; ++i)
    if (image.u32(*addresses + i * 4) != 0) byIndex[i] = {base + i, ""};
  for (uint32_t j = 0; j < names; ++j) {
    const uint16_t index = image.u16(*nameOrdinals + j * 2);
    const auto nameAt = image.fileOffset(image.u32(*nameAddresses + j * 4));
    if (index >= functions || !nameAt) {
      error = "its export table names a function it does not hold";
      return std::nullopt;
    }
    // A name creates or overwrites the slot at its index even when that slot's address was zero.
    // The name is empty if it runs past the file.
    byIndex[index] = {base + index, image.text(*nameAt)};
  }
  std::vector<PeExport> exports;
  // std::map keeps entries sorted by index, which puts the output in ordinal order.
  for (const auto& entry : byIndex) exports.push_back(entry.second);
  return exports;
}

}  // namespace

std::optional<std::vector<PeExport>> readPeExports(const std::string& path, std::string& error) {
  auto bytes = fileBytes(path);
  if (!bytes) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  PeImage image(std::move(*bytes));
  const auto optionalAt = optionalHeaderAt(image, error);
  if (!optionalAt) return std::nullopt;
  readSections(image, *optionalAt);
  // A library with no data directories, or a zero export address, exports nothing rather than
  // failing.
  if (image.u32(*optionalAt + kDirectoryCountAt) == 0) return std::vector<PeExport>{};
  const uint32_t exportAddress = image.u32(*optionalAt + kDirectoriesAt);
  if (exportAddress == 0) return std::vector<PeExport>{};
  const auto directory = image.fileOffset(exportAddress);
  if (!directory || !image.has(*directory, kExportDirectoryBytes)) {
    error = "its export table lies outside its sections";
    return std::nullopt;
  }
  return exportsOf(image, *directory, error);
}

}  // namespace nalto::modhost

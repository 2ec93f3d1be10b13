/*
 * Lists the names a shared library exports by reading the file's bytes, never loading it.
 * readElfExports checks the identification bytes (magic, little-endian data, class) and picks 32-
 * or 64-bit record types for the single template reader exportsOf. That reader walks the section
 * headers to the first dynamic symbol table and its linked string table. Every fixed-size record
 * goes through readRecord's bounds test, so a truncated file ends the scan or yields an error.
 */
#include "ElfExports.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace nalto::modhost {

namespace {

// The file's bytes, read whole: module libraries are small.
std::optional<std::vector<char>> fileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

template <class Record>
bool readRecord(const std::vector<char>& bytes, uint64_t offset, Record& record) {
  // The test is a subtraction so that offset plus size cannot overflow. With offset 100 in a
  // 104-byte file and a 64-byte record, 4 < 64 fails it.
  if (offset > bytes.size() || bytes.size() - offset < sizeof record) return false;
  std::memcpy(&record, bytes.data() + offset, sizeof record);
  return true;
}

// Binding sits in the high four bits of st_info, type in the low four, and visibility in the low
// two of st_other. For example, info 0x12 is binding 1 (global) and type 2 (function).
bool isExport(unsigned char info, unsigned char other, uint16_t section) {
  const unsigned binding = info >> 4;
  const unsigned type = info & 0xF;
  const unsigned visibility = other & 0x3;
  return section != SHN_UNDEF && (binding == STB_GLOBAL || binding == STB_WEAK) &&
         type != STT_SECTION && type != STT_FILE &&
         (visibility == STV_DEFAULT || visibility == STV_PROTECTED);
}

// ELF32 and ELF64 differ only in record layouts; one reader serves both.
template <class Header, class Section, class Symbol>
std::optional<std::vector<std::string>> exportsOf(const std::vector<char>& bytes,
                                                  std::string& error) {
  Header header;
  if (!readRecord(bytes, 0, header) || header.e_type != ET_DYN) {
    error = "not an ELF shared object";
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (uint64_t i = 0; i < header.e_shnum; ++i) {
    Section table;
    // A section header past the end of the file stops the scan, which then reports no dynamic
    // symbol table.
    if (!readRecord(bytes, header.e_shoff + i * header.e_shentsize, table)) break;
    // A zero entry size would divide by zero in the symbol count below, and one smaller than the
    // record would read overlapping entries.
    if (table.sh_type != SHT_DYNSYM || table.sh_entsize < sizeof(Symbol)) continue;
    Section strings;
    if (!readRecord(bytes, header.e_shoff + uint64_t{table.sh_link} * header.e_shentsize,
                    strings)) {
      error = "the dynamic symbol table has no string table";
      return std::nullopt;
    }
    // Starts at 1 because entry 0 of a symbol table is the reserved null symbol.
    for (uint64_t s = 1; s < table.sh_size / table.sh_entsize; ++s) {
      Symbol symbol;
      if (!readRecord(bytes, table.sh_offset + s * table.sh_entsize, symbol)) break;
      if (!isExport(symbol.st_info, symbol.st_other, symbol.st_shndx)) continue;
      const uint64_t at = strings.sh_offset + symbol.st_name;
      // A name offset past the end is skipped. strnlen below stops at the file's end, so an
      // unterminated name is cut there.
      if (at >= bytes.size()) continue;
      names.emplace_back(bytes.data() + at, strnlen(bytes.data() + at, bytes.size() - at));
    }
    // Only the first dynamic symbol table found is read.
    return names;
  }
  error = "no dynamic symbol table";
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::string>> readElfExports(const std::string& path,
                                                       std::string& error) {
  const auto bytes = fileBytes(path);
  if (!bytes) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  if (bytes->size() < EI_NIDENT || std::memcmp(bytes->data(), ELFMAG, SELFMAG) != 0) {
    error = "not an ELF file";
    return std::nullopt;
  }
  if ((*bytes)[EI_DATA] != ELFDATA2LSB) {
    error = "not a little-endian ELF file";
    return std::nullopt;
  }
  if ((*bytes)[EI_CLASS] == ELFCLASS32)
    return exportsOf<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(*bytes, error);
  if ((*bytes)[EI_CLASS] == ELFCLASS64)
    return exportsOf<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(*bytes, error);
  error = "unknown ELF class";
  return std::nullopt;
}

}  // namespace nalto::modhost

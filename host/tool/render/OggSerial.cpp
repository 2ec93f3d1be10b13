/*
 * Reads a whole Ogg file into libogg's sync buffer, takes it back out page by page, stamps each
 * page header with the given serial number, recomputes its checksum and writes the pages back over
 * the file.
 */
#include "OggSerial.h"

#include <ogg/ogg.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace nalto::modhost {

namespace {

constexpr size_t kSerialAt = 14;  // the serial number's place in a page header, little-endian

std::vector<unsigned char> fileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error(path + ": cannot be read back");
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

void setOggSerial(const std::string& path, uint32_t serial) {
  const std::vector<unsigned char> bytes = fileBytes(path);
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), buffer);
  ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
  std::vector<unsigned char> out;
  ogg_page page;
  // ogg_sync_pageout answers 1 for each whole page; a trailing partial page or unsynced bytes stay
  // in the buffer.
  while (ogg_sync_pageout(&sync, &page) == 1) {
    for (size_t i = 0; i < 4; ++i)
      page.header[kSerialAt + i] = static_cast<unsigned char>(serial >> (8 * i));
    ogg_page_checksum_set(&page);
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  }
  ogg_sync_clear(&sync);
  // Any byte outside a whole page makes the output shorter than the input, and then the file is
  // left untouched.
  if (out.size() != bytes.size()) throw std::runtime_error(path + ": holds no whole Ogg pages");
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (!file.flush()) throw std::runtime_error(path + ": cannot be written");
}

}  // namespace nalto::modhost

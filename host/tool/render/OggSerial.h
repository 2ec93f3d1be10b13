// libsndfile gives each Ogg stream it writes a serial number of its own, taken from the clock;
// a render's audio.ogg is to be the same file every time, so its pages are given one fixed
// serial number afterwards, their checksums set again by libogg.
#pragma once

#include <cstdint>
#include <string>

namespace nalto::modhost {

// Throws std::runtime_error when the file cannot be read as Ogg pages or written back.
void setOggSerial(const std::string& path, uint32_t serial);

}  // namespace nalto::modhost

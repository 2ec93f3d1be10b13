// The bounds on what a patch may hold, each far beyond a real patch (a whole song is some
// 20,000 events in under 1 MB) and each checked before anything plays, with one line that names
// the patch, the entry and the bound: what a render, the diagram and the page do then grows no
// further than these allow. The render's length is bounded by the host's 32-bit sample clock (see
// PatchTime).
#pragma once

#include <cstddef>
#include <cstdint>

namespace nalto::modhost {

constexpr uint64_t kMostPatchBytes = 8000000;  // a patch file or text
constexpr size_t kMostTextBytes = 4096;        // any text: the title, a name, a key, a path
constexpr size_t kMostNesting = 32;            // lists and objects inside one another
// List changes, MIDI messages, statuses, stream points and edges, and host changes, together,
// of every instance of a rack.
constexpr size_t kMostEvents = 200000;
constexpr size_t kMostInstances = 64;  // of a rack
constexpr size_t kMostWires = 1024;    // of a rack
constexpr size_t kMostListened = 64;   // entries of "listen"

}  // namespace nalto::modhost

/*
 * Turns a pin's timed MIDI messages into a piano roll and writes it as SVG on a DiagramPage.
 * rollOf pairs each note on with a later note end of the same key and sets every other message
 * apart. RollDrawing gives each sounding key one row, highest on top, and draws either each note
 * as a box or, for a summary, merged stretches per row. drawMidiLane calls these in a fixed order
 * (label, row backgrounds and names, frame, notes, ticks for the other messages) and then moves
 * page.y below the lane.
 */
#include "MidiLane.h"

#include <algorithm>
#include <cmath>

#include "MidiText.h"
#include "StreamLanes.h"
#include "SvgText.h"

namespace nalto::modhost {

namespace {

constexpr double kEmptyHeight = 40.0;
constexpr double kMostRowHeight = 16.0;
constexpr double kLeastRowHeight = 3.0;
constexpr double kMostHeight = 200.0;
constexpr double kNamedRow = kSmallText + 2.0;  // rows apart that both carry a name
constexpr double kGathered = 2.0;               // pixels within which a summary joins notes

struct Note {
  int64_t on;
  int64_t off;
  int32_t key;
  int32_t velocity;
};

struct Roll {
  std::vector<Note> notes;
  TimedMessages others;       // messages that are no note
  std::vector<int32_t> keys;  // the keys that sound, highest first: one row each
};

// A note end closes the earliest open note of its key, so overlapping notes of one key end first
// in, first out. A note end with no open note of its key, like any other message, goes to others.
// Notes still open after the last message run to `end`. Closed notes are stored in the order they
// close, followed by the ones left open.
Roll rollOf(const TimedMessages& messages, int64_t end) {
  Roll roll;
  std::vector<Note> open;
  for (const auto& [clock, message] : messages) {
    const MidiBytes bytes = unpackMidi(message);
    if (isNoteOn(bytes)) {
      open.push_back({clock, end, bytes.data1, bytes.data2});
      continue;
    }
    const auto match =
        std::find_if(open.begin(), open.end(), [&](const Note& n) { return n.key == bytes.data1; });
    if (!isNoteEnd(bytes) || match == open.end()) {
      roll.others.emplace_back(clock, message);
      continue;
    }
    match->off = clock;
    roll.notes.push_back(*match);
    open.erase(match);
  }
  roll.notes.insert(roll.notes.end(), open.begin(), open.end());
  for (const Note& note : roll.notes) roll.keys.push_back(note.key);
  // Sorting in descending order and then removing adjacent duplicates gives each key one row,
  // highest first: notes 60, 64, 60 give the rows 64, 60.
  std::sort(roll.keys.begin(), roll.keys.end(), std::greater<>());
  roll.keys.erase(std::unique(roll.keys.begin(), roll.keys.end()), roll.keys.end());
  return roll;
}

bool isBlackKey(int32_t key) {
  // Adding 12 after the first modulo keeps negative keys in 0..11: key -1 gives 11, a white key,
  // and key 61 gives 1, a black key.
  const int32_t pitch = ((key % 12) + 12) % 12;
  return pitch == 1 || pitch == 3 || pitch == 6 || pitch == 8 || pitch == 10;
}

class RollDrawing {
 public:
  RollDrawing(DiagramPage& page, const Roll& roll, double top, const char* colour)
      : page_(page), roll_(roll), top_(top), colour_(colour) {
    const auto rows = static_cast<double>(roll.keys.size());
    // The rows share kMostHeight pixels, each clamped between 3 and 16. With 5 keys, 40 is clamped
    // to 16; 40 keys give 5; 100 keys give 2, which is raised to 3. With no keys the division
    // gives infinity, clamped to 16, and height() is zero.
    row_ = std::clamp(kMostHeight / rows, kLeastRowHeight, kMostRowHeight);
  }

  double height() const { return row_ * static_cast<double>(roll_.keys.size()); }

  void rows() {
    double lastNamed = -1e9;
    for (size_t i = 0; i < roll_.keys.size(); ++i) {
      const int32_t key = roll_.keys[i];
      const double rowTop = top_ + row_ * static_cast<double>(i);
      if (isBlackKey(key))
        page_.svg() << "<rect x=\"" << kPlotLeft << "\" y=\"" << fixed(rowTop) << "\" width=\""
                    << kDiagramColumns << "\" height=\"" << fixed(row_)
                    << "\" fill=\"#f3f3f3\"/>\n";
      // The top and bottom rows always carry their names, the rows between where they keep apart
      // from the names above and below.
      const double middle = rowTop + row_ / 2.0;
      const bool last = i + 1 == roll_.keys.size();
      const double bottomName = top_ + height() - row_ / 2.0;
      // lastNamed starts far above, so the first row passes the upper test. The second test keeps
      // room for the bottom row's name, which is tested only against the names above it. A top row
      // within kNamedRow of the bottom row is therefore dropped.
      if (middle - lastNamed < kNamedRow || (!last && bottomName - middle < kNamedRow)) continue;
      page_.text(kPlotLeft - 6.0, middle + 4.0, kSmallText, "#666", noteName(key),
                 "text-anchor=\"end\"");
      lastNamed = middle;
    }
  }

  void notes() {
    const TimeWindow& window = page_.window();
    for (const Note& note : roll_.notes) {
      // The window test is given off + 1 so that a note whose off equals its on still spans one
      // sample.
      if (!window.overlaps(note.on, note.off + 1)) continue;
      const double left = page_.x(note.on);
      const double width = std::max(1.5, page_.x(note.off) - left);
      const double rowTop = rowTopOf(note.key);
      page_.svg() << "<g class=\"boxed\"><title>" << noteName(note.key) << " velocity "
                  << note.velocity << ", samples " << note.on << " to " << note.off << "</title>\n";
      box(left, width, rowTop);
      const double size = std::min(kSmallText, row_ - 2.0);
      const std::string name = noteName(note.key);
      // The name goes inside the box only when row_ is at least kSmallText + 2, so the text can be
      // full size, and the name with 3 pixels on each side fits the box's width.
      if (size >= kSmallText && textWidth(name, size) + 6.0 <= width)
        page_.text(left + 3.0, rowTop + row_ / 2.0 + size * 0.36, size, "white", name);
      page_.svg() << "</g>\n";
    }
  }

  // A summary: per row, the stretches in which any of its notes sound, joined within a few
  // pixels.
  void gatheredNotes() {
    for (const int32_t key : roll_.keys) {
      std::vector<std::pair<double, double>> spans;
      int64_t count = 0;
      for (const Note& note : roll_.notes) {
        if (note.key != key || !page_.window().overlaps(note.on, note.off + 1)) continue;
        const double left = page_.x(note.on);
        // Every note is at least one pixel wide. Notes are taken in roll order and are compared
        // only with the latest span. If that span ends at 20, a note starting at 21.5 falls within
        // kGathered and extends it; one starting at 23 opens a new span.
        const double right = std::max(left + 1.0, page_.x(note.off));
        ++count;
        if (!spans.empty() && left <= spans.back().second + kGathered)
          spans.back().second = std::max(spans.back().second, right);
        else
          spans.emplace_back(left, right);
      }
      if (spans.empty()) continue;
      // count is the number of notes in the window, not of spans, so the tooltip tells how many
      // notes the merged boxes stand for.
      page_.svg() << "<g><title>" << count << " notes of " << noteName(key) << "</title>\n";
      for (const auto& [left, right] : spans) box(left, right - left, rowTopOf(key));
      page_.svg() << "</g>\n";
    }
  }

 private:
  double rowTopOf(int32_t key) const {
    // The key of every note is in keys, so the search finds a row; its index times row_ is the
    // row's offset from top_.
    const auto at = std::find(roll_.keys.begin(), roll_.keys.end(), key) - roll_.keys.begin();
    return top_ + row_ * static_cast<double>(at);
  }

  void box(double left, double width, double rowTop) {
    // The half-pixel inset and the one-pixel shorter height leave a thin gap between neighbouring
    // rows.
    page_.svg() << "<rect x=\"" << fixed(left) << "\" y=\"" << fixed(rowTop + 0.5) << "\" width=\""
                << fixed(width) << "\" height=\"" << fixed(std::max(1.0, row_ - 1.0))
                << "\" rx=\"1.5\" fill=\"" << colour_ << "\"/>\n";
  }

  DiagramPage& page_;
  const Roll& roll_;
  double top_;
  const char* colour_;
  double row_ = kMostRowHeight;
};

void drawOthers(DiagramPage& page, const TimedMessages& others, double bottom) {
  double lastAt = -1e9;
  for (const auto& [clock, message] : others) {
    if (!page.window().shows(clock)) continue;
    const double at = page.x(clock);
    // A summary leaves out any tick within kGathered pixels of the last tick drawn. lastAt moves
    // only when a tick is drawn, so a dense run thins to about one tick every two pixels.
    if (page.summary() && at - lastAt < kGathered) continue;
    lastAt = at;
    page.svg() << "<line x1=\"" << fixed(at) << "\" x2=\"" << fixed(at) << "\" y1=\""
               << fixed(bottom - 8) << "\" y2=\"" << fixed(bottom) << "\" stroke=\"#c0392b\">"
               << "<title>" << escaped(describeMidi(message)) << " at sample " << clock
               << "</title></line>\n";
  }
}

}  // namespace

TimedMessages midiInOf(const Recording& r) {
  TimedMessages messages;
  for (const TimedMidi& midi : r.midiIn) messages.emplace_back(midi.clock, midi.message);
  return messages;
}

TimedMessages midiOutOf(const Recording& r, int32_t pin) {
  TimedMessages messages;
  for (const SentByModule& sent : r.sent)
    if (sent.midi && sent.pin == pin) messages.emplace_back(sent.clock, sent.value);
  // The stable sort orders the messages by clock and keeps messages sent at the same clock in
  // their order in r.sent.
  std::stable_sort(messages.begin(), messages.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return messages;
}

void drawMidiLane(DiagramPage& page, const Recording& r, const PinSummary& pin,
                  const TimedMessages& messages, const char* colour) {
  const Roll roll = rollOf(messages, r.length());
  const double top = page.y + 8.0;
  RollDrawing drawing(page, roll, top, colour);
  // A lane with no keys, or with too few rows to fill kEmptyHeight, is kEmptyHeight tall.
  const double height = roll.keys.empty() ? kEmptyHeight : std::max(kEmptyHeight, drawing.height());
  page.laneLabel(pin.name, laneDetail(r, pin), top, height, colour, 40.0);
  drawing.rows();
  page.laneFrame(top, height);
  if (page.summary())
    drawing.gatheredNotes();
  else
    drawing.notes();
  drawOthers(page, roll.others, top + height);
  // The lane says no MIDI when the pin has no messages at all, and no notes when it has messages
  // but none of them is a note; the ticks for those messages are still drawn.
  if (messages.empty())
    page.text(kPlotLeft + 8.0, top + height / 2.0 + 4.0, kSmallText, "#999", "no MIDI");
  else if (roll.keys.empty())
    page.text(kPlotLeft + 8.0, top + height / 2.0 + 4.0, kSmallText, "#999", "no notes");
  page.y = top + height + kLaneGap;
}

}  // namespace nalto::modhost

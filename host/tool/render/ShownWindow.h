// The window of a render that its timing diagram shows (and, when asked, its CSV files hold),
// from the command line's --from and --to, in the patch's forms of time: samples, "1.5s",
// "250ms", "300smp".
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Patch.h"
#include "Recording.h"

namespace nalto::modhost {

// Sets the patch's window; an empty text keeps the render's start or end. Throws PatchError
// naming the option when a time is no time, lies past the render's end, or the window is empty.
void setShownWindow(Patch& patch, const std::string& from, const std::string& to, bool csvToo);

// Passes on to `sink` only the samples inside [from, to).
class WindowedSink : public StreamSink {
 public:
  WindowedSink(StreamSink& sink, int64_t from, int64_t to) : sink_(sink), from_(from), to_(to) {}
  void write(int64_t clock, int32_t count, const std::map<int32_t, const float*>& pins) override;

 private:
  StreamSink& sink_;
  int64_t from_;
  int64_t to_;
  std::map<int32_t, const float*> shifted_;
};

}  // namespace nalto::modhost

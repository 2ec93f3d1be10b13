#include "StreamSketch.h"

#include <algorithm>
#include <cstring>

namespace nalto::modhost {

StreamSketch::StreamSketch(int64_t from, int64_t to, int32_t columns)
    : from_(from),
      to_(to),
      length_(std::max<int64_t>(to - from, 1)),
      columns_(static_cast<size_t>(columns)) {}

int64_t StreamSketch::from(int64_t column) const {
  return column * length_ / static_cast<int64_t>(columns_.size());
}

int64_t StreamSketch::to(int64_t column) const {
  return std::max(from(column) + 1, from(column + 1));
}

void StreamSketch::add(int64_t at, float value) {
  if (at < from_ || at >= to_) return;
  const int64_t clock = at - from_;
  if (!any_) {
    first_ = value;
    any_ = true;
  } else if (constant_ && std::memcmp(&value, &first_, sizeof value) != 0) {
    constant_ = false;
  }
  if (!std::isfinite(value)) return;
  const double v = value;
  lowest_ = std::min(lowest_, v);
  highest_ = std::max(highest_, v);
  if (clock >= spanFrom_ && clock < spanTo_) {  // the column of the sample before, most often
    addTo(columns_[static_cast<size_t>(spanColumn_)], v);
    return;
  }
  const auto count = static_cast<int64_t>(columns_.size());
  int64_t c = clock * count / length_;
  while (c > 0 && to(c - 1) > clock) --c;
  for (; c < count && from(c) <= clock; ++c) {
    if (to(c) <= clock) continue;
    addTo(columns_[static_cast<size_t>(c)], v);
    // A column that alone covers its samples serves the next ones without the search.
    const bool alone = (c == 0 || to(c - 1) <= from(c)) && (c + 1 == count || from(c + 1) >= to(c));
    if (alone) {
      spanColumn_ = c;
      spanFrom_ = from(c);
      spanTo_ = to(c);
    }
  }
}

// A sample with the bits of the one before it, in the same column, changes nothing: most of a
// stream holds still, and those samples are passed over.
void StreamSketch::addBlock(int64_t clock, const float* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const int64_t at = clock + i - from_;
    if (i > 0 && at - 1 >= spanFrom_ && at < spanTo_ &&
        std::memcmp(&values[i], &values[i - 1], sizeof(float)) == 0)
      continue;
    add(clock + i, values[i]);
  }
}

void StreamSketch::addTo(Column& column, double v) {
  if (std::isnan(column.first)) column.first = v;
  column.last = v;
  column.low = std::min(column.low, v);
  column.high = std::max(column.high, v);
}

}  // namespace nalto::modhost

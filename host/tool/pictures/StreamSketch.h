// What the timing diagram needs of one stream pin, gathered as the samples pass: each pixel
// column's first, last, lowest and highest finite value, the range of the stream and whether it
// held one value throughout, all over the window of the render that the diagram shows. Its size
// does not grow with the render's length.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace nalto::modhost {

class StreamSketch {
 public:
  struct Column {
    double first = NAN;  // NaN while the column has no finite sample
    double last = NAN;
    double low = INFINITY;
    double high = -INFINITY;
  };

  // The sketch of the samples from `from` up to `to`. Column c covers the samples from
  // c * (to - from) / columns on up to the next column's first sample, and at least one sample,
  // so that a window shorter than the columns still fills them.
  StreamSketch(int64_t from, int64_t to, int32_t columns);

  void add(int64_t clock, float value);  // a sample outside the window is left out
  // `count` samples from `clock` on, as add() takes them one by one.
  void addBlock(int64_t clock, const float* values, int32_t count);

  const std::vector<Column>& columns() const { return columns_; }
  double lowest() const { return lowest_; }    // of the finite samples, and never above 0
  double highest() const { return highest_; }  // never below 0
  bool constant() const { return constant_; }  // every sample has the first one's bits
  float firstValue() const { return first_; }

 private:
  int64_t from(int64_t column) const;
  int64_t to(int64_t column) const;
  static void addTo(Column& column, double value);

  int64_t from_;
  int64_t to_;
  int64_t length_;
  std::vector<Column> columns_;
  double lowest_ = 0.0;
  double highest_ = 0.0;
  bool constant_ = true;
  bool any_ = false;
  float first_ = 0.0f;
  int64_t spanColumn_ = 0;  // the last column found that alone covers [spanFrom_, spanTo_)
  int64_t spanFrom_ = 0;
  int64_t spanTo_ = 0;
};

}  // namespace nalto::modhost

// Cycle-time statistics of a run: count, median, p99, max and overruns. The
// durations go into a fixed histogram of logarithmic buckets (64 steps per
// power of two, exact below 64 µs), so that a run of any length keeps the
// same few kilobytes and a percentile is within 1/64 of the true value.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

namespace varn::host {

struct CycleSummary {
  uint64_t cycles = 0;
  std::chrono::microseconds median{0};
  std::chrono::microseconds p99{0};
  std::chrono::microseconds max{0};
  uint64_t overruns = 0;
};

class CycleStats {
 public:
  void add(std::chrono::microseconds duration);
  void addOverrun() { ++overruns_; }

  uint64_t count() const { return count_; }
  uint64_t overruns() const { return overruns_; }
  std::chrono::microseconds max() const { return std::chrono::microseconds(max_); }
  // The nearest-rank percentile (0 < fraction <= 1): the least duration of
  // the bucket that holds it, kept within the least and the most seen; the
  // most seen for the last rank. 0 when nothing was added.
  std::chrono::microseconds percentile(double fraction) const;
  std::chrono::microseconds median() const { return percentile(0.5); }
  CycleSummary summary() const { return {count_, median(), percentile(0.99), max(), overruns_}; }

 private:
  static constexpr int kSubBits = 6;   // 64 buckets per power of two
  static constexpr int kMaxBits = 42;  // durations up to 2^42 µs (50 days) and beyond in the last
  static constexpr size_t kBuckets = (kMaxBits - kSubBits + 1) << kSubBits;
  static size_t bucketOf(uint64_t micros);
  static uint64_t lowestOf(size_t bucket);

  std::array<uint64_t, kBuckets> buckets_{};
  uint64_t count_ = 0;
  uint64_t overruns_ = 0;
  uint64_t min_ = 0;
  uint64_t max_ = 0;
};

}  // namespace varn::host

#include "varn/host/cycle_stats.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace varn::host {

// Below 2^kSubBits a bucket per microsecond; above, the top kSubBits bits
// after the leading one pick one of 64 buckets in each power of two.
size_t CycleStats::bucketOf(uint64_t micros) {
  constexpr uint64_t kExact = uint64_t{1} << kSubBits;
  if (micros < kExact) return static_cast<size_t>(micros);
  const auto width = static_cast<int>(std::bit_width(micros));  // > kSubBits
  const int shift = width - 1 - kSubBits;
  const uint64_t sub = (micros >> shift) & (kExact - 1);
  const size_t bucket = (static_cast<size_t>(shift + 1) << kSubBits) + static_cast<size_t>(sub);
  return std::min(bucket, kBuckets - 1);
}

uint64_t CycleStats::lowestOf(size_t bucket) {
  constexpr uint64_t kExact = uint64_t{1} << kSubBits;
  if (bucket < kExact) return bucket;
  const int shift = static_cast<int>(bucket >> kSubBits) - 1;
  const uint64_t sub = bucket & (kExact - 1);
  return (kExact | sub) << shift;
}

void CycleStats::add(std::chrono::microseconds duration) {
  const auto micros = static_cast<uint64_t>(std::max<int64_t>(duration.count(), 0));
  ++buckets_[bucketOf(micros)];
  min_ = count_ == 0 ? micros : std::min(min_, micros);
  max_ = std::max(max_, micros);
  ++count_;
}

std::chrono::microseconds CycleStats::percentile(double fraction) const {
  if (count_ == 0) return std::chrono::microseconds(0);
  const double wanted = std::ceil(std::clamp(fraction, 0.0, 1.0) * static_cast<double>(count_));
  const uint64_t rank = std::max<uint64_t>(1, static_cast<uint64_t>(wanted));
  if (rank >= count_) return std::chrono::microseconds(static_cast<int64_t>(max_));
  uint64_t seen = 0;
  for (size_t bucket = 0; bucket < kBuckets; ++bucket) {
    seen += buckets_[bucket];
    if (seen >= rank) {
      // Past the histogram's range the last bucket holds durations up to the most seen.
      if (bucket == kBuckets - 1) return std::chrono::microseconds(static_cast<int64_t>(max_));
      const uint64_t value = std::clamp(lowestOf(bucket), min_, max_);
      return std::chrono::microseconds(static_cast<int64_t>(value));
    }
  }
  return std::chrono::microseconds(static_cast<int64_t>(max_));
}

}  // namespace varn::host

#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>

#include "private_servers.h"

// Dropouts in recorded samples: runs of at least 2 ms of exact zeros (the null sink's silence).
struct Dropouts {
  int count = 0;
  double longestMs = 0;
  std::string where;  // each one's start, ms from the first sample
};

inline Dropouts CountDropouts(std::span<const float> samples, int rate = SinkRecorder::Rate) {
  const auto shortest = static_cast<std::size_t>(rate / 500);
  Dropouts found;
  std::size_t run = 0;
  for (std::size_t i = 0; i <= samples.size(); ++i) {
    if (i < samples.size() && samples[i] == 0.0f) {
      ++run;
      continue;
    }
    if (run >= shortest) {
      ++found.count;
      found.longestMs = std::max(found.longestMs, run * 1000.0 / rate);
      found.where.append(" ").append(
          std::to_string((i - run) * 1000 / static_cast<std::size_t>(rate)));
    }
    run = 0;
  }
  return found;
}

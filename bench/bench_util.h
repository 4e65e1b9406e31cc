// Small measuring helpers shared by the benchmarks.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace bench {

inline double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Size of a file, 0 when it is not there.
inline uint64_t size_of(const std::filesystem::path& p) {
  std::error_code ec;
  auto n = std::filesystem::file_size(p, ec);
  return ec ? 0 : n;
}

// Peak resident memory of this process so far, in MB.
inline double peak_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// The middle value (the mean of the two middle ones for an even count); 0 for none.
inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Writes `bytes` blanks to a new file through a buffer of its size.
inline void write_blank_file(const std::filesystem::path& path, uint64_t bytes,
                             std::vector<char>& buf) {
  std::fill(buf.begin(), buf.end(), ' ');
  std::FILE* f = std::fopen(path.c_str(), "wb");
  for (uint64_t left = bytes; f && left > 0;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buf.size()));
    std::fwrite(buf.data(), 1, n, f);
    left -= n;
  }
  if (f) std::fclose(f);
}

// Reads a whole file through a buffer of its size; the bytes read.
inline uint64_t read_file_through(const std::filesystem::path& path, std::vector<char>& buf) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  uint64_t total = 0;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) total += n;
  std::fclose(f);
  return total;
}

}  // namespace bench

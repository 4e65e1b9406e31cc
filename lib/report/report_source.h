// A report file read as code page 852 bytes in order: as it stands, or, for a report
// written in UTF-8, converted line by line while it is read (memory stays flat).
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace report {

class ReportSource {
 public:
  virtual ~ReportSource() = default;
  // Up to max bytes into out; 0 at the end of the file (or on a read error).
  virtual size_t read(char* out, size_t max) = 0;
};

// nullptr when the file cannot be opened for reading.
std::unique_ptr<ReportSource> open_report_source(const std::filesystem::path& path);

}  // namespace report

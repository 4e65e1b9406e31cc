// A printer sink that gathers output in chunks of kChunk bytes and hands each whole chunk
// (and the rest at close) to the system's printing interface through send().
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/line_output.h"

namespace platform::printing {

class ChunkedSink : public PrinterSink {
 public:
  static constexpr size_t kChunk = 64 * 1024;

  ChunkedSink() { buffer_.reserve(kChunk); }

  bool write(std::string_view bytes) override {
    if (!error_.empty()) return false;
    while (!bytes.empty()) {
      const size_t n = std::min(bytes.size(), kChunk - buffer_.size());
      buffer_.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
      if (buffer_.size() == kChunk && !flush()) return false;
    }
    return true;
  }

  std::string error() const override { return error_; }

 protected:
  // Sends what is gathered; false (and nothing more sent) after a failure.
  bool flush() {
    if (!error_.empty()) return false;
    if (buffer_.empty()) return true;
    if (!send(buffer_)) return false;
    buffer_.clear();
    return true;
  }
  // Hands bytes to the printer; on failure sets error_ and returns false.
  virtual bool send(std::string_view bytes) = 0;

  std::string buffer_;
  std::string error_;
};

}  // namespace platform::printing

// A private CUPS scheduler for tests: cupsd started in a temporary folder, listening on a
// Unix socket, with queues whose jobs are captured byte for byte. While it runs, the test
// process's CUPS_SERVER names its socket, so libcups (and the program's printing code)
// talk to it and never to a system scheduler.
//
//   CupsFixture cups;
//   ASSERT_TRUE(cups.start()) << cups.error();
//   cups.set_default(CupsFixture::kRawQueue);
//   ... print to "spajak_raw" ...
//   ASSERT_TRUE(cups.wait_for_jobs(CupsFixture::kRawQueue, 1)) << cups.error();
//   EXPECT_EQ(cups.job_bytes(CupsFixture::kRawQueue).back(), expected);
//
// Queues:
//   kRawQueue      raw queue: the bytes of a job reach the capture unchanged.
//   kPdfQueue      passes PDF documents through unchanged (only the gziptoany filter).
//   kStoppedQueue  stopped (printer-state 5): it accepts jobs but prints none.
// Every captured job is one file, captured_dir(queue)/job-<id>.bin.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

class CupsFixture {
 public:
  static constexpr const char* kRawQueue = "spajak_raw";
  static constexpr const char* kPdfQueue = "spajak_pdf";
  static constexpr const char* kStoppedQueue = "spajak_stopped";

  CupsFixture();
  ~CupsFixture();  // stops the scheduler, restores CUPS_SERVER, removes the folder
  CupsFixture(const CupsFixture&) = delete;
  CupsFixture& operator=(const CupsFixture&) = delete;

  // Starts cupsd, waits until it answers, creates the three queues and points
  // CUPS_SERVER at it. False (with error()) when any of it fails.
  bool start();
  const std::string& error() const { return error_; }

  // The value CUPS_SERVER has while the fixture runs (the socket's path).
  std::string server() const { return (dir_ / "cups.sock").string(); }
  const std::filesystem::path& dir() const { return dir_; }

  // Makes a queue the scheduler's default destination; "" leaves none.
  bool set_default(std::string_view queue);
  // Adds another capturing raw queue.
  bool add_raw_queue(std::string_view queue);

  // Where the jobs of a queue are captured.
  std::filesystem::path captured_dir(std::string_view queue) const;
  // The bytes of the captured jobs of a queue, oldest first.
  std::vector<std::string> job_bytes(std::string_view queue) const;

  // Waits until `count` jobs of the queue have ended (polling the scheduler, at most
  // `timeout_seconds`) and, for completed jobs, their bytes are captured. False (with
  // error()) on timeout or when one ended without completing.
  bool wait_for_jobs(std::string_view queue, int count, double timeout_seconds = 30);
  // The number of jobs of the queue the scheduler knows of, in any state.
  int job_count(std::string_view queue);

 private:
  bool run(const std::string& command);
  bool wait_until_answering(double timeout_seconds);
  void stop();

  std::filesystem::path dir_;
  pid_t pid_ = -1;
  std::string error_;
  bool env_set_ = false;
  bool had_server_ = false;
  std::string old_server_;
};

}  // namespace testing_support

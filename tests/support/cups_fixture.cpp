// The private CUPS scheduler: configuration files, a capturing backend, the queues, and
// polling the scheduler for finished jobs.
#include "tests/support/cups_fixture.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/test_runtime.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Polling interval while waiting for the scheduler, a real external process.
constexpr auto kPoll = std::chrono::milliseconds(10);

// Copies a job to <device folder>/job-<id>.bin, through a temporary name so that a file
// that is there is complete. Called without arguments it describes itself, as CUPS asks.
constexpr const char* kBackend = R"SH(#!/bin/sh
if [ $# -eq 0 ]; then
  echo 'direct capture "Unknown" "Capture jobs to files"'
  exit 0
fi
dir="${DEVICE_URI#capture:}"
out="$dir/job-$1.bin"
if [ $# -ge 6 ]; then cat "$6" > "$out.part" || exit 1; else cat > "$out.part" || exit 1; fi
mv "$out.part" "$out" || exit 1
exit 0
)SH";

// An A4-only PPD (595 x 842 points). Its cupsFilter2 line sends PDF jobs through gziptoany, so the
// PDF queue captures the document without rasterising it.
constexpr const char* kPdfPpd = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "PDFPASS.PPD"
*Manufacturer: "Test"
*Product: "(PDF pass-through)"
*ModelName: "PDF pass-through"
*ShortNickName: "PDF pass-through"
*NickName: "PDF pass-through"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter2: "application/pdf application/octet-stream 0 gziptoany"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
)PPD";

// Writes in binary, then sets the permissions. It returns false if either failed; good() is read
// after close, so a failed final flush also counts.
bool write_text(const fs::path& p, std::string_view text, fs::perms perms) {
  std::ofstream f(p, std::ios::binary);
  f << text;
  f.close();
  std::error_code ec;
  fs::permissions(p, perms, ec);
  return f.good() && !ec;
}

// Single-quotes for sh: each ' becomes '\'' , so it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct HttpCloser {
  void operator()(http_t* h) const { httpClose(h); }
};

}  // namespace

// mkdtemp makes a unique folder. If it fails, dir_ stays empty and start() reports that instead of
// running.
CupsFixture::CupsFixture() {
  std::string tmpl = (fs::temp_directory_path() / "spajak-cups-XXXXXX").string();
  if (char* made = mkdtemp(tmpl.data())) dir_ = made;
}

// stop() ends cupsd and restores CUPS_SERVER before its folder is removed.
CupsFixture::~CupsFixture() {
  stop();
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

// The order matters: the files, then cupsd, then CUPS_SERVER, then the queues. run() and the
// libcups calls reach this scheduler only once the variable is set and cupsd answers.
bool CupsFixture::start() {
  if (dir_.empty()) {
    error_ = "no temporary folder";
    return false;
  }
  std::error_code ec;
  // The scheduler's helpers may run as another user: the folder must be passable.
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec, ec);
  for (const char* sub :
       {"spool", "tmp", "cache", "state", "log", "bin", "bin/backend", "out", "ssl", "ppd"})
    fs::create_directories(dir_ / sub, ec);
  // ServerBin: the system's helpers, and a backend folder holding only the capture backend.
  for (const auto& e : fs::directory_iterator("/usr/lib/cups", ec)) {
    if (e.path().filename() == "backend") continue;
    fs::create_directory_symlink(e.path(), dir_ / "bin" / e.path().filename(), ec);
  }
  const std::string d = dir_.string();
  // owner_all makes the backend script executable.
  bool ok = write_text(dir_ / "bin/backend/capture", kBackend, fs::perms::owner_all);
  ok = ok && write_text(dir_ / "cups-files.conf",
                        "ServerRoot " + d + "\nRequestRoot " + d + "/spool\nTempDir " + d +
                            "/tmp\nCacheDir " + d + "/cache\nStateDir " + d + "/state\nAccessLog " +
                            d + "/log/access_log\nErrorLog " + d + "/log/error_log\nPageLog " + d +
                            "/log/page_log\nServerBin " + d + "/bin\nServerKeychain " + d +
                            "/ssl\nPrintcap " + d +
                            "/printcap\nDataDir /usr/share/cups\nFileDevice Yes\n"
                            "SyncOnClose No\nCreateSelfSignedCerts No\n",
                        fs::perms::owner_read | fs::perms::owner_write);
  // Listens on server(), which wait_until_answering also checks as a filesystem path.
  ok = ok && write_text(dir_ / "cupsd.conf",
                        "LogLevel warn\nListen " + server() +
                            "\nBrowsing No\nWebInterface No\nDefaultShared No\n"
                            "DefaultAuthType None\nJobRetryLimit 0\n"
                            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                            "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                            "  </Limit>\n</Policy>\n",
                        fs::perms::owner_read | fs::perms::owner_write);
  ok = ok && write_text(dir_ / "raw.types", "application/octet-stream\n",
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
  // The "-" filter in the conversion makes octet-stream jobs pass to the raw queues unconverted,
  // which the byte-for-byte test relies on.
  ok = ok &&
       write_text(dir_ / "raw.convs", "application/octet-stream application/vnd.cups-raw 0 -\n",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read);
  ok = ok && write_text(dir_ / "pdfpass.ppd", kPdfPpd,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
  if (!ok) {
    error_ = "cannot write the scheduler's files in " + d;
    return false;
  }

  const pid_t pid = fork();
  if (pid < 0) {
    error_ = "fork failed";
    return false;
  }
  if (pid == 0) {
    // stdout and stderr of cupsd go to cupsd.out, which wait_until_answering includes in its error
    // if cupsd ends at once.
    const int log = open((d + "/log/cupsd.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (log >= 0) {
      dup2(log, 1);
      dup2(log, 2);
    }
    const std::string conf = d + "/cupsd.conf", files = d + "/cups-files.conf";
    // -f keeps cupsd in the foreground, so pid_ is cupsd itself and stop() can signal and reap it.
    // If exec fails, the child exits with 127.
    execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  pid_ = pid;

  // The earlier value is kept so that stop() can restore it.
  if (const char* old = std::getenv("CUPS_SERVER")) {
    had_server_ = true;
    old_server_ = old;
  }
  setenv("CUPS_SERVER", server().c_str(), 1);
  env_set_ = true;
  cupsSetServer(nullptr);  // libcups reads CUPS_SERVER afresh

  if (!wait_until_answering(15)) return false;
  // kStoppedQueue is added like a raw queue and disabled last, so it accepts jobs but does not
  // print them.
  for (const char* q : {kRawQueue, kStoppedQueue})
    if (!add_raw_queue(q)) return false;
  fs::create_directories(captured_dir(kPdfQueue), ec);
  if (!run("lpadmin -p " + std::string(kPdfQueue) + " -v " +
           quote("capture:" + captured_dir(kPdfQueue).string()) + " -P " +
           quote(d + "/pdfpass.ppd") + " -E"))
    return false;
  return run(std::string("cupsdisable ") + kStoppedQueue);
}

// The capture: URI names the queue's own folder, which the backend recovers by stripping
// "capture:". -E enables the queue and makes it accept jobs.
bool CupsFixture::add_raw_queue(std::string_view queue) {
  std::error_code ec;
  fs::create_directories(captured_dir(queue), ec);
  return run("lpadmin -p " + std::string(queue) + " -v " +
             quote("capture:" + captured_dir(queue).string()) + " -E");
}

bool CupsFixture::set_default(std::string_view queue) {
  // An empty name asks for no default at all.
  if (queue.empty()) {
    // No default: a queue that is made default and then deleted leaves none.
    return add_raw_queue("spajak_gone") && run("lpadmin -d spajak_gone") &&
           run("lpadmin -x spajak_gone");
  }
  return run("lpadmin -d " + std::string(queue));
}

fs::path CupsFixture::captured_dir(std::string_view queue) const {
  return dir_ / "out" / std::string(queue);
}

// Only complete captures count, as "job-<id>.bin"; ".part" files are skipped, and size > 8
// requires something between "job-" and ".bin". Sorting by numeric id puts job-10 after job-9, so
// back() is the newest job.
std::vector<std::string> CupsFixture::job_bytes(std::string_view queue) const {
  std::vector<std::pair<int, fs::path>> jobs;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(captured_dir(queue), ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("job-", 0) == 0 && name.size() > 8 && name.substr(name.size() - 4) == ".bin")
      jobs.emplace_back(std::atoi(name.c_str() + 4), e.path());
  }
  std::sort(jobs.begin(), jobs.end());
  std::vector<std::string> out;
  for (const auto& j : jobs) out.push_back(read_file(j.second));
  return out;
}

// Opens a new connection on each call. The count covers every job on the queue, finished ones
// included; -1 means the scheduler could not be reached.
int CupsFixture::job_count(std::string_view queue) {
  std::unique_ptr<http_t, HttpCloser> http(httpConnect2(server().c_str(), 0, nullptr, AF_UNSPEC,
                                                        HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr));
  if (!http) return -1;
  cups_job_t* jobs = nullptr;
  const int n = cupsGetJobs2(http.get(), &jobs, std::string(queue).c_str(), 0, CUPS_WHICHJOBS_ALL);
  cupsFreeJobs(n, jobs);
  return n < 0 ? -1 : n;
}

// count is cumulative, as callers pass it. A pass succeeds once at least count jobs have ended
// (canceled, aborted or completed, the highest IPP job states) and at least as many captured files
// exist as completed jobs. Example: count 2 with one job completed and one aborted gives false,
// with the aborted job's id and state in error_.
bool CupsFixture::wait_for_jobs(std::string_view queue, int count, double timeout_seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(timeout_seconds);
  const std::string q(queue);
  for (;;) {
    std::unique_ptr<http_t, HttpCloser> http(httpConnect2(server().c_str(), 0, nullptr, AF_UNSPEC,
                                                          HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr));
    int ended = 0, completed = 0;
    std::string failed;
    if (http) {
      cups_job_t* jobs = nullptr;
      const int n = cupsGetJobs2(http.get(), &jobs, q.c_str(), 0, CUPS_WHICHJOBS_ALL);
      for (int i = 0; i < n; ++i) {
        if (jobs[i].state >= IPP_JSTATE_CANCELED) ++ended;
        if (jobs[i].state == IPP_JSTATE_COMPLETED)
          ++completed;
        else if (jobs[i].state >= IPP_JSTATE_CANCELED)
          failed = "job " + std::to_string(jobs[i].id) + " ended in state " +
                   std::to_string(jobs[i].state);
      }
      cupsFreeJobs(n, jobs);
    }
    if (ended >= count) {
      if (!failed.empty()) {
        error_ = failed + " (see " + (dir_ / "log/error_log").string() + ")";
        return false;
      }
      if (static_cast<int>(job_bytes(queue).size()) >= completed) return true;
    }
    if (Clock::now() > deadline) {
      error_ = "waited in vain for " + std::to_string(count) + " jobs on " + q + " (" +
               std::to_string(ended) + " ended)";
      return false;
    }
    std::this_thread::sleep_for(kPoll);
  }
}

// The CUPS_SERVER prefix points lpadmin and the other tools at this scheduler. On failure, error_
// holds the command and its output.
bool CupsFixture::run(const std::string& command) {
  std::string out;
  const int status = run_command("CUPS_SERVER=" + quote(server()) + " " + command, &out);
  if (status != 0) {
    error_ = command + ": " + out;
    return false;
  }
  return true;
}

// Fails at once if cupsd has exited, with both logs. Otherwise it needs the socket path to exist
// and a connection to succeed within the deadline.
bool CupsFixture::wait_until_answering(double timeout_seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(timeout_seconds);
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error_ = "cupsd ended at once: " + read_file(dir_ / "log/cupsd.out") +
               read_file(dir_ / "log/error_log");
      return false;
    }
    if (access(server().c_str(), F_OK) == 0) {
      std::unique_ptr<http_t, HttpCloser> http(httpConnect2(
          server().c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 1000, nullptr));
      if (http) return true;
    }
    if (Clock::now() > deadline) {
      error_ = "cupsd does not answer on " + server();
      return false;
    }
    std::this_thread::sleep_for(kPoll);
  }
}

// Sends SIGTERM and allows five seconds before SIGKILL and a blocking wait. Since pid_ and
// env_set_ are reset, a second call does nothing.
void CupsFixture::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(kPoll);
    }
    pid_ = -1;
  }
  if (!env_set_) return;
  if (had_server_)
    setenv("CUPS_SERVER", old_server_.c_str(), 1);
  else
    unsetenv("CUPS_SERVER");
  env_set_ = false;
  // libcups reads the restored server setting afresh.
  cupsSetServer(nullptr);
}

}  // namespace testing_support

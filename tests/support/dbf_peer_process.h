// The second process of the lock tests: tests/tools/dbf_peer started with arguments, its
// stdin and stdout on pipes (see that program for the commands it takes). On Windows the
// peer is dbf_peer.exe, started with CreateProcessW.
#pragma once

#if defined(_WIN32)

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/files.h"

namespace testing_support {

class Peer {
 public:
  explicit Peer(const std::vector<std::string>& args) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE child_in = nullptr, child_out = nullptr;
    if (!CreatePipe(&child_in, &to_peer_, &inherit, 0)) return;
    if (!CreatePipe(&from_peer_, &child_out, &inherit, 0)) return;
    SetHandleInformation(to_peer_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(from_peer_, HANDLE_FLAG_INHERIT, 0);
    const std::filesystem::path program =
        platform::path_from_utf8(std::string(SPAJAK_BINARY_DIR) + "/dbf_peer.exe");
    std::wstring command = L"\"" + program.native() + L"\"";
    for (const std::string& a : args)
      command += L" \"" + platform::path_from_utf8(a).native() + L"\"";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = child_in;
    start.hStdOutput = child_out;
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    if (CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &start, &info)) {
      process_ = info.hProcess;
      CloseHandle(info.hThread);
    }
    CloseHandle(child_in);
    CloseHandle(child_out);
  }
  ~Peer() { finish(); }

  bool started() const { return process_ != nullptr; }

  // The peer's next line; "" when it ended without one.
  std::string line() {
    std::string text;
    char c;
    DWORD n = 0;
    while (from_peer_ != nullptr && ReadFile(from_peer_, &c, 1, &n, nullptr) && n == 1) {
      if (c == '\n') return text;
      if (c != '\r') text += c;
    }
    return text;
  }

  void send(const std::string& text) {
    const std::string out = text + "\n";
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(to_peer_, out.data(), static_cast<DWORD>(out.size()), &n, nullptr));
    ASSERT_EQ(n, out.size());
  }

  // Ends the peer at once and waits for it.
  void kill_now() {
    if (process_ != nullptr) TerminateProcess(process_, 137);
    finish();
  }

  // Ends its input (which lets a holding peer exit) and waits; the exit status.
  int finish() {
    if (to_peer_ != nullptr) CloseHandle(to_peer_);
    to_peer_ = nullptr;
    DWORD status = static_cast<DWORD>(-1);
    if (process_ != nullptr) {
      WaitForSingleObject(process_, INFINITE);
      GetExitCodeProcess(process_, &status);
      CloseHandle(process_);
      process_ = nullptr;
    }
    if (from_peer_ != nullptr) CloseHandle(from_peer_);
    from_peer_ = nullptr;
    return static_cast<int>(status);
  }

 private:
  HANDLE process_ = nullptr;
  HANDLE to_peer_ = nullptr;
  HANDLE from_peer_ = nullptr;
};

}  // namespace testing_support

#else

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

extern char** environ;

namespace testing_support {

class Peer {
 public:
  explicit Peer(const std::vector<std::string>& args)
      : Peer(std::string(SPAJAK_BINARY_DIR) + "/dbf_peer", args) {}
  // Another program in the peer's place (such as dbf_peer.exe through scripts/wine-run).
  Peer(std::string program, const std::vector<std::string>& args) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_peer_ = in[1];
    from_peer_ = out[0];
  }
  ~Peer() { finish(); }

  bool started() const { return pid_ > 0; }

  // The peer's next line; "" when it ended without one.
  std::string line() {
    std::string text;
    char c;
    while (::read(from_peer_, &c, 1) == 1) {
      if (c == '\n') return text;
      if (c != '\r') text += c;
    }
    return text;
  }

  void send(const std::string& text) {
    std::string out = text + "\n";
    ASSERT_EQ(::write(to_peer_, out.data(), out.size()), static_cast<ssize_t>(out.size()));
  }

  // Ends the peer at once, as kill -9 does, and waits for it.
  void kill_now() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    finish();
  }

  // Ends its input (which lets a holding peer exit) and waits; the exit status.
  int finish() {
    if (to_peer_ >= 0) ::close(to_peer_);
    to_peer_ = -1;
    int status = -1;
    if (pid_ > 0) {
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    if (from_peer_ >= 0) ::close(from_peer_);
    from_peer_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int to_peer_ = -1;
  int from_peer_ = -1;
};

}  // namespace testing_support

#endif

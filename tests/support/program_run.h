// The one way tests run the program: in a folder of its own, with standard
// output and error in stdout.txt and stderr.txt there. run_program_in runs it
// to its end as a user would, under a chosen environment, and returns its
// exit code and output; spawn_in starts it as a child process that a test can
// signal, kill or wait for.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/missing_tool.h"
#include "support/scoped_temp_dir.h"

namespace ondara::testing {

struct ProgramOutput {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// How a run is started: as the current user, or without privileges, so that
// file permissions apply to it even when the tests run as root.
enum class RunAs { current_user, unprivileged };

// Runs the program in dir with args (shell words), the environment changed
// by env (arguments of env(1), such as "LC_ALL=C.UTF-8 -u LANGUAGE"). An
// unprivileged run under root is a copy of the executable in dir (the build
// tree may be closed to other users), started as user and group 65534
// through setpriv(1) with dir opened to everyone.
inline ProgramOutput run_program_in(const std::filesystem::path& dir, const std::string& env,
                                    const std::string& args, RunAs as = RunAs::current_user) {
  std::string exe = ONDARA16_EXE;
  std::string prefix;
  if (as == RunAs::unprivileged && geteuid() == 0) {
    namespace fs = std::filesystem;
    fs::copy_file(exe, dir / "ondara16-copy", fs::copy_options::overwrite_existing);
    fs::permissions(dir, fs::perms::all);
    exe = (dir / "ondara16-copy").string();
    prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  const std::string command = "cd '" + dir.string() + "' && env " + env + " " + prefix + "'" + exe +
                              "' " + args + " > stdout.txt 2> stderr.txt";
  const int status = std::system(command.c_str());
  ProgramOutput output;
  EXPECT_TRUE(WIFEXITED(status)) << command;
  output.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  output.out = read_bytes((dir / "stdout.txt").string());
  output.err = read_bytes((dir / "stderr.txt").string());
  return output;
}

// Starts the executable at exe with args in folder dir; returns its pid
// (-1 when fork failed).
inline pid_t spawn_in(const std::string& dir, const std::string& exe,
                      const std::vector<std::string>& args) {
  std::vector<std::string> copies;
  copies.push_back(exe);
  copies.insert(copies.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The child: only async-signal-safe calls until exec.
  if (chdir(dir.c_str()) != 0) _exit(126);
  const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
  execv(argv[0], argv.data());
  _exit(127);
}

// Waits for the child and returns its wait status.
inline int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// The exit code of a wait status, or 1000 + the signal that ended it.
inline int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
  return -1;
}

// Whether the build compiled the message catalogs beside the program (the
// gettext tools were found); without them every run prints the Spanish
// texts of the code in Windows-1252, whatever the locale.
inline bool catalogs_built() {
  return std::filesystem::exists(std::filesystem::path(ONDARA16_EXE).parent_path() / "locale" /
                                 "en" / "LC_MESSAGES" / "ondara16.mo");
}

// Skips the calling test when the catalogs were not built (fails it under
// the full test command).
#define ONDARA16_SKIP_WITHOUT_CATALOGS()                             \
  if (!::ondara::testing::catalogs_built())                          \
  ONDARA16_MISSING_TOOL(                                             \
      "the message catalogs were not built (the gettext tools were " \
      "missing when configuring; Debian: apt-get install gettext)")

// The example configuration of the repository, with replace applied to its
// text (the first occurrence of each pair's first text by its second).
inline std::string example_configuration_with(
    std::initializer_list<std::pair<std::string, std::string>> replace) {
  std::string text = read_bytes(
      (std::filesystem::path(ONDARA16_SOURCE_DIR) / "examples" / "Ondara16.ini").string());
  for (const auto& [from, to] : replace) {
    const size_t at = text.find(from);
    if (at == std::string::npos) {
      ADD_FAILURE() << "the example configuration has no '" << from << "'";
      continue;
    }
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace ondara::testing

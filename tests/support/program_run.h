// The installed-style executable run as a user runs it, in a folder of its
// own, under a chosen environment: its exit code, standard output and error.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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

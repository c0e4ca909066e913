// Long runs of the executable: bounded, interrupted, killed and resumed runs
// must end exactly as the uninterrupted run, and unusable checkpoints must
// be refused without touching anything.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace fs = std::filesystem;

namespace ondara {
namespace {

using testing::exit_code_of;
using testing::read_bytes;
using testing::spawn_in;
using testing::wait_for;
using testing::write_bytes;

const fs::path kSource = ONDARA16_SOURCE_DIR;

std::vector<std::string> split_args(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> args;
  for (std::string a; in >> a;) args.push_back(a);
  return args;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The "step" of a log line.
uint64_t step_of(const std::string& line) {
  const size_t at = line.find("\"step\":");
  return at == std::string::npos ? 0 : std::stoull(line.substr(at + 7));
}

bool is_start(const std::string& line) {
  return line.rfind("{\"event\":\"start\",", 0) == 0;
}

bool is_marker(const std::string& line) {
  return line.find("\"event\":\"stopped\"") != std::string::npos ||
         line.find("\"event\":\"resumed\"") != std::string::npos || is_start(line);
}

// A log without the "start" line that each run writes first.
std::string without_start(const std::string& log) {
  std::string out;
  for (const std::string& line : lines_of(log))
    if (!is_start(line)) out += line + "\n";
  return out;
}

// The lines of an uninterrupted log after step `after`.
std::vector<std::string> lines_after(const std::string& log, uint64_t after) {
  std::vector<std::string> out;
  for (const std::string& line : lines_of(log))
    if (step_of(line) > after) out.push_back(line);
  return out;
}

// The lines that the last resumed run appended, after its "resumed" line.
std::vector<std::string> resumed_part(const std::string& log) {
  const std::vector<std::string> lines = lines_of(log);
  size_t start = lines.size();
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find("\"event\":\"resumed\"") != std::string::npos) start = i + 1;
  return std::vector<std::string>(lines.begin() + static_cast<long>(start), lines.end());
}

// A log with its stop and resume markers taken out.
std::string without_markers(const std::string& log) {
  std::string out;
  for (const std::string& line : lines_of(log))
    if (!is_marker(line)) out += line + "\n";
  return out;
}

// A working folder holding one configuration.
class Folder {
 public:
  explicit Folder(const fs::path& ini) { fs::copy_file(ini, dir_.path() / "Ondara16.ini"); }
  std::string path(const std::string& name) const { return dir_.file(name); }
  std::string read(const std::string& name) const { return read_bytes(path(name)); }
  bool has(const std::string& name) const { return fs::exists(dir_.path() / name); }
  // Runs the program to its end; returns its exit code.
  int run(const std::string& args) {
    return exit_code_of(wait_for(spawn_in(dir_.path().string(), ONDARA16_EXE, split_args(args))));
  }
  pid_t start(const std::string& args) {
    return spawn_in(dir_.path().string(), ONDARA16_EXE, split_args(args));
  }
  // Copies name from another folder.
  void take(const Folder& from, const std::string& name) {
    fs::copy_file(from.path(name), path(name), fs::copy_options::overwrite_existing);
  }

 private:
  testing::ScopedTempDir dir_;
};

// A reference case that completes in some ten thousand steps.
struct Reference {
  fs::path ini;
  std::string seed;
  std::string results;  // of the uninterrupted run
  std::string log;
  uint64_t last_step = 0;
};

// The uninterrupted seeded run of a configuration.
Reference reference_run(const fs::path& ini, const std::string& seed) {
  Reference r;
  r.ini = ini;
  r.seed = seed;
  Folder f(r.ini);
  EXPECT_EQ(f.run("--seed " + r.seed + " --log log.jsonl"), 1);
  r.results = f.read("resultados.txt");
  r.log = without_start(f.read("log.jsonl"));
  r.last_step = step_of(lines_of(r.log).back());
  return r;
}

// The run of an end-to-end case folder.
Reference reference(const std::string& name) {
  const fs::path dir = kSource / "tests" / "e2e" / "cases" / name;
  std::string seed = read_bytes((dir / "seed").string());
  while (!seed.empty() && (seed.back() == '\n' || seed.back() == '\r')) seed.pop_back();
  return reference_run(dir / "Ondara16.ini", seed);
}

const Reference& g03() {
  static const Reference r = reference("g-03");
  return r;
}

// Stops at step k with a checkpoint, resumes, and checks the end against the
// uninterrupted run: the results file byte for byte, the resumed lines equal
// to the uninterrupted lines after k, the whole log equal apart from the
// stop and resume markers.
void expect_stop_and_resume_at(const Reference& ref, uint64_t k, const std::string& resume_extra) {
  SCOPED_TRACE("stopped at step " + std::to_string(k));
  Folder f(ref.ini);
  ASSERT_EQ(f.run("--seed " + ref.seed + " --log log.jsonl --checkpoint cp --max-steps " +
                  std::to_string(k)),
            3);
  const std::vector<std::string> stopped = lines_of(f.read("log.jsonl"));
  ASSERT_FALSE(stopped.empty());
  EXPECT_EQ(stopped.back(), "{\"event\":\"stopped\",\"step\":" + std::to_string(k) + "}");
  EXPECT_EQ(f.read("resultados.txt"), ref.results.substr(0, f.read("resultados.txt").size()));
  EXPECT_EQ(f.read("resultados.txt").find("PosY"), std::string::npos);

  ASSERT_EQ(f.run("--resume cp --log log.jsonl" + resume_extra), 1) << f.read("stderr.txt");
  EXPECT_EQ(f.read("resultados.txt"), ref.results);
  EXPECT_EQ(resumed_part(f.read("log.jsonl")), lines_after(ref.log, k));
  EXPECT_EQ(without_markers(f.read("log.jsonl")), ref.log);
}

TEST(LongRun, StoppedAtSeveralStepsAndResumedEndsAsTheUninterruptedRun) {
  const Reference& ref = g03();
  const std::vector<std::string> champions = lines_of(ref.log);
  ASSERT_GT(champions.size(), 12u);
  // The first step; right after a replacement and its reseed, and the step
  // after it; the middle; the step before completion.
  const uint64_t tenth = step_of(champions[9]);
  for (const uint64_t k : {uint64_t{1}, step_of(champions[0]), tenth, tenth + 1, ref.last_step / 2,
                           ref.last_step - 1}) {
    expect_stop_and_resume_at(ref, k, "");
  }
  // Repeating the checkpoint's own seed is accepted.
  expect_stop_and_resume_at(ref, 777, " --seed " + ref.seed);
}

TEST(LongRun, AnotherReferenceCaseResumes) {
  const Reference ref = reference("g-02");
  expect_stop_and_resume_at(ref, ref.last_step / 3, "");
}

// The example configuration searched to completion with seed 1, stopped
// early, after its 50th champion and late.
TEST(LongRun, ExampleConfigurationResumesToTheSameCompletion) {
  const Reference ref = reference_run(kSource / "examples" / "Ondara16.ini", "1");
  const std::vector<std::string> lines = lines_of(ref.log);
  ASSERT_GT(lines.size(), 50u);
  for (const uint64_t k : {uint64_t{1000}, step_of(lines[49]), ref.last_step - ref.last_step / 8}) {
    expect_stop_and_resume_at(ref, k, "");
  }
}

TEST(LongRun, ResumingTwiceFromOneCheckpointGivesTheSameResult) {
  const Reference& ref = g03();
  Folder first(ref.ini);
  ASSERT_EQ(first.run("--seed " + ref.seed + " --log log.jsonl --checkpoint cp --max-steps 9000"),
            3);
  Folder second(ref.ini);
  second.take(first, "cp");
  second.take(first, "log.jsonl");
  second.take(first, "resultados.txt");
  const std::string checkpoint = first.read("cp");
  // The first resume also keeps checkpointing into the file it resumed from.
  ASSERT_EQ(first.run("--resume cp --checkpoint cp --log log.jsonl"), 1);
  ASSERT_EQ(second.run("--resume cp --checkpoint other --log log.jsonl"), 1);
  EXPECT_EQ(first.read("resultados.txt"), ref.results);
  EXPECT_EQ(second.read("resultados.txt"), ref.results);
  EXPECT_EQ(first.read("log.jsonl"), second.read("log.jsonl"));
  // With --checkpoint naming another file the resumed one is left alone.
  EXPECT_EQ(second.read("cp"), checkpoint);
  EXPECT_TRUE(second.has("other"));
}

// --resume FILE alone keeps FILE current: a bounded resume leaves it at its
// own stop, so the next resume goes on from there instead of starting over.
TEST(LongRun, ResumeKeepsItsCheckpointCurrent) {
  const Reference& ref = g03();
  Folder f(ref.ini);
  ASSERT_EQ(f.run("--seed " + ref.seed + " --checkpoint cp --max-steps 3000"), 3);
  ASSERT_EQ(f.run("--resume cp --max-steps 6000"), 3);
  EXPECT_NE(f.read("stderr.txt").find("ondara16: punto de control del paso 6000 escrito en 'cp'"),
            std::string::npos)
      << f.read("stderr.txt");
  ASSERT_EQ(f.run("--resume cp --log log.jsonl --max-steps 6001"), 3);
  EXPECT_NE(f.read("log.jsonl").find("{\"event\":\"resumed\",\"step\":6000}\n"), std::string::npos)
      << f.read("log.jsonl");
  ASSERT_EQ(f.run("--resume cp --log log.jsonl"), 1);
  EXPECT_EQ(f.read("resultados.txt"), ref.results);
}

TEST(LongRun, ChainOfBoundedResumes) {
  const Reference& ref = g03();
  Folder f(ref.ini);
  ASSERT_EQ(f.run("--seed " + ref.seed + " --log log.jsonl --checkpoint cp --max-steps 4000"), 3);
  // --max-steps counts from the start of the search, across resumes.
  ASSERT_EQ(f.run("--resume cp --checkpoint cp --log log.jsonl --max-steps 11000"), 3);
  EXPECT_EQ(lines_of(f.read("log.jsonl")).back(), "{\"event\":\"stopped\",\"step\":11000}");
  ASSERT_EQ(f.run("--resume cp --checkpoint cp --log log.jsonl --max-steps 20000"), 3);
  ASSERT_EQ(f.run("--resume cp --checkpoint cp --log log.jsonl"), 1);
  EXPECT_EQ(f.read("resultados.txt"), ref.results);
  EXPECT_EQ(without_markers(f.read("log.jsonl")), ref.log);
}

// Killed at any moment while checkpoints are written as often as possible,
// the checkpoint is absent or whole, and resuming it ends as the
// uninterrupted run.
TEST(LongRun, KilledWhileCheckpointingLeavesAResumableCheckpoint) {
  const Reference& ref = g03();
  int resumed = 0;
  for (const int delay_ms : {0, 1, 3, 7, 15, 30, 60, 100, 160, 250}) {
    SCOPED_TRACE("killed after " + std::to_string(delay_ms) + " ms");
    Folder f(ref.ini);
    const pid_t pid =
        f.start("--seed " + ref.seed + " --log log.jsonl --checkpoint cp --checkpoint-interval 0");
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    kill(pid, SIGKILL);
    const int status = wait_for(pid);
    if (!f.has("cp")) {
      EXPECT_EQ(exit_code_of(status), 1000 + SIGKILL) << "a finished run leaves its checkpoint";
      continue;
    }
    if (exit_code_of(status) == 1) {
      // It completed before the kill: its champions are kept, and a resume
      // from its last checkpoint, from before completion, is refused.
      EXPECT_EQ(f.read("resultados.txt"), ref.results);
      EXPECT_EQ(f.run("--resume cp --log log.jsonl"), 5);
      EXPECT_EQ(f.read("resultados.txt"), ref.results);
      continue;
    }
    const int code = f.run("--resume cp --log log.jsonl");
    ASSERT_EQ(code, 1) << f.read("stderr.txt");
    EXPECT_EQ(f.read("resultados.txt"), ref.results);
    const std::vector<std::string> appended = resumed_part(f.read("log.jsonl"));
    const std::vector<std::string> lines = lines_of(f.read("log.jsonl"));
    uint64_t from = 0;
    for (const std::string& line : lines)
      if (line.find("\"event\":\"resumed\"") != std::string::npos) from = step_of(line);
    EXPECT_EQ(appended, lines_after(ref.log, from));
    ++resumed;
  }
  EXPECT_GT(resumed, 0);
}

// A checkpoint of the reference case at step 5000 and the files beside it.
struct Refused {
  const char* what;
  void (*spoil)(Folder&);
  const char* reason;
};

void set_le32(std::string& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
}

// Recomputes the FNV-1a 64 checksum at the end, as a writer of another
// version would.
void reseal(std::string& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < bytes.size() - 8; ++i) {
    h ^= static_cast<uint8_t>(bytes[i]);
    h *= 1099511628211ull;
  }
  for (int i = 0; i < 8; ++i) bytes[bytes.size() - 8 + i] = static_cast<char>(h >> (8 * i));
}

TEST(LongRun, UnusableCheckpointsAreRefusedAndTouchNothing) {
  const Reference& ref = g03();
  const Refused cases[] = {
      {"damaged",
       [](Folder& f) {
         std::string b = f.read("cp");
         b[b.size() / 2] ^= 0x20;
         write_bytes(f.path("cp"), b);
       },
       "est\xE1 da\xF1"
       "ado (la suma de control no coincide)"},
      {"truncated",
       [](Folder& f) {
         std::string b = f.read("cp");
         write_bytes(f.path("cp"), b.substr(0, b.size() - 100));
       },
       "est\xE1 truncado"},
      {"another version",
       [](Folder& f) {
         std::string b = f.read("cp");
         set_le32(b, 8, 3);
         reseal(b);
         write_bytes(f.path("cp"), b);
       },
       "tiene la versi\xF3n de formato 3; este programa lee las versiones 1 a 2"},
      {"another configuration",
       [](Folder& f) {
         std::string ini = f.read("Ondara16.ini");
         const size_t at = ini.find("iNumCiclos = 10;");
         ini.replace(at, 16, "iNumCiclos = 11;");
         write_bytes(f.path("Ondara16.ini"), ini);
       },
       "se escribi\xF3 para otra configuraci\xF3n: iNumCiclos es 10 en el punto de control y 11 "
       "en la configuraci\xF3n\n"},
      {"another seed", [](Folder& f) { write_bytes(f.path("args"), "--seed 1"); },
       "contin\xFA"
       "a la b\xFAsqueda de --seed 256, no la de --seed 1"},
      {"not a checkpoint", [](Folder& f) { write_bytes(f.path("cp"), f.read("Ondara16.ini")); },
       "no es un punto de control de este programa"},
      {"missing", [](Folder& f) { fs::remove(f.path("cp")); }, "no se puede abrir: no existe ("},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f(ref.ini);
    ASSERT_EQ(f.run("--seed " + ref.seed + " --log log.jsonl --checkpoint cp --max-steps 5000"), 3);
    c.spoil(f);
    const std::string results = f.read("resultados.txt");
    const std::string log = f.read("log.jsonl");
    const std::string checkpoint = f.has("cp") ? f.read("cp") : "<none>";
    std::string extra;
    if (f.has("args")) extra.append(" ").append(f.read("args"));
    EXPECT_EQ(f.run("--resume cp --checkpoint cp --log log.jsonl" + extra), 5);
    EXPECT_NE(f.read("stderr.txt")
                  .find("ondara16: no se puede continuar desde 'cp': " + std::string(c.reason)),
              std::string::npos)
        << f.read("stderr.txt");
    EXPECT_EQ(f.read("resultados.txt"), results);
    EXPECT_EQ(f.read("log.jsonl"), log);
    EXPECT_EQ(f.has("cp") ? f.read("cp") : "<none>", checkpoint);
    EXPECT_FALSE(f.has("cp.tmp"));
    // A log that does not exist yet is not created either.
    EXPECT_EQ(f.run("--resume cp --log other.jsonl" + extra), 5);
    EXPECT_FALSE(f.has("other.jsonl"));
  }
}

// A configuration whose search never completes: an error of 0 in phases
// 1 to 3 and 5 to 8 would need a float result equal to the double
// E(X) sin(y_k), which none of these targets is.
fs::path endless_ini(const Folder& f) {
  std::string ini = read_bytes((kSource / "examples" / "Ondara16.ini").string());
  const size_t at = ini.find("fMaximoError = 5.0;");
  ini.replace(at, 19, "fMaximoError = 0;");
  write_bytes(f.path("endless.ini"), ini);
  return f.path("endless.ini");
}

// Whether text holds the summary line of phase k of a champion:
// "  phase k: error E, N instruction(s)".
bool is_summary_line(const std::string& text, int k) {
  const std::string head = "  fase " + std::to_string(k) + ": error ";
  const size_t at = text.find(head);
  if (at == std::string::npos) return false;
  const std::string line = text.substr(at, text.find('\n', at) - at);
  float error = 0;
  unsigned count = 0;
  char word[32] = "";
  const std::string form = head + "%f, %u %31s";
  if (std::sscanf(line.c_str(), form.c_str(), &error, &count, word) != 3) return false;
  return std::string(word) == (count == 1 ? "instrucci\xF3n" : "instrucciones");
}

// Whether a line has the form "h:mm:ss  step S  R/s  solved n/9" followed by
// nine errors, each a number or "-".
bool is_progress_line(const std::string& line) {
  unsigned h = 0, m = 0, sec = 0, solved = 0;
  unsigned long long step = 0, rate = 0;
  int end = 0;
  if (std::sscanf(line.c_str(), "%u:%2u:%2u  paso %llu  %llu/s  resueltas %u/9%n", &h, &m, &sec,
                  &step, &rate, &solved, &end) != 6 ||
      solved > 9 || line.compare(static_cast<size_t>(end), 2, "  ") != 0) {
    return false;
  }
  std::istringstream rest(line.substr(static_cast<size_t>(end)));
  int errors = 0;
  for (std::string e; rest >> e; ++errors) {
    if (e == "-") continue;
    char* stop = nullptr;
    std::strtod(e.c_str(), &stop);
    if (stop == e.c_str() || *stop != '\0') return false;
  }
  return errors == 9 && line.find("   ") == std::string::npos;
}

// Waits until the file has at least one line (the search loop has begun).
bool wait_for_line(const Folder& f, const std::string& name) {
  for (int i = 0; i < 2000; ++i) {
    if (f.read(name).find('\n') != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(LongRun, SignalsStopCleanlyWithSummaryAndCheckpoint) {
  struct Case {
    int signal;
    int code;
    const char* name;
  };
  for (const Case& c : {Case{SIGINT, 130, "SIGINT"}, Case{SIGTERM, 143, "SIGTERM"}}) {
    SCOPED_TRACE(c.name);
    Folder f(kSource / "examples" / "Ondara16.ini");
    const std::string ini = endless_ini(f).string();
    const pid_t pid = f.start("--config " + ini + " --seed 4 --log log.jsonl --checkpoint cp");
    ASSERT_TRUE(wait_for_line(f, "log.jsonl"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(pid, c.signal);
    EXPECT_EQ(exit_code_of(wait_for(pid)), c.code);
    const std::string last = lines_of(f.read("log.jsonl")).back();
    const uint64_t step = step_of(last);
    EXPECT_EQ(last, "{\"event\":\"stopped\",\"step\":" + std::to_string(step) + ",\"reason\":\"" +
                        c.name + "\"}");
    const std::string err = f.read("stderr.txt");
    EXPECT_NE(err.find(std::string("ondara16: detenida por ") + c.name + " tras el paso " +
                       std::to_string(step) + ";"),
              std::string::npos)
        << err;
    EXPECT_TRUE(is_summary_line(err, 0)) << err;
    EXPECT_NE(err.find("punto de control del paso " + std::to_string(step) + " escrito en 'cp'"),
              std::string::npos)
        << err;

    // The checkpoint continues the run: the same log as a run bounded at the
    // same number of steps.
    const uint64_t bound = step + 3000;
    ASSERT_EQ(f.run("--config " + ini + " --resume cp --log log.jsonl --max-steps " +
                    std::to_string(bound)),
              3);
    Folder whole(kSource / "examples" / "Ondara16.ini");
    ASSERT_EQ(whole.run("--config " + ini + " --seed 4 --log log.jsonl --max-steps " +
                        std::to_string(bound)),
              3);
    EXPECT_EQ(without_markers(f.read("log.jsonl")), without_markers(whole.read("log.jsonl")));
  }
}

// Seeded by the clock, the example finds a champion at nearly every early
// step and waits for the next second after each: --progress says so once,
// naming --seed; a seeded run of the same length does not wait or say so.
TEST(LongRun, ProgressTellsThatTheClockModeWaitsForEachChampion) {
  Folder f(kSource / "examples" / "Ondara16.ini");
  EXPECT_EQ(f.run("--progress --max-seconds 2.5"), 3);
  const std::string notice =
      "ondara16: sin --seed, cada campe\xF3n nuevo espera al segundo siguiente del reloj (uno "
      "por segundo como mucho); con --seed N la b\xFAsqueda no espera\n";
  const std::string err = f.read("stderr.txt");
  EXPECT_NE(err.find(notice), std::string::npos) << err;
  EXPECT_EQ(err.find(notice), err.rfind(notice)) << err;

  EXPECT_EQ(f.run("--seed 4 --progress --max-seconds 2.5 --max-steps 2000"), 3);
  EXPECT_EQ(f.read("stderr.txt").find("espera al segundo"), std::string::npos)
      << f.read("stderr.txt");
}

// A signal ignored when the program starts stays ignored: under nohup
// (SIGHUP ignored) or as a script's background job (SIGINT ignored) the run
// goes on to its own end; SIGTERM, not ignored, still stops it.
TEST(LongRun, SignalsIgnoredAtStartStayIgnored) {
  Folder f(kSource / "examples" / "Ondara16.ini");
  const std::string ini = endless_ini(f).string();
  const std::string command = std::string("trap '' HUP INT; exec '") + ONDARA16_EXE +
                              "' --config '" + ini + "' --seed 4 --log log.jsonl --max-seconds 1";
  const pid_t pid = testing::spawn_in(f.path(""), "/bin/sh", {"-c", command});
  ASSERT_TRUE(wait_for_line(f, "log.jsonl"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(pid, SIGHUP);
  kill(pid, SIGINT);
  EXPECT_EQ(exit_code_of(wait_for(pid)), 3);
  const std::string last = lines_of(f.read("log.jsonl")).back();
  EXPECT_EQ(last, "{\"event\":\"stopped\",\"step\":" + std::to_string(step_of(last)) +
                      ",\"reason\":\"max-seconds\"}");

  const std::string stoppable = std::string("trap '' HUP INT; exec '") + ONDARA16_EXE +
                                "' --config '" + ini + "' --seed 4 --log log2.jsonl";
  const pid_t second = testing::spawn_in(f.path(""), "/bin/sh", {"-c", stoppable});
  ASSERT_TRUE(wait_for_line(f, "log2.jsonl"));
  kill(second, SIGTERM);
  EXPECT_EQ(exit_code_of(wait_for(second)), 143);
}

// A checkpoint is not written at completion, so the last one of a
// completed search is from before it: resuming it would recreate the
// results file and lose its champions. It is refused, the file untouched;
// with the file moved away, the resumed search completes again with the
// same champions.
TEST(LongRun, AResumeAfterCompletionLeavesTheChampionsAlone) {
  Folder f(kSource / "examples" / "Ondara16.ini");
  ASSERT_EQ(f.run("--seed 1 --checkpoint cp --checkpoint-interval 0"), 1);
  const std::string champions = f.read("resultados.txt");
  ASSERT_NE(champions.find("PosY: 8*PI/8"), std::string::npos) << champions;
  ASSERT_TRUE(f.has("cp"));

  EXPECT_EQ(f.run("--resume cp --max-steps 1"), 5);
  EXPECT_EQ(f.read("resultados.txt"), champions);
  const std::string err = f.read("stderr.txt");
  EXPECT_NE(err.find("el archivo de resultados 'resultados.txt' ya tiene los campeones"),
            std::string::npos)
      << err;

  fs::rename(f.path("resultados.txt"), f.path("kept.txt"));
  EXPECT_EQ(f.run("--resume cp"), 1);
  EXPECT_EQ(f.read("resultados.txt"), champions);
}

// A stop signal during start-up (here while the log, a named pipe, waits
// for its reader) stops the run as the signal would at a step boundary,
// with nothing written: no checkpoint, no results file.
TEST(LongRun, ASignalDuringStartUpStopsBeforeAnythingIsWritten) {
  Folder f(kSource / "examples" / "Ondara16.ini");
  ASSERT_EQ(mkfifo(f.path("log.fifo").c_str(), 0600), 0);
  const pid_t pid = f.start("--seed 1 --log log.fifo --checkpoint cp");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(pid, SIGINT);
  EXPECT_EQ(exit_code_of(wait_for(pid)), 130);
  EXPECT_NE(f.read("stderr.txt").find("'log.fifo'"), std::string::npos) << f.read("stderr.txt");
  EXPECT_FALSE(f.has("cp"));
  EXPECT_FALSE(f.has("resultados.txt"));
}

// A stop signal that comes while a log line waits for room in a pipe
// interrupts that write, which is carried on: once the reader reads, the
// log holds every line whole, ending with the stop, and no write failed.
TEST(LongRun, ASignalDuringABlockedLogWriteLeavesTheLogWhole) {
  Folder f(kSource / "examples" / "Ondara16.ini");
  std::string ini = read_bytes(endless_ini(f).string());
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"iNumInstMin = 1;", "iNumInstMin = 60;"},
        {"iNumInstMax = 10;", "iNumInstMax = 67;"}}) {
    const size_t at = ini.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    ini.replace(at, from.size(), to);
  }
  write_bytes(f.path("long.ini"), ini);
  ASSERT_EQ(mkfifo(f.path("log.fifo").c_str(), 0600), 0);
  const pid_t pid = f.start("--config long.ini --seed 1 --log log.fifo");
  const int reader = ::open(f.path("log.fifo").c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  // Nothing is read until the pipe has long been full.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(pid, SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::string log;
  char block[65536];
  for (ssize_t n; (n = ::read(reader, block, sizeof block)) > 0;) log.append(block, n);
  ::close(reader);
  EXPECT_EQ(exit_code_of(wait_for(pid)), 130);
  const std::vector<std::string> lines = lines_of(log);
  ASSERT_GT(lines.size(), 20u);
  EXPECT_EQ(log.back(), '\n');
  for (const std::string& line : lines) {
    EXPECT_EQ(line.front(), '{') << line.substr(0, 80);
    EXPECT_EQ(line.back(), '}') << line.substr(line.size() > 80 ? line.size() - 80 : 0);
  }
  EXPECT_EQ(lines.back(), "{\"event\":\"stopped\",\"step\":" +
                              std::to_string(step_of(lines.back())) + ",\"reason\":\"SIGINT\"}");
  EXPECT_EQ(f.read("stderr.txt").find("registro"), std::string::npos) << f.read("stderr.txt");
}

TEST(LongRun, MaxSecondsStopsOnWallTime) {
  Folder f(kSource / "examples" / "Ondara16.ini");
  const std::string ini = endless_ini(f).string();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(
      f.run("--config " + ini + " --seed 2 --log log.jsonl --checkpoint cp --max-seconds 0.4"), 3);
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_GE(took, 0.4);
  EXPECT_LT(took, 3.0);
  const std::string last = lines_of(f.read("log.jsonl")).back();
  EXPECT_EQ(last, "{\"event\":\"stopped\",\"step\":" + std::to_string(step_of(last)) +
                      ",\"reason\":\"max-seconds\"}");
  EXPECT_GT(step_of(last), 0u);
  // A stop by a bound says so as a signal does.
  const std::string err = f.read("stderr.txt");
  EXPECT_EQ(err.rfind("ondara16: detenida por --max-seconds tras el paso " +
                          std::to_string(step_of(last)) + ";",
                      0),
            0u)
      << err;
  EXPECT_TRUE(is_summary_line(err, 0)) << err;
  EXPECT_NE(
      err.find("punto de control del paso " + std::to_string(step_of(last)) + " escrito en 'cp'\n"),
      std::string::npos)
      << err;
  // The checkpoint is of the stopping step.
  ASSERT_EQ(f.run("--config " + ini + " --resume cp --log log.jsonl --max-steps " +
                  std::to_string(step_of(last) + 1)),
            3);
  const std::vector<std::string> lines = lines_of(f.read("log.jsonl"));
  EXPECT_EQ(lines[lines.size() - 2],
            "{\"event\":\"resumed\",\"step\":" + std::to_string(step_of(last)) + "}");
}

TEST(LongRun, ClockModeCheckpointResumesWithClockSeeds) {
  // With a cycle limit of 0 every run fails at its first fetch: no candidate
  // qualifies, so nothing waits for the clock after start-up.
  Folder f(kSource / "examples" / "Ondara16.ini");
  std::string ini = f.read("Ondara16.ini");
  ini.replace(ini.find("iNumCiclos = 200;"), 17, "iNumCiclos = 0;");
  write_bytes(f.path("Ondara16.ini"), ini);
  ASSERT_EQ(f.run("--log log.jsonl --checkpoint cp --max-steps 300"), 3);
  EXPECT_EQ(f.run("--resume cp --seed 3 --log log.jsonl"), 5);
  EXPECT_NE(f.read("stderr.txt").find("una b\xFAsqueda sembrada por el reloj"), std::string::npos)
      << f.read("stderr.txt");
  ASSERT_EQ(f.run("--resume cp --checkpoint cp --log log.jsonl --max-steps 600"), 3);
  const std::vector<std::string> lines = lines_of(without_start(f.read("log.jsonl")));
  // The refused resume added nothing.
  ASSERT_EQ(lines.size(), 3u) << f.read("log.jsonl");
  EXPECT_EQ(lines[0], "{\"event\":\"stopped\",\"step\":300}");
  EXPECT_EQ(lines[1], "{\"event\":\"resumed\",\"step\":300}");
  EXPECT_EQ(lines[2], "{\"event\":\"stopped\",\"step\":600}");
}

TEST(LongRun, ProgressGoesToStandardErrorAndChangesNothingElse) {
  Folder with(kSource / "examples" / "Ondara16.ini");
  Folder without(kSource / "examples" / "Ondara16.ini");
  ASSERT_EQ(with.run("--seed 3 --log log.jsonl --progress --max-steps 30000"), 3);
  ASSERT_EQ(without.run("--seed 3 --log log.jsonl --max-steps 30000"), 3);
  EXPECT_EQ(with.read("log.jsonl"), without.read("log.jsonl"));
  EXPECT_EQ(with.read("resultados.txt"), without.read("resultados.txt"));
  EXPECT_EQ(with.read("stdout.txt"), without.read("stdout.txt"));
  // Standard error is a file here: plain lines, the first at once, the last
  // at the stop; then the summary of the stop, as without --progress.
  const std::string err = with.read("stderr.txt");
  const size_t summary = err.find("ondara16: detenida por --max-steps tras el paso 30000;");
  ASSERT_NE(summary, std::string::npos) << err;
  EXPECT_EQ(err.substr(summary), without.read("stderr.txt"));
  EXPECT_TRUE(is_summary_line(without.read("stderr.txt"), 0)) << without.read("stderr.txt");
  const std::vector<std::string> lines = lines_of(err.substr(0, summary));
  ASSERT_GE(lines.size(), 2u);
  for (const std::string& line : lines) EXPECT_TRUE(is_progress_line(line)) << line;
  EXPECT_EQ(lines.front().rfind("0:00:00  paso 0  ", 0), 0u) << lines.front();
  EXPECT_NE(lines.back().find("  paso 30000  "), std::string::npos) << lines.back();
}

TEST(LongRun, WithoutOptionsASignalEndsTheProgramAsUsual) {
  Folder f(kSource / "examples" / "Ondara16.ini");
  write_bytes(f.path("Ondara16.ini"), read_bytes(endless_ini(f).string()));
  const pid_t pid = f.start("");
  ASSERT_TRUE(wait_for_line(f, "stdout.txt"));  // the banner: the program has begun
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // past the first reseed
  kill(pid, SIGINT);
  EXPECT_EQ(exit_code_of(wait_for(pid)), 1000 + SIGINT);
  EXPECT_EQ(f.read("stderr.txt"), "");
}

TEST(LongRun, CheckpointThatCannotBeWrittenIsAUsageError) {
  Folder f(g03().ini);
  EXPECT_EQ(f.run("--seed 1 --checkpoint no/such/folder/cp --max-steps 10"), 2);
  EXPECT_NE(
      f.read("stderr.txt").find("no se puede escribir el punto de control 'no/such/folder/cp'"),
      std::string::npos)
      << f.read("stderr.txt");
  EXPECT_FALSE(f.has("resultados.txt"));
}

}  // namespace
}  // namespace ondara

/*
 * Checks parse_options against command lines written as lists of strings. The parse helper turns
 * such a list into argc and argv, runs the parser on the caller's Options and hands back the
 * result together with what was written to the error stream. Two tables cover acceptance and
 * refusal, the first by a fragment of the message and the second by its full text. The remaining
 * tests read the fields left in Options, including what stays at its default.
 */
#include "driver/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_stream.h"

namespace ondara {
namespace {

// args leaves out the program name, which parse() puts in front. message is not looked at when ok
// is true, so accepted rows carry an empty string.
struct OptionCase {
  std::vector<std::string> args;
  bool ok;
  const char* message;  // a part of the error message, when not ok
};

// options is passed on without a reset, so a caller can run two command lines into the same
// object. err is overwritten on success as well as on failure.
ParseResult parse(const std::vector<std::string>& args, Options& options, std::string& err) {
  std::vector<char*> argv;
  // A writable array, because argv holds char* and a string literal does not convert to that.
  static char name[] = "ondara16";
  argv.push_back(name);
  // args is const, so its strings give no mutable char*. The pointers taken below lead into these
  // copies: the vector must not grow afterwards, and the loop needs a reference, since a by-value
  // copy would die at once. The copies end with this function, so the paths that tests read later
  // cannot be pointers into argv.
  std::vector<std::string> copies = args;
  for (auto& a : copies) argv.push_back(a.data());
  testing::MemoryStream stream;
  // The count includes the program name. No null pointer closes argv here, so the count is what
  // bounds it.
  const ParseResult result =
      parse_options(static_cast<int>(argv.size()), argv.data(), options, stream.stream());
  err = stream.text();
  return result;
}

TEST(Options, TableOfCommandLines) {
  // Many rows sit on either side of a limit. 4294967295 is 2^32 - 1 and passes, one more fails;
  // 42949672959 is 10 * 2^32 - 1, which cut to 32 bits would look like the valid 4294967295. For
  // --max-steps the last accepted value, 1844674407370955161, is 2^64 - 1 divided by 10 and
  // rounded down. For --max-seconds a digit on one side of the point is enough, so "1." and ".5"
  // pass while "." does not.
  const OptionCase cases[] = {
      {{}, true, ""},
      {{"--seed", "0"}, true, ""},
      {{"--seed=4294967295"}, true, ""},
      {{"--seed", "4294967296"}, false, "--seed"},
      {{"--seed", "-1"}, false, "--seed"},
      {{"--seed", "12x"}, false, "--seed"},
      {{"--seed"}, false, "--seed"},
      {{"--config", "a.ini", "--log", "l.jsonl"}, true, ""},
      {{"--config"}, false, "--config"},
      {{"--max-steps", "10"}, true, ""},
      {{"--max-steps", "0"}, false, "--max-steps"},
      {{"--max-steps", "1844674407370955161"}, true, ""},
      {{"--max-steps", "1844674407370955162"}, false, "--max-steps"},
      // Beyond 2^64: read digit by digit it would wrap to 3.
      {{"--max-steps", "18446744073709551619"}, false, "--max-steps"},
      {{"--max-steps", "99999999999999999999999"}, false, "--max-steps"},
      {{"--seed", "42949672959"}, false, "--seed"},
      {{"--frobnicate"}, false, "opci\xF3n desconocida '--frobnicate'"},
      {{"extra"}, false, "opci\xF3n desconocida 'extra'"},
      {{"--help"}, true, ""},
      {{"--threads", "1"}, true, ""},
      {{"--threads=64"}, true, ""},
      {{"--threads", "0"}, false, "--threads"},
      {{"--threads", "65"}, false, "--threads"},
      {{"--threads", "two"}, false, "--threads"},
      {{"--threads"}, false, "--threads"},
      {{"--max-seconds", "90"}, true, ""},
      {{"--max-seconds=0.25"}, true, ""},
      {{"--max-seconds", "0"}, false, "--max-seconds"},
      {{"--max-seconds", "0.0"}, false, "--max-seconds"},
      {{"--max-seconds", "1."}, true, ""},
      {{"--max-seconds", ".5"}, true, ""},
      {{"--max-seconds", "."}, false, "--max-seconds"},
      {{"--max-seconds", ".e1"}, false, "--max-seconds"},
      {{"--max-seconds", "-3"}, false, "--max-seconds"},
      {{"--max-seconds", "1e3"}, false, "--max-seconds"},
      {{"--max-seconds", "1000000001"}, false, "--max-seconds"},
      {{"--max-seconds"}, false, "--max-seconds"},
      {{"--progress"}, true, ""},
      {{"--progress=yes"}, false, "opci\xF3n desconocida '--progress=yes'"},
      {{"--checkpoint", "cp"}, true, ""},
      {{"--checkpoint"}, false, "--checkpoint necesita un nombre de archivo"},
      {{"--checkpoint="}, false, "--checkpoint necesita un nombre de archivo"},
      {{"--resume", "cp"}, true, ""},
      {{"--resume"}, false, "--resume necesita un nombre de archivo"},
      {{"--checkpoint-interval", "0"}, true, ""},
      {{"--checkpoint-interval", "86400000"}, true, ""},
      {{"--checkpoint-interval", "86400001"}, false, "--checkpoint-interval"},
      {{"--checkpoint-interval", "1.5"}, false, "--checkpoint-interval"},
  };
  for (const OptionCase& c : cases) {
    // A fresh object per row keeps the values of one command line out of the next.
    Options options;
    std::string err;
    const ParseResult result = parse(c.args, options, err);
    // The joined arguments label a failure, as the rows have no names.
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    EXPECT_EQ(result == ParseResult::ok, c.ok) << line;
    if (!c.ok) {
      EXPECT_NE(err.find(c.message), std::string::npos) << line << ": " << err;
    }
  }
}

// The whole message of each refusal: the option, the rule and the value as
// given (empty when missing).
TEST(Options, EachRefusalIsOneLineNamingTheOptionTheRuleAndTheValue) {
  // message is compared whole, line feed included. The last row shows that repeated values are
  // compared as written: 5 and 05 are the same number, yet they are refused. A \x escape takes in
  // all hex digits after it, so a new text with a letter from a to f right after one needs a split
  // literal.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--seed", "x"}, "ondara16: --seed necesita un entero decimal de 0 a 4294967295, no 'x'\n"},
      {{"--seed"}, "ondara16: --seed necesita un entero decimal de 0 a 4294967295, no ''\n"},
      {{"--max-steps=0"}, "ondara16: --max-steps necesita un entero decimal positivo, no '0'\n"},
      {{"--threads", "65"}, "ondara16: --threads necesita un entero decimal de 1 a 64, no '65'\n"},
      {{"--max-seconds", "-3"},
       "ondara16: --max-seconds necesita un n\xFAmero decimal positivo de segundos hasta "
       "1000000000 (como 90 o 0.5), no '-3'\n"},
      {{"--checkpoint-interval", "1.5"},
       "ondara16: --checkpoint-interval necesita milisegundos de 0 a 86400000, no '1.5'\n"},
      {{"--config"}, "ondara16: --config necesita un nombre de archivo\n"},
      {{"--log="}, "ondara16: --log necesita un nombre de archivo\n"},
      {{"--checkpoint", ""}, "ondara16: --checkpoint necesita un nombre de archivo\n"},
      {{"--resume"}, "ondara16: --resume necesita un nombre de archivo\n"},
      {{"--help=1"}, "ondara16: opci\xF3n desconocida '--help=1' (pruebe ondara16 --help)\n"},
      {{"--seed", "1", "-x"}, "ondara16: opci\xF3n desconocida '-x' (pruebe ondara16 --help)\n"},
      // A repeated option must repeat its value: the later one would
      // silently win.
      {{"--seed", "1", "--seed", "2"},
       "ondara16: --seed se ha dado dos veces con valores distintos ('1' y '2'); d\xE9lo una "
       "sola vez\n"},
      {{"--log=a", "--threads", "2", "--log", "b"},
       "ondara16: --log se ha dado dos veces con valores distintos ('a' y 'b'); d\xE9lo una sola "
       "vez\n"},
      {{"--max-steps", "5", "--max-steps=05"},
       "ondara16: --max-steps se ha dado dos veces con valores distintos ('5' y '05'); d\xE9lo "
       "una sola vez\n"},
  };
  for (const auto& c : cases) {
    Options options;
    std::string err;
    EXPECT_EQ(parse(c.args, options, err), ParseResult::error) << c.message;
    EXPECT_EQ(err, c.message);
  }
}

// Repeating an option with the same value, or a flag, is harmless.
TEST(Options, RepeatedSameValueIsAccepted) {
  Options options;
  std::string err;
  // The two spellings, "--seed 7" and "--seed=7", give the same value text and so count as a
  // repeat.
  ASSERT_EQ(parse({"--seed", "7", "--progress", "--seed=7", "--progress"}, options, err),
            ParseResult::ok)
      << err;
  EXPECT_EQ(options.seed, 7u);
  EXPECT_TRUE(options.progress);
}

// A value option takes the next argument whatever it is.
TEST(Options, ValueIsTheNextArgumentWhateverItIs) {
  Options options;
  std::string err;
  // Four arguments make two options here: --seed becomes the config path and --threads=3 the log
  // path. That is why seeded stays false and threads keeps its default of 1.
  ASSERT_EQ(parse({"--config", "--seed", "--log", "--threads=3"}, options, err), ParseResult::ok)
      << err;
  EXPECT_EQ(options.config_path, "--seed");
  EXPECT_FALSE(options.seeded);
  EXPECT_EQ(options.log_path, "--threads=3");
  EXPECT_EQ(options.threads, 1);
}

TEST(Options, ValuesAreStored) {
  Options options;
  std::string err;
  ASSERT_EQ(
      parse({"--seed", "812", "--config=x.ini", "--max-steps", "5", "--log", "l"}, options, err),
      ParseResult::ok);
  // A seed of 0 is accepted, so the number alone could not tell a given seed from none.
  EXPECT_TRUE(options.seeded);
  EXPECT_EQ(options.seed, 812u);
  EXPECT_EQ(options.config_path, "x.ini");
  EXPECT_EQ(options.log_path, "l");
  EXPECT_TRUE(options.has_max_steps);
  EXPECT_EQ(options.max_steps, 5u);
  EXPECT_EQ(options.threads, 1);  // the default
  // This second command line goes into the same Options, so the checks below see the outcome of
  // both calls.
  ASSERT_EQ(parse({"--threads", "8"}, options, err), ParseResult::ok);
  EXPECT_EQ(options.threads, 8);
  // Long-run options are off unless given.
  EXPECT_FALSE(options.progress);
  EXPECT_FALSE(options.has_max_seconds);
  EXPECT_TRUE(options.checkpoint_path.empty());
  EXPECT_TRUE(options.resume_path.empty());
  EXPECT_EQ(options.checkpoint_interval_ms, 1000u);
  // True although no long-run option was given; the empty command line in
  // NoOptionLeavesSignalsAlone leaves it false.
  EXPECT_TRUE(options.trap_stop_signals);
}

TEST(Options, LongRunValuesAreStored) {
  Options options;
  std::string err;
  // The two checkpoint files have different names, so storing one in the other's field would show.
  ASSERT_EQ(parse({"--progress", "--max-seconds", "2.5", "--checkpoint=a.ckpt", "--resume",
                   "b.ckpt", "--checkpoint-interval", "250"},
                  options, err),
            ParseResult::ok)
      << err;
  EXPECT_TRUE(options.progress);
  EXPECT_TRUE(options.has_max_seconds);
  // 2.5 is exact in binary, so plain equality is enough.
  EXPECT_EQ(options.max_seconds, 2.5);
  EXPECT_EQ(options.checkpoint_path, "a.ckpt");
  EXPECT_EQ(options.resume_path, "b.ckpt");
  EXPECT_EQ(options.checkpoint_interval_ms, 250u);
}

// Without any option the program is the plain search: a signal ends it in
// the system's way, with nothing written.
TEST(Options, NoOptionLeavesSignalsAlone) {
  Options options;
  std::string err;
  ASSERT_EQ(parse({}, options, err), ParseResult::ok);
  EXPECT_FALSE(options.trap_stop_signals);
}

}  // namespace
}  // namespace ondara

// Reads champions back from what the program wrote: the listings of
// fSerVivo in a results file, or in the "source" of the champion lines of a
// JSON Lines log. Only the exact text the program writes is accepted;
// anything else is refused with the line and what was expected there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "organism/instruction.h"
#include "organism/organism.h"
#include "report/run_log_reader.h"
#include "search/target_table.h"

namespace ondara {

// One champion as read: its instructions, its phase and its error as the
// file recorded it (the text, "%f" in a results file, "%.9g" in a log).
struct ReadChampion {
  bool present = false;
  uint32_t count = 0;
  Instruction instructions[kInstructionSlots];  // 1 to count
  std::string recorded_error;                   // as written in the file
  int line = 0;                                 // line of the file where its record starts
};

// What kind of file the champions came from, which fixes how the recorded
// error is written.
enum class ChampionSource : uint8_t { results_file, log };

struct ReadChampions {
  ChampionSource source = ChampionSource::results_file;
  ReadChampion phase[kPhaseCount];
  // The results file's header (everything before the first record); empty
  // for a log.
  std::string header;
  // A log's start line, which records the run's configuration; has_start
  // false for a log without one (written before logs had it) and for a
  // results file.
  bool has_start = false;
  LogEvent start;
};

// Why a file was refused: the line (1-based; 0 when the file as a whole is
// at fault), what was expected there and what was found.
struct ReadProblem {
  int line = 0;
  std::string expected;
  std::string found;
};

// Parses one listing (the text emit_c_source writes, "}\n" included) into
// count and instructions 1 to count. An instruction's input variable is the
// variable letter of its expression ("X" when the expression has none, which
// runs the same). False with problem filled (lines counted from first_line).
bool read_listing(const std::string& text, int first_line, uint32_t& count,
                  Instruction* instructions, ReadProblem& problem);

// Parses a results file: the header, then the records of phases 0 to 8 in
// order, each "PosY: k*PI/8, Error: [e]", "Organismo", the listing and two
// empty lines.
bool read_results_file(const std::string& text, ReadChampions& champions, ReadProblem& problem);

// Parses a log as every reader of logs does (read_run_log: its rules are
// there); of the uninterrupted run, the latest "champion" line of each phase
// is kept, and must carry its "source". A last line without its line end (a
// run killed while writing it) is never used, and noted in
// incomplete_last_line.
bool read_log(const std::string& text, ReadChampions& champions, ReadProblem& problem,
              bool& incomplete_last_line);

// Whether a file name names a log (ends in ".jsonl").
bool names_log(const std::string& path);

}  // namespace ondara

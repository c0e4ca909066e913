// A program ready to be run again and again: instructions decoded for the
// interpreter, their expressions compiled into a pool that keeps the compact
// forms (all that evaluation reads) of recently used texts, so that a program whose texts were seen
// lately compiles nothing. An expression is looked up (and compiled if need be) only when its
// instruction is first fetched, so an instruction that no run reaches costs nothing.
//
// The search loads one candidate after another into it. Compile is a
// function of the text alone, so a pooled record serves every instruction
// with that text; evaluation keeps nothing in a record from one call to the
// next, so two instructions may share one.
#pragma once

#include <cstdint>
#include <memory>

#include "expression/compiled_expression.h"
#include "organism/instruction.h"
#include "organism/interpreter.h"
#include "organism/organism.h"

namespace ondara {

constexpr int kKeyWords = 7;  // a text of at most 50 characters, zero-padded to 56 bytes

class CompiledProgram {
 public:
  // Pool sizes: the least (well above the 66 records one program can use at
  // once) and the default.
  static constexpr int kLeastRecords = 128;
  static constexpr int kDefaultRecords = 128;

  // A pool of `records` compact forms (at least kLeastRecords).
  explicit CompiledProgram(int records = kDefaultRecords);
  CompiledProgram(const CompiledProgram&) = delete;
  CompiledProgram& operator=(const CompiledProgram&) = delete;

  // Takes instructions 1 to count (a count above 66 as 66) and the cycle
  // limit; every executed flag becomes 0. The texts are read when their
  // instructions are first fetched, so they must stay as they are until the
  // next load or reload_first.
  void load(const Instruction* instructions, uint32_t count, uint32_t cycle_limit);

  // The program loaded before, with instruction 1's expression taken from
  // instructions[1], the texts of instructions 2 to count now read from
  // `instructions` (they must equal the ones loaded) and the flags cleared.
  void reload_first(const Instruction* instructions);

  // Gives instruction index (1 to count) the expression in text, a field of
  // kExpressionChars bytes that must stay as it is until the next change;
  // the flags are left alone.
  void set_expression(int index, const char* text);

  // One run, exactly as run_organism runs the same instructions.
  float run(float input) { return run_program(*this, input); }

  // Executed flags of instructions 1 to count since the load or the last
  // clear, 0 or 1 each.
  const uint8_t* flags() const { return flags_; }
  void clear_flags();

  // Records compiled since construction (for tests and measurements).
  uint64_t compiles() const { return compiles_; }

  // What run_program reads.
  int64_t count() const { return count_; }
  uint64_t cycle_limit() const { return cycle_limit_; }
  void fetched(int64_t pc) { flags_[pc] = 1; }
  const DecodedInstruction& at(int64_t pc) {
    DecodedInstruction& step = steps_[pc];
    if (step.expression == nullptr) step.expression = record_for(texts_[pc]);
    return step;
  }

 private:
  // What a lookup reads first comes first, so that a short text is found on
  // one cache line.
  struct Entry {
    uint32_t hash = 0;
    int32_t next_in_bucket = -1;
    uint8_t words = 0;  // key words up to and including the one with the terminator
    bool filled = false;
    uint64_t word[kKeyWords] = {};
    uint64_t pinned = 0;      // pin number under which the current program uses it
    bool referenced = false;  // looked up again since the clock hand last passed
  };

  CompactForm* record_for(const char* text);
  void pin_program();

  int record_count_ = 0;
  uint32_t bucket_mask_ = 0;  // buckets: a power of two, at least 16 times the records
  // The records live in zeroed pages from calloc, which are what a default
  // record is bit for bit (a record is an aggregate of zero-initialised
  // fields); a page is only made resident once a compile writes into it, so
  // that a program costs little until it is used.
  struct Release {
    void operator()(CompactForm* records) const;
  };
  std::unique_ptr<CompactForm, Release> records_;
  std::unique_ptr<Entry[]> entries_;
  std::unique_ptr<int32_t[]> buckets_;
  std::unique_ptr<CompiledExpression> scratch_;  // where a text is compiled before its form is kept
  int hand_ = 0;                                 // where the search for a record to reuse goes on
  uint64_t pin_number_ = 1;
  int pinned_ = 0;  // entries pinned under pin_number_
  uint64_t compiles_ = 0;
  int64_t count_ = 0;
  uint64_t cycle_limit_ = 0;
  DecodedInstruction steps_[kInstructionSlots];
  const char* texts_[kInstructionSlots] = {};
  uint8_t flags_[kInstructionSlots] = {};
};

}  // namespace ondara

// Fuzz target: any bytes as a results file and as a log. The readers must
// accept or refuse without reading past the text, and a refusal always says
// what was expected. What they accept is what the emitter writes: each
// champion's listing, written again, reads back to the same instructions; it
// exports to C and traces, within its cycle limit, without fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "readback/c_export.h"
#include "readback/listing_reader.h"
#include "readback/replay.h"
#include "report/c_source_emitter.h"

namespace {

using namespace ondara;

// Whether two instructions hold the same fields a listing shows.
bool same_listed_fields(const Instruction& a, const Instruction& b) {
  return a.kind == b.kind && a.target == b.target && std::strcmp(a.expression, b.expression) == 0 &&
         (a.kind != 'I' || (a.comparison == b.comparison && a.jump_target == b.jump_target));
}

// Checks every champion that was read.
void check_champions(const ReadChampions& champions, Organism& organism, std::FILE* sink) {
  static char listing[kSourceBufferChars];
  static ReadChampion again;
  for (const ReadChampion& champion : champions.phase) {
    if (!champion.present) continue;
    load_champion(champion, 30, organism);
    emit_c_source(organism, listing);
    ReadProblem problem;
    if (!read_listing(listing, 1, again.count, again.instructions, problem)) __builtin_trap();
    if (again.count != champion.count) __builtin_trap();
    for (uint32_t i = 1; i <= champion.count; ++i) {
      if (!same_listed_fields(again.instructions[i], champion.instructions[i])) __builtin_trap();
    }
    const std::string code = c_function("f", champion.instructions, champion.count, 30, "");
    if (code.empty()) __builtin_trap();
    write_trace(sink, organism, 3.0f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto champions = std::make_unique<ReadChampions>();
  static auto organism = std::make_unique<Organism>();
  static std::FILE* sink = std::fopen("/dev/null", "w");
  const std::string text(reinterpret_cast<const char*>(data), size);
  ReadProblem problem;
  if (read_results_file(text, *champions, problem)) {
    check_champions(*champions, *organism, sink);
  } else if (problem.expected.empty()) {
    __builtin_trap();
  }
  bool incomplete = false;
  problem = ReadProblem{};
  if (read_log(text, *champions, problem, incomplete)) {
    check_champions(*champions, *organism, sink);
  } else if (problem.expected.empty()) {
    __builtin_trap();
  }
  return 0;
}

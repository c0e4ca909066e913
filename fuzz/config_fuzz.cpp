// Fuzz target: any bytes as a configuration file, read and checked. A
// configuration that the check accepts is then started up as the driver
// does and searched for a few steps: whatever passes the check must stay
// within every table, never divide by zero and never loop without end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "config/config_check.h"
#include "config/config_reader.h"
#include "random/random_source.h"
#include "random/seed_source.h"
#include "report/c_source_emitter.h"
#include "search/search_start.h"
#include "search/search_state.h"
#include "search/search_step.h"

namespace {

constexpr int kSearchSteps = 30;
// Bounds the time one input may take, not what it may reach: the cycle
// limit only decides how long a looping organism runs before it fails.
constexpr int32_t kMaxCycles = 500;

// The start-up of a search on the checked configuration, then a few
// search steps; every new champion's listing is emitted, as the log does.
void search_briefly(ondara::SearchState& state, uint32_t seed) {
  using namespace ondara;
  SequenceSeedSource seeds(seed);
  RandomSource random;
  const ParameterSet& p = state.params;
  if (p.iPosibN + p.iPosibX + p.iPosibP != 100) {
    __builtin_trap();  // the check guarantees the counts add up to 100
  }
  start_search(state, seeds, random);
  // The cap keeps each input fast; it changes no draw.
  if (p.iNumCiclos > kMaxCycles) state.organism.cycle_limit = kMaxCycles;
  static char listing[kSourceBufferChars];
  for (int step = 0; step < kSearchSteps; ++step) {
    const StepOutcome outcome = search_step(state, random, seeds);
    if (outcome.replaced) emit_c_source(state.organism, listing);
    if (outcome.complete) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ondara;
  auto state = std::make_unique<SearchState>();
  ConfigReadReport report;
  if (size > 0) {
    std::vector<char> bytes(data, data + size);
    std::FILE* file = fmemopen(bytes.data(), size, "r");
    if (file == nullptr) return 0;
    read_configuration_lines(file, state->params, &report);
    std::fclose(file);
  }
  std::vector<std::string> messages;
  const bool accepted = check_configuration(state->params, report, messages);
  if (accepted != messages.empty()) __builtin_trap();
  for (const std::string& message : messages) {
    if (message.empty() || message.find('\n') != std::string::npos) __builtin_trap();
  }
  if (accepted) search_briefly(*state, static_cast<uint32_t>(size));
  return 0;
}

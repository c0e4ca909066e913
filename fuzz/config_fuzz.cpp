// Fuzz target: any bytes as a configuration file, read and checked. A
// configuration that the check accepts is then started up as the driver
// does and searched for a few steps through the search runner the program
// uses, on one thread and on three, in lockstep with the reference step:
// whatever passes the check must stay within every table, never divide by
// zero, never loop without end, and leave the same state all three ways.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/config_check.h"
#include "config/config_reader.h"
#include "random/random_source.h"
#include "random/seed_source.h"
#include "search/search_start.h"
#include "search/search_state.h"
#include "search_lockstep.h"

namespace {

// The start-up of a search on the checked configuration, then a few search
// steps in lockstep.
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
  if (p.iNumCiclos > fuzzing::kMaxCycles) state.organism.cycle_limit = fuzzing::kMaxCycles;
  ondara::fuzzing::search_in_lockstep(state, random, seeds);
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

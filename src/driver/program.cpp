#include "driver/program.h"

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "config/config_check.h"
#include "config/config_reader.h"
#include "driver/clock.h"
#include "driver/seeding.h"
#include "organism/expression_generator.h"
#include "organism/instruction_generator.h"
#include "report/c_source_emitter.h"
#include "report/results_file.h"
#include "report/run_log.h"
#include "search/best_table.h"
#include "search/search_step.h"
#include "search/target_table.h"

namespace ondara {

void print_banner(std::FILE* out) {
  std::fputs("Quorvane\n\n", out);
  std::fputs("Ondara 16. Talvenor\n\n", out);
  std::fputs("Ondara16 developers\n", out);
  std::fputs("Version " ONDARA16_VERSION ", December 2026\n", out);
  std::fputs("Contact: the project's issue tracker\n", out);
  std::fputs("Documentation: README.md beside the program's sources\n", out);
}

// Start-up steps 8 to 11: the possibility table, the cycle limit, 65 random
// instructions, and the reduction to one assignment Y = f(X) that stops.
static void prepare_organism(SearchState& state, RandomSource& random) {
  Organism& organism = state.organism;
  const ParameterSet& p = state.params;
  build_possibility_table(organism.generator.table, p.iPosibN, p.iPosibX, p.iPosibP);
  organism.cycle_limit = static_cast<uint32_t>(p.iNumCiclos);
  generate_organism(organism, 65, state.generation, random);
  Instruction& first = organism.instructions[1];
  first.executed = 0;
  first.kind = 'S';
  first.target = 'Y';
  first.input = 'X';
  first.jump_target = 0;
  organism.count = 1;
}

// Checks the configuration just read. On any problem prints every message on
// err, each after the configuration file's name, then a closing line, and
// returns false: nothing has been searched and the results file is untouched.
static bool refuse_bad_configuration(const char* config, const ParameterSet& params,
                                     const ConfigReadReport& report, std::FILE* err) {
  std::vector<std::string> problems;
  if (check_configuration(params, report, problems, config)) return true;
  for (const std::string& problem : problems) {
    std::fprintf(err, "%s: %s\n", config, problem.c_str());
  }
  std::fprintf(err,
               "ondara16: la configuraci\xF3n tiene %zu problema%s; no se ha buscado nada y el "
               "archivo de resultados no se ha tocado\n",
               problems.size(), problems.size() == 1 ? "" : "s");
  std::fflush(err);
  return false;
}

int run_search(const Options& options, SearchState& state, SeedSource& seeds, RandomSource& random,
               std::FILE* out, std::FILE* err) {
  stamp(state.organism, seeds);
  clear_best_table(state.best);
  print_banner(out);
  std::fflush(out);
  const char* config = options.config_path.empty() ? kConfigFileName : options.config_path.c_str();
  ConfigReadReport report;
  if (read_configuration(config, state.params, out, &report) == -1) {
    std::fflush(out);
    return kExitFinished;
  }
  std::fflush(out);
  if (!refuse_bad_configuration(config, state.params, report, err)) return kExitFinished;
  state.generation = generation_parameters(state.params);

  RunLog log;
  if (!options.log_path.empty() && !log.open(options.log_path.c_str())) {
    std::fprintf(err, "ondara16: cannot create the log file '%s'\n", options.log_path.c_str());
    return kExitUsage;
  }

  state.targets.iXini = state.params.iXini;
  state.targets.iXfin = state.params.iXfin;
  fill_target_table(state.targets, state.params.iXini, state.params.iXfin,
                    state.params.sAmbiente);
  reseed(state.organism, seeds, random);
  prepare_organism(state, random);
  if (!write_results_header(state.params)) {
    const int error_number = errno;
    std::fprintf(err, "ondara16: no se puede crear el archivo de resultados '%s': %s\n",
                 state.params.sArchResult,
                 results_failure_reason(state.params.sArchResult, error_number).c_str());
    return kExitFinished;
  }

  static char listing[kSourceBufferChars];
  for (;;) {
    if (options.has_max_steps && state.step >= options.max_steps) {
      log.stopped(state.step);
      return kExitStopped;
    }
    const StepOutcome outcome = search_step(state, random, seeds);
    if (outcome.replaced && log.is_open()) {
      emit_c_source(state.organism, listing);
      log.champion(state.step, outcome.slot, variation_name(outcome.variation), outcome.phase,
                   outcome.error, state.organism.count, listing);
    }
    if (outcome.complete) {
      if (!write_champions(state)) {
        const int error_number = errno;
        std::fprintf(err, "ondara16: no se pudo escribir el archivo de resultados '%s': %s\n",
                     state.params.sArchResult,
                     results_failure_reason(state.params.sArchResult, error_number).c_str());
        return kExitWriteFailed;
      }
      log.complete(state.step);
      return kExitFinished;
    }
  }
}

int run_program(int argc, char** argv) {
  Options options;
  if (parse_options(argc, argv, options, stderr) != ParseResult::ok) return kExitUsage;
  if (options.help) {
    print_usage(stdout);
    return kExitHelp;
  }
  if (options.version) {
    std::printf("ondara16 %s\n", ONDARA16_VERSION);
    return kExitHelp;
  }
  SystemClock clock;
  ClockSeedSource clock_seeds(clock);
  SequenceSeedSource sequence_seeds(options.seed);
  SeedSource& seeds = options.seeded ? static_cast<SeedSource&>(sequence_seeds) : clock_seeds;
  RandomSource random;
  auto state = std::make_unique<SearchState>();
  return run_search(options, *state, seeds, random, stdout, stderr);
}

}  // namespace ondara

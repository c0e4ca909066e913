#include "readback/replay.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "message/message.h"
#include "report/c_source_emitter.h"
#include "search/phase_fitness.h"

namespace ondara {

namespace {

// The messages of the trace, one per way a run ends.
struct TraceTexts {
  const char* heading = message_id("traza con X = %.9g y un l\xEDmite de %u ciclos\n");
  const char* jumped = message_id("salta");
  const char* not_jumped = message_id("no salta");
  const char* past_last = message_id(
      "fin: pasada la \xFAltima instrucci\xF3n (%lld) tras %llu ciclos; resultado Y = %.9g\n");
  const char* jumped_out = message_id(
      "fin: salto a %lld (0 o m\xE1s all\xE1 de la \xFAltima instrucci\xF3n, %lld) en el ciclo "
      "%llu; "
      "resultado Y = %.9g\n");
  const char* cycle_limit = message_id(
      "fin: el ciclo %llu (instrucci\xF3n %lld) supera el l\xEDmite de %u ciclos; resultado "
      "9999999 "
      "(fallo)\n");
  const char* division_by_zero = message_id(
      "fin: divisi\xF3n por cero en la instrucci\xF3n %lld, ciclo %llu; resultado 9999999 "
      "(fallo)\n");
  const char* out_of_bounds = message_id(
      "fin: la instrucci\xF3n %lld da %.9g en el ciclo %llu, no est\xE1 entre -9999999 y 9999999; "
      "resultado 9999999 (fallo)\n");
};
const TraceTexts kTexts;

// A value as the trace prints it with %.9g: a NaN of either sign as "nan".
double shown(float value) {
  return std::isnan(value) ? std::fabs(static_cast<double>(value)) : static_cast<double>(value);
}

// The lines of the organism's listing that list instructions 1 to count,
// without their number: line i is instruction i ("Y = X*3+1;").
std::vector<std::string> listed_instructions(const Organism& organism) {
  char listing[kSourceBufferChars];
  emit_c_source(organism, listing);
  std::vector<std::string> lines(1);
  const char* at = listing;
  while (*at != '\0') {
    const char* end = std::strchr(at, '\n');
    const std::string_view line(at, end != nullptr ? static_cast<size_t>(end - at) : strlen(at));
    const size_t colon = line.find(": ");
    if (colon != std::string_view::npos && line[0] >= '1' && line[0] <= '9') {
      lines.emplace_back(line.substr(colon + 2));
    }
    if (end == nullptr) break;
    at = end + 1;
  }
  return lines;
}

// How a run ended, as the traced program was told.
struct EndSeen {
  RunEnd how = RunEnd::past_last;
  uint64_t cycle = 0;
  int64_t pc = 0;
};

// The working organism as run_program reads it, telling every step and a
// failed end to out; a normal end is only remembered, since its result is
// what run_program returns.
struct TracedOrganism : OrganismProgram {
  std::FILE* out;
  std::vector<std::string> listed;
  EndSeen seen;

  void step(uint64_t cycle, int64_t pc, float e, const float* reg, bool jumped) {
    const Instruction& instruction = organism.instructions[pc];
    const char* jump_text = "";
    if (instruction.kind != 'S') jump_text = translate(jumped ? kTexts.jumped : kTexts.not_jumped);
    std::fprintf(out, "%5llu  %3lld: %-44s  e=%-14.9g %-8s  W=%.9g X=%.9g Y=%.9g Z=%.9g\n",
                 static_cast<unsigned long long>(cycle), static_cast<long long>(pc),
                 listed[static_cast<size_t>(pc)].c_str(), shown(e), jump_text, shown(reg[0]),
                 shown(reg[1]), shown(reg[2]), shown(reg[3]));
  }

  void end(RunEnd how, uint64_t cycle, int64_t pc, float e) {
    seen = EndSeen{how, cycle, pc};
    const auto c = static_cast<unsigned long long>(cycle);
    const auto p = static_cast<long long>(pc);
    switch (how) {
      case RunEnd::past_last:
      case RunEnd::jumped_out:
        return;
      case RunEnd::cycle_limit:
        std::fprintf(out, translate(kTexts.cycle_limit), c, p, organism.cycle_limit);
        return;
      case RunEnd::division_by_zero:
        std::fprintf(out, translate(kTexts.division_by_zero), p, c);
        return;
      case RunEnd::out_of_bounds:
        std::fprintf(out, translate(kTexts.out_of_bounds), p, shown(e), c);
        return;
    }
  }
};

}  // namespace

// Instructions above 66 do not exist in a champion that was read.
void load_champion(const ReadChampion& champion, uint32_t cycle_limit, Organism& organism) {
  organism.count = champion.count;
  organism.cycle_limit = cycle_limit;
  for (uint32_t i = 1; i <= champion.count && i <= kMaxInstructions; ++i) {
    organism.instructions[i] = champion.instructions[i];
    organism.instructions[i].executed = 0;
  }
  compile_all(organism);
}

// All nine errors are summed, as scoring sums them, and phase's is taken.
float recomputed_error(Organism& organism, const TargetTable& table, int phase) {
  float errors[kPhaseCount];
  score_phases(organism, table, errors);
  return errors[phase];
}

// %f of the error widened to double, as the results file writes it; %.9g as
// the log writes it.
bool error_agrees(ChampionSource source, const std::string& recorded, float recomputed) {
  char text[64];
  std::snprintf(text, sizeof text, source == ChampionSource::results_file ? "%f" : "%.9g",
                static_cast<double>(recomputed));
  return recorded == text;
}

namespace {

// The shortest of 1 to 17 significant digits that strtod reads back to the
// same double (17 always do), so that a reader of the table adds exactly the
// terms that scoring added.
void write_double(std::FILE* out, double value) {
  char text[40];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  std::fputs(text, out);
}

}  // namespace

// The target is the double E(X) sin(y_k) that scoring subtracts; the error
// the term it adds. The two doubles are written to be read back exactly; the
// output, a float, needs at most 9 digits.
void write_output_table(std::FILE* out, const ReadChampions& champions, uint32_t cycle_limit,
                        const TargetTable& table, Organism& organism) {
  std::fputs("phase,x,target,output,error\n", out);
  for (int k = 0; k < kPhaseCount; ++k) {
    if (!champions.phase[k].present) continue;
    load_champion(champions.phase[k], cycle_limit, organism);
    for (int32_t x = table.iXini; x <= table.iXfin; ++x) {
      const float r = run_organism(organism, static_cast<float>(x));
      const double target = table.phase_target[k][x];
      const double term = std::fabs(static_cast<double>(r) - target);
      std::fprintf(out, "%d,%d,", k, x);
      write_double(out, target);
      std::fprintf(out, ",%.9g,", static_cast<double>(r));
      write_double(out, term);
      std::fputc('\n', out);
    }
  }
}

// The run is run_program's own, told every step; a normal end is printed
// here with the result it returned.
float write_trace(std::FILE* out, Organism& organism, float input) {
  TracedOrganism program{{organism}, out, listed_instructions(organism), {}};
  std::fprintf(out, translate(kTexts.heading), shown(input), organism.cycle_limit);
  const float result = run_program(program, input);
  const EndSeen& seen = program.seen;
  const auto c = static_cast<unsigned long long>(seen.cycle);
  if (seen.how == RunEnd::past_last) {
    std::fprintf(out, translate(kTexts.past_last), static_cast<long long>(organism.count), c,
                 static_cast<double>(result));
  } else if (seen.how == RunEnd::jumped_out) {
    std::fprintf(out, translate(kTexts.jumped_out), static_cast<long long>(seen.pc),
                 static_cast<long long>(organism.count), c, static_cast<double>(result));
  }
  return result;
}

}  // namespace ondara

#include "readback/listing_reader.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "expression/compiled_expression.h"
#include "expression/expression_compiler.h"
#include "expression/expression_syntax.h"
#include "message/message.h"
#include "report/run_log_reader.h"

namespace ondara {

namespace {

// The messages of this file: what the reader expected where it refused.
struct ReaderTexts {
  const char* line_text = message_id("la l\xEDnea \"%s\"");
  const char* next_instruction =
      message_id("\"%u: \" y la instrucci\xF3n %u, o \"return Y;\" tras la \xFAltima");
  const char* too_many = message_id("\"return Y;\": un organismo tiene a lo sumo 66 instrucciones");
  const char* statement = message_id(
      "\"%u: T = EXPR;\" o \"%u: if( T C EXPR ) goto N;\" (T una de W X Y Z, C una de = > < !)");
  const char* expression = message_id(
      "una expresi\xF3n de 1 a 50 caracteres en una sola de las variables W X Y Z, "
      "con cifras, + - * / y par\xE9ntesis bien formados");
  const char* jump =
      message_id("un n\xFAmero de instrucci\xF3n de 0 a 66 como lo escribe %%d, y \";\"");
  const char* record = message_id("\"PosY: %d*PI/8, Error: [e]\" (e con seis decimales)");
  const char* empty_line = message_id(
      "una l\xEDnea vac\xED"
      "a");
  const char* end_of_file = message_id("el final del archivo");
  const char* empty_file = message_id("un archivo vac\xEDo");
  const char* not_text =
      message_id("un archivo que no es de texto (el byte 0x%02X en la l\xEDnea %d)");
  const char* results_start =
      message_id("la primera l\xEDnea de un archivo de resultados, \"ONDARA16. Talvenor \"");
  const char* no_records = message_id(
      "los registros de los campeones (\"PosY: 0*PI/8, Error: [...]\"): el archivo solo tiene "
      "la cabecera, la b\xFAsqueda no termin\xF3 (use su registro .jsonl)");
  const char* log_line =
      message_id("una l\xEDnea de un evento del registro, como las escribe --log");
  const char* which = message_id("%s, que %s");
  const char* champion_fields =
      message_id("una l\xEDnea \"champion\" con \"phase\" (0 a 8), \"error\" y \"source\"");
  const char* no_champions = message_id("al menos una l\xEDnea \"champion\"");
  const char* listing_end = message_id("el final del listado tras \"}\"");
  const char* line_end = message_id("el fin de l\xEDnea de la \xFAltima l\xEDnea");
  const char* in_source = message_id("en \"source\", l\xEDnea %d del listado: %s");
};
const ReaderTexts kTexts;

// printf into a string.
std::string format(const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  char buffer[512];
  std::vsnprintf(buffer, sizeof buffer, pattern, args);
  va_end(args);
  return buffer;
}

// A line as a message shows it: quoted, cut after 70 characters, a control
// byte (a carriage return, a tab, a NUL) or a byte above 127 written as an
// escape that can be seen, so that no byte of a damaged file reaches the
// terminal as it is (the program writes listings and log lines in ASCII).
std::string shown(std::string_view line) {
  std::string text;
  for (const char c : line.substr(0, 70)) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      text += c;
    } else if (c == '\r') {
      text += "\\r";
    } else if (c == '\t') {
      text += "\\t";
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      text += escape;
    }
  }
  if (line.size() > 70) text += "...";
  return format(translate(kTexts.line_text), text.c_str());
}

// Line number (1-based) of a text, without its line end; empty past the end.
std::string_view line_of(std::string_view text, int number) {
  size_t start = 0;
  for (int n = 1; n < number && start < text.size(); ++n) {
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) return {};
    start = end + 1;
  }
  if (start >= text.size()) return {};
  const size_t end = text.find('\n', start);
  return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// The lines of a text, split at "\n" (the line ends are not kept); whether
// the text ended with a line end.
struct Lines {
  std::vector<std::string_view> lines;
  bool complete = true;
};

// Splits at every "\n"; a text that does not end with one has an
// incomplete last line. An empty text has no lines.
Lines split_lines(std::string_view text) {
  Lines result;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      result.lines.push_back(text.substr(start));
      result.complete = false;
      break;
    }
    result.lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

// Walks the lines of a text; numbers are those of the file (first + index).
struct LineCursor {
  const std::vector<std::string_view>& lines;
  int first;  // file line number of lines[0]
  size_t at = 0;

  bool done() const { return at >= lines.size(); }
  int number() const { return first + static_cast<int>(at); }
  std::string_view peek() const { return lines[at]; }

  // Fills problem for the line at the cursor (or the end of the file).
  bool refuse(ReadProblem& problem, std::string expected) const {
    problem.line = number();
    problem.expected = std::move(expected);
    problem.found = done() ? translate(kTexts.end_of_file) : shown(peek());
    return false;
  }

  // Takes one line that must read exactly text.
  bool expect(std::string_view text, ReadProblem& problem) {
    if (done() || peek() != text) {
      std::string quoted(1, '"');
      quoted.append(text);
      quoted += '"';
      return refuse(problem, std::move(quoted));
    }
    ++at;
    return true;
  }
};

// Whether the cursor has taken every line and the last one had its line
// end; otherwise refuses the first line left (expected there: expected) or
// the last line, which lacks its line end.
bool at_complete_end(LineCursor& cursor, const Lines& lines, const char* expected,
                     ReadProblem& problem) {
  if (!cursor.done()) return cursor.refuse(problem, expected);
  if (lines.complete) return true;
  --cursor.at;
  return cursor.refuse(problem, translate(kTexts.line_end));
}

// The variable letters of a listing.
bool is_variable(char c) {
  return c == 'W' || c == 'X' || c == 'Y' || c == 'Z';
}

// The comparison characters of a listing.
bool is_comparison(char c) {
  return c == '=' || c == '>' || c == '<' || c == '!';
}

// A jump target as the program writes one: %d of a number from 0 (stop)
// to 66, the last instruction an organism can have; so "0", or one or two
// digits without a leading zero, never a sign. A target past the count is
// taken (it ends the run, as it did when the program ran it).
bool read_jump_target(std::string_view text, int32_t& value) {
  if (text.empty() || text.size() > 2 || (text[0] == '0' && text.size() > 1)) return false;
  int32_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > static_cast<int32_t>(kMaxInstructions)) return false;
  value = v;
  return true;
}

// The expression of an instruction as listed: its variable letter stands for
// x, so every letter must be the same one of W X Y Z, which becomes the
// input variable. The text with "x" back in its place must be a well-formed
// expression of at most 50 characters within the limits of compile.
bool read_expression(std::string_view text, Instruction& instruction) {
  if (text.empty() || text.size() >= static_cast<size_t>(kExpressionChars)) return false;
  char letter = 0;
  char stored[kExpressionChars] = {};
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (is_variable(c)) {
      if (letter != 0 && c != letter) return false;
      letter = c;
      stored[i] = 'x';
    } else if ((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == '*' || c == '/' ||
               c == '(' || c == ')') {
      stored[i] = c;
    } else {
      return false;
    }
  }
  if (!check_expression_syntax(stored).ok()) return false;
  auto compiled = std::make_unique<CompiledExpression>();
  char scratch[kExpressionChars];
  std::memcpy(scratch, stored, sizeof scratch);
  compile_expression(*compiled, scratch, 0.0f, 0.0f);
  if (compiled->status != CompileStatus::ok) return false;
  std::memcpy(instruction.expression, stored, sizeof stored);
  instruction.input = letter != 0 ? letter : 'X';
  return true;
}

// One instruction line "n: BODY;" with BODY "T = EXPR" or
// "if( T C EXPR ) goto N".
bool read_instruction(LineCursor& cursor, uint32_t n, Instruction& instruction,
                      ReadProblem& problem) {
  const std::string_view line = cursor.peek();
  const std::string prefix = std::to_string(n) + ": ";
  std::string_view body = line.substr(prefix.size());
  if (body.empty() || body.back() != ';') {
    return cursor.refuse(problem, format(translate(kTexts.statement), n, n));
  }
  body.remove_suffix(1);
  instruction = Instruction{};
  if (body.substr(0, 4) == "if( ") {
    // "if( " T " " C " " EXPR " ) goto " N: the expression holds no blank.
    if (body.size() < 9 || !is_variable(body[4]) || body[5] != ' ' || !is_comparison(body[6]) ||
        body[7] != ' ') {
      return cursor.refuse(problem, format(translate(kTexts.statement), n, n));
    }
    const std::string_view rest = body.substr(8);
    const size_t end = rest.find(' ');
    if (end == std::string_view::npos || rest.substr(end, 8) != " ) goto ") {
      return cursor.refuse(problem, format(translate(kTexts.statement), n, n));
    }
    if (!read_expression(rest.substr(0, end), instruction)) {
      return cursor.refuse(problem, translate(kTexts.expression));
    }
    if (!read_jump_target(rest.substr(end + 8), instruction.jump_target)) {
      return cursor.refuse(problem, format(translate(kTexts.jump)));
    }
    instruction.kind = 'I';
    instruction.target = body[4];
    instruction.comparison = body[6];
  } else {
    if (body.size() < 5 || !is_variable(body[0]) || body.substr(1, 3) != " = ") {
      return cursor.refuse(problem, format(translate(kTexts.statement), n, n));
    }
    if (!read_expression(body.substr(4), instruction)) {
      return cursor.refuse(problem, translate(kTexts.expression));
    }
    instruction.kind = 'S';
    instruction.target = body[0];
  }
  ++cursor.at;
  return true;
}

// The listing from the cursor on, through its "}" line.
bool read_listing_lines(LineCursor& cursor, uint32_t& count, Instruction* instructions,
                        ReadProblem& problem) {
  if (!cursor.expect("float fSerVivo(float X)", problem) || !cursor.expect("{", problem) ||
      !cursor.expect("float W=0, Y=0, Z=0;", problem) || !cursor.expect("", problem)) {
    return false;
  }
  uint32_t n = 1;
  for (;;) {
    if (cursor.done()) {
      return cursor.refuse(problem, format(translate(kTexts.next_instruction), n, n));
    }
    const std::string_view line = cursor.peek();
    if (line == "return Y;") break;
    const std::string prefix = std::to_string(n) + ": ";
    if (line.substr(0, prefix.size()) != prefix) {
      return cursor.refuse(problem, format(translate(kTexts.next_instruction), n, n));
    }
    if (n > kMaxInstructions) return cursor.refuse(problem, translate(kTexts.too_many));
    if (!read_instruction(cursor, n, instructions[n], problem)) return false;
    ++n;
  }
  ++cursor.at;
  if (!cursor.expect("}", problem)) return false;
  count = n - 1;
  return true;
}

// A recorded error as %f prints a non-negative float: digits, ".", six digits.
bool is_fixed_error(std::string_view text) {
  const size_t point = text.find('.');
  if (point == std::string_view::npos || point == 0 || text.size() != point + 7) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i != point && (text[i] < '0' || text[i] > '9')) return false;
  }
  return true;
}

// The first byte that no text file holds: a control byte (a NUL, say) other
// than a line end, a carriage return or a tab; npos when there is none.
size_t first_binary_byte(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\n' && byte != '\t' && byte != '\r') || byte == 0x7F) return i;
  }
  return std::string_view::npos;
}

// Why a text without any record is no results file, told by what it is: an
// empty file, a file that is not text (random bytes, NUL bytes), a text
// that does not start as a results file does, or a results file's header
// alone (a search that did not complete).
bool refuse_recordless(std::string_view text, ReadProblem& problem) {
  if (text.empty()) {
    problem = ReadProblem{0, translate(kTexts.results_start), translate(kTexts.empty_file)};
    return false;
  }
  const size_t binary = first_binary_byte(text);
  if (binary != std::string_view::npos) {
    const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + binary, '\n'));
    problem = ReadProblem{
        0, translate(kTexts.results_start),
        format(translate(kTexts.not_text), static_cast<unsigned char>(text[binary]), line)};
    return false;
  }
  const std::string_view first = text.substr(0, text.find('\n'));
  if (first != "ONDARA16. Talvenor ") {
    problem = ReadProblem{1, translate(kTexts.results_start), shown(first)};
    return false;
  }
  problem = ReadProblem{0, translate(kTexts.no_records), translate(kTexts.end_of_file)};
  return false;
}

}  // namespace

// The listing and nothing after it; its last line must end with "\n".
bool read_listing(const std::string& text, int first_line, uint32_t& count,
                  Instruction* instructions, ReadProblem& problem) {
  const Lines lines = split_lines(text);
  LineCursor cursor{lines.lines, first_line};
  if (!read_listing_lines(cursor, count, instructions, problem)) return false;
  return at_complete_end(cursor, lines, translate(kTexts.listing_end), problem);
}

// The header is everything before the first "PosY: " line; it is kept, not
// judged (replay compares it with the configuration's).
bool read_results_file(const std::string& text, ReadChampions& champions, ReadProblem& problem) {
  champions = ReadChampions{};
  champions.source = ChampionSource::results_file;
  const Lines lines = split_lines(text);
  LineCursor cursor{lines.lines, 1};
  while (!cursor.done() && cursor.peek().substr(0, 6) != "PosY: ") ++cursor.at;
  if (cursor.done()) return refuse_recordless(text, problem);
  size_t header_bytes = 0;
  for (size_t i = 0; i < cursor.at; ++i) header_bytes += lines.lines[i].size() + 1;
  champions.header = text.substr(0, header_bytes);
  for (int k = 0; k < kPhaseCount; ++k) {
    ReadChampion& champion = champions.phase[k];
    const std::string head = "PosY: " + std::to_string(k) + "*PI/8, Error: [";
    if (cursor.done() || cursor.peek().substr(0, head.size()) != head ||
        cursor.peek().back() != ']' ||
        !is_fixed_error(
            cursor.peek().substr(head.size(), cursor.peek().size() - head.size() - 1))) {
      return cursor.refuse(problem, format(translate(kTexts.record), k));
    }
    const std::string_view line = cursor.peek();
    champion.recorded_error = std::string(line.substr(head.size(), line.size() - head.size() - 1));
    champion.line = cursor.number();
    ++cursor.at;
    if (!cursor.expect("Organismo", problem) ||
        !read_listing_lines(cursor, champion.count, champion.instructions, problem)) {
      return false;
    }
    for (int blank = 0; blank < 2; ++blank) {
      if (cursor.done() || !cursor.peek().empty()) {
        return cursor.refuse(problem, translate(kTexts.empty_line));
      }
      ++cursor.at;
    }
    champion.present = true;
  }
  return at_complete_end(cursor, lines, translate(kTexts.end_of_file), problem);
}

// The log is read by the one reader of logs (read_run_log): its events in
// the order of the uninterrupted run; a later champion of a phase replaces
// an earlier one.
bool read_log(const std::string& text, ReadChampions& champions, ReadProblem& problem,
              bool& incomplete_last_line) {
  champions = ReadChampions{};
  champions.source = ChampionSource::log;
  RunLogContents log;
  LogProblem log_problem;
  const bool read = read_run_log(text, log, log_problem);
  incomplete_last_line = read && log.cut_line > 0;
  if (!read) {
    problem =
        ReadProblem{log_problem.line, translate(kTexts.log_line),
                    format(translate(kTexts.which), shown(line_of(text, log_problem.line)).c_str(),
                           log_problem.what.c_str())};
    return false;
  }
  bool any = false;
  std::string source;
  for (const LogEvent& event : log.run) {
    if (event.kind == LogEventKind::start) {
      champions.has_start = true;
      champions.start = event;
    }
    if (event.kind != LogEventKind::champion) continue;
    const std::string_view line(text.data() + event.begin, event.end - event.begin - 1);
    if (!log_source_of(text, event, source)) {
      problem = ReadProblem{event.line, translate(kTexts.champion_fields), shown(line)};
      return false;
    }
    ReadChampion& champion = champions.phase[event.phase];
    ReadProblem inner;
    if (!read_listing(source, 1, champion.count, champion.instructions, inner)) {
      problem.line = event.line;
      problem.expected = format(translate(kTexts.in_source), inner.line, inner.expected.c_str());
      problem.found = inner.found;
      return false;
    }
    champion.recorded_error = event.error_text;
    champion.line = event.line;
    champion.present = true;
    any = true;
  }
  if (!any) {
    problem = ReadProblem{0, translate(kTexts.no_champions),
                          translate(text.empty() ? kTexts.empty_file : kTexts.end_of_file)};
    return false;
  }
  return true;
}

// By the name alone, as the user chose it.
bool names_log(const std::string& path) {
  return path.size() >= 6 && path.compare(path.size() - 6, 6, ".jsonl") == 0;
}

}  // namespace ondara

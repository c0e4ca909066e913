// The configuration check. Each rule names the keys it reads; it is judged
// only when all of them were in the file. Sums and comparisons are made in
// 64 bits, since the reader clamps integers to the whole 32-bit range.
//
// Literals are split after a hex escape wherever a hex digit follows, so that
// each accented letter stays one Windows-1252 byte.
#include "config/config_check.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <system_error>

#include "config/parameter_keys.h"
#include "expression/compiled_expression.h"
#include "expression/expression_compiler.h"
#include "expression/expression_evaluator.h"
#include "expression/expression_syntax.h"
#include "message/message.h"

namespace ondara {
namespace {

// What a text value with a NUL byte is told.
constexpr const char* kNulCharacter = message_id(
    "contiene un car\xE1"
    "cter nulo (c\xF3"
    "digo 0)");

// Longest piece of a value shown in a message; the rest is elided.
constexpr size_t kShownValueChars = 60;

// A value text as a message shows it: control bytes and DEL as "?", at most
// kShownValueChars characters, then "...".
std::string printable(const std::string& text) {
  std::string shown;
  for (size_t i = 0; i < text.size() && i < kShownValueChars; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    shown.push_back(c < 32 || c == 127 ? '?' : static_cast<char>(c));
  }
  if (text.size() > kShownValueChars) shown += "...";
  return shown;
}

// A text between double quotes.
std::string quoted(const std::string& text) {
  std::string result;
  result.push_back('"');
  result += text;
  result.push_back('"');
  return result;
}

// Collects the messages of one check.
class Checker {
 public:
  Checker(const ParameterSet& params, const ConfigReadReport& report,
          std::vector<std::string>& messages)
      : params_(params), report_(report), messages_(messages) {
    for (int key = 0; key < kParameterCount; ++key) usable_[key] = report.present[key];
  }

  // Whether every one of keys occurred in the file with a value of its type.
  bool present(std::initializer_list<int> keys) const {
    for (int key : keys) {
      if (!usable_[key]) return false;
    }
    return true;
  }
  // Takes a key out of the rules: its value was refused as written.
  void set_unusable(int key) { usable_[key] = false; }

  // The stored integer, widened so that sums of clamped values cannot overflow.
  int64_t integer(int key) const { return integer_value(params_, key); }
  // The value text of the key's last line, whole even when the field is cut.
  const std::string& raw(int key) const { return report_.raw_value[key]; }

  // "iXini = 60 (línea 20)": an integer as stored, any other value as
  // written in the file (spaces removed), a text in quotes.
  std::string shown(int key) const {
    const char* name = kParameterKeys[key].name;
    std::string value;
    if (kParameterKeys[key].type == KeyType::integer) {
      value = format_message("%d", integer_value(params_, key));
    } else if (kParameterKeys[key].type == KeyType::text) {
      value = quoted(printable(raw(key)));
    } else {
      value = printable(raw(key));
    }
    return format_message(translate("%s = %s (l\xEDnea %d)"), name, value.c_str(),
                          report_.line_of[key]);
  }

  // One message: the keys shown in turn, then the rule.
  void refuse(std::initializer_list<int> keys, const std::string& rule) {
    std::string message;
    for (int key : keys) {
      if (!message.empty()) message += ", ";
      message += shown(key);
    }
    messages_.push_back(message + ": " + rule);
  }

  // One message written whole by the caller.
  void refuse_line(const std::string& message) { messages_.push_back(message); }

  // One message about a value as written: "iXfin = 1O (línea 22): rule", or
  // "iXfin (línea 22): rule" for an empty value.
  void refuse_written(int key, const std::string& rule) {
    const char* name = kParameterKeys[key].name;
    const int line = report_.line_of[key];
    const std::string where = raw(key).empty()
                                  ? format_message(translate("%s (l\xEDnea %d)"), name, line)
                                  : format_message(translate("%s = %s (l\xEDnea %d)"), name,
                                                   printable(raw(key)).c_str(), line);
    messages_.push_back(where + ": " + rule);
  }

  const ParameterSet& params() const { return params_; }
  const ConfigReadReport& report() const { return report_; }

 private:
  const ParameterSet& params_;
  const ConfigReadReport& report_;
  std::vector<std::string>& messages_;
  bool usable_[kParameterCount];
};

// Whether text is an optional sign followed by one or more digits.
bool is_integer_text(const std::string& text) {
  size_t i = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// Whether text is wholly one decimal number as strtod reads it ("5", "5.0",
// ".5", "1e4", "-2.5E-3", "inf", "nan"): nothing before or after it, and no
// hexadecimal form ("0x1p3"), which is not decimal.
bool is_decimal_text(const std::string& text) {
  if (text.empty() || text.find_first_of("xX") != std::string::npos) return false;
  if (text.find_first_of(" \t\n\v\f\r") != std::string::npos) return false;
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  return end != text.c_str() && *end == '\0' && end == text.c_str() + text.size();
}

// Each value as written must be of its key's type: integers an optional sign
// and digits within the 32-bit range, reals one decimal number. The reader
// converts what it can (atoi reads "1O" as 1, atof "0,5" as 0), so a value
// not wholly of its type is refused here, with what to write instead, and
// takes no part in the other rules.
void check_value_forms(Checker& c) {
  for (int key = 0; key < kParameterCount; ++key) {
    if (!c.present({key})) continue;
    const std::string& raw = c.raw(key);
    const KeyType type = kParameterKeys[key].type;
    if (type == KeyType::text) continue;
    if (raw.empty()) {
      c.refuse_written(key,
                       type == KeyType::integer
                           ? translate("no tiene valor: escriba un n\xFAmero entero, como 10")
                           : translate("no tiene valor: escriba un n\xFAmero decimal, como 5.0"));
    } else if (type == KeyType::integer) {
      if (!is_integer_text(raw)) {
        c.refuse_written(key, translate("no es un n\xFAmero entero: escriba un signo opcional y "
                                        "d\xEDgitos, sin nada m\xE1s (como 10 o -3)"));
      } else {
        errno = 0;
        const long long value = std::strtoll(raw.c_str(), nullptr, 10);
        if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
          c.refuse_written(key, translate("est\xE1 fuera del rango de los enteros, de -2147483648 "
                                          "a 2147483647"));
        } else {
          continue;
        }
      }
    } else if (raw.find(',') != std::string::npos) {
      std::string with_point = raw;
      for (char& ch : with_point) {
        if (ch == ',') ch = '.';
      }
      c.refuse_written(
          key,
          format_message(translate("la coma no separa decimales: escriba un punto decimal, como "
                                   "%s"),
                         printable(with_point).c_str()));
    } else if (!is_decimal_text(raw)) {
      c.refuse_written(key, translate("no es un n\xFAmero decimal: escriba un n\xFAmero como 5, "
                                      "5.0, .5 o 1e4, sin nada m\xE1s"));
    } else {
      continue;
    }
    c.set_unusable(key);
  }
}

// The number of single-character edits (insertions, deletions,
// substitutions) that turn a into b, with case ignored.
size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The known key nearest to text (case ignored), or nullptr when even the
// nearest needs more than a third of its length in edits (at most 3): an
// unrelated word gets no suggestion. For a line without "=" only the
// leading letters and digits count ("iXfin:10" is compared as "iXfin").
const char* nearest_key(const std::string& text, bool has_equals) {
  std::string word = text;
  if (!has_equals) {
    size_t n = 0;
    while (n < word.size() && std::isalnum(static_cast<unsigned char>(word[n]))) ++n;
    word.resize(n);
  }
  const char* best = nullptr;
  size_t best_distance = 0;
  for (const ParameterKeyInfo& info : kParameterKeys) {
    const size_t distance = edit_distance(word, info.name);
    if (best == nullptr || distance < best_distance) {
      best = info.name;
      best_distance = distance;
    }
  }
  const size_t allowed = std::min<size_t>(3, std::strlen(best) / 3);
  return word.empty() || best_distance > allowed ? nullptr : best;
}

// The text about one line whose key matches no name: what is wrong and the
// nearest known key.
std::string unknown_key_text(const ConfigReadReport::UnknownKey& unknown) {
  std::string text;
  if (!unknown.has_equals) {
    text = format_message(translate("l\xEDnea %d: \"%s\" no tiene '=' y no se ha le\xED"
                                    "do (una l\xEDnea de valor es \"clave = valor;\")"),
                          unknown.line, printable(unknown.key).c_str());
  } else if (unknown.key.empty()) {
    text = format_message(translate("l\xEDnea %d: falta la clave antes del '='"), unknown.line);
  } else {
    text =
        format_message(translate("l\xEDnea %d: la clave %s no existe y la l\xEDnea no se ha le\xED"
                                 "do"),
                       unknown.line, printable(unknown.key).c_str());
  }
  if (const char* suggestion = nearest_key(unknown.key, unknown.has_equals)) {
    text += format_message(translate(" (\xBFquiso decir %s?)"), suggestion);
  }
  return text;
}

// A percentage that generation consults: 0 to 100. iPosW + iPosX + iPosY
// (and the three comparison shares) may exceed 100: the last share then
// simply never comes up, which the drawing allows.
void check_percentages(Checker& c) {
  for (int key : {key::iPosibIf, key::iPosW, key::iPosX, key::iPosY, key::iPosIg, key::iPosMay,
                  key::iPosMen}) {
    if (!c.present({key})) continue;
    const int64_t value = c.integer(key);
    if (value < 0 || value > 100)
      c.refuse({key}, translate("debe estar entre 0 y 100 (es un porcentaje)"));
  }
}

// The possibility table: three non-negative counts adding up to 100, at
// least one digit entry (a mutated "x" becomes a digit entry), and two
// different operand symbols (a mutated digit must find another one).
void check_possibility_table(Checker& c) {
  for (int key : {key::iPosibX, key::iPosibP}) {
    if (c.present({key}) && c.integer(key) < 0) c.refuse({key}, translate("no puede ser negativo"));
  }
  if (c.present({key::iPosibN}) && c.integer(key::iPosibN) < 1) {
    c.refuse(
        {key::iPosibN},
        translate(
            "debe ser al menos 1: sin d\xEDgitos en la tabla de posibilidades la mutaci\xF3n no "
            "puede cambiar la x"));
  }
  if (c.present({key::iPosibX, key::iPosibP, key::iPosibN})) {
    const int64_t sum = c.integer(key::iPosibX) + c.integer(key::iPosibP) + c.integer(key::iPosibN);
    if (sum != 100) {
      c.refuse({key::iPosibX, key::iPosibP, key::iPosibN},
               format_message(translate("iPosibX + iPosibP + iPosibN suma %lld y debe sumar 100"),
                              static_cast<long long>(sum)));
    }
  }
  if (c.present({key::iPosibX, key::iPosibN}) && c.integer(key::iPosibX) == 0 &&
      c.integer(key::iPosibN) == 1) {
    c.refuse(
        {key::iPosibX, key::iPosibN},
        translate("la tabla de posibilidades solo tendr\xED"
                  "a el operando '1': hacen falta al menos dos s\xEDmbolos de operando distintos "
                  "(iPosibX de 1 o m\xE1s, o iPosibN de 2 o m\xE1s)"));
  }
}

// Generated expressions must fit an instruction and the limits of compile.
void check_expression_length(Checker& c) {
  if (!c.present({key::iLongExpr, key::iPosibP})) return;
  const int64_t length = c.integer(key::iLongExpr);
  if (c.integer(key::iPosibP) > 0) {
    if (length < 0 || length > kMaxLongExprWithParentheses) {
      c.refuse(
          {key::iLongExpr, key::iPosibP},
          translate(
              "con entradas de par\xE9ntesis (iPosibP mayor que 0) iLongExpr debe estar entre 0 "
              "y 7"));
    }
  } else if (length < 0 || length > kMaxLongExprWithoutParentheses) {
    c.refuse(
        {key::iLongExpr, key::iPosibP},
        translate("sin entradas de par\xE9ntesis (iPosibP = 0) iLongExpr debe estar entre 0 y 37"));
  }
}

// Whether iXini and iXfin are given and 0 <= iXini <= iXfin <= 50.
bool range_ok(const Checker& c) {
  if (!c.present({key::iXini, key::iXfin})) return false;
  const int64_t first = c.integer(key::iXini);
  const int64_t last = c.integer(key::iXfin);
  return first >= 0 && first <= last && last <= kMaxXValue;
}

// The cycle limit (0 is allowed: every run then fails at once), the counts
// of a new body (drawn from iNumInstMin to iNumInstMax - 1, at most 66) and
// the scored range (the entries of the target table).
void check_counts(Checker& c) {
  if (c.present({key::iNumCiclos}) && c.integer(key::iNumCiclos) < 0) {
    c.refuse({key::iNumCiclos}, translate("no puede ser negativo"));
  }
  if (c.present({key::iNumInstMin, key::iNumInstMax})) {
    const int64_t least = c.integer(key::iNumInstMin);
    const int64_t most = c.integer(key::iNumInstMax);
    if (least < 1 || least >= most || most > kMaxInstructionLimit) {
      c.refuse({key::iNumInstMin, key::iNumInstMax},
               translate("debe cumplirse 1 <= iNumInstMin < iNumInstMax <= 67"));
    }
  }
  if (c.present({key::iXini, key::iXfin}) && !range_ok(c)) {
    c.refuse({key::iXini, key::iXfin}, translate("debe cumplirse 0 <= iXini <= iXfin <= 50"));
  }
}

// A NaN can never be reached by an error and a negative bound by no error at
// all: either way no phase would ever count as solved. Infinity is accepted
// (every phase with a champion is solved).
void check_maximum_error(Checker& c) {
  if (!c.present({key::fMaximoError})) return;
  const float bound = c.params().fMaximoError;
  if (std::isnan(bound)) {
    c.refuse({key::fMaximoError}, translate("no es un n\xFAmero"));
  } else if (bound < 0.0f) {
    c.refuse({key::fMaximoError},
             translate("no puede ser negativo: ning\xFAn error es menor que 0 y la b\xFAsqueda no "
                       "terminar\xED"
                       "a nunca"));
  }
}

// What a compile status means, for the message.
const char* limit_text(CompileStatus status) {
  switch (status) {
    case CompileStatus::ok:
      return translate("sin problemas");
    case CompileStatus::too_long:
      return translate("m\xE1s de 126 caracteres");
    case CompileStatus::too_many_groups:
      return translate("m\xE1s de 26 pares de par\xE9ntesis");
    case CompileStatus::subexpression_too_long:
      return translate(
          "una subexpresi\xF3n de m\xE1s de 49 caracteres (48 la principal, contando cada "
          "par\xE9ntesis interior como 2)");
    case CompileStatus::too_many_operands:
      return translate("m\xE1s de 20 operandos en una subexpresi\xF3n");
    case CompileStatus::number_too_long:
      return translate("un n\xFAmero de m\xE1s de 9 caracteres");
    case CompileStatus::unbalanced:
      return translate("par\xE9ntesis desparejados");
  }
  return "?";
}

// Where a syntax problem stands, for the message.
std::string place_of(const SyntaxProblem& problem) {
  if (problem.character == '\0') return translate("al final");
  const unsigned char c = static_cast<unsigned char>(problem.character);
  if (c < 32 || c == 127)
    return format_message(translate("posici\xF3n %d (c\xF3"
                                    "digo %d)"),
                          problem.position, c);
  return format_message(translate("posici\xF3n %d ('%c')"), problem.position, problem.character);
}

// Whether a text value holds a NUL byte, which would end the field early.
bool has_nul(const std::string& text) {
  return text.find('\0') != std::string::npos;
}

// The formula: its length as written, then (on the normalised text, as the
// program uses it) the language, the limits of compile and a finite value at
// every X of the range.
void check_formula(Checker& c) {
  if (!c.present({key::sAmbiente})) return;
  const std::string& raw = c.raw(key::sAmbiente);
  if (raw.size() > static_cast<size_t>(kMaxAmbienteLength)) {
    c.refuse({key::sAmbiente},
             format_message(
                 translate("tiene %zu caracteres sin contar los espacios; el m\xE1ximo es 79"),
                 raw.size()));
    return;
  }
  if (has_nul(raw)) {
    c.refuse({key::sAmbiente}, translate(kNulCharacter));
    return;
  }
  char text[kAmbienteStorage];
  std::memcpy(text, c.params().sAmbiente, sizeof text);
  text[kAmbienteStorage - 1] = '\0';
  normalize_expression_text(text);
  const std::string shown =
      format_message(translate("%s = %s (l\xEDnea %d)"), "sAmbiente",
                     quoted(printable(text)).c_str(), c.report().line_of[key::sAmbiente]);

  const SyntaxCheck syntax = check_expression_syntax(text);
  if (!syntax.ok()) {
    std::string problems;
    for (int i = 0; i < syntax.count; ++i) {
      if (i > 0) problems += "; ";
      problems += place_of(syntax.problems[i]) + ": " +
                  translate(syntax_error_text(syntax.problems[i].kind));
    }
    if (syntax.total > syntax.count) {
      const int more = syntax.total - syntax.count;
      problems +=
          format_message(translate_plural("; y %d problema m\xE1s", "; y %d problemas m\xE1s",
                                          static_cast<unsigned long>(more)),
                         more);
    }
    c.refuse_line(shown + ": " +
                  format_message(translate("la f\xF3rmula no es v\xE1lida: %s"), problems.c_str()));
    return;
  }

  auto compiled = std::make_unique<CompiledExpression>();  // large; one check per run
  compile_expression(*compiled, text, 0.0f, 0.0f);
  if (compiled->status != CompileStatus::ok) {
    c.refuse_line(
        shown + ": " +
        format_message(translate("la f\xF3rmula supera los l\xEDmites de las expresiones: %s"),
                       limit_text(compiled->status)));
    return;
  }
  if (!range_ok(c)) return;  // refused on its own; there is no range to evaluate
  // The values that the target table will hold. A division by zero is no
  // problem (the table stores 0), but an infinite or undefined value would
  // make every error infinite or undefined.
  int bad_count = 0;
  int first_bad = 0;
  float first_value = 0.0f;
  for (int32_t x = c.params().iXini; x <= c.params().iXfin; ++x) {
    const float value = evaluate_expression(*compiled, static_cast<float>(x), 0.0f);
    if (compiled->error == 0 && !std::isfinite(value)) {
      if (bad_count == 0) {
        first_bad = x;
        first_value = value;
      }
      ++bad_count;
    }
  }
  if (bad_count > 0) {
    const char* value = std::isnan(first_value) ? "nan" : (first_value > 0 ? "inf" : "-inf");
    const std::string rule =
        bad_count == 1
            ? format_message(translate("el valor de la f\xF3rmula no es finito para X = %d (%s)"),
                             first_bad, value)
            : format_message(
                  translate(
                      "el valor de la f\xF3rmula no es finito para %d valores de X, el primero X "
                      "= %d (%s)"),
                  bad_count, first_bad, value);
    c.refuse_line(shown + ", " + c.shown(key::iXini) + ", " + c.shown(key::iXfin) + ": " + rule);
  }
}

// The results file name: at most 51 characters as written, not empty, no
// NUL, and not the configuration file itself, which start-up would delete.
void check_results_name(Checker& c, const char* config_path) {
  if (!c.present({key::sArchResult})) return;
  const std::string& raw = c.raw(key::sArchResult);
  if (raw.size() > static_cast<size_t>(kMaxArchResultLength)) {
    c.refuse({key::sArchResult},
             format_message(
                 translate("tiene %zu caracteres sin contar los espacios; el m\xE1ximo es 51"),
                 raw.size()));
  } else if (raw.empty()) {
    c.refuse({key::sArchResult}, translate("no puede estar vac\xEDo"));
  } else if (has_nul(raw)) {
    c.refuse({key::sArchResult}, translate(kNulCharacter));
  } else if (config_path != nullptr) {
    std::error_code error;
    if (std::filesystem::equivalent(config_path, c.params().sArchResult, error)) {
      c.refuse({key::sArchResult},
               translate("es el propio archivo de configuraci\xF3n, que se borrar\xED"
                         "a al empezar"));
    }
  }
}

}  // namespace

// The line problems, the missing keys, then the rules in a fixed order:
// percentages, expression length, possibility table, counts and range,
// maximum error, formula, results file name. True when nothing was appended.
bool check_configuration(const ParameterSet& params, const ConfigReadReport& report,
                         std::vector<std::string>& messages, const char* config_path,
                         std::vector<std::string>* warnings) {
  const size_t before = messages.size();
  Checker c(params, report, messages);
  for (int line : report.lines_without_semicolon) {
    c.refuse_line(
        format_message(translate("l\xEDnea %d: no contiene ';' y no se ha le\xED"
                                 "do (toda l\xEDnea no vac\xED"
                                 "a debe tenerlo, como en \"clave = valor;\" o \"; comentario\")"),
                       line));
  }
  bool all_present = true;
  for (int key = 0; key < kParameterCount; ++key) all_present = all_present && report.present[key];
  // With every key present a line of an unknown key only does nothing: it is
  // told, and the run goes on. Otherwise it is likely the missing key
  // misspelt, and told among the problems.
  for (const ConfigReadReport::UnknownKey& unknown : report.unknown_keys) {
    if (!all_present) {
      c.refuse_line(unknown_key_text(unknown));
    } else if (warnings != nullptr) {
      warnings->push_back(unknown_key_text(unknown));
    }
  }
  for (int key = 0; key < kParameterCount; ++key) {
    if (!report.present[key]) {
      c.refuse_line(
          format_message(translate("falta la clave %s (el archivo debe dar las 22 claves)"),
                         kParameterKeys[key].name));
    }
  }
  check_value_forms(c);
  check_percentages(c);
  check_expression_length(c);
  check_possibility_table(c);
  check_counts(c);
  check_maximum_error(c);
  check_formula(c);
  check_results_name(c, config_path);
  return messages.size() == before;
}

}  // namespace ondara

// The syntax check of expression texts: a scan for characters outside the
// language, then one left-to-right pass that alternates operands and
// operators and counts parentheses. Nothing is copied or allocated: the
// normalised text is read one character at a time from the caller's text.
#include "expression/expression_syntax.h"

#include "message/message.h"

namespace ondara {
namespace {

// Whether compile's normalisation keeps byte c: codes 31 to 127 but the space.
bool kept_by_normalisation(unsigned char c) {
  return c >= 31 && c <= 127 && c != ' ';
}

// The normalised characters of a text one at a time: bytes the normalisation
// drops are skipped and "A" to "Z" read as "a" to "z". position() is the
// 1-based place of peek() in the normalised text; at the end peek() is '\0'
// and position() one past the last character.
class NormalisedText {
 public:
  explicit NormalisedText(const char* text)
      : next_(reinterpret_cast<const unsigned char*>(text != nullptr ? text : "")) {
    skip_dropped();
  }

  char peek() const {
    const unsigned char c = *next_;
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return static_cast<char>(c);
  }
  int position() const { return position_; }
  void advance() {
    if (*next_ == 0) return;
    ++next_;
    ++position_;
    skip_dropped();
  }

 private:
  void skip_dropped() {
    while (*next_ != 0 && !kept_by_normalisation(*next_)) ++next_;
  }

  const unsigned char* next_;
  int position_ = 1;
};

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_operator(char c) {
  return c == '+' || c == '-' || c == '*' || c == '/';
}

// The class of a normalised character that lies outside the language, or
// none for the characters of the language.
SyntaxError foreign_kind(char c) {
  if (is_digit(c) || c == '.' || c == 'x' || c == 'y' || is_operator(c) || c == '(' || c == ')') {
    return SyntaxError::none;
  }
  if (c == '^') return SyntaxError::caret;
  if (c >= 'a' && c <= 'z') return SyntaxError::letter;
  if (c == '@') return SyntaxError::reserved;
  return SyntaxError::foreign_character;
}

// Adds a problem; beyond the capacity only the total grows.
void add(SyntaxCheck& check, SyntaxError kind, int position, char character) {
  if (check.count < kMaxSyntaxProblems) {
    check.problems[check.count++] = SyntaxProblem{kind, position, character};
  }
  ++check.total;
}

// Reads one numeral (digits and points) from text; returns false when it has
// more than one point or no digit at all.
bool read_numeral(NormalisedText& text) {
  int digits = 0;
  int points = 0;
  for (char c = text.peek(); is_digit(c) || c == '.'; c = text.peek()) {
    if (c == '.') {
      ++points;
    } else {
      ++digits;
    }
    text.advance();
  }
  return points <= 1 && digits >= 1;
}

// What stood just before the character in hand, for the choice of message.
enum class Previous : uint8_t { nothing, operand, open, close, unary_minus, operator_ };

// The first structural problem of a text made of language characters only,
// or a problem of kind none.
SyntaxProblem first_structural_problem(const char* source) {
  NormalisedText text(source);
  int depth = 0;
  int outermost_open = 0;  // position of the "(" that last opened depth 1
  bool expect_operand = true;
  bool group_start = true;  // at the start of the text or right after "("
  Previous previous = Previous::nothing;
  for (char c = text.peek(); c != '\0'; c = text.peek()) {
    const int position = text.position();
    if (expect_operand) {
      if (is_digit(c) || c == '.') {
        if (!read_numeral(text)) return {SyntaxError::bad_number, position, c};
        previous = Previous::operand;
        expect_operand = false;
      } else if (c == 'x' || c == 'y') {
        text.advance();
        previous = Previous::operand;
        expect_operand = false;
      } else if (c == '(') {
        if (depth == 0) outermost_open = position;
        ++depth;
        text.advance();
        previous = Previous::open;
        group_start = true;
        continue;
      } else if (c == '-' && group_start) {
        text.advance();  // read as "0-": the operand after it is still due
        previous = Previous::unary_minus;
      } else if (is_operator(c)) {
        return {group_start ? SyntaxError::leading_operator : SyntaxError::consecutive_operators,
                position, c};
      } else {  // ")"
        if (depth == 0) return {SyntaxError::unopened_parenthesis, position, c};
        return {
            previous == Previous::open ? SyntaxError::empty_group : SyntaxError::missing_operand,
            position, c};
      }
    } else if (is_operator(c)) {
      text.advance();
      previous = Previous::operator_;
      expect_operand = true;
    } else if (c == ')') {
      if (depth == 0) return {SyntaxError::unopened_parenthesis, position, c};
      --depth;
      text.advance();
      previous = Previous::close;
    } else {  // an operand or "(" right after an operand or ")"
      return {SyntaxError::missing_operator, position, c};
    }
    group_start = false;
  }
  if (expect_operand) {
    return {previous == Previous::nothing ? SyntaxError::empty_text : SyntaxError::missing_operand,
            text.position(), '\0'};
  }
  if (depth > 0) return {SyntaxError::unclosed_parenthesis, outermost_open, '('};
  return {};
}

}  // namespace

// Every character outside the language first; only a text free of them gets
// the structural pass, so that one stray character does not also show up as
// a missing operator or operand.
SyntaxCheck check_expression_syntax(const char* text) {
  SyntaxCheck check;
  NormalisedText scan(text);
  for (char c = scan.peek(); c != '\0'; c = scan.peek()) {
    const SyntaxError kind = foreign_kind(c);
    if (kind != SyntaxError::none) add(check, kind, scan.position(), c);
    scan.advance();
  }
  if (!check.ok()) return check;
  const SyntaxProblem problem = first_structural_problem(text);
  if (problem.kind != SyntaxError::none)
    add(check, problem.kind, problem.position, problem.character);
  return check;
}

// Literals are split after a hex escape wherever a hex digit follows, so
// that each accented letter stays one byte.
const char* syntax_error_text(SyntaxError kind) {
  switch (kind) {
    case SyntaxError::none:
      return message_id("sin problemas");
    case SyntaxError::empty_text:
      return message_id(
          "la expresi\xF3n est\xE1 vac\xED"
          "a");
    case SyntaxError::caret:
      return message_id("el operador '^' no existe: los operadores son + - * /");
    case SyntaxError::letter:
      return message_id("letra no permitida: las variables son x e y");
    case SyntaxError::reserved:
      return message_id(
          "el car\xE1"
          "cter '@' est\xE1 reservado");
    case SyntaxError::foreign_character:
      return message_id(
          "car\xE1"
          "cter fuera del lenguaje de las expresiones (n\xFAmeros, x, y, + - * / y "
          "par\xE9ntesis)");
    case SyntaxError::leading_operator:
      return message_id(
          "una expresi\xF3n o un par\xE9ntesis no puede empezar con '+', '*' o '/' (solo "
          "'-')");
    case SyntaxError::consecutive_operators:
      return message_id("dos operadores seguidos: falta un operando entre ellos");
    case SyntaxError::missing_operand:
      return message_id("falta un operando");
    case SyntaxError::empty_group:
      return message_id("par\xE9ntesis vac\xEDos");
    case SyntaxError::unclosed_parenthesis:
      return message_id("'(' sin su ')'");
    case SyntaxError::unopened_parenthesis:
      return message_id("')' sin su '('");
    case SyntaxError::missing_operator:
      return message_id("falta un operador entre dos operandos");
    case SyntaxError::bad_number:
      return message_id("n\xFAmero mal formado (d\xEDgitos con a lo sumo un punto decimal)");
  }
  return message_id("problema desconocido");
}

}  // namespace ondara

#include "organism/expression_generator.h"

#include <cstring>

namespace ondara {

namespace {

constexpr char kOperators[4] = {'+', '-', '*', '/'};

// The worst text one pass of the generation loop can still lead to, counted
// from the position at which the pass starts: up to 20 "(", the operand, a
// ")", the operator, the last operand and 20 ")" (2k + 43 overall for k the
// integer part of the length limit over 2).
constexpr int kWorstTailChars = 43;

// The largest length limit whose longest possible text, with its terminator,
// still fits the buffer (2 * 42 + 43 = 127 characters). Every accepted limit
// (at most 37) lies far below, so the cap never changes a draw for them.
constexpr int kLongestSafeLimit = kGeneratorBufferChars - 1 - kWorstTailChars;

// Whether c is one of the two parenthesis entries of the table.
bool is_parenthesis(char c) {
  return c == '(' || c == ')';
}

// One operand drawn as table[rand() % m]. Corner cases, outside the accepted
// configurations: with no operand entries (m < 1) one value is still drawn and
// the operand is "1"; an index beyond the 100 entries also reads as "1", so
// no configuration reads outside the table.
char draw_operand(const PossibilityTable& table, int m, RandomSource& random) {
  if (m < 1) {
    random.next();
    return '1';
  }
  const int index = random.below(m);
  return index < kPossibilityEntries ? table.entries[index] : '1';
}

// Whether the first m entries hold any symbol other than c (m clamped to the
// table), that is whether a redraw loop looking for such a symbol can end.
bool table_offers_other_than(const PossibilityTable& table, int m, char c) {
  if (m > kPossibilityEntries && c != '1') return true;  // indices past the table read "1"
  const int limit = m < kPossibilityEntries ? m : kPossibilityEntries;
  for (int i = 0; i < limit; ++i) {
    if (table.entries[i] != c) return true;
  }
  return false;
}

}  // namespace

// Fills the table: posib_x "x", then posib_n digits cycling "1".."9", then
// "(" and ")" alternately. Counts not adding up to exactly 100 return -1 and
// leave the table as it was; negative counts that still add up to 100 simply
// leave their share empty.
int build_possibility_table(PossibilityTable& table, int posib_n, int posib_x, int posib_p) {
  if (posib_n + posib_x + posib_p != 100) return -1;
  std::memset(table.entries, 0, sizeof table.entries);
  char digit = '1';
  char parenthesis = '(';
  for (int i = 0; i < kPossibilityEntries; ++i) {
    if (i < posib_x) {
      table.entries[i] = 'x';
    } else if (i < posib_x + posib_n) {
      table.entries[i] = digit;
      digit = digit == '9' ? '1' : static_cast<char>(digit + 1);
    } else {
      table.entries[i] = parenthesis;
      parenthesis = parenthesis == '(' ? ')' : '(';
    }
  }
  return 1;
}

// Writes operand (opening parentheses first), maybe one ")", operator, until
// the position passes long_expr; then the last operand and the closing
// parentheses. p is written and advanced exactly as the loop below shows: an
// operand is written at p without moving, ")" and the operator each move p
// first, and p moves once more after the operator. A negative limit behaves
// as 0 (the loop always runs once); a limit above kLongestSafeLimit is capped
// there so that the text always fits the buffer.
void generate_expression(ExpressionGenerator& generator, int long_expr, int posib_x, int posib_n,
                         RandomSource& random) {
  const PossibilityTable& table = generator.table;
  char* out = generator.buffer;
  const int m = posib_x + posib_n;
  const int limit = long_expr < kLongestSafeLimit ? long_expr : kLongestSafeLimit;
  // The draws go through a local copy of the source, written back at the
  // end: the text's character stores could otherwise alias its state and
  // force a store and a reload at every draw.
  RandomSource source = random;

  // Every position up to the terminator is written below, and nothing reads
  // past a terminator, so the buffer is not cleared first.
  int p = 0;
  int open = 0;
  do {
    // Operand, preceded by every parenthesis drawn while fewer than 20 are open.
    for (;;) {
      char c = table.entries[source.below(kPossibilityEntries)];
      if (is_parenthesis(c)) {
        if (open < kMaxOpenParentheses) {
          out[p] = '(';
          ++p;
          ++open;
          continue;
        }
        c = draw_operand(table, m, source);
      }
      out[p] = c;
      break;
    }
    // At most one closing parenthesis after an operand. It is written in
    // any case and kept only when drawn with one open: the operator below
    // overwrites it otherwise.
    const char d = table.entries[source.below(kPossibilityEntries)];
    const int close = (d == ')') & (open > 0);
    out[p + 1] = ')';
    p += close;
    open -= close;
    const int k = source.below(4);
    ++p;
    out[p] = kOperators[k];
    ++p;
  } while (p <= limit);

  out[p] = draw_operand(table, m, source);
  ++p;
  for (; open > 0; --open) {
    out[p] = ')';
    ++p;
  }
  out[p] = '\0';
  random = source;
}

// Changes one non-parenthesis symbol of the buffer's text: an operator to a
// random one (maybe the same), a digit to a different operand entry, "x" or
// "X" to a digit entry. Corner cases, outside the accepted configurations,
// where a draw could never succeed or would read outside the table: an empty
// text, a text of parentheses only, a digit when the operand entries hold
// nothing else, an "x" without digit entries; each leaves the text unchanged
// (the first two draw nothing at all, the last two nothing for the symbol).
void mutate_expression_symbol(ExpressionGenerator& generator, int posib_x, int posib_n,
                              RandomSource& random) {
  char* text = generator.buffer;
  const int n = static_cast<int>(strnlen(text, kGeneratorBufferChars - 1));
  bool has_symbol = false;
  for (int i = 0; i < n && !has_symbol; ++i) has_symbol = !is_parenthesis(text[i]);
  if (!has_symbol) return;

  int position = 0;
  do {
    position = random.below(n);
  } while (is_parenthesis(text[position]));

  const PossibilityTable& table = generator.table;
  const char c = text[position];
  if (c == '+' || c == '-' || c == '*' || c == '/') {
    text[position] = kOperators[random.below(4)];
  } else if (c >= '0' && c <= '9') {
    const int m = posib_x + posib_n;
    if (m < 1 || !table_offers_other_than(table, m, c)) return;
    char replacement = c;
    do {
      replacement = draw_operand(table, m, random);
    } while (replacement == c);
    text[position] = replacement;
  } else if (c == 'x' || c == 'X') {
    if (posib_n < 1) return;
    const int index = posib_x + random.below(posib_n);
    if (index >= 0 && index < kPossibilityEntries) text[position] = table.entries[index];
  }
}

}  // namespace ondara

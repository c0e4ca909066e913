// Compilation of an infix text: groups become numbered sub-expressions,
// each sub-expression becomes a row of operands and marks, and the rows
// become the compact form that evaluation walks. A plain text can also be
// compiled straight into the compact form in one pass (build_compact_directly),
// as the compiled programs' pool does.
//
// Whatever the text, every write stays inside the record: a text beyond the
// limits is cut where a table ends, the first such cut is reported in
// record.status, and the record is still one that evaluate can walk.
#include "expression/expression_compiler.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "expression/expression_evaluator.h"
#include "expression/row_shape.h"

namespace ondara {
namespace {

constexpr int kMaxTextLength = kTextChars - 1;       // 49 characters per stored text
constexpr int kMaxNumberLength = kOperandChars - 1;  // 9 characters per number
constexpr int kMaxMarks = kOperandsPerRow - 1;       // 19 operators per row
constexpr int kWorkChars = kMaxStrippedLength + 2;   // "@", the text, the terminator
constexpr int kMaxGroups = kTableRows - 1;           // 26 groups, letters A to Z

// Keeps the first problem found; later ones would only repeat its cause.
void note(CompiledExpression& record, CompileStatus status) {
  if (record.status == CompileStatus::ok) record.status = status;
}

// Marks of the tokenizer: the four operators and "^", which gets no operation.
bool is_mark(char c) {
  return c == '+' || c == '-' || c == '*' || c == '/' || c == '^';
}

// Whether c belongs to a number: every character that is no mark, no "@" and
// no variable. Letters, "." and stray characters such as "<" or ")" all do.
bool is_number_char(char c) {
  return c != '\0' && !is_mark(c) && c != '@' && c != 'x' && c != 'y';
}

// Copies length characters of source into a text slot, cut to 49; returns
// the length stored.
int store_text(CompiledExpression& record, char* slot, const char* source, int length) {
  if (length > kMaxTextLength) {
    note(record, CompileStatus::subexpression_too_long);
    length = kMaxTextLength;
  }
  std::memcpy(slot, source, static_cast<size_t>(length));
  slot[length] = '\0';
  return length;
}

// Replaces the groups of the working text (length characters) by references,
// rightmost "(" first, storing each group's text in the next slot and its
// length in text_lengths; returns the number of groups. A "(" with no ")"
// after it becomes "<" and the search goes on to its left. A 27th group is
// left in the text.
int replace_groups(CompiledExpression& record, char* work, int& length, int* text_lengths) {
  int groups = 0;
  for (int open = length - 1; open >= 1; --open) {
    if (work[open] != '(') continue;
    int close = open + 1;
    while (close < length && work[close] != ')') ++close;
    if (close >= length) {
      work[open] = '<';
      note(record, CompileStatus::unbalanced);
      continue;
    }
    if (groups == kMaxGroups) {
      note(record, CompileStatus::too_many_groups);
      break;
    }
    text_lengths[groups] =
        store_text(record, record.texts[groups], work + open + 1, close - open - 1);
    work[open] = '@';
    work[open + 1] = static_cast<char>('A' + groups);
    // The span "(" .. ")" shrinks to the two characters of the reference.
    std::memmove(work + open + 2, work + close + 1, static_cast<size_t>(length - close));
    length -= close - open - 1;
    ++groups;
  }
  return groups;
}

// Files one operand of length characters into row j; more than 20 operands
// or a number above 9 characters are cut.
void add_operand(CompiledExpression& record, int j, int& count, const char* text, int length) {
  if (count == kOperandsPerRow) {
    note(record, CompileStatus::too_many_operands);
    return;
  }
  if (length > kMaxNumberLength) {
    note(record, CompileStatus::number_too_long);
    length = kMaxNumberLength;
  }
  char* entry = record.operands[j][count++];
  for (int i = 0; i < length; ++i) entry[i] = text[i];
  entry[length] = '\0';
}

// Tokenizes text slot j (length characters) into row j of the operand and
// operator tables; returns the number of operands filed and sets marks to
// the number of marks before the end mark "F".
int tokenize(CompiledExpression& record, int j, int length, int& marks) {
  const char* s = record.texts[j];
  const char* const end = s + length;
  int operands = 0;
  marks = 0;
  while (s < end) {
    const char c = *s;
    if (is_mark(c)) {
      if (marks < kMaxMarks) {
        record.operators[j][marks++] = c;
      } else {
        note(record, CompileStatus::too_many_operands);
      }
      ++s;
    } else if (c == '@') {
      // The reference letter is the next character; a "@" at the very end
      // of the text has none and files an empty operand.
      const int letter = s + 1 < end ? 1 : 0;
      add_operand(record, j, operands, s + 1, letter);
      s += 1 + letter;
    } else if (c == 'x' || c == 'y') {
      add_operand(record, j, operands, s, 1);
      ++s;
    } else {
      int run = 1;
      while (s + run < end && is_number_char(s[run])) ++run;
      add_operand(record, j, operands, s, run);
      s += run;
    }
  }
  record.operators[j][marks] = kEndMark;
  return operands;
}

// The value of a number operand: its longest numeric prefix as strtod reads
// it (no prefix reads 0), rounded to single precision. Up to 9 plain digits
// are an integer below 2^53, which strtod would return exactly, so they are
// summed directly and the only rounding is the same cast to float.
float number_value(const char* text) {
  int64_t integer = 0;
  int i = 0;
  for (; text[i] >= '0' && text[i] <= '9'; ++i) integer = integer * 10 + (text[i] - '0');
  if (text[i] == '\0' && i > 0) return static_cast<float>(static_cast<double>(integer));
  return static_cast<float>(std::strtod(text, nullptr));
}

// Pool slot of a number: an existing slot with the same bits, else a new one
// from next_constant on (kept below the discard slot); the constant 0 if the
// pool is full, which the limits rule out.
uint8_t constant_slot(CompactForm& compact, float value, int first_constant, int& next_constant) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  if (bits == 0) return kSlotZero;
  for (int s = first_constant; s < next_constant; ++s) {
    uint32_t known;
    std::memcpy(&known, &compact.values[s], sizeof known);
    if (known == bits) return static_cast<uint8_t>(s);
  }
  if (next_constant >= kSlotDiscard) return kSlotZero;
  compact.values[next_constant] = value;
  return static_cast<uint8_t>(next_constant++);
}

// Pool slot of operand text in row j, by its first character: a digit or "."
// starts a number; "x" and "y" are the variables; an upper-case letter names
// an earlier row. Any other first character (another letter, punctuation,
// an empty entry) has no defined value: it reads 0.
uint8_t operand_slot(CompactForm& compact, const char* text, int j, int first_constant,
                     int& next_constant) {
  const char c = text[0];
  if ((c >= '0' && c <= '9') || c == '.') {
    return constant_slot(compact, number_value(text), first_constant, next_constant);
  }
  if (c == 'x') return kSlotX;
  if (c == 'y') return kSlotY;
  if (c >= 'A' && c <= 'Z') {
    const int row = c - 'A';
    // References only ever name earlier rows; anything else would be stale.
    return row < j ? static_cast<uint8_t>(kSlotFirstGroup + row) : kSlotZero;
  }
  return kSlotZero;
}

// Where the compact rows are being written.
struct CompactCursor {
  int first_constant;
  int next_constant;
  int first_operand;
  int first_term;
};

// Splits a generic row of compact (count operands from first, the marks
// before them in marks) into its terms: a term starts at the first operand
// and behind every mark that is neither "*" nor "/", and takes the sign of
// that mark.
void build_terms(CompactForm& compact, CompactRow& row, const char* marks, int first, int count,
                 CompactCursor& cursor) {
  row.first_term = static_cast<uint8_t>(cursor.first_term);
  int terms = 0;
  int start = 0;
  while (start < count) {
    int end = start + 1;
    while (end < count && (marks[end - 1] == '*' || marks[end - 1] == '/')) ++end;
    // The sign comes from the mark in front of the term, as the join of its
    // first operand closes the term before it; the first term is added.
    const Join sign_join = start == 0 ? Join::add_then_begin
                                      : (marks[start - 1] == '+'   ? Join::add_then_begin
                                         : marks[start - 1] == '-' ? Join::subtract_then_begin
                                                                   : Join::drop_then_begin);
    CompactTerm& term = compact.terms[cursor.first_term + terms];
    term.kind = term_kind(marks + start, end - start, term_sign(sign_join));
    term.first = static_cast<uint8_t>(first + start);
    term.count = static_cast<uint8_t>(end - start);
    ++terms;
    start = end;
  }
  row.term_count = static_cast<uint8_t>(terms);
  cursor.first_term += terms;
}

// Row j of the last index last, written into row, as the operands' slots
// leave it: where it starts, where its value goes, its count (marks + 1),
// its shape, its terms when generic and its joins. The caller fills the
// count slots from row.first; returns that first index.
int begin_compact_row(CompactForm& compact, CompactRow& row, int j, int last, const char* marks,
                      int count, CompactCursor& cursor) {
  const int first = cursor.first_operand;
  row.first = static_cast<uint8_t>(first);
  row.result_slot = static_cast<uint8_t>(j < last ? kSlotFirstGroup + j : kSlotDiscard);
  row.count = static_cast<uint8_t>(count);
  row.shape = shape_of(marks, count);
  if (row.shape == kShapeGeneric) build_terms(compact, row, marks, first, count, cursor);
  joins_of(marks, count, compact.joins + first);
  cursor.first_operand = first + count;
  return first;
}

// The counts of a compact form of rows rows whose entries the cursor has
// finished.
void close_compact_form(CompactForm& compact, int rows, const CompactCursor& cursor) {
  compact.row_count = static_cast<uint8_t>(rows);
  compact.operand_count = static_cast<uint8_t>(cursor.first_operand);
  compact.term_count = static_cast<uint8_t>(cursor.first_term);
  compact.value_count = static_cast<uint8_t>(cursor.next_constant);
}

// Builds compact row j of the last index last from row j of the tables. A row
// reads its marks up to the end mark and one operand more than it has marks,
// as evaluating the row's tables reads them; operands missing from the text read 0,
// extra ones are never reached.
void build_compact_row(CompiledExpression& record, int j, int last, int operands, int marks,
                       CompactCursor& cursor) {
  CompactForm& compact = record.compact;
  const int count = marks + 1;
  if (cursor.first_operand + count > kCompactOperands) {  // ruled out by the limits: read 0
    const int first = begin_compact_row(compact, compact.rows[j], j, last, nullptr, 1, cursor);
    compact.slots[first] = kSlotZero;
    return;
  }
  const int first =
      begin_compact_row(compact, compact.rows[j], j, last, record.operators[j], count, cursor);
  for (int i = 0; i < count; ++i) {
    compact.slots[first + i] = i < operands
                                   ? operand_slot(compact, record.operands[j][i], j,
                                                  cursor.first_constant, cursor.next_constant)
                                   : static_cast<uint8_t>(kSlotZero);
  }
}

// The direct compile. What one sub-expression of a plain text holds, in
// the order compile's tokenizer files it: its marks, and its operands as
// codes: a pool slot (x, y, 0), kGroupOperand + k for the group opened by
// the k-th "(" from the left, or kNumberOperand + n for the n-th number of
// the text. Group and number slots are only settled when the rows are
// written, once the number of groups is known.
constexpr uint8_t kGroupOperand = 64;
constexpr uint8_t kNumberOperand = 128;
constexpr int kMaxDirectLength = kMaxTextLength - 1;  // 48: the main text fits with its "@"

struct DirectRow {
  uint8_t mark_count;
  uint8_t operand_count;
  uint8_t shape_number;  // the marks as digits of a shape number while there are at most 3
  char marks[kMaxMarks];
  uint8_t operands[kOperandsPerRow];
};

// What a character of a plain text is, in bits 4 to 6 of its table entry
// (bit 7 marks a digit among the operands); the low four bits hold the
// variable's slot, the digit's value or the mark's shape digit. Anything
// else ends the direct compile.
constexpr uint8_t kCharOther = 0x00;
constexpr uint8_t kCharEnd = 0x10;
constexpr uint8_t kCharOperand = 0x20;  // "x", "y" or a digit
constexpr uint8_t kCharMark = 0x40;
constexpr uint8_t kCharOpen = 0x50;
constexpr uint8_t kCharClose = 0x60;
constexpr uint8_t kCharKind = 0x70;
constexpr uint8_t kCharDigit = 0x80;

// The table entry of character c (0 to 255): its kind and value as above.
constexpr uint8_t direct_char(int c) {
  if (c == '\0') return kCharEnd;
  if (c == '(') return kCharOpen;
  if (c == ')') return kCharClose;
  if (c == 'x') return kCharOperand | kSlotX;
  if (c == 'y') return kCharOperand | kSlotY;
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(kCharOperand | kCharDigit | (c - '0'));
  if (c == '+' || c == '-' || c == '*' || c == '/') {
    return static_cast<uint8_t>(kCharMark | shape_digit(static_cast<char>(c)));
  }
  return kCharOther;
}

struct DirectCharTable {
  uint8_t of[256];
};

// The entries of all 256 characters, worked out at compile time.
constexpr DirectCharTable make_direct_char_table() {
  DirectCharTable table{};
  for (int c = 0; c < 256; ++c) table.of[c] = direct_char(c);
  return table;
}

constexpr DirectCharTable kDirectChars = make_direct_char_table();

// The joins of every straight-line shape, as joins_of plans them.
struct ShapeJoinTable {
  Join of[kShapeCount][kMaxShapeOperands];
};

// The joins of shapes 1 to kShapeCount - 1, worked out at compile time;
// entries past a shape's count are left as add_then_begin and never read.
constexpr ShapeJoinTable make_shape_join_table() {
  ShapeJoinTable table{};
  for (int shape = 1; shape < kShapeCount; ++shape) {
    const ShapeMarks marks = marks_of_shape(shape);
    joins_of(marks.marks, marks.count, table.of[shape]);
  }
  return table;
}

constexpr ShapeJoinTable kShapeJoins = make_shape_join_table();

}  // namespace

// Lower-cases "A".."Z" and keeps the codes 31 to 127 but the space; the
// text ends at its terminator, which moves down with the kept characters.
int normalize_expression_text(char* text) {
  if (text == nullptr) return 0;
  int kept = 0;
  for (int i = 0; text[i] != '\0'; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if (c >= 31 && c <= 127 && c != ' ') text[kept++] = static_cast<char>(c);
  }
  text[kept] = '\0';
  return kept;
}

// The steps of compile in order but the first and the last: normalise,
// replace groups, store the main expression, put "0" before a leading "-",
// tokenize, build the compact form. Only text slots 0 to the main
// expression's are read, and each of them is written first.
void build_expression(CompiledExpression& record, char* text) {
  record.status = CompileStatus::ok;
  record.last_index = 0;

  int length = normalize_expression_text(text);
  if (length > kMaxStrippedLength) {
    note(record, CompileStatus::too_long);
    length = kMaxStrippedLength;  // the caller keeps the whole text; we compile its start
  }
  char work[kWorkChars];
  work[0] = '@';
  if (length > 0) std::memcpy(work + 1, text, static_cast<size_t>(length));
  int work_length = length + 1;
  work[work_length] = '\0';

  int text_lengths[kTableRows];
  const int last = replace_groups(record, work, work_length, text_lengths);
  if (record.status == CompileStatus::ok && std::memchr(work, ')', work_length) != nullptr) {
    note(record, CompileStatus::unbalanced);  // a ")" that no "(" opened
  }
  record.last_index = static_cast<int8_t>(last);

  // The main expression is stored with its "@", cut to 49 characters, and
  // the "@" is then dropped: what remains is at most 48 characters after it.
  if (work_length > kMaxTextLength) note(record, CompileStatus::subexpression_too_long);
  const int main_length = (work_length > kMaxTextLength ? kMaxTextLength : work_length) - 1;
  std::memcpy(record.texts[last], work + 1, static_cast<size_t>(main_length));
  record.texts[last][main_length] = '\0';
  text_lengths[last] = main_length;

  CompactCursor cursor{kSlotFirstGroup + last, kSlotFirstGroup + last, 0, 0};
  record.compact.values[kSlotZero] = 0.0f;
  for (int j = 0; j <= last; ++j) {
    char* slot = record.texts[j];
    int& slot_length = text_lengths[j];
    if (slot[0] == '-') {
      if (slot_length == kMaxTextLength) {
        note(record, CompileStatus::subexpression_too_long);
        --slot_length;  // the "0" costs the last character
      }
      std::memmove(slot + 1, slot, static_cast<size_t>(slot_length));
      slot[0] = '0';
      slot[++slot_length] = '\0';
    }
    int marks = 0;
    const int operands = tokenize(record, j, slot_length, marks);
    build_compact_row(record, j, last, operands, marks, cursor);
  }
  close_compact_form(record.compact, last + 1, cursor);
  record.error = 0;
}

// A plain text, read once: its characters are filed into the row of the
// group they stand in as compile's tokenizer files them ("x", "y", a run of
// digits, a closed group, a mark; a "0" before a "-" that opens a
// sub-expression). Compile numbers the groups from the rightmost "(" on, so
// the group of the k-th "(" from the left of g is row g - k (row 0 the
// innermost rightmost one, row g the main expression) and an inner group
// always comes before the one around it. The rows are then written in order
// 0 to g, constants taking their pool slots in that order, exactly as
// build_compact_row writes them. Any other text returns false as soon as
// that shows.
bool build_compact_directly(CompactForm& compact, const char* text) {
  DirectRow rows[kTableRows];     // rows[0] the main expression, rows[k] the k-th "("
  uint8_t open_rows[kTableRows];  // the open groups, innermost last
  int32_t numbers[kMaxDirectLength];
  int number_count = 0;
  int depth = 0;
  int groups = 0;
  int digits = 0;  // digits of the number being read; 0 after any other character
  open_rows[0] = 0;
  DirectRow* row = &rows[0];  // the row of the innermost open group
  row->mark_count = 0;
  row->operand_count = 0;
  row->shape_number = 0;
  int i = 0;
  for (;; ++i) {
    const uint8_t entry = kDirectChars.of[static_cast<unsigned char>(text[i])];
    const int value = entry & 0x0F;
    const uint8_t kind = entry & kCharKind;
    if (kind == kCharOperand) {
      // x, y and digits take one path, so that which of them comes is no
      // branch: a digit's value is kept as a number (a variable's is
      // overwritten by the next number) and the operand is that number or
      // the variable's slot.
      const int digit = (entry & kCharDigit) != 0 ? 1 : 0;
      if (digit != 0 && digits > 0) {
        // Up to 9 digits are an integer below 2^31, rounded once to float,
        // as number_value reads them; a longer number compile would cut.
        if (++digits > kMaxNumberLength) return false;
        numbers[number_count - 1] = numbers[number_count - 1] * 10 + value;
        continue;
      }
      if (row->operand_count == kOperandsPerRow || number_count == kMaxDirectLength) return false;
      numbers[number_count] = value;
      row->operands[row->operand_count++] =
          static_cast<uint8_t>(digit != 0 ? kNumberOperand + number_count : value);
      number_count += digit;
      digits = digit;
      continue;
    }
    digits = 0;
    if (kind == kCharMark) {
      const int marks = row->mark_count;
      // A "-" opening a sub-expression gets the "0" compile puts before it.
      if (value == shape_digit('-') && marks == 0 && row->operand_count == 0) {
        row->operands[row->operand_count++] = kSlotZero;
      }
      if (marks == kMaxMarks) return false;
      if (marks < kMaxShapeOperands - 1) {
        row->shape_number = static_cast<uint8_t>(row->shape_number | (value << (2 * marks)));
      }
      row->marks[marks] = text[i];
      row->mark_count = static_cast<uint8_t>(marks + 1);
    } else if (kind == kCharOpen) {
      if (groups == kMaxGroups) return false;
      row = &rows[++groups];
      row->mark_count = 0;
      row->operand_count = 0;
      row->shape_number = 0;
      open_rows[++depth] = static_cast<uint8_t>(groups);
    } else if (kind == kCharClose) {
      if (depth == 0) return false;
      const int group = open_rows[depth--];
      row = &rows[open_rows[depth]];
      if (row->operand_count == kOperandsPerRow) return false;
      row->operands[row->operand_count++] = static_cast<uint8_t>(kGroupOperand + group);
    } else if (kind == kCharEnd) {
      break;
    } else {
      return false;
    }
  }
  // The length is judged at the end: the limits above bound every table
  // however long the text.
  if (depth != 0 || i > kMaxDirectLength) return false;

  // The rows in order 0 to last, but that a row of one operand is left out
  // as drop_copy_rows leaves it out (its entries are still written, so the
  // rest lies where the full compile puts it).
  const int last = groups;
  CompactCursor cursor{kSlotFirstGroup + last, kSlotFirstGroup + last, 0, 0};
  compact.values[kSlotZero] = 0.0f;
  uint8_t read_as[kTableRows];  // what an operand reading row j's result reads
  int kept = 0;
  for (int j = 0; j <= last; ++j) {
    const DirectRow& row = rows[last - j];
    const int count = row.mark_count + 1;
    CompactRow& out = compact.rows[kept];
    int first = cursor.first_operand;
    if (count <= kMaxShapeOperands) {
      const int shape = kShapeBase[count] + row.shape_number;
      out.first = static_cast<uint8_t>(first);
      out.result_slot = static_cast<uint8_t>(j < last ? kSlotFirstGroup + j : kSlotDiscard);
      out.count = static_cast<uint8_t>(count);
      out.shape = static_cast<uint8_t>(shape);
      // All four joins of the shape: entries past the row are the next
      // rows' or beyond the count, and there is room for them (at most
      // 48 + 27 operands are in use).
      std::memcpy(compact.joins + first, kShapeJoins.of[shape], kMaxShapeOperands);
      cursor.first_operand = first + count;
    } else {
      first = begin_compact_row(compact, out, j, last, row.marks, count, cursor);
    }
    for (int k = 0; k < count; ++k) {
      const int operand = k < row.operand_count ? row.operands[k] : kSlotZero;
      uint8_t slot = static_cast<uint8_t>(operand);
      if (operand >= kNumberOperand) {
        const float value = static_cast<float>(
            static_cast<double>(numbers[operand - kNumberOperand]));  // exact, then rounded
        slot = constant_slot(compact, value, cursor.first_constant, cursor.next_constant);
      } else if (operand >= kGroupOperand) {
        slot = read_as[last - (operand - kGroupOperand)];
      }
      compact.slots[first + k] = slot;
    }
    read_as[j] = static_cast<uint8_t>(kSlotFirstGroup + j);
    if (count == 1) {
      const uint8_t operand = compact.slots[first];
      if (j < last) {
        read_as[j] = operand;
        continue;
      }
      if (kept > 0 && operand == compact.rows[kept - 1].result_slot) break;
    }
    ++kept;
  }
  close_compact_form(compact, kept, cursor);
  return true;
}

// Drops the rows whose value is their one operand: a row of one operand
// computes -0.0 + (double)(1.0f * v), rounded to float, which is v itself
// for every v (+0 and -0 included, and a NaN keeps its bits), and cannot
// divide. The operands that read such a row's result read its operand
// instead. The main expression goes too when it is one operand that reads
// the result of the last row kept (a text that is one group), which then
// gives the value. What stays evaluates to the same value and failure for
// every x and y.
void drop_copy_rows(CompactForm& compact) {
  const int last = compact.row_count - 1;
  uint8_t read_as[kTableRows];  // what an operand reading row j's result reads now
  int kept = 0;
  for (int j = 0; j <= last; ++j) {
    const CompactRow row = compact.rows[j];
    for (int i = row.first; i < row.first + row.count; ++i) {
      const int slot = compact.slots[i];
      if (slot >= kSlotFirstGroup && slot < kSlotFirstGroup + j) {
        compact.slots[i] = read_as[slot - kSlotFirstGroup];
      }
    }
    read_as[j] = static_cast<uint8_t>(kSlotFirstGroup + j);
    if (row.count == 1) {
      const uint8_t operand = compact.slots[row.first];
      if (j < last) {
        read_as[j] = operand;
        continue;
      }
      if (kept > 0 && operand == compact.rows[kept - 1].result_slot) break;
    }
    compact.rows[kept++] = row;
  }
  compact.row_count = static_cast<uint8_t>(kept);
}

// Compile: every text slot cleared, the record built, then the closing
// trial evaluation. A division by zero in it makes the
// result 0 with the flag cleared.
float compile_expression(CompiledExpression& record, char* text, float x, float y) {
  for (auto& slot : record.texts) slot[0] = '\0';
  build_expression(record, text);
  const float value = evaluate_expression(record, x, y);
  if (record.error == 1) {
    record.error = 0;
    return 0.0f;
  }
  return value;
}

}  // namespace ondara

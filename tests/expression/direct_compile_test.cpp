// The direct compile of plain texts against the full compiler: for every
// text it takes, the compact form it writes must be the full compiler's in
// every entry in use (so evaluation is the same walk over the same data),
// and it must take exactly the plain texts: those of the characters x, y,
// digits, + - * / ( ) that the full compiler takes without a cut, up to 48
// characters. The texts come from the real generators under many
// configurations (fresh texts and chains of symbol mutations) and from random
// strings over a wider alphabet, plus a table of edge texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "expression/compiled_expression.h"
#include "expression/expression_compiler.h"
#include "expression/expression_evaluator.h"
#include "expression/expression_test_support.h"
#include "expression/row_shape.h"
#include "organism/expression_generator.h"
#include "random/random_source.h"

namespace ondara {
namespace {

using testing_support::bits;

// Whether text is plain by a reading of the rule independent of both
// compilers' code: length, alphabet, and the full compile's own verdict.
bool expected_plain(const std::string& text, CompileStatus full_status) {
  if (text.size() > 48) return false;
  for (char c : text) {
    if (std::strchr("xy0123456789+-*/()", c) == nullptr) return false;
  }
  return full_status == CompileStatus::ok;
}

// The entries of b in use that differ from a's, described; empty when none.
// The constants start at first_constant.
std::string difference(const CompactForm& a, const CompactForm& b, int first_constant) {
  if (a.row_count != b.row_count || a.operand_count != b.operand_count ||
      a.term_count != b.term_count || a.value_count != b.value_count) {
    return "counts";
  }
  for (int j = 0; j < a.row_count; ++j) {
    const CompactRow& r = a.rows[j];
    const CompactRow& s = b.rows[j];
    if (r.shape != s.shape || r.first != s.first || r.count != s.count ||
        r.result_slot != s.result_slot) {
      return "row " + std::to_string(j);
    }
    // Only generic rows have terms; compile leaves the other rows' term
    // fields as they were.
    if (r.shape == kShapeGeneric &&
        (r.first_term != s.first_term || r.term_count != s.term_count)) {
      return "terms of row " + std::to_string(j);
    }
  }
  for (int i = 0; i < a.operand_count; ++i) {
    if (a.slots[i] != b.slots[i] || a.joins[i] != b.joins[i]) return "operand " + std::to_string(i);
  }
  for (int i = 0; i < a.term_count; ++i) {
    if (a.terms[i].kind != b.terms[i].kind || a.terms[i].first != b.terms[i].first ||
        a.terms[i].count != b.terms[i].count) {
      return "term " + std::to_string(i);
    }
  }
  // x, y and the group results are written by every evaluation first.
  if (bits(a.values[kSlotZero]) != bits(b.values[kSlotZero])) return "value 0";
  for (int i = first_constant; i < a.value_count; ++i) {
    if (bits(a.values[i]) != bits(b.values[i])) return "value " + std::to_string(i);
  }
  return "";
}

class DirectCompileCheck {
 public:
  DirectCompileCheck() {
    // The direct form is reused from text to text, starting from bytes no
    // compile writes, so that anything it fails to write shows.
    std::memset(static_cast<void*>(direct_.get()), 0xA5, sizeof(CompactForm));
    const float inf = std::numeric_limits<float>::infinity();
    xs_ = {0.0f,  -0.0f,  1.0f,  -1.0f,  0.5f, 3.0f,        7.0f,
           -7.0f, 1e-40f, 1e30f, -3e38f, inf,  16777217.0f, std::nanf("")};
  }

  // Checks one text; returns whether the direct compile took it.
  bool check(const std::string& text) {
    std::string buffer = text;
    build_expression(*full_, buffer.data());
    copy_compact_form(*folded_, full_->compact);
    drop_copy_rows(*folded_);
    const bool plain = expected_plain(text, full_->status);
    std::memcpy(static_cast<void*>(before_.get()), direct_.get(), sizeof(CompactForm));
    const bool taken = build_compact_directly(*direct_, text.c_str());
    EXPECT_EQ(taken, plain) << '"' << text << '"';
    if (!taken) {  // a text it does not take leaves the form as it was
      EXPECT_EQ(std::memcmp(before_.get(), direct_.get(), sizeof(CompactForm)), 0)
          << '"' << text << '"';
    }
    if (taken && plain) {
      const std::string where = difference(*folded_, *direct_, kSlotFirstGroup + full_->last_index);
      EXPECT_EQ(where, "") << '"' << text << '"';
      if (!where.empty()) return taken;
    }
    // The form without its rows of one operand (directly compiled, or the
    // full compiler's with those rows dropped) evaluates as the full one.
    CompactForm& form = taken ? *direct_ : *folded_;
    for (size_t i = 0; i < xs_.size(); ++i) {
      const float x = xs_[i];
      const float y = i % 3 == 0 ? x * 0.5f : 0.0f;
      bool full_failed = false;
      bool failed = false;
      const float expected = evaluate_compact(full_->compact, x, y, full_failed);
      const float value = evaluate_compact(form, x, y, failed);
      EXPECT_EQ(bits(value), bits(expected)) << '"' << text << "\" at x = " << x;
      EXPECT_EQ(failed, full_failed) << '"' << text << "\" at x = " << x;
      const float kept = evaluate_expression(*full_, x, y);  // the walk that keeps the rows
      EXPECT_EQ(bits(value), bits(kept)) << '"' << text << "\" at x = " << x;
    }
    return taken;
  }

  // Rows of the direct form of the latest text taken.
  int direct_rows() const { return direct_->row_count; }

 private:
  std::unique_ptr<CompiledExpression> full_ = std::make_unique<CompiledExpression>();
  std::unique_ptr<CompactForm> direct_ = std::make_unique<CompactForm>();
  std::unique_ptr<CompactForm> folded_ = std::make_unique<CompactForm>();
  std::unique_ptr<CompactForm> before_ = std::make_unique<CompactForm>();
  std::vector<float> xs_;
};

// Worked edge texts, with whether each is plain.
TEST(DirectCompile, EdgeTextsMatchTheFullCompiler) {
  struct Case {
    std::string text;
    bool plain;
  };
  std::string nested22(22, '(');
  nested22 += 'x';
  nested22.append(22, ')');
  std::string marks19 = "x";
  marks19.append(19, '+');
  const std::vector<Case> cases = {
      {"", true},
      {"x", true},
      {"y", true},
      {"-x", true},
      {"--x", true},         // "0--x": the third operand is missing and reads 0
      {"x--", true},         // marks without operands
      {"2x", true},          // two operands, no mark: the second is never read
      {"x2*3", true},        // "x" and "2" are separate operands
      {"(x)(y)", true},      // two groups side by side
      {"(x)23-2(x)", true},  // numbers run up to and from a group
      {"()", true},          // an empty group reads 0
      {"(+)", true},
      {"(-)", true},         // "0-" in the group
      {"(-x)*-(-2)", true},  // a "-" opening a group, and one inside the text
      {"x/0", true},
      {"0/0+x", true},
      {"00*x", true},             // a number of value 0 reads the constant 0
      {"7*7*7-7/7", true},        // one constant for the repeated number
      {"x+1+2+3+4+5+1+2", true},  // generic rows: terms
      {"x*x*x*x*x-x/x/x/x/x", true},
      {"x+x*2-x/3+(x-x*x*x*x)/(x+1)", true},
      {"123456789*x", true},                                  // nine digits
      {"000000001+x", true},                                  // nine digits with leading zeros
      {"16777217+x", true},                                   // rounded to float once
      {"1234567890*x", false},                                // ten digits: compile cuts them
      {"0000000001+x", false},                                // ten digits, small value
      {"()()()()()()()()()()()()()()()()()()()()", true},     // 20 groups
      {"()()()()()()()()()()()()()()()()()()()()()", false},  // 21 operands
      {nested22, true},
      {nested22 + "-23", true},                                     // 48 characters
      {nested22 + "-234", false},                                   // 49
      {std::string(27, '(') + "x", false},                          // 27 groups (and unbalanced)
      {"x+xxxxxxxxxxxxxxxxxxx", true},                              // 20 operands, one mark
      {marks19, true},                                              // 19 marks
      {marks19 + "+", false},                                       // 20 marks
      {"xxxxxxxxxxxxxxxxxxxxx", false},                             // 21 operands
      {"-xxxxxxxxxxxxxxxxxxxx", false},                             // 20 and the "0"
      {"11111111111111111111111111111111111111111111111x", false},  // 47 digits
      {"(x", false},
      {"x)", false},
      {")(", false},
      {"(x))((x)", false},
      {"X", false},    // compile lower-cases it; left to compile
      {"x y", false},  // compile strips the space; left to compile
      {"x^2", false},
      {"1.5*x", false},
      {"x@A", false},
      {"a+x", false},
      {"x<1", false},
  };
  DirectCompileCheck check;
  for (const Case& c : cases) {
    SCOPED_TRACE('"' + c.text + '"');
    EXPECT_EQ(check.check(c.text), c.plain);
  }
}

// Which rows of one operand go: groups around one operand, and a main
// expression that is one group (or reads only one).
TEST(DirectCompile, RowsOfOneOperandAreLeftOut) {
  struct Case {
    std::string text;
    int rows;
  };
  const std::vector<Case> cases = {
      {"x", 1},           {"(x)", 1},    {"((x))", 1},      {"((1)+7)", 1},
      {"(x)+(y)", 1},     {"(x+1)", 1},  {"((x+1))", 1},    {"2*(x+1)", 2},
      {"(x+1)*(x-1)", 3}, {"(x+1)2", 1}, {"(x+1)(x+2)", 2}, {"x*((x-1)/(2))", 3},
      {"()", 1},          {"(-x)", 1},   {"-(x)", 1},       {"(((x)-(1))*((2)))", 2},
  };
  DirectCompileCheck check;
  for (const Case& c : cases) {
    SCOPED_TRACE('"' + c.text + '"');
    ASSERT_TRUE(check.check(c.text));
    EXPECT_EQ(check.direct_rows(), c.rows);
  }
}

// Texts of the real generators: for each of many configurations (length
// limit, shares of x, digits and parentheses), fresh texts and chains of
// symbol mutations of each.
TEST(DirectCompile, GeneratedTextsMatchTheFullCompiler) {
  struct Shares {
    int x, n, p;
  };
  const std::vector<Shares> shares = {{40, 40, 20}, {100, 0, 0}, {0, 100, 0}, {10, 10, 80},
                                      {30, 60, 10}, {0, 50, 50}, {50, 0, 50}, {20, 40, 40},
                                      {1, 1, 98},   {70, 29, 1}};
  RandomSource random;
  random.seed(20261222u);
  DirectCompileCheck check;
  ExpressionGenerator generator;
  int64_t texts = 0;
  int64_t taken = 0;
  for (int round = 0; round < 160; ++round) {
    for (const Shares& s : shares) {
      ASSERT_EQ(build_possibility_table(generator.table, s.n, s.x, s.p), 1);
      const int long_expr = round % 38;
      for (int k = 0; k < 200; ++k) {
        generate_expression(generator, long_expr, s.x, s.n, random);
        for (int mutation = 0; mutation <= k % 6; ++mutation) {
          if (mutation > 0) mutate_expression_symbol(generator, s.x, s.n, random);
          taken += check.check(generator.buffer) ? 1 : 0;
          ++texts;
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
  }
  EXPECT_GT(texts, 1000000);
  // Most generated texts are plain, or this proves little.
  EXPECT_GT(taken, texts / 2);
}

// Random strings over the plain alphabet and a few characters beyond it,
// of every length around the 48-character limit.
TEST(DirectCompile, RandomStringsMatchTheFullCompiler) {
  const std::string plain = "xy0123456789+-*/()";
  const std::string wider = plain + "X^.@ <a";
  RandomSource random;
  random.seed(7u);
  DirectCompileCheck check;
  int taken = 0;
  for (int trial = 0; trial < 400000; ++trial) {
    const std::string& alphabet = trial % 4 == 0 ? wider : plain;
    const int length = random.below(56);
    std::string text;
    for (int i = 0; i < length; ++i) {
      text += alphabet[static_cast<size_t>(random.below(static_cast<int>(alphabet.size())))];
    }
    taken += check.check(text) ? 1 : 0;
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(taken, 10000);
}

}  // namespace
}  // namespace ondara

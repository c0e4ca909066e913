#include "organism/compiled_program.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "expression/expression_compiler.h"

namespace ondara {

namespace {

constexpr uint64_t kLowBits = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Bytes at to at + 7 of a text field of kExpressionChars bytes as a word,
// the first byte lowest; bytes beyond the field read as 0.
inline uint64_t load_word(const char* text, int at) {
  uint64_t v = 0;
  if (std::endian::native == std::endian::little && at + 8 <= kExpressionChars) {
    std::memcpy(&v, text + at, 8);
    return v;
  }
  for (int i = 0; i < 8 && at + i < kExpressionChars; ++i) {
    v |= static_cast<uint64_t>(static_cast<unsigned char>(text[at + i])) << (8 * i);
  }
  return v;
}

// The key of a text held in a field of kExpressionChars bytes: its
// characters up to the terminator, at most kExpressionChars - 1 of them (as
// compile all cuts a field), in words with every byte from the terminator
// on 0, and a hash of those words.
void make_key(const char* text, uint64_t* word, int& words, uint32_t& hash) {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  int w = 0;
  int end = kExpressionChars - 1;  // the characters that count
  for (int at = 0;; at += 8, ++w) {
    uint64_t v = load_word(text, at);
    int zero = 8;  // position of the first 0 byte in v, 8 if none
    const uint64_t zeros = (v - kLowBits) & ~v & kHighBits;
    if (zeros != 0) zero = std::countr_zero(zeros) / 8;
    if (at + zero > end) zero = end - at;  // the field's last character is cut
    if (zero < 8) v &= zero == 0 ? 0 : (~uint64_t{0} >> (64 - 8 * zero));
    word[w] = v;
    h = (h ^ v) * 0x100000001B3ull;
    h ^= h >> 29;
    if (zero < 8) {
      words = w + 1;
      hash = static_cast<uint32_t>(h ^ (h >> 32));
      return;
    }
  }
}

bool same_key(const uint64_t* a, int a_words, const uint64_t* b, int b_words) {
  if (a_words != b_words) return false;
  for (int w = 0; w < a_words; ++w) {
    if (a[w] != b[w]) return false;
  }
  return true;
}

}  // namespace

static_assert(std::is_aggregate_v<CompactForm> && std::is_trivially_destructible_v<CompactForm>,
              "records are made in calloc'ed memory, so they must come to life there");

// Gives the records back to the allocator calloc took them from.
void CompiledProgram::Release::operator()(CompactForm* records) const {
  std::free(records);
}

// All entries empty. The buckets are a power of two, at least 16 times the
// records (8 KB for 128), so that nearly every chain is empty or one entry
// long: a lookup's walk then almost never takes a second step, and its
// branches nearly always go the same way (with buckets for twice the
// records they often went astray; 16 times made one-thread runs 3 % faster).
CompiledProgram::CompiledProgram(int records)
    : record_count_(records < kLeastRecords ? kLeastRecords : records),
      records_(static_cast<CompactForm*>(
          std::calloc(static_cast<size_t>(record_count_), sizeof(CompactForm)))),
      entries_(new Entry[static_cast<size_t>(record_count_)]),
      scratch_(std::make_unique<CompiledExpression>()) {
  if (!records_) throw std::bad_alloc();
  uint32_t buckets = 1;
  while (buckets < 16 * static_cast<uint32_t>(record_count_)) buckets *= 2;
  bucket_mask_ = buckets - 1;
  buckets_.reset(new int32_t[buckets]);
  for (uint32_t b = 0; b < buckets; ++b) buckets_[b] = -1;
}

// The pooled compact form of text, compiled now if the pool lacks it. A
// record to reuse is found by the clock method: the hand passes over entries
// used again since it last passed (clearing their mark) and over those the
// current program uses; with at most 67 of at least 128 in use one is always
// found. A new entry starts unmarked, so that a text used once (most new
// texts belong to a candidate that replaces nothing) goes at the hand's next
// pass, while one used again stays a pass longer.
// The text is compiled from a copy as compile all does, but for the trial
// evaluation, whose value nobody reads (compile normalises the copy; the
// key is the text as given), and its compact form kept without its rows of
// one operand: a plain text straight into the record, any other through the
// scratch record.
CompactForm* CompiledProgram::record_for(const char* text) {
  uint64_t word[kKeyWords];
  int words = 0;
  uint32_t hash = 0;
  make_key(text, word, words, hash);
  int32_t& bucket = buckets_[hash & bucket_mask_];
  for (int32_t e = bucket; e != -1; e = entries_[e].next_in_bucket) {
    Entry& entry = entries_[e];
    if (entry.hash == hash && same_key(entry.word, entry.words, word, words)) {
      entry.referenced = true;
      if (entry.pinned != pin_number_) {
        entry.pinned = pin_number_;
        ++pinned_;
      }
      return &records_.get()[e];
    }
  }
  if (pinned_ >= record_count_ - 1) pin_program();
  int victim = hand_;
  for (;;) {
    Entry& entry = entries_[victim];
    if (entry.pinned != pin_number_) {
      if (!entry.referenced) break;
      entry.referenced = false;
    }
    victim = victim + 1 == record_count_ ? 0 : victim + 1;
  }
  hand_ = victim + 1 == record_count_ ? 0 : victim + 1;
  Entry& entry = entries_[victim];
  if (entry.filled) {
    int32_t* link = &buckets_[entry.hash & bucket_mask_];
    while (*link != victim) link = &entries_[*link].next_in_bucket;
    *link = entry.next_in_bucket;
  }
  for (int w = 0; w < words; ++w) entry.word[w] = word[w];
  entry.words = static_cast<uint8_t>(words);
  entry.hash = hash;
  entry.filled = true;
  entry.referenced = false;
  entry.next_in_bucket = bucket;
  bucket = victim;
  entry.pinned = pin_number_;
  ++pinned_;
  char scratch[kKeyWords * 8];
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(scratch, word, static_cast<size_t>(words) * 8);
  } else {
    for (int i = 0; i < words * 8; ++i)
      scratch[i] = static_cast<char>(word[i / 8] >> (8 * (i % 8)));
  }
  scratch[kExpressionChars - 1] = '\0';  // the key ends earlier; a text longer than 49 is cut
  if (!build_compact_directly(records_.get()[victim], scratch)) {
    build_expression(*scratch_, scratch);
    copy_compact_form(records_.get()[victim], scratch_->compact);
    drop_copy_rows(records_.get()[victim]);
  }
  ++compiles_;
  return &records_.get()[victim];
}

// A new pin number under which only the records the program uses now are
// pinned, so that those of texts replaced since are free again.
void CompiledProgram::pin_program() {
  ++pin_number_;
  pinned_ = 0;
  for (int64_t j = 1; j <= count_; ++j) {
    const CompactForm* record = steps_[j].expression;
    if (record == nullptr) continue;
    Entry& entry = entries_[record - records_.get()];
    if (entry.pinned != pin_number_) {
      entry.pinned = pin_number_;
      ++pinned_;
    }
  }
}

void CompiledProgram::load(const Instruction* instructions, uint32_t count, uint32_t cycle_limit) {
  ++pin_number_;
  pinned_ = 0;
  count_ = count < kMaxInstructions ? count : kMaxInstructions;
  cycle_limit_ = cycle_limit;
  for (int64_t j = 1; j <= count_; ++j) {
    const Instruction& instruction = instructions[j];
    steps_[j] = decode_instruction(instruction, *scratch_);
    steps_[j].expression = nullptr;
    texts_[j] = instruction.expression;
    flags_[j] = 0;
  }
}

void CompiledProgram::reload_first(const Instruction* instructions) {
  for (int64_t j = 1; j <= count_; ++j) {
    texts_[j] = instructions[j].expression;
    flags_[j] = 0;
  }
  if (count_ >= 1) steps_[1].expression = nullptr;
}

void CompiledProgram::set_expression(int index, const char* text) {
  if (index < 1 || index > count_) return;
  texts_[index] = text;
  steps_[index].expression = nullptr;
}

void CompiledProgram::clear_flags() {
  for (int64_t j = 1; j <= count_; ++j) flags_[j] = 0;
}

}  // namespace ondara

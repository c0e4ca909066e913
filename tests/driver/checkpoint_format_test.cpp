/*
 * Checks the byte layout of a checkpoint and the decoder's refusals against one hand-made image.
 * small_image() supplies the state, encode turns it into bytes, and the layout test compares these
 * with the same bytes written field by field through Builder. The refusal tests spoil either the
 * encoded bytes or the image before encoding, then expect a status and a piece of the reason text.
 * Since the checksum covers everything before it, a byte change meant to reach a later check must
 * be followed by reseal(). The offsets hold only for the counts in small_image(), so both have to
 * change together.
 */
#include "driver/checkpoint_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "driver/fnv1a64.h"
#include "support/byte_builder.h"

namespace ondara {
namespace {

using testing::Builder;
using testing::Bytes;
using testing::encode;

// strcpy checks no bounds, so the expression has to fit with its closing zero; the text field in
// the file is 51 bytes, zero included.
Instruction make_instruction(uint8_t executed, char kind, char target, char comparison, char input,
                             const char* expression, int32_t jump) {
  Instruction in;
  in.executed = executed;
  in.kind = kind;
  in.target = target;
  in.comparison = comparison;
  in.input = input;
  std::strcpy(in.expression, expression);
  in.jump_target = jump;
  return in;
}

// A small image: a two-instruction organism, a champion in slot 0 and one
// in slot 4, the other slots empty.
std::unique_ptr<CheckpointImage> small_image() {
  auto image = std::make_unique<CheckpointImage>();
  image->step = 0x0102030405060708ull;
  image->random_state = 0xAABBCCDDu;
  image->time_stamp = 7;
  image->seeded = true;
  image->seed = 42;
  image->count = 2;
  // Instructions are numbered from 1: with count 2 the organism uses entries 1 and 2, and entry 0
  // is not set here.
  image->instructions[1] = make_instruction(1, 'I', 'W', '>', 'Z', "x+1", 2);
  image->instructions[2] = make_instruction(0, 'S', 'Y', '=', 'X', "(x*3)", 0);
  image->slots[0].phase = 0;
  image->slots[0].count = 1;
  image->slots[0].error = 2.5f;
  image->slots[0].instructions[1] = make_instruction(1, 'S', 'Y', '<', 'X', "x", 0);
  // The phase of a filled slot equals the slot's index; the decoder refuses a slot that holds
  // another phase.
  image->slots[4].phase = 4;
  image->slots[4].count = 1;
  // 0.0 is the lowest error a champion may have, and the jump target 66 below is one less than the
  // refused 67, so the round trip also shows that these edge values are accepted.
  image->slots[4].error = 0.0f;
  image->slots[4].instructions[1] = make_instruction(0, 'S', 'Y', '!', 'W', "9", 66);
  return image;
}

// Writes the 60 bytes of one instruction: five single bytes at 0 to 4, the text at 5 to 55 and the
// jump target at 56 to 59.
void build_instruction(Builder& b, uint8_t executed, char kind, char target, char comparison,
                       char input, const char* text, uint32_t jump) {
  b.u8(executed);
  b.u8(static_cast<uint8_t>(kind));
  b.u8(static_cast<uint8_t>(target));
  b.u8(static_cast<uint8_t>(comparison));
  b.u8(static_cast<uint8_t>(input));
  b.text(text, 51);
  b.u32(jump);
}

// Recomputes the checksum after a deliberate change.
void reseal(Bytes& bytes) {
  // The sum covers all but the last 8 bytes, which hold it lowest byte first: i = 0 stores bits 0
  // to 7, i = 7 bits 56 to 63. The file must have at least 8 bytes, or size() - 8 wraps around.
  const uint64_t sum = fnv1a64(bytes.data(), bytes.size() - 8);
  for (int i = 0; i < 8; ++i) bytes[bytes.size() - 8 + i] = static_cast<uint8_t>(sum >> (8 * i));
}

// The expected bytes are spelt out by hand, so a layout change made alike in encoder and decoder,
// which a round trip would miss, still fails here.
TEST(CheckpointFormat, LayoutIsTheDocumentedOne) {
  const uint64_t fingerprint = 0x1122334455667788ull;
  Builder b;
  b.text("OND16CKP", 8);
  b.u32(1);
  // The size of the whole file: 52 header bytes, two instructions of 60, nine slot heads of 12,
  // one instruction for each of the two champions and 8 checksum bytes make 408.
  b.u32(52 + 2 * 60 + 9 * 12 + 2 * 60 + 8);
  b.u64(fingerprint);
  b.u64(0x0102030405060708ull);
  b.u32(0xAABBCCDDu);
  b.u32(7);
  b.u32(1);
  b.u32(42);
  b.u32(2);
  build_instruction(b, 1, 'I', 'W', '>', 'Z', "x+1", 2);
  build_instruction(b, 0, 'S', 'Y', '=', 'X', "(x*3)", 0);
  for (int k = 0; k < 9; ++k) {
    if (k == 0) {
      b.u32(0);
      b.u32(1);
      b.u32(0x40200000u);  // 2.5f
      build_instruction(b, 1, 'S', 'Y', '<', 'X', "x", 0);
    } else if (k == 4) {
      b.u32(4);
      b.u32(1);
      b.u32(0);  // 0.0f
      build_instruction(b, 0, 'S', 'Y', '!', 'W', "9", 66);
    } else {
      // An empty slot is just its 12-byte head, with phase -1, count 0 and error 100000000, and no
      // instructions after it. small_image() leaves these slots at their initial values.
      b.u32(0xFFFFFFFFu);  // -1
      b.u32(0);
      b.u32(0x4CBEBC20u);  // 100000000.0f
    }
  }
  // The sum is computed before it is appended, so it covers the 400 bytes ahead of it.
  b.u64(fnv1a64(b.bytes.data(), b.bytes.size()));
  EXPECT_EQ(encode(*small_image(), fingerprint), b.bytes);
}

TEST(CheckpointFormat, RoundTripKeepsEveryField) {
  const auto image = small_image();
  // Stale bytes after a terminator are not kept: equal states, equal files.
  auto stale = small_image();
  // "x+1" ends with its zero at index 3, so index 10 lies in the unused rest of the text.
  stale->instructions[1].expression[10] = 'q';
  const Bytes bytes = encode(*image, 99);
  EXPECT_EQ(encode(*stale, 99), bytes);

  auto decoded = std::make_unique<CheckpointImage>();
  char reason[200] = "";
  ASSERT_EQ(decode_checkpoint(bytes.data(), bytes.size(), 99, *decoded, reason, sizeof reason),
            CheckpointStatus::ok)
      << reason;
  EXPECT_EQ(decoded->step, image->step);
  EXPECT_EQ(decoded->random_state, image->random_state);
  EXPECT_EQ(decoded->time_stamp, image->time_stamp);
  EXPECT_TRUE(decoded->seeded);
  EXPECT_EQ(decoded->seed, 42u);
  // Encoding the decoded image again compares the instructions and slots too, which the checks
  // above do not look at.
  EXPECT_EQ(encode(*decoded, 99), bytes);
}

// One spoilt file: change edits a copy of a valid one, and decoding it must then give status, with
// reason_part somewhere in the reason.
struct Refusal {
  const char* what;
  void (*change)(Bytes&);
  CheckpointStatus status;
  const char* reason_part;
};

// Offsets of the documented layout for small_image().
constexpr size_t kCountAt = 48;
// Magic word 8, version 4, size 4, fingerprint 8, step 8 and five 32-bit values make 52; the last
// of the five is the count, at 48.
constexpr size_t kFirstInstructionAt = 52;
// This is 172. The slots directly follow the organism's two instructions, so it moves by 60 with
// each instruction added to or taken from small_image().
constexpr size_t kFirstSlotAt = 52 + 2 * 60;

TEST(CheckpointFormat, RefusesWhatCannotBeResumed) {
  const Refusal refusals[] = {
      {"other magic", [](Bytes& b) { b[0] = 'X'; }, CheckpointStatus::not_checkpoint, "magic"},
      {"text file",
       [](Bytes& b) {
         // These 15 bytes are fewer than a header, yet the answer is not "truncated": the wrong
         // first word decides before the length does. The 5 bytes kept in a case below still agree
         // with the magic word and count as a cut file.
         const char* text = "iPosibIf = 30;\n";
         b.assign(text, text + std::strlen(text));
       },
       CheckpointStatus::not_checkpoint, "not a checkpoint"},
      {"empty", [](Bytes& b) { b.clear(); }, CheckpointStatus::truncated, "truncated"},
      {"cut in the magic word", [](Bytes& b) { b.resize(5); }, CheckpointStatus::truncated,
       "truncated"},
      {"cut in the header", [](Bytes& b) { b.resize(20); }, CheckpointStatus::truncated,
       "truncated"},
      {"cut by one byte", [](Bytes& b) { b.pop_back(); }, CheckpointStatus::truncated, "truncated"},
      {"one byte too many", [](Bytes& b) { b.push_back(0); }, CheckpointStatus::damaged, "damaged"},
      {"version 2, sealed",
       [](Bytes& b) {
         // Byte 8 is the low byte of the version. With the sum made right again, the refusal can
         // come only from the version itself.
         b[8] = 2;
         reseal(b);
       },
       CheckpointStatus::other_version, "version 2"},
      {"impossible size field",
       [](Bytes& b) {
         // Byte 14 is the third byte of the size field at 12 to 15, so 408 (0x198) becomes
         // 0x7F0198.
         b[14] = 0x7F;
         reseal(b);
       },
       CheckpointStatus::damaged, "impossible size"},
      {"one flipped bit in the step", [](Bytes& b) { b[30] ^= 0x10; }, CheckpointStatus::damaged,
       "checksum"},
      {"other configuration, sealed",
       [](Bytes& b) {
         // The stored fingerprint 5 becomes 4, while decoding still asks for 5.
         b[16] ^= 1;
         reseal(b);
       },
       CheckpointStatus::other_config, "configuration"},
      {"count above 66, sealed",
       [](Bytes& b) {
         b[kCountAt] = 67;
         reseal(b);
       },
       CheckpointStatus::damaged, "count above 66"},
      {"count without its instructions, sealed",
       [](Bytes& b) {
         // The organism now claims three instructions, but the file has room for two before its
         // slots, so the count no longer fits the rest.
         b[kCountAt] = 3;
         reseal(b);
       },
       CheckpointStatus::damaged, "damaged"},
      {"executed flag 2, sealed",
       [](Bytes& b) {
         b[kFirstInstructionAt] = 2;
         reseal(b);
       },
       CheckpointStatus::damaged, "executed flag"},
      {"unknown kind, sealed",
       [](Bytes& b) {
         b[kFirstInstructionAt + 1] = 'Q';
         reseal(b);
       },
       CheckpointStatus::damaged, "kind"},
      {"unknown comparison, sealed",
       [](Bytes& b) {
         b[kFirstInstructionAt + 3] = '?';
         reseal(b);
       },
       CheckpointStatus::damaged, "comparison"},
      {"text without terminator, sealed",
       [](Bytes& b) {
         for (size_t i = 0; i < 51; ++i) b[kFirstInstructionAt + 5 + i] = '1';
         reseal(b);
       },
       CheckpointStatus::damaged, "terminator"},
      {"jump target 67, sealed",
       [](Bytes& b) {
         // The jump target's low byte comes after 5 single bytes and 51 of text. The target was 2;
         // 67 is the first value past the 66 accepted in slot 4.
         b[kFirstInstructionAt + 56] = 67;
         reseal(b);
       },
       CheckpointStatus::damaged, "jump target"},
      {"slot 0 holding phase 3, sealed",
       [](Bytes& b) {
         b[kFirstSlotAt] = 3;
         reseal(b);
       },
       CheckpointStatus::damaged, "another phase"},
      {"unknown seeding mode, sealed",
       [](Bytes& b) {
         // Offset 40 holds the seeding mode, 0 for the clock and 1 for a given seed, so 2 is the
         // first unknown value.
         b[40] = 2;
         reseal(b);
       },
       CheckpointStatus::damaged, "seeding mode"},
  };
  const Bytes valid = encode(*small_image(), 5);
  auto image = std::make_unique<CheckpointImage>();
  for (const Refusal& r : refusals) {
    Bytes bytes = valid;
    r.change(bytes);
    char reason[200] = "";
    EXPECT_EQ(decode_checkpoint(bytes.data(), bytes.size(), 5, *image, reason, sizeof reason),
              r.status)
        << r.what;
    EXPECT_NE(std::string(reason).find(r.reason_part), std::string::npos)
        << r.what << ": " << reason;
  }
}

// Files whose checksum holds but whose contents no search can have made:
// each is refused as damaged, naming the field, its value and the rule.
TEST(CheckpointFormat, RefusesImpossibleContentsNamingTheField) {
  struct Impossible {
    const char* what;
    void (*spoil)(CheckpointImage&);
    const char* reason_part;
  };
  // These changes are made to the image before encoding, so the file gets a matching sum and needs
  // no reseal(). The error limit concerns champions: empty slots hold 100000000 and are still
  // accepted.
  const Impossible cases[] = {
      {"negative error", [](CheckpointImage& i) { i.slots[4].error = -0.5f; },
       "the error of phase 4's champion (-0.5) is not from 0 to below 9999999"},
      {"infinite error",
       [](CheckpointImage& i) { i.slots[0].error = std::numeric_limits<float>::infinity(); },
       "the error of phase 0's champion (inf)"},
      {"error of a failed run", [](CheckpointImage& i) { i.slots[0].error = 9999999.0f; },
       "the error of phase 0's champion (9999999)"},
      {"working organism without instructions", [](CheckpointImage& i) { i.count = 0; },
       "the working organism has 0 instructions"},
      {"champion without instructions", [](CheckpointImage& i) { i.slots[4].count = 0; },
       "phase 4's champion has 0 instructions; a champion has 1 to 66"},
      {"champions before the first step", [](CheckpointImage& i) { i.step = 0; },
       "step 0 with a champion in phase 0"},
      {"an operator that does not exist",
       [](CheckpointImage& i) { std::strcpy(i.instructions[2].expression, "x^2"); },
       "the expression of the working organism's instruction 2 ('x^2')"},
      {"an empty expression",
       [](CheckpointImage& i) { std::strcpy(i.slots[0].instructions[1].expression, ""); },
       "the expression of instruction 1 of phase 0's champion ('')"},
      {"an operator at the end",
       [](CheckpointImage& i) { std::strcpy(i.slots[4].instructions[1].expression, "9*"); },
       "instruction 1 of phase 4's champion ('9*') is outside the expression language"},
  };
  auto image = std::make_unique<CheckpointImage>();
  for (const Impossible& c : cases) {
    auto spoilt = small_image();
    c.spoil(*spoilt);
    const Bytes bytes = encode(*spoilt, 5);
    char reason[300] = "";
    EXPECT_EQ(decode_checkpoint(bytes.data(), bytes.size(), 5, *image, reason, sizeof reason),
              CheckpointStatus::damaged)
        << c.what;
    EXPECT_NE(std::string(reason).find(c.reason_part), std::string::npos)
        << c.what << ": " << reason;
  }
  // A clock-mode file carries seed 0; the writer never stores another.
  Bytes clock_with_seed = encode(*small_image(), 5);
  clock_with_seed[40] = 0;  // mode: clock; the seed field keeps 42
  reseal(clock_with_seed);
  char reason[300] = "";
  EXPECT_EQ(decode_checkpoint(clock_with_seed.data(), clock_with_seed.size(), 5, *image, reason,
                              sizeof reason),
            CheckpointStatus::damaged);
  EXPECT_NE(std::string(reason).find("a clock-mode checkpoint with seed 42; its seed is 0"),
            std::string::npos)
      << reason;
}

// The 408-byte file is tried at each length from 0 to 407. The flipped bytes need no particular
// values: every FNV-1a step, an xor and a multiplication by an odd number, keeps different states
// different, so one changed byte always changes the sum. The test asks only for a status other
// than ok, since which one comes depends on the field that was hit.
TEST(CheckpointFormat, EveryCutAndEveryFlippedByteIsRefused) {
  const Bytes valid = encode(*small_image(), 5);
  auto image = std::make_unique<CheckpointImage>();
  char reason[200];
  for (size_t n = 0; n < valid.size(); ++n) {
    EXPECT_NE(decode_checkpoint(valid.data(), n, 5, *image, reason, sizeof reason),
              CheckpointStatus::ok)
        << "cut at " << n;
  }
  for (size_t i = 0; i < valid.size(); ++i) {
    Bytes bytes = valid;
    bytes[i] ^= 0x01;
    EXPECT_NE(decode_checkpoint(bytes.data(), bytes.size(), 5, *image, reason, sizeof reason),
              CheckpointStatus::ok)
        << "byte " << i;
  }
}

}  // namespace
}  // namespace ondara

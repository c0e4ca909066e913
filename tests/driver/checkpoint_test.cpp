/*
 * These tests follow a checkpoint from its hash functions to a resumed search. They cover the
 * FNV-1a hash, the configuration fingerprint built from the parameters, the version 1 byte layout
 * with its refusals, the continuation of a search from decoded bytes, and the replacement and
 * reading of files. The format tests share small_image() and encode(), and the resume test sends a
 * real search through capture, encode, decode and apply, in that order. Files are made in a
 * temporary folder of each test.
 */
#include "driver/checkpoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/config_reader.h"
#include "driver/program.h"
#include "organism/instruction_generator.h"
#include "random/seeding.h"
#include "search/reference_step.h"
#include "support/example_configuration.h"
#include "support/example_search.h"
#include "support/scoped_temp_dir.h"

namespace ondara {
namespace {

using Bytes = std::vector<uint8_t>;

// Published FNV-1a 64 test vectors.
TEST(Fnv1a64, KnownVectors) {
  // The empty text gives the starting value of the hash, since no byte is mixed in.
  struct Case {
    const char* text;
    uint64_t hash;
  };
  const Case cases[] = {
      {"", 0xcbf29ce484222325ull}, {"a", 0xaf63dc4c8601ec8cull}, {"foobar", 0x85944171f73967e8ull}};
  for (const Case& c : cases) {
    EXPECT_EQ(fnv1a64(reinterpret_cast<const uint8_t*>(c.text), std::strlen(c.text)), c.hash)
        << c.text;
  }
  // Hashing in two pieces continues the same hash.
  const uint8_t* foobar = reinterpret_cast<const uint8_t*>("foobar");
  // The third argument is the hash to go on from. Hashing \"foo\" and passing the result on with
  // \"bar\" must equal hashing \"foobar\" at once.
  EXPECT_EQ(fnv1a64(foobar + 3, 3, fnv1a64(foobar, 3)), 0x85944171f73967e8ull);
}

using testing::example_parameters;

TEST(ConfigurationFingerprint, EveryValueCountsAndNothingElse) {
  // The fingerprint of the unchanged parameters is the reference for the changes below. Each
  // change is applied to a fresh copy, so a value left out of the hash shows as an equal
  // fingerprint.
  const ParameterSet base = example_parameters();
  const uint64_t reference = configuration_fingerprint(base);
  // One change per configuration value: each must change the fingerprint.
  void (*const changes[])(ParameterSet&) = {
      [](ParameterSet& p) { p.iPosibIf = 31; },
      [](ParameterSet& p) { p.iPosibSet = 71; },
      [](ParameterSet& p) { p.iPosW = 26; },
      [](ParameterSet& p) { p.iPosX = 26; },
      [](ParameterSet& p) { p.iPosY = 26; },
      [](ParameterSet& p) { p.iPosZ = 26; },
      [](ParameterSet& p) { p.iPosIg = 26; },
      [](ParameterSet& p) { p.iPosMay = 26; },
      [](ParameterSet& p) { p.iPosMen = 26; },
      [](ParameterSet& p) { p.iPosDif = 26; },
      [](ParameterSet& p) { p.iLongExpr = 5; },
      [](ParameterSet& p) { p.iPosibX = 41; },
      [](ParameterSet& p) { p.iPosibP = 21; },
      [](ParameterSet& p) { p.iPosibN = 41; },
      [](ParameterSet& p) { p.iNumCiclos = 201; },
      [](ParameterSet& p) { p.iNumInstMin = 2; },
      [](ParameterSet& p) { p.iNumInstMax = 11; },
      // The next single-precision value above 5.
      [](ParameterSet& p) { p.fMaximoError = std::nextafter(5.0f, 6.0f); },
      [](ParameterSet& p) { std::strcpy(p.sAmbiente, "x*x+3"); },
      [](ParameterSet& p) { p.iXini = 1; },
      [](ParameterSet& p) { p.iXfin = 11; },
      [](ParameterSet& p) { std::strcpy(p.sArchResult, "otros.txt"); },
  };
  // A parameter added without a change in the table stops the test here. The table must also keep
  // the order of kParameterNames, because a failure is reported under the name with the same
  // index.
  ASSERT_EQ(sizeof changes / sizeof changes[0], static_cast<size_t>(kParameterCount));
  for (size_t i = 0; i < sizeof changes / sizeof changes[0]; ++i) {
    ParameterSet changed = base;
    changes[i](changed);
    EXPECT_NE(configuration_fingerprint(changed), reference) << kParameterNames[i];
  }
  // Bytes after a text's terminator are not part of the value.
  ParameterSet stale = base;
  // Index 10 is behind the terminator of the text, so this byte must not reach the hash.
  stale.sAmbiente[10] = 'q';
  stale.sArchResult[30] = 'q';
  EXPECT_EQ(configuration_fingerprint(stale), reference);
  // A text and the start of the next value cannot trade bytes.
  ParameterSet a = base, b = base;
  // Copying the shorter texts leaves the tail of the old one behind their terminators, which does
  // no harm, as the check above shows. The two sets then differ only in whether a 1 follows the x.
  std::strcpy(a.sAmbiente, "x1");
  std::strcpy(b.sAmbiente, "x");
  EXPECT_NE(configuration_fingerprint(a), configuration_fingerprint(b));
}

// Little-endian fields, as a reader of the documented format would write them.
struct Builder {
  // Holds the file as built so far. Fields are appended without any alignment, so the order of the
  // calls is the layout.
  Bytes bytes;
  void u8(uint8_t v) { bytes.push_back(v); }
  void u32(uint32_t v) {
    // The lowest byte goes first: 0x11223344 becomes 44 33 22 11.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void u64(uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  // Writes exactly width bytes and fills up with zeros. A text as long as its width gets no
  // terminator, as with the 8 bytes of the magic word, and a longer one is cut.
  void text(const char* s, size_t width) {
    for (size_t i = 0; i < width; ++i) bytes.push_back(i < std::strlen(s) ? s[i] : 0);
  }
};

// The expression must fit the array of the instruction with its terminator, since strcpy does not
// check the length. Bytes behind the terminator are not set here.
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
  // The slots not named below keep the defaults of a new image, which the layout test expects as
  // phase -1, count 0 and error 100000000.
  auto image = std::make_unique<CheckpointImage>();
  // Eight different bytes, so that a wrong byte order shows in the comparison.
  image->step = 0x0102030405060708ull;
  image->random_state = 0xAABBCCDDu;
  image->time_stamp = 7;
  image->seeded = true;
  image->seed = 42;
  image->count = 2;
  // Element 0 stays out of use: with a count of 2 the organism is made of elements 1 and 2.
  image->instructions[1] = make_instruction(1, 'I', 'W', '>', 'Z', "x+1", 2);
  image->instructions[2] = make_instruction(0, 'S', 'Y', '=', 'X', "(x*3)", 0);
  image->slots[0].phase = 0;
  image->slots[0].count = 1;
  image->slots[0].error = 2.5f;
  image->slots[0].instructions[1] = make_instruction(1, 'S', 'Y', '<', 'X', "x", 0);
  image->slots[4].phase = 4;
  image->slots[4].count = 1;
  image->slots[4].error = 0.0f;
  // The jump target 66 is the highest one accepted; the refusal table tries 67.
  image->slots[4].instructions[1] = make_instruction(0, 'S', 'Y', '!', 'W', "9", 66);
  return image;
}

// Writes the 60 bytes of one instruction: five single bytes, 51 of text and 4 of jump target. The
// offsets +1, +3, +5 and +56 in the refusal table follow from this order.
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

// The encoder writes into a buffer of the largest possible size and returns the length used, to
// which the vector is then cut. Size and checksum tests depend on that exact length.
Bytes encode(const CheckpointImage& image, uint64_t fingerprint) {
  Bytes out(kCheckpointMaxBytes);
  out.resize(encode_checkpoint(image, fingerprint, out.data()));
  return out;
}

// Recomputes the checksum after a deliberate change.
void reseal(Bytes& bytes) {
  // The last 8 bytes are the sum itself and stay out of it. Without this step a changed field
  // would be refused for its checksum, and its own check would go untested. The input needs at
  // least 8 bytes.
  const uint64_t sum = fnv1a64(bytes.data(), bytes.size() - 8);
  for (int i = 0; i < 8; ++i) bytes[bytes.size() - 8 + i] = static_cast<uint8_t>(sum >> (8 * i));
}

TEST(CheckpointFormat, LayoutIsTheDocumentedOne) {
  const uint64_t fingerprint = 0x1122334455667788ull;
  Builder b;
  b.text("OND16CKP", 8);
  b.u32(1);
  // The size includes the checksum: 52 bytes up to the first instruction, 120 for two
  // instructions, 108 for nine slot heads, 120 for two champions and 8 for the sum, 408 in all.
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
  // A slot writes phase, count and error, then as many instructions as it counts. Empty slots
  // therefore take 12 bytes, and slot 0 with its one instruction takes 72.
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
      b.u32(0xFFFFFFFFu);  // -1
      b.u32(0);
      b.u32(0x4CBEBC20u);  // 100000000.0f
    }
  }
  // Hashes everything before it, so nothing may be appended between the last slot and this call.
  b.u64(fnv1a64(b.bytes.data(), b.bytes.size()));
  EXPECT_EQ(encode(*small_image(), fingerprint), b.bytes);
}

TEST(CheckpointFormat, RoundTripKeepsEveryField) {
  const auto image = small_image();
  // Stale bytes after a terminator are not kept: equal states, equal files.
  auto stale = small_image();
  // The text \"x+1\" ends at index 3, so this byte is left over storage. If the encoder copied the
  // whole array, two equal states would give different files.
  stale->instructions[1].expression[10] = 'q';
  // The fingerprint 99 is arbitrary. It matters only that encoding and decoding are given the same
  // one.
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
  // Comparing the bytes of a second encoding also covers the instructions and slots, which are not
  // compared singly above.
  EXPECT_EQ(encode(*decoded, 99), bytes);
}

// A row pairs a change to valid bytes with the status and the part of the reason expected. The
// text in what only names the row when it fails.
struct Refusal {
  const char* what;
  void (*change)(Bytes&);
  CheckpointStatus status;
  const char* reason_part;
};

// Offsets of the documented layout for small_image().
constexpr size_t kCountAt = 48;
// The header takes 24 bytes and the state 28, which makes 52. The first slot follows two
// instructions at 172, so these offsets fit only an organism of two instructions.
constexpr size_t kFirstInstructionAt = 52;
constexpr size_t kFirstSlotAt = 52 + 2 * 60;

TEST(CheckpointFormat, RefusesWhatCannotBeResumed) {
  const Refusal refusals[] = {
      {"other magic", [](Bytes& b) { b[0] = 'X'; }, CheckpointStatus::not_checkpoint, "magic"},
      {"text file",
       [](Bytes& b) {
         // The text is shorter than a header but does not begin like the magic word, so it counts
         // as a foreign file and not as a truncated one.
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
         b[8] = 2;
         reseal(b);
       },
       CheckpointStatus::other_version, "version 2"},
      {"impossible size field",
       [](Bytes& b) {
         // This sets the third byte of the size field and turns 408 into 8323480.
         b[14] = 0x7F;
         reseal(b);
       },
       CheckpointStatus::damaged, "impossible size"},
      {"one flipped bit in the step", [](Bytes& b) { b[30] ^= 0x10; }, CheckpointStatus::damaged,
       "checksum"},
      {"other configuration, sealed",
       [](Bytes& b) {
         // The stored fingerprint changes from 5 to 4 while the caller still passes 5. With the
         // checksum renewed, the file counts as whole but written for other parameters.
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
         // The third instruction would have to come from offset 172, where the slots start,
         // because the file has not grown.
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
         // All 51 bytes of the text are filled, so no zero is left to end it.
         for (size_t i = 0; i < 51; ++i) b[kFirstInstructionAt + 5 + i] = '1';
         reseal(b);
       },
       CheckpointStatus::damaged, "terminator"},
      {"jump target 67, sealed",
       [](Bytes& b) {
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
         // Offset 40 is the seeding mode, 16 bytes after the step at 24. The image is seeded,
         // which is stored as 1.
         b[40] = 2;
         reseal(b);
       },
       CheckpointStatus::damaged, "seeding mode"},
  };
  const Bytes valid = encode(*small_image(), 5);
  auto image = std::make_unique<CheckpointImage>();
  for (const Refusal& r : refusals) {
    // Changes are made to a copy, so each row starts from the valid file again.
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

TEST(CheckpointFormat, EveryCutAndEveryFlippedByteIsRefused) {
  const Bytes valid = encode(*small_image(), 5);
  auto image = std::make_unique<CheckpointImage>();
  char reason[200];
  // The whole length is left out, since that file is valid. Which refusal a cut gets depends on
  // its place, so any status but ok will do.
  for (size_t n = 0; n < valid.size(); ++n) {
    EXPECT_NE(decode_checkpoint(valid.data(), n, 5, *image, reason, sizeof reason),
              CheckpointStatus::ok)
        << "cut at " << n;
  }
  for (size_t i = 0; i < valid.size(); ++i) {
    Bytes bytes = valid;
    // The checksum is not renewed, so even a flip that gives a permitted value, such as executed 1
    // becoming 0, must be refused.
    bytes[i] ^= 0x01;
    EXPECT_NE(decode_checkpoint(bytes.data(), bytes.size(), 5, *image, reason, sizeof reason),
              CheckpointStatus::ok)
        << "byte " << i;
  }
}

// The start-up of a seeded search of the example configuration.
std::unique_ptr<SearchState> started_search(SeedSource& seeds, RandomSource& random) {
  return testing::started_example_search(seeds, random);
}

// The same true and 1 are passed for both searches, so two captures can differ only through the
// state, the random source or the parameters.
Bytes capture_bytes(const SearchState& state, const RandomSource& random) {
  auto image = std::make_unique<CheckpointImage>();
  capture_checkpoint(state, random, true, 1, *image);
  return encode(*image, configuration_fingerprint(state.params));
}

// A search continued from a checkpoint in storage full of other content
// (instructions above the count, the generator buffer, compiled expressions,
// other champions) takes exactly the steps of the original: what the
// checkpoint leaves out is never read before it is rewritten.
TEST(CheckpointResume, ContinuesStepForStepInStorageFullOfOtherContent) {
  // The original is stopped after its first step, early on, and after 3000 steps, so that the
  // resumed state comes from different stages of a search.
  for (const uint64_t stop_at : {1ull, 40ull, 3000ull}) {
    SequenceSeedSource seeds(1);
    RandomSource random;
    auto original = started_search(seeds, random);
    for (uint64_t i = 0; i < stop_at; ++i) reference_step(*original, random, seeds);

    // Other storage: a search of another seed, run for a while, its long
    // bodies left above the count, its buffer and slots filled.
    SequenceSeedSource other_seeds(77);
    RandomSource other_random;
    auto resumed = started_search(other_seeds, other_random);
    for (int i = 0; i < 5000; ++i) reference_step(*resumed, other_random, other_seeds);
    // 66 is the largest count, so instructions of this body remain above the count of the organism
    // that is restored over it.
    generate_organism(resumed->organism, 66, resumed->generation, other_random);
    std::memset(resumed->organism.generator.buffer, '7', kGeneratorBufferChars - 1);
    for (Instruction& in : resumed->organism.instructions) in.executed = 1;

    auto image = std::make_unique<CheckpointImage>();
    // The bytes are taken before either search moves on. They are the only thing handed from the
    // original to the resumed search.
    const Bytes bytes = capture_bytes(*original, random);
    char reason[200] = "";
    ASSERT_EQ(
        decode_checkpoint(bytes.data(), bytes.size(), configuration_fingerprint(resumed->params),
                          *image, reason, sizeof reason),
        CheckpointStatus::ok)
        << reason;
    RandomSource resumed_random;
    // The search and its random source have to be restored together, since the coming steps draw
    // from both. Capturing again right after this shows whether a stored field was lost.
    apply_checkpoint(*image, *resumed, resumed_random);
    EXPECT_EQ(capture_bytes(*resumed, resumed_random), bytes);

    // The seed sequence continues from the stored stamp, whatever the first seed.
    SequenceSeedSource resumed_seeds(12345);
    int replacements = 0;
    for (int i = 0; i < 4000; ++i) {
      // Both searches step in turn and are compared at once. ASSERT ends the test at the first
      // difference, because later steps would differ only as a result of it.
      const StepOutcome a = reference_step(*original, random, seeds);
      const StepOutcome b = reference_step(*resumed, resumed_random, resumed_seeds);
      ASSERT_EQ(a.slot, b.slot) << "step " << original->step;
      ASSERT_EQ(a.variation, b.variation) << "step " << original->step;
      ASSERT_EQ(a.phase, b.phase) << "step " << original->step;
      ASSERT_EQ(a.error, b.error) << "step " << original->step;
      ASSERT_EQ(a.replaced, b.replaced) << "step " << original->step;
      replacements += a.replaced ? 1 : 0;
    }
    EXPECT_GT(replacements, 0) << "the comparison must cover replacements and reseeds";
    // Equal outcomes could still hide a different state, so the full captures are compared after
    // the 4000 steps too.
    EXPECT_EQ(capture_bytes(*resumed, resumed_random), capture_bytes(*original, random));
  }
}

TEST(AtomicFile, ReplacesTheWholeFileAndLeavesNoTemporary) {
  testing::ScopedTempDir dir;
  const std::string path = dir.file("cp");
  // The old file is far longer than the new content. If the 3 bytes were written over it in place,
  // 4997 old ones would remain behind them.
  testing::write_bytes(path, std::string(5000, 'o'));
  const AtomicFile file(path);
  const uint8_t bytes[] = {1, 2, 3};
  char reason[300] = "";
  ASSERT_TRUE(file.replace(bytes, sizeof bytes, reason, sizeof reason)) << reason;
  // The length is given explicitly, so the comparison takes in the size as well as the bytes.
  EXPECT_EQ(testing::read_bytes(path), std::string("\x01\x02\x03", 3));
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(AtomicFile, FailureLeavesTheOldContent) {
  testing::ScopedTempDir dir;
  const std::string path = dir.file("cp");
  testing::write_bytes(path, "old");
  // A folder where the temporary file must go cannot be opened for writing.
  std::filesystem::create_directory(path + ".tmp");
  const uint8_t bytes[] = {1, 2, 3};
  char reason[300] = "";
  EXPECT_FALSE(AtomicFile(path).replace(bytes, sizeof bytes, reason, sizeof reason));
  // The reason has to name the temporary file, which is the path that failed, and not just the
  // target.
  EXPECT_NE(std::string(reason).find("cp.tmp"), std::string::npos) << reason;
  // The target must not be touched before the temporary file is complete, so a failure this early
  // leaves it as it was.
  EXPECT_EQ(testing::read_bytes(path), "old");

  // A missing folder.
  EXPECT_FALSE(AtomicFile(dir.file("no/such/cp")).replace(bytes, 3, reason, sizeof reason));
}

TEST(CheckpointFile, MissingFileIsUnreadable) {
  testing::ScopedTempDir dir;
  auto buffer = std::make_unique<uint8_t[]>(kCheckpointMaxBytes + 1);
  auto image = std::make_unique<CheckpointImage>();
  char reason[200] = "";
  // The fingerprint 0 plays no part, because the file is never opened. A missing file is
  // unreadable, which is a different answer from truncated, the one for empty content.
  EXPECT_EQ(read_checkpoint_file(dir.file("none").c_str(), 0, buffer.get(), *image, reason,
                                 sizeof reason),
            CheckpointStatus::unreadable);
  EXPECT_NE(std::string(reason).find("cannot be opened"), std::string::npos) << reason;
}

}  // namespace
}  // namespace ondara

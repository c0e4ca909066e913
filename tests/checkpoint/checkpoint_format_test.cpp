/*
 * Pins down the checkpoint byte format from both sides: what the encoder must write and what the
 * decoder must accept or refuse. Most tests start from one small image in memory, encode it with
 * its configuration's fingerprint, and compare the bytes, decode them back, or spoil them first. A
 * second copy of the same image is assembled by hand, byte by byte, so that the encoder is
 * measured against something other than itself. Spoilt files are usually sealed again with a
 * correct checksum, because otherwise the checksum could refuse them before the rule under test is
 * reached. Expected messages are compared as Latin-1 bytes, hence escapes such as \xF3.
 */
#include "checkpoint/checkpoint_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "config/configuration_fingerprint.h"
#include "config/fnv1a64.h"
#include "support/byte_builder.h"
#include "support/example_configuration.h"
#include "support/instruction_maker.h"

namespace ondara {
namespace {

using testing::Builder;
using testing::Bytes;
using testing::encode;

using testing::make_instruction;

// A small image: a two-instruction organism, a champion in slot 0 and one
// in slot 4, the other slots empty.
std::unique_ptr<CheckpointImage> small_image() {
  // documented_bytes() repeats these values by hand, so a change here needs the same change there.
  // The step's eight bytes all differ, so a wrong byte order or width shows up in the comparison.
  auto image = std::make_unique<CheckpointImage>();
  image->step = 0x0102030405060708ull;
  image->random_state = 0xAABBCCDDu;
  image->time_stamp = 7;
  image->seeded = true;
  image->seed = 42;
  image->count = 2;
  // Instructions are numbered from 1, so entry 0 is left alone here and in the slots.
  image->instructions[1] = make_instruction(1, 'I', 'W', '>', 'Z', "x+1", 2);
  image->instructions[2] = make_instruction(0, 'S', 'Y', '=', 'X', "(x*3)", 0);
  image->slots[0].phase = 0;
  image->slots[0].count = 1;
  image->slots[0].error = 2.5f;
  image->slots[0].instructions[1] = make_instruction(1, 'S', 'Y', '<', 'X', "x", 0);
  image->slots[4].phase = 4;
  image->slots[4].count = 1;
  // An error of 0 is the lowest a champion may have, and the jump target 66 below is the highest
  // the decoder accepts; both must pass, while -0.5 and 67 are refused further down.
  image->slots[4].error = 0.0f;
  image->slots[4].instructions[1] = make_instruction(0, 'S', 'Y', '!', 'W', "9", 66);
  image->has_settings = true;
  image->settings = testing::example_parameters();
  return image;
}

// The fingerprint of small_image()'s configuration, which a version 2 file
// must carry.
uint64_t small_fingerprint() {
  return configuration_fingerprint(testing::example_parameters());
}

// One instruction takes 60 bytes: five single bytes, the text in a field of 51, and the jump
// target in four. The jump target therefore starts at byte 56 of the record.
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
  // The checksum covers everything but its own last 8 bytes and is stored lowest byte first. For
  // the 620 bytes of small_image() it hashes the first 612. The buffer must hold at least 8 bytes,
  // or the unsigned subtraction wraps round.
  const uint64_t sum = fnv1a64(bytes.data(), bytes.size() - 8);
  for (int i = 0; i < 8; ++i) bytes[bytes.size() - 8 + i] = static_cast<uint8_t>(sum >> (8 * i));
}

// small_image() in the documented layout of the given version (1: without
// the configuration), sealed.
Bytes documented_bytes(uint32_t version, uint64_t fingerprint) {
  Builder b;
  b.text("OND16CKP", 8);
  b.u32(version);
  // The size field counts the whole file, checksum included. The 52 is the 24-byte header plus the
  // 28 bytes from step to count; then come two instructions, nine slot heads of 12 bytes, one
  // instruction for each of two champions, and the checksum. That gives 620 for version 2 and 408
  // for version 1.
  b.u32((version == 2 ? 212 : 0) + 52 + 2 * 60 + 9 * 12 + 2 * 60 + 8);
  b.u64(fingerprint);
  if (version == 2) testing::build_example_values(b, 80, 52);
  b.u64(0x0102030405060708ull);
  b.u32(0xAABBCCDDu);
  b.u32(7);
  b.u32(1);
  b.u32(42);
  b.u32(2);
  build_instruction(b, 1, 'I', 'W', '>', 'Z', "x+1", 2);
  build_instruction(b, 0, 'S', 'Y', '=', 'X', "(x*3)", 0);
  // Every slot writes its phase, count and error, even when empty; only a champion's instructions
  // follow. Slots thus have no fixed offset beyond the first: slot 1 starts 72 bytes after slot 0
  // here, but would start 12 bytes after an empty one.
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
  // The checksum must come last, since it hashes all that was appended before it.
  b.u64(fnv1a64(b.bytes.data(), b.bytes.size()));
  return b.bytes;
}

// If encoder and decoder changed layout together, a round trip would still pass; only this
// comparison with bytes built by hand notices it.
TEST(CheckpointFormat, LayoutIsTheDocumentedOne) {
  EXPECT_EQ(encode(*small_image(), small_fingerprint()), documented_bytes(2, small_fingerprint()));
}

// A version 1 file, without the configuration, is still read whole.
TEST(CheckpointFormat, Version1IsStillRead) {
  // The fingerprint can be an arbitrary number here: a version 1 file holds no configuration
  // values to check it against, so it only has to equal the one passed to the decoder.
  const Bytes old = documented_bytes(1, 0x1122334455667788ull);
  auto decoded = std::make_unique<CheckpointImage>();
  char reason[200] = "";
  ASSERT_EQ(decode_checkpoint(old.data(), old.size(), 0x1122334455667788ull, *decoded, reason,
                              sizeof reason),
            CheckpointStatus::ok)
      << reason;
  EXPECT_FALSE(decoded->has_settings);
  EXPECT_EQ(decoded->step, 0x0102030405060708ull);
  EXPECT_EQ(decoded->seed, 42u);
  EXPECT_EQ(decoded->slots[4].instructions[1].jump_target, 66);
  // Written again, it is the version 2 file of the same state.
  decoded->has_settings = true;
  // The settings are supplied by hand because the old file had none. This comparison must precede
  // the next decode, which is handed the same image.
  decoded->settings = testing::example_parameters();
  EXPECT_EQ(encode(*decoded, small_fingerprint()), encode(*small_image(), small_fingerprint()));
  // Without the configuration it cannot say which keys differ.
  const ParameterSet current = testing::example_parameters();
  // The expected fingerprint 1 differs from the file's. Although the current parameters are
  // passed, there are no stored values to compare them with, so the message stays general.
  EXPECT_EQ(decode_checkpoint(old.data(), old.size(), 1, *decoded, reason, sizeof reason, &current),
            CheckpointStatus::other_config);
  EXPECT_EQ(std::string(reason),
            "se escribi\xF3 para otra configuraci\xF3n (los valores difieren de los de la "
            "b\xFAsqueda guardada)");
}

// A version 2 file names each key whose value differs, with both values.
TEST(CheckpointFormat, AnotherConfigurationNamesTheKeysThatDiffer) {
  // The file keeps its own matching fingerprint, so it counts as undamaged; it is refused only
  // because the fingerprint passed below is that of the changed parameters.
  const Bytes bytes = encode(*small_image(), small_fingerprint());
  ParameterSet current = testing::example_parameters();
  current.iNumCiclos = 201;
  current.fMaximoError = 0.5f;
  std::strcpy(current.sAmbiente, "x+1");
  auto decoded = std::make_unique<CheckpointImage>();
  // Larger than the other buffers because the message lists three keys with both values, and the
  // whole text is compared.
  char reason[1000] = "";
  EXPECT_EQ(decode_checkpoint(bytes.data(), bytes.size(), configuration_fingerprint(current),
                              *decoded, reason, sizeof reason, &current),
            CheckpointStatus::other_config);
  EXPECT_EQ(std::string(reason),
            "se escribi\xF3 para otra configuraci\xF3n: iNumCiclos es 200 en el punto de control y "
            "201 en la configuraci\xF3n; fMaximoError es 5 en el punto de control y 0.5 en la "
            "configuraci\xF3n; sAmbiente es \"x*x+2\" en el punto de control y \"x+1\" en la "
            "configuraci\xF3n");
}

TEST(CheckpointFormat, RoundTripKeepsEveryField) {
  const auto image = small_image();
  // Stale bytes after a terminator are not kept: equal states, equal files.
  auto stale = small_image();
  // The text "x+1" ends at index 3, so index 10 lies behind the terminator and must not reach the
  // file.
  stale->instructions[1].expression[10] = 'q';
  const Bytes bytes = encode(*image, small_fingerprint());
  EXPECT_EQ(encode(*stale, small_fingerprint()), bytes);

  auto decoded = std::make_unique<CheckpointImage>();
  char reason[200] = "";
  ASSERT_EQ(decode_checkpoint(bytes.data(), bytes.size(), small_fingerprint(), *decoded, reason,
                              sizeof reason),
            CheckpointStatus::ok)
      << reason;
  EXPECT_TRUE(decoded->has_settings);
  EXPECT_EQ(configuration_fingerprint(decoded->settings), small_fingerprint());
  EXPECT_EQ(decoded->step, image->step);
  EXPECT_EQ(decoded->random_state, image->random_state);
  EXPECT_EQ(decoded->time_stamp, image->time_stamp);
  EXPECT_TRUE(decoded->seeded);
  EXPECT_EQ(decoded->seed, 42u);
  // Encoding the decoded image again covers the fields not compared one by one above, such as the
  // instructions and the slots.
  EXPECT_EQ(encode(*decoded, small_fingerprint()), bytes);
}

// A way of spoiling a valid file and the refusal it must bring. The change is a plain function
// pointer, so its lambdas cannot capture anything; reason_part needs only to occur somewhere in
// the message.
struct Refusal {
  const char* what;
  void (*change)(Bytes&);
  CheckpointStatus status;
  const char* reason_part;
};

// Offsets of the documented layout (version 2) for small_image().
constexpr size_t kSettingsAt = 24;
// In numbers: step at 236, mode at 252, count at 260, first instruction at 264, first slot at 384.
// They hold only while the image has two working instructions and the configuration takes 212
// bytes.
constexpr size_t kStepAt = kSettingsAt + 212;
constexpr size_t kModeAt = kStepAt + 16;
constexpr size_t kCountAt = kStepAt + 24;
constexpr size_t kFirstInstructionAt = kCountAt + 4;
constexpr size_t kFirstSlotAt = kFirstInstructionAt + 2 * 60;

TEST(CheckpointFormat, RefusesWhatCannotBeResumed) {
  const Refusal refusals[] = {
      {"other magic", [](Bytes& b) { b[0] = 'X'; }, CheckpointStatus::not_checkpoint,
       "palabra m\xE1gica"},
      {"text file",
       [](Bytes& b) {
         // These 15 bytes are fewer than the 24 of the header, yet the answer must be "not a
         // checkpoint" rather than "truncated": a wrong beginning outweighs the length. Five bytes
         // of the right magic word, in a case below, do count as truncated.
         const char* text = "iPosibIf = 30;\n";
         b.assign(text, text + std::strlen(text));
       },
       CheckpointStatus::not_checkpoint, "no es un punto de control"},
      {"empty", [](Bytes& b) { b.clear(); }, CheckpointStatus::truncated, "truncado"},
      {"cut in the magic word", [](Bytes& b) { b.resize(5); }, CheckpointStatus::truncated,
       "truncado"},
      {"cut in the header", [](Bytes& b) { b.resize(20); }, CheckpointStatus::truncated,
       "menos que la cabecera"},
      {"cut by one byte", [](Bytes& b) { b.pop_back(); }, CheckpointStatus::truncated, "truncado"},
      {"one byte too many", [](Bytes& b) { b.push_back(0); }, CheckpointStatus::damaged,
       "donde su cabecera dice"},
      {"version 3, sealed",
       [](Bytes& b) {
         b[8] = 3;
         reseal(b);
       },
       CheckpointStatus::other_version,
       "versi\xF3n de formato 3; este programa lee las versiones 1 a 2"},
      {"version 0, sealed",
       [](Bytes& b) {
         b[8] = 0;
         reseal(b);
       },
       CheckpointStatus::other_version, "versi\xF3n de formato 0"},
      {"impossible size field",
       [](Bytes& b) {
         // Byte 14 is the third byte of the size field, so 620 becomes 8323692. That must be
         // reported as an impossible size, not as a file cut short.
         b[14] = 0x7F;
         reseal(b);
       },
       CheckpointStatus::damaged, "tama\xF1o imposible"},
      {"one flipped bit in the step", [](Bytes& b) { b[kStepAt + 6] ^= 0x10; },
       CheckpointStatus::damaged, "suma de control"},
      // The configuration kept must be the one of the fingerprint.
      {"fingerprint of another configuration, sealed",
       [](Bytes& b) {
         // The fingerprint now also differs from the one the decoder is given, but the expected
         // status is damaged, not other_config: the file must agree with itself before it is
         // compared with the current configuration.
         b[16] ^= 1;
         reseal(b);
       },
       CheckpointStatus::damaged, "no corresponde a su huella"},
      {"configuration changed, sealed",
       [](Bytes& b) {
         b[kSettingsAt] ^= 1;
         reseal(b);
       },
       CheckpointStatus::damaged, "no corresponde a su huella"},
      {"configuration text without terminator, sealed",
       [](Bytes& b) {
         // Fills a text field of 80 bytes completely, leaving no room for a zero.
         for (size_t i = 0; i < 80; ++i) b[kSettingsAt + 72 + i] = 'x';
         reseal(b);
       },
       CheckpointStatus::damaged, "sin terminador"},
      {"count above 66, sealed",
       [](Bytes& b) {
         b[kCountAt] = 67;
         reseal(b);
       },
       CheckpointStatus::damaged, "mayor que 66"},
      {"count without its instructions, sealed",
       [](Bytes& b) {
         // The third instruction would now have to be read from where slot 0 begins. The expected
         // text below is split in two because the letters "ad" after \xF1 would otherwise be read
         // as more hexadecimal digits.
         b[kCountAt] = 3;
         reseal(b);
       },
       CheckpointStatus::damaged,
       "est\xE1 da\xF1"
       "ado ("},
      {"executed flag 2, sealed",
       [](Bytes& b) {
         b[kFirstInstructionAt] = 2;
         reseal(b);
       },
       CheckpointStatus::damaged, "indicador de ejecuci\xF3n"},
      {"unknown kind, sealed",
       [](Bytes& b) {
         b[kFirstInstructionAt + 1] = 'Q';
         reseal(b);
       },
       CheckpointStatus::damaged, "tipo de instrucci\xF3n"},
      {"unknown comparison, sealed",
       [](Bytes& b) {
         b[kFirstInstructionAt + 3] = '?';
         reseal(b);
       },
       CheckpointStatus::damaged, "comparaci\xF3n desconocida"},
      {"text without terminator, sealed",
       [](Bytes& b) {
         for (size_t i = 0; i < 51; ++i) b[kFirstInstructionAt + 5 + i] = '1';
         reseal(b);
       },
       CheckpointStatus::damaged, "expresi\xF3n sin terminador"},
      {"jump target 67, sealed",
       [](Bytes& b) {
         b[kFirstInstructionAt + 56] = 67;
         reseal(b);
       },
       CheckpointStatus::damaged, "destino de salto"},
      {"slot 0 holding phase 3, sealed",
       [](Bytes& b) {
         // A slot may hold only its own phase, or -1 when it is empty.
         b[kFirstSlotAt] = 3;
         reseal(b);
       },
       CheckpointStatus::damaged, "otra fase"},
      {"unknown seeding mode, sealed",
       [](Bytes& b) {
         // Mode 1 is seeded and 0 is clock; no other value is accepted.
         b[kModeAt] = 2;
         reseal(b);
       },
       CheckpointStatus::damaged, "modo de siembra"},
  };
  const Bytes valid = encode(*small_image(), small_fingerprint());
  auto image = std::make_unique<CheckpointImage>();
  for (const Refusal& r : refusals) {
    // Each case spoils a fresh copy, so that no change carries over to the next.
    Bytes bytes = valid;
    r.change(bytes);
    char reason[200] = "";
    EXPECT_EQ(decode_checkpoint(bytes.data(), bytes.size(), small_fingerprint(), *image, reason,
                                sizeof reason),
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
    // Spoils the image before it is encoded, unlike Refusal, which changes finished bytes. Size
    // and checksum then fit the spoilt contents, and only the rules about the contents can refuse
    // the file.
    void (*spoil)(CheckpointImage&);
    const char* reason_part;
  };
  // The accepted error range is open at the top: 9999999 itself is refused. With step 0 both
  // champions are impossible, and the message names the first, that of phase 0.
  const Impossible cases[] = {
      {"negative error", [](CheckpointImage& i) { i.slots[4].error = -0.5f; },
       "el error del campe\xF3n de la fase 4 (-0.5) no est\xE1 entre 0 y menos de 9999999"},
      {"infinite error",
       [](CheckpointImage& i) { i.slots[0].error = std::numeric_limits<float>::infinity(); },
       "el error del campe\xF3n de la fase 0 (inf)"},
      {"error of a failed run", [](CheckpointImage& i) { i.slots[0].error = 9999999.0f; },
       "el error del campe\xF3n de la fase 0 (9999999)"},
      {"working organism without instructions", [](CheckpointImage& i) { i.count = 0; },
       "el organismo de trabajo tiene 0 instrucciones"},
      {"champion without instructions", [](CheckpointImage& i) { i.slots[4].count = 0; },
       "el campe\xF3n de la fase 4 tiene 0 instrucciones; un campe\xF3n tiene de 1 a 66"},
      {"champions before the first step", [](CheckpointImage& i) { i.step = 0; },
       "paso 0 con un campe\xF3n en la fase 0"},
      {"an operator that does not exist",
       [](CheckpointImage& i) { std::strcpy(i.instructions[2].expression, "x^2"); },
       "la expresi\xF3n de la instrucci\xF3n 2 del organismo de trabajo ('x^2')"},
      {"an empty expression",
       [](CheckpointImage& i) { std::strcpy(i.slots[0].instructions[1].expression, ""); },
       "la expresi\xF3n de la instrucci\xF3n 1 del campe\xF3n de la fase 0 ('')"},
      {"an operator at the end",
       [](CheckpointImage& i) { std::strcpy(i.slots[4].instructions[1].expression, "9*"); },
       "instrucci\xF3n 1 del campe\xF3n de la fase 4 ('9*') est\xE1 fuera del lenguaje de las "
       "expresiones"},
  };
  auto image = std::make_unique<CheckpointImage>();
  for (const Impossible& c : cases) {
    auto spoilt = small_image();
    c.spoil(*spoilt);
    const Bytes bytes = encode(*spoilt, small_fingerprint());
    char reason[300] = "";
    EXPECT_EQ(decode_checkpoint(bytes.data(), bytes.size(), small_fingerprint(), *image, reason,
                                sizeof reason),
              CheckpointStatus::damaged)
        << c.what;
    EXPECT_NE(std::string(reason).find(c.reason_part), std::string::npos)
        << c.what << ": " << reason;
  }
  // A clock-mode file carries seed 0; the writer never stores another.
  Bytes clock_with_seed = encode(*small_image(), small_fingerprint());
  clock_with_seed[kModeAt] = 0;  // mode: clock; the seed field keeps 42
  reseal(clock_with_seed);
  char reason[300] = "";
  EXPECT_EQ(decode_checkpoint(clock_with_seed.data(), clock_with_seed.size(), small_fingerprint(),
                              *image, reason, sizeof reason),
            CheckpointStatus::damaged);
  EXPECT_NE(
      std::string(reason).find("un punto de control de modo reloj con semilla 42; su semilla es 0"),
      std::string::npos)
      << reason;
}

// Nothing is sealed again here, and the last 8 bytes, the checksum itself, are flipped too. Only
// "not ok" is asked for, because which check refuses first depends on the place: a cut at 5 is
// truncated, for example, while a changed first byte spoils the magic word.
TEST(CheckpointFormat, EveryCutAndEveryFlippedByteIsRefused) {
  const Bytes valid = encode(*small_image(), small_fingerprint());
  auto image = std::make_unique<CheckpointImage>();
  char reason[200];
  // Runs from the empty file to one byte short of the whole; the full length is left out because
  // it is valid.
  for (size_t n = 0; n < valid.size(); ++n) {
    EXPECT_NE(
        decode_checkpoint(valid.data(), n, small_fingerprint(), *image, reason, sizeof reason),
        CheckpointStatus::ok)
        << "cut at " << n;
  }
  for (size_t i = 0; i < valid.size(); ++i) {
    Bytes bytes = valid;
    bytes[i] ^= 0x01;
    EXPECT_NE(decode_checkpoint(bytes.data(), bytes.size(), small_fingerprint(), *image, reason,
                                sizeof reason),
              CheckpointStatus::ok)
        << "byte " << i;
  }
}

}  // namespace
}  // namespace ondara

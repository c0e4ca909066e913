// Fuzz target: any bytes as the body of a checkpoint of the example
// configuration. The header (magic word, version, size, the configuration's
// fingerprint), the configuration that version 2 keeps and the checksum are
// repaired first, so that every input
// reaches the decoding of the body instead of stopping at the checksum. A
// body the decoder accepts must encode again to a file that decodes to the
// same bytes, and must resume: the search continues from it for a few steps
// in lockstep three ways, staying within every table. Whatever the decoder
// lets through is thereby something the search can run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "checkpoint/checkpoint.h"
#include "config/config_check.h"
#include "config/config_reader.h"
#include "random/random_source.h"
#include "random/seed_source.h"
#include "search/search_start.h"
#include "search/search_state.h"
#include "search_lockstep.h"

namespace {

// examples/Ondara16.ini, whose runs gave the seed corpus.
constexpr char kExampleConfiguration[] =
    "iPosibIf = 30;\niPosibSet = 70;\niPosW = 25;\niPosX = 25;\niPosY = 25;\niPosZ = 25;\n"
    "iPosIg = 25;\niPosMay = 25;\niPosMen = 25;\niPosDif = 25;\niLongExpr = 4;\niPosibX = 40;\n"
    "iPosibP = 20;\niPosibN = 40;\niNumCiclos = 200;\niNumInstMin = 1;\niNumInstMax = 10;\n"
    "fMaximoError = 5.0;\nsAmbiente = x * x + 2;\niXini = 0;\niXfin = 10;\n"
    "sArchResult = resultados.txt;\n";

// The example configuration read, checked and prepared as a resumed run
// prepares it; made once.
const ondara::SearchState& prepared_example() {
  using namespace ondara;
  static const std::unique_ptr<SearchState> state = [] {
    auto s = std::make_unique<SearchState>();
    std::vector<char> text(kExampleConfiguration,
                           kExampleConfiguration + sizeof kExampleConfiguration - 1);
    std::FILE* file = fmemopen(text.data(), text.size(), "r");
    if (file == nullptr) __builtin_trap();
    ConfigReadReport report;
    read_configuration_lines(file, s->params, &report);
    std::fclose(file);
    std::vector<std::string> messages;
    if (!check_configuration(s->params, report, messages)) __builtin_trap();
    prepare_search(*s);
    return s;
  }();
  return *state;
}

void put_le(uint8_t* at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The bytes of the example configuration as version 2 keeps it after the
// header, taken from a file written for it; made once.
const std::vector<uint8_t>& example_settings_bytes() {
  using namespace ondara;
  static const std::vector<uint8_t> bytes = [] {
    auto image = std::make_unique<CheckpointImage>();
    image->settings = prepared_example().params;
    image->has_settings = true;
    auto file = std::make_unique<uint8_t[]>(kCheckpointMaxBytes);
    encode_checkpoint(*image, 0, file.get());
    return std::vector<uint8_t>(file.get() + kCheckpointHeaderBytes,
                                file.get() + kCheckpointHeaderBytes + kCheckpointSettingsBytes);
  }();
  return bytes;
}

}  // namespace

// An input whose version field holds 1 is read as a version 1 body; any
// other as version 2, whose configuration block is made the example's.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ondara;
  const SearchState& example = prepared_example();
  const uint64_t fingerprint = configuration_fingerprint(example.params);
  const uint32_t version = size > 8 && data[8] == 1 ? 1 : kCheckpointVersion;
  const size_t settings = version >= 2 ? kCheckpointSettingsBytes : 0;
  // The input, at least as long as a header, the configuration, the run's
  // scalars and a checksum, with the header, the configuration and the
  // checksum made right.
  const size_t smallest = kCheckpointFixedBytes + settings + kCheckpointChecksumBytes;
  std::vector<uint8_t> bytes(data, data + size);
  if (bytes.size() < smallest) bytes.resize(smallest, 0);
  if (bytes.size() > kCheckpointMaxBytes) bytes.resize(kCheckpointMaxBytes);
  std::memcpy(bytes.data(), kCheckpointMagic, sizeof kCheckpointMagic);
  put_le(bytes.data() + 8, version, 4);
  put_le(bytes.data() + 12, bytes.size(), 4);
  put_le(bytes.data() + 16, fingerprint, 8);
  if (settings > 0) {
    std::memcpy(bytes.data() + kCheckpointHeaderBytes, example_settings_bytes().data(), settings);
  }
  put_le(bytes.data() + bytes.size() - 8, fnv1a64(bytes.data(), bytes.size() - 8), 8);

  static auto image = std::make_unique<CheckpointImage>();
  static auto again = std::make_unique<CheckpointImage>();
  static auto encoded = std::make_unique<uint8_t[]>(kCheckpointMaxBytes);
  static auto reencoded = std::make_unique<uint8_t[]>(kCheckpointMaxBytes);
  char reason[512];
  if (decode_checkpoint(bytes.data(), bytes.size(), fingerprint, *image, reason, sizeof reason) !=
      CheckpointStatus::ok) {
    if (reason[0] == '\0') __builtin_trap();  // every refusal says why
    return 0;
  }
  // What was accepted is a fixed point of encoding and decoding (written
  // as version 2, with the run's configuration, as the program writes it).
  if (!image->has_settings) {
    image->settings = example.params;
    image->has_settings = true;
  }
  const size_t encoded_size = encode_checkpoint(*image, fingerprint, encoded.get());
  if (decode_checkpoint(encoded.get(), encoded_size, fingerprint, *again, reason, sizeof reason) !=
      CheckpointStatus::ok) {
    __builtin_trap();
  }
  if (encode_checkpoint(*again, fingerprint, reencoded.get()) != encoded_size ||
      std::memcmp(encoded.get(), reencoded.get(), encoded_size) != 0) {
    __builtin_trap();
  }
  // Resumed as the program resumes it, then searched.
  auto state = std::make_unique<SearchState>(example);
  RandomSource random;
  apply_checkpoint(*image, *state, random);
  if (state->organism.cycle_limit > static_cast<uint32_t>(fuzzing::kMaxCycles)) {
    state->organism.cycle_limit = fuzzing::kMaxCycles;
  }
  SequenceSeedSource seeds(image->seed);  // reseeds continue from the stamp, as resumed
  fuzzing::search_in_lockstep(*state, random, seeds);
  return 0;
}

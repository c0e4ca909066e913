// Files the program cannot use, as a user meets them: the configuration
// named by --config or the default one, and the log. Each refusal names the
// file and says why; the default file keeps the reader's own message on
// standard output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace ondara::testing {
namespace {

namespace fs = std::filesystem;

const char kBanner[] = "Quorvane\n\nOndara 16. Talvenor\n\n";
const char kDefaultFileMessage[] =
    "Error al tratar de abrir archivo de inicializaci\xF3n Ondara16.ini\n";

struct OpenCase {
  const char* name;
  std::function<void(const fs::path&)> prepare;
  const char* args;
  bool default_file;   // the reader's message is expected on standard output
  const char* reason;  // the line expected on standard error
  RunAs as;
};

void write_example(const fs::path& path) {
  write_bytes(path.string(), example_configuration_with({}));
}

const OpenCase kOpenCases[] = {
    {"DefaultMissing", [](const fs::path&) {}, "--seed 1", true,
     "ondara16: no se puede abrir el archivo de configuraci\xF3n 'Ondara16.ini': no existe (",
     RunAs::current_user},
    {"ConfigMissing", [](const fs::path&) {}, "--seed 1 --config nofile.ini", false,
     "ondara16: no se puede abrir el archivo de configuraci\xF3n 'nofile.ini': no existe (",
     RunAs::current_user},
    {"ConfigInMissingFolder", [](const fs::path&) {}, "--config no/such.ini", false,
     "ondara16: no se puede abrir el archivo de configuraci\xF3n 'no/such.ini': no existe (",
     RunAs::current_user},
    {"ConfigFolder", [](const fs::path& d) { fs::create_directory(d / "conf"); }, "--config conf",
     false, "ondara16: no se puede abrir el archivo de configuraci\xF3n 'conf': es una carpeta\n",
     RunAs::current_user},
    {"ConfigWithoutPermission",
     [](const fs::path& d) {
       write_example(d / "locked.ini");
       fs::permissions(d / "locked.ini", fs::perms::none);
     },
     "--config locked.ini", false,
     "ondara16: no se puede abrir el archivo de configuraci\xF3n 'locked.ini': no hay permiso (",
     RunAs::unprivileged},
    {"ConfigReadOnly",
     [](const fs::path& d) {
       write_example(d / "ro.ini");
       fs::permissions(d / "ro.ini",
                       fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
     },
     "--config ro.ini", false,
     "ondara16: no se puede abrir el archivo de configuraci\xF3n 'ro.ini': se puede leer pero no "
     "escribir",
     RunAs::unprivileged},
    {"DefaultReadOnly",
     [](const fs::path& d) {
       write_example(d / "Ondara16.ini");
       fs::permissions(d / "Ondara16.ini",
                       fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
     },
     "", true,
     "ondara16: no se puede abrir el archivo de configuraci\xF3n 'Ondara16.ini': se puede leer "
     "pero no escribir",
     RunAs::unprivileged},
};

void PrintTo(const OpenCase& c, std::ostream* out) {
  *out << c.name;
}

class ConfigurationOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(ConfigurationOpen, NamesTheFileAndTheReason) {
  const OpenCase& c = GetParam();
  if (c.as == RunAs::unprivileged && geteuid() == 0 &&
      std::system("command -v setpriv >/dev/null") != 0) {
    ONDARA16_MISSING_TOOL(
        "running as root without setpriv(1) (util-linux): permissions cannot apply");
  }
  ScopedTempDir dir;
  c.prepare(dir.path());
  const ProgramOutput run = run_program_in(dir.path(), "LC_ALL=C", c.args, c.as);
  EXPECT_EQ(run.exit_code, 1);
  // The banner's eight lines, then the reader's message for the default file
  // only: a file named by --config is not called Ondara16.ini.
  EXPECT_EQ(run.out.rfind(kBanner, 0), 0u) << run.out;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), c.default_file ? 9 : 8) << run.out;
  EXPECT_EQ(run.out.find(kDefaultFileMessage) != std::string::npos, c.default_file) << run.out;
  EXPECT_EQ(run.err.rfind(c.reason, 0), 0u) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_FALSE(fs::exists(dir.path() / "resultados.txt"));
}

// replay and export-c only read the configuration, so one that may be read
// but not written (an installed example, say) serves them; a sweep, whose
// runs are searches, refuses it as a search does, saying why.
TEST(ConfigurationOpen, ReadOnlyServesTheSubcommandsThatOnlyRead) {
  if (geteuid() == 0 && std::system("command -v setpriv >/dev/null") != 0) {
    ONDARA16_MISSING_TOOL(
        "running as root without setpriv(1) (util-linux): permissions cannot apply");
  }
  ScopedTempDir dir;
  write_example(dir.path() / "Ondara16.ini");
  ASSERT_EQ(run_program_in(dir.path(), "LC_ALL=C", "--seed 1").exit_code, 1);
  fs::permissions(dir.path() / "Ondara16.ini",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  for (const char* args : {"replay", "export-c", "replay --table"}) {
    const ProgramOutput run = run_program_in(dir.path(), "LC_ALL=C", args, RunAs::unprivileged);
    EXPECT_EQ(run.exit_code, 0) << args << ": " << run.err;
  }
  const ProgramOutput sweep = run_program_in(
      dir.path(), "LC_ALL=C", "sweep --seeds 1 --out runs Ondara16.ini", RunAs::unprivileged);
  EXPECT_EQ(sweep.exit_code, 1) << sweep.err;
  EXPECT_NE(sweep.err.find("se puede leer pero no escribir"), std::string::npos) << sweep.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigurationOpen, ::testing::ValuesIn(kOpenCases),
                         [](const ::testing::TestParamInfo<OpenCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(ConfigurationOpen, ReasonInEnglishUnderAnEnglishLocale) {
  ONDARA16_SKIP_WITHOUT_CATALOGS();
  ScopedTempDir dir;
  const ProgramOutput run =
      run_program_in(dir.path(), "LC_ALL=C.UTF-8 LANGUAGE=en", "--config nofile.ini");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err.rfind("ondara16: cannot open the configuration file 'nofile.ini': it does not "
                          "exist (",
                          0),
            0u)
      << run.err;
}

// The log is created after the configuration and the checkpoint were
// accepted; a log that cannot be created is a usage error with its reason.
TEST(LogFile, RefusalGivesTheReason) {
  const struct {
    const char* log;
    const char* reason;
  } cases[] = {
      {"no/such/log.jsonl",
       "ondara16: no se puede crear el archivo de registro 'no/such/log.jsonl': la carpeta no "
       "existe ("},
      {"folder", "ondara16: no se puede crear el archivo de registro 'folder': es una carpeta ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    ScopedTempDir dir;
    write_example(dir.path() / "Ondara16.ini");
    fs::create_directory(dir.path() / "folder");
    const ProgramOutput run =
        run_program_in(dir.path(), "LC_ALL=C", std::string("--seed 1 --log ") + c.log);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err.rfind(c.reason, 0), 0u) << run.err;
    EXPECT_FALSE(fs::exists(dir.path() / "resultados.txt"));
  }
}

}  // namespace
}  // namespace ondara::testing

// ondara16-plot report as a reader opens it: the page rendered by Debian's
// headless Chromium from a file URL with the network off loads with no
// console message, a screenshot of it is drawn, and its DOM holds the
// numbers of the files the program wrote, written as a person reads them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/missing_tool.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace ondara {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;

constexpr const char* kCLocale = "-u LANGUAGE LC_ALL=C";

int run_in(const fs::path& dir, const std::string& command) {
  const int status = std::system(("cd '" + dir.string() + "' && " + command).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string plot_command(const std::string& args) {
  return std::string("'") + ONDARA16_PLOT + "' " + args + " > plot-out.txt 2> plot-err.txt";
}

bool have_matplotlib() {
  return std::system("/usr/bin/python3 -c 'import matplotlib' > /dev/null 2>&1") == 0;
}

// Debian's Chromium, or "" when it is not installed.
std::string chromium() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return "";
}

// Skips (or, under the full test command, fails) when matplotlib or
// Chromium is not there.
#define REQUIRE_TOOLS(need_chromium)                                                              \
  do {                                                                                            \
    if (!have_matplotlib()) {                                                                     \
      ONDARA16_MISSING_TOOL("python3-matplotlib is not installed (scripts/test.sh installs it)"); \
    }                                                                                             \
    if ((need_chromium) && chromium().empty()) {                                                  \
      ONDARA16_MISSING_TOOL("chromium is not installed (scripts/test.sh installs it)");           \
    }                                                                                             \
  } while (false)

// What Chromium made of a page: its DOM after loading, the console messages
// it logged, and the screenshot's measure (width, height, the fraction of
// pixels not in the commonest colour, the number of colours).
struct Rendering {
  std::string dom;
  std::vector<std::string> console;
  int width = 0;
  int height = 0;
  double ink = 0;
  int colours = 0;
};

// Chromium headless on page (a file URL), each time with a new empty
// profile, the network cut off by a resolver that finds no host, and its
// log on standard error, where each console message is a line with
// "CONSOLE". The sandbox is left off only under root, where it cannot run.
Rendering render(const fs::path& dir, const fs::path& page) {
  Rendering rendering;
  const std::string url = "file://" + fs::absolute(page).string();
  int run = 0;
  for (const std::string& action :
       {std::string("--dump-dom"), "--screenshot='" + (dir / "shot.png").string() + "'"}) {
    const fs::path profile = dir / ("profile-" + std::to_string(run++));
    fs::create_directory(profile);
    std::string command = "timeout 120 '" + chromium();
    command += "' --headless --disable-gpu --no-first-run --disable-background-networking ";
    command += "--disable-component-update --disable-sync --user-data-dir='";
    command += profile.string() + "'";
    if (geteuid() == 0) command += " --no-sandbox";
    command += " --host-resolver-rules='MAP * ~NOTFOUND' --enable-logging=stderr --v=0";
    command += " --window-size=1000,2600 " + action;
    command += " '" + url + "' > chromium-out.txt 2> chromium-err.txt";
    EXPECT_EQ(run_in(dir, command), 0) << read_bytes((dir / "chromium-err.txt").string());
    std::istringstream log(read_bytes((dir / "chromium-err.txt").string()));
    std::string line;
    while (std::getline(log, line)) {
      if (line.find("CONSOLE") != std::string::npos) rendering.console.push_back(line);
    }
    if (action == "--dump-dom") rendering.dom = read_bytes((dir / "chromium-out.txt").string());
  }
  const std::string measure = (dir / "measure.txt").string();
  EXPECT_EQ(run_in(dir, "/usr/bin/python3 '" + std::string(ONDARA16_SOURCE_DIR) +
                            "/tests/plot/png_ink.py' shot.png > '" + measure + "'"),
            0);
  std::istringstream in(read_bytes(measure));
  in >> rendering.width >> rendering.height >> rendering.ink >> rendering.colours;
  return rendering;
}

// Every piece of text between an open and the next close after it, in
// order (std::regex is left out: GCC 12 warns inside its own code).
std::vector<std::string> between_all(const std::string& text, const std::string& open,
                                     const std::string& close) {
  std::vector<std::string> pieces;
  for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
    const size_t start = at + open.size();
    const size_t end = text.find(close, start);
    if (end == std::string::npos) break;
    pieces.push_back(text.substr(start, end - start));
    at = end + close.size();
  }
  return pieces;
}

// text with every from replaced by to.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The entities of the DOM's serializer read back.
std::string unescaped(std::string text) {
  for (const auto& [entity, c] : std::vector<std::pair<std::string, std::string>>{
           {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", " "}, {"&amp;", "&"}}) {
    text = replace_all(text, entity, c);
  }
  return text;
}

// The page printed to PDF by Chromium: the MediaBox of each page (A4 is
// 595.28 x 841.89 points, which Chromium rounds to its own pixel grid).
std::vector<std::string> printed_pages(const fs::path& dir, const fs::path& page) {
  const fs::path profile = dir / "profile-print";
  fs::create_directory(profile);
  std::string command = "timeout 120 '" + chromium();
  command += "' --headless --disable-gpu --no-first-run --disable-background-networking ";
  command += "--disable-component-update --disable-sync --user-data-dir='";
  command += profile.string() + "'";
  if (geteuid() == 0) command += " --no-sandbox";
  command += " --host-resolver-rules='MAP * ~NOTFOUND' --no-pdf-header-footer";
  command += " --print-to-pdf='" + (dir / "printed.pdf").string() + "'";
  command += " 'file://" + fs::absolute(page).string() + "' > /dev/null 2>&1";
  EXPECT_EQ(run_in(dir, command), 0);
  const std::string pdf = read_bytes((dir / "printed.pdf").string());
  return between_all(pdf, "/MediaBox [", "]");
}

// The screenshot of a page with text, tables and figures: not one colour.
void expect_drawn(const Rendering& rendering) {
  EXPECT_EQ(rendering.width, 1000);
  EXPECT_EQ(rendering.height, 2600);
  EXPECT_GT(rendering.ink, 0.02);
  EXPECT_GT(rendering.colours, 50);
}

// A page that fetches nothing: no script, and no reference to anything but
// an id of the page itself.
void expect_self_contained(const std::string& page) {
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("@import"), std::string::npos);
  // An attribute is preceded by white space; xlink:href is found as href.
  for (const char* attribute : {" src=\"", " href=\"", ":href=\"", "\nsrc=\"", "\nhref=\""}) {
    for (const std::string& value : between_all(page, attribute, "\"")) {
      EXPECT_EQ(value.substr(0, 1), "#") << attribute << value;
    }
  }
  for (const std::string& value : between_all(page, "url(", ")")) {
    EXPECT_EQ(value.substr(0, 1), "#") << "url(" << value;
  }
  // Figures inline side by side share no id.
  std::set<std::string> ids;
  for (const char* attribute : {" id=\"", "\nid=\""}) {
    for (const std::string& id : between_all(page, attribute, "\"")) {
      EXPECT_TRUE(ids.insert(id).second) << "id used twice: " << id;
    }
  }
  EXPECT_GT(ids.size(), 10u);
}

// The text of an HTML fragment: a <br> as a space, other tags left out,
// runs of white space as one space, the five entities of the serializer
// read back.
std::string text_of(const std::string& html) {
  std::string text;
  bool space = false;
  for (size_t i = 0; i < html.size(); ++i) {
    if (html[i] == '<') {
      const size_t end = html.find('>', i);
      if (html.compare(i, 4, "<br>") == 0) space = true;
      i = end == std::string::npos ? html.size() : end;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(html[i])) != 0) {
      space = true;
      continue;
    }
    if (space && !text.empty()) text += ' ';
    space = false;
    text += html[i];
  }
  return unescaped(text);
}

// The rows of the first table after the heading h2 in a DOM, each as the
// texts of its cells; the header row first.
std::vector<std::vector<std::string>> table_after(const std::string& dom,
                                                  const std::string& heading) {
  std::vector<std::vector<std::string>> rows;
  const size_t at = dom.find("<h2>" + heading);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no section " << heading;
    return rows;
  }
  const size_t start = dom.find("<table", at);
  const std::string table = dom.substr(start, dom.find("</table>", start) - start);
  for (const std::string& inside : between_all(table, "<tr>", "</tr>")) {
    std::vector<std::string> cells;
    // A cell runs from the end of its opening tag (<th>, <td class="n">)
    // to its closing tag.
    for (size_t at = inside.find("<t"); at != std::string::npos; at = inside.find("<t", at)) {
      const size_t start = inside.find('>', at) + 1;
      const size_t end = inside.find("</t", start);
      cells.push_back(text_of(inside.substr(start, end - start)));
      at = end + 3;
    }
    rows.push_back(cells);
  }
  return rows;
}

const std::string kMinus = "\xE2\x88\x92";     // U+2212
const std::string kInfinity = "\xE2\x88\x9E";  // U+221E
const std::string kDash = "\xE2\x80\x93";      // U+2013
const std::string kTimes = "\xC3\x97";         // U+00D7

fs::path fixture_sweep() {
  return fs::path(ONDARA16_SOURCE_DIR) / "tests/plot/fixtures/sweep";
}

// The fixture's summary, comparisons and fixed-target table, with the
// values they hold written out by hand as a reader expects them: whole
// steps with thousands separators (halves rounded up), rates as
// percentages with one decimal, p to two significant digits.
TEST(PlotReport, AFixtureSweepReadsAsAPersonWritesIt) {
  REQUIRE_TOOLS(true);
  testing::ScopedTempDir dir;
  ASSERT_EQ(
      run_in(dir.path(), plot_command("report '" + fixture_sweep().string() + "' -o report.html")),
      0)
      << read_bytes(dir.file("plot-err.txt"));
  EXPECT_EQ(read_bytes(dir.file("plot-out.txt")), "report.html\n");
  expect_self_contained(read_bytes(dir.file("report.html")));
  const Rendering page = render(dir.path(), dir.path() / "report.html");
  EXPECT_TRUE(page.console.empty()) << page.console.front();
  expect_drawn(page);
  using Rows = std::vector<std::vector<std::string>>;
  const Rows summary = table_after(page.dom, "Summary");
  ASSERT_EQ(summary.size(), 4u);
  EXPECT_EQ(summary[1],
            (std::vector<std::string>{"easy", "3", "2", "66.7% [20.8%, 93.9%]", "145,350",
                                      "172,768", "200,185", "322,768 [117,932, 1,227,603]"}));
  EXPECT_EQ(summary[2],
            (std::vector<std::string>{"slow,wide", "3", "1", "33.3% [6.1%, 79.2%]", "2,500",
                                      "2,500", "2,500", "602,500 [2,500, " + kInfinity + "]"}));
  EXPECT_EQ(summary[3],
            (std::vector<std::string>{"never", "2", "0", "0% [0%, 65.8%]", kDash, kDash, kDash,
                                      kInfinity + " [" + kInfinity + ", " + kInfinity + "]"}));
  const Rows compare = table_after(page.dom, "Comparisons at");
  ASSERT_EQ(compare.size(), 3u);
  EXPECT_EQ(compare[1],
            (std::vector<std::string>{"slow,wide against easy", "1/3 2/3",
                                      kMinus + "33.3% [" + kMinus + "79.2%, +35.1%] Fisher p = 1.0",
                                      "1.87 [0.01, " + kInfinity + "]", "0.71 p = 0.62 Holm: 0.62",
                                      "not distinguishable 80 % power: 4,123 seeds"}));
  EXPECT_EQ(compare[2],
            (std::vector<std::string>{"never against easy", "0/2 2/3",
                                      kMinus + "66.7% [" + kMinus + "93.9%, +9.5%] Fisher p = 0.40",
                                      kInfinity + " [" + kInfinity + ", " + kInfinity + "]",
                                      "0.05 p = 1.2 " + kTimes + " 10" + kMinus + "5 Holm: 2.5 " +
                                          kTimes + " 10" + kMinus + "5",
                                      "completes slower"}));
  EXPECT_NE(page.dom.find("Comparisons at \xCE\xB1 = 0.05"), std::string::npos);
  const Rows target = table_after(page.dom, "Fixed target");
  ASSERT_EQ(target.size(), 10u);
  EXPECT_EQ(target[5],
            (std::vector<std::string>{"slow,wide", "10", "3", "2", "66.7%", "1,500,250"}));
  EXPECT_EQ(target[7], (std::vector<std::string>{"never", "5", "2", "0", "0%", kInfinity}));
  const Rows budget = table_after(page.dom, "Fixed budget");
  ASSERT_EQ(budget.size(), 13u);
  EXPECT_EQ(budget[1], (std::vector<std::string>{"easy", "1,000", "3", "60.5", "80.2", "100",
                                                 kInfinity, kInfinity, "0"}));
  // Printed, it takes A4 pages (Chromium's own default is Letter), width
  // and height within a point of 595.28 x 841.89.
  const std::vector<std::string> pages = printed_pages(dir.path(), dir.path() / "report.html");
  ASSERT_GE(pages.size(), 2u);
  for (const std::string& box : pages) {
    std::istringstream in(box);
    double left = 0, bottom = 0, width = 0, height = 0;
    in >> left >> bottom >> width >> height;
    EXPECT_NEAR(width, 595.28, 1.0) << box;
    EXPECT_NEAR(height, 841.89, 1.0) << box;
  }
  // The ECDF, the ERT and the worst error against the budget: the run
  // folders, whose logs the other figures need, are not in the fixture.
  size_t figures = 0;
  for (size_t at = page.dom.find("<svg"); at != std::string::npos;
       at = page.dom.find("<svg", at + 1)) {
    ++figures;
  }
  EXPECT_EQ(figures, 3u);
}

// The console check itself: the report's page with an image from the
// network added is reported by Chromium as a console message, since the
// page's policy refuses to fetch it.
TEST(PlotReport, AFetchFromThePageIsAConsoleMessage) {
  REQUIRE_TOOLS(true);
  testing::ScopedTempDir dir;
  ASSERT_EQ(
      run_in(dir.path(), plot_command("report '" + fixture_sweep().string() + "' -o report.html")),
      0);
  std::string page = read_bytes(dir.file("report.html"));
  page.insert(page.find("</body>"), "<img src=\"http://example.invalid/x.png\">");
  testing::write_bytes(dir.file("fetching.html"), page);
  const Rendering rendering = render(dir.path(), dir.path() / "fetching.html");
  // Once for each of the two renderings, the DOM's and the screenshot's.
  ASSERT_EQ(rendering.console.size(), 2u);
  for (const std::string& message : rendering.console) {
    EXPECT_NE(message.find("example.invalid"), std::string::npos) << message;
  }
}

// The thousands separators of a whole number.
std::string separated(uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// A steps value of summary.json as the page writes it: rounded half up.
std::string steps_shown(const std::string& json) {
  if (json == "\"inf\"") return kInfinity;
  return separated(static_cast<uint64_t>(std::floor(std::stod(json) + 0.5)));
}

// A rate of summary.json as a percentage with one decimal, ".0" dropped.
std::string rate_shown(const std::string& json) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", 100 * std::stod(json));
  std::string shown = text;
  if (shown.size() > 2 && shown.substr(shown.size() - 2) == ".0") shown.resize(shown.size() - 2);
  return shown + "%";
}

// The value of "key" in a JSON object's text: up to the next ',' or '}'
// outside brackets.
std::string json_value(const std::string& object, const std::string& key) {
  const size_t at = object.find("\"" + key + "\":");
  if (at == std::string::npos) return "";
  const size_t start = at + key.size() + 3;
  int depth = 0;
  size_t end = start;
  for (; end < object.size(); ++end) {
    const char c = object[end];
    if (c == '[' || c == '{') ++depth;
    if (c == ']' || c == '}') {
      if (depth == 0) break;
      --depth;
    }
    if (c == ',' && depth == 0) break;
  }
  return object.substr(start, end - start);
}

// The two numbers of a JSON pair "[a,b]".
std::pair<std::string, std::string> json_pair(const std::string& pair) {
  const size_t comma = pair.find(',');
  return {pair.substr(1, comma - 1), pair.substr(comma + 1, pair.size() - comma - 2)};
}

// The JSON string of a log line's key read back: \n, \" and \\ decoded.
std::string json_string_value(const std::string& line, const std::string& key) {
  const std::string raw = json_value(line, key);
  std::string out;
  for (size_t i = 1; i + 1 < raw.size(); ++i) {
    if (raw[i] == '\\') {
      const char c = raw[++i];
      out += c == 'n' ? '\n' : c;
    } else {
      out += raw[i];
    }
  }
  return out;
}

// A sweep made by the program: the example with two shares of conditional
// instructions, 8 seeds each, which ends with its comparison and its
// fixed-target and fixed-budget files.
const std::string kIf10 = "easy+iPosibIf=10+iPosibSet=90";
const std::string kIf30 = "easy+iPosibIf=30+iPosibSet=70";

class PlotReportSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOLS(false);
    fs::copy_file(fs::path(ONDARA16_SOURCE_DIR) / "examples" / "Ondara16.ini",
                  dir_.path() / "easy.ini");
    const auto sweep = testing::run_program_in(dir_.path(), kCLocale,
                                               "sweep --seeds 1-8 --jobs 8 --max-steps 300000 "
                                               "--set iPosibIf:iPosibSet=30:70,10:90 easy.ini");
    ASSERT_LE(sweep.exit_code, 3) << sweep.err;
    for (const char* file : {"compare.json", "fixed_target.csv", "fixed_budget.csv"}) {
      ASSERT_TRUE(fs::exists(dir_.path() / "sweep" / file)) << file;
    }
  }
  testing::ScopedTempDir dir_;
};

// A p-value to two significant digits, worked from the digits of "%.1e":
// 3.4e-01 is 0.34, 1.0e+00 is 1.0, 5.3e-02 is 0.053; below 0.001 the
// mantissa times a power of ten (1.2 x 10^-5, the exponent in a <sup> that
// text_of leaves out).
std::string p_shown(const std::string& json) {
  if (json == "null") return kDash;
  char text[32];
  std::snprintf(text, sizeof text, "%.1e", std::stod(json));
  std::string mantissa = std::string(text).substr(0, 3);
  const int exponent = std::stoi(std::string(text).substr(4));
  if (exponent < -3) return mantissa + " " + kTimes + " 10" + kMinus + std::to_string(-exponent);
  const std::string digits = mantissa.substr(0, 1) + mantissa.substr(2, 1);
  if (exponent == 0) return mantissa;
  return "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
}

// A ratio to two decimals, "inf" as infinity, null as a dash.
std::string ratio_shown(const std::string& json) {
  if (json == "null") return kDash;
  if (json == "\"inf\"") return kInfinity;
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", std::stod(json));
  return text;
}

// A difference of rates as a signed percentage, the minus sign U+2212.
std::string difference_shown(const std::string& json) {
  const std::string rate = rate_shown(json);
  if (rate == "0%" || rate == "-0%") return "0%";
  return rate[0] == '-' ? kMinus + rate.substr(1) : "+" + rate;
}

// The object of summary.json that names name: from its "name" to the next
// configuration's.
std::string configuration_object(const std::string& json, const std::string& name) {
  const size_t at = json.find("{\"name\":\"" + name + "\"");
  if (at == std::string::npos) return "";
  return json.substr(at, json.find("{\"name\":", at + 1) - at);
}

// The fields of a CSV line without quotes.
std::vector<std::string> csv_fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  std::string field;
  while (std::getline(in, field, ',')) fields.push_back(field);
  if (!line.empty() && line.back() == ',') fields.emplace_back();
  return fields;
}

// An error of fixed_budget.csv to three significant digits, "inf" as
// infinity.
std::string error_shown(const std::string& csv) {
  if (csv == "inf") return kInfinity;
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", std::stod(csv));
  return text;
}

// The page of a real sweep holds what ran (the keys in which the two
// variants differ, as they set them, the seeds, the budget), and the
// numbers of summary.json, compare.json, fixed_target.csv and
// fixed_budget.csv as a reader writes them.
TEST_F(PlotReportSweep, ThePageHoldsTheNumbersOfTheSweepsFiles) {
  REQUIRE_TOOLS(true);
  ASSERT_EQ(run_in(dir_.path(), plot_command("report sweep")), 0)
      << read_bytes(dir_.file("plot-err.txt"));
  EXPECT_EQ(read_bytes(dir_.file("plot-out.txt")), "sweep/report.html\n");
  expect_self_contained(read_bytes(dir_.file("sweep/report.html")));
  const Rendering page = render(dir_.path(), dir_.path() / "sweep" / "report.html");
  EXPECT_TRUE(page.console.empty()) << page.console.front();
  expect_drawn(page);
  const auto ran = table_after(page.dom, "What ran");
  ASSERT_EQ(ran.size(), 3u);
  EXPECT_EQ(ran[0], (std::vector<std::string>{"configuration", "variant sets", "seeds",
                                              "step budget", "iPosibIf", "iPosibSet"}));
  EXPECT_EQ(ran[1], (std::vector<std::string>{kIf10, "iPosibIf = 10, iPosibSet = 90",
                                              "1" + kDash + "8", "300,000", "10", "90"}));
  EXPECT_EQ(ran[2], (std::vector<std::string>{kIf30, "iPosibIf = 30, iPosibSet = 70",
                                              "1" + kDash + "8", "300,000", "30", "70"}));
  const std::string version =
      json_value(read_bytes(dir_.file("sweep/" + kIf10 + "/seed-1/log.jsonl")), "version");
  EXPECT_NE(page.dom.find("Program version " + version.substr(1, version.size() - 2) + "."),
            std::string::npos);

  const auto summary = table_after(page.dom, "Summary");
  ASSERT_EQ(summary.size(), 3u);
  const std::string json = read_bytes(dir_.file("sweep/summary.json"));
  for (size_t i = 0; i < 2; ++i) {
    const std::string name = i == 0 ? kIf10 : kIf30;
    const std::string object = configuration_object(json, name);
    ASSERT_FALSE(object.empty()) << name;
    const auto rate = json_pair(json_value(object, "success_rate_ci95"));
    const auto ert = json_pair(json_value(object, "ert_ci95"));
    const std::string steps = json_value(object, "steps_to_completion");
    const auto quartile = [&](const std::string& key) {
      return steps == "null" ? kDash : steps_shown(json_value(steps, key));
    };
    EXPECT_EQ(summary[1 + i],
              (std::vector<std::string>{
                  name, json_value(object, "runs"), json_value(object, "completed"),
                  rate_shown(json_value(object, "success_rate")) + " [" + rate_shown(rate.first) +
                      ", " + rate_shown(rate.second) + "]",
                  quartile("q1"), quartile("median"), quartile("q3"),
                  steps_shown(json_value(object, "ert")) + " [" + steps_shown(ert.first) + ", " +
                      steps_shown(ert.second) + "]"}))
        << name;
  }

  // One comparison: the variant with 30 % conditionals against the baseline.
  const std::string compare = read_bytes(dir_.file("sweep/compare.json"));
  const auto comparisons = table_after(page.dom, "Comparisons at");
  ASSERT_EQ(comparisons.size(), 2u);
  const std::string c = compare.substr(compare.find("{\"configuration\""));
  const auto difference = json_pair(json_value(c, "success_difference_ci95"));
  const auto ratio = json_pair(json_value(c, "ert_ratio_ci95"));
  const std::string verdict = json_value(c, "verdict");
  const std::string seeds = json_value(c, "seeds_for_80_percent_power");
  const std::string verdict_shown =
      verdict == "\"faster\"" ? "completes faster"
      : verdict == "\"slower\""
          ? "completes slower"
          : "not distinguishable 80 % power: " + separated(std::stoull(seeds)) + " seeds";
  EXPECT_EQ(
      comparisons[1],
      (std::vector<std::string>{
          json_string_value(c, "configuration") + " against " + json_string_value(c, "baseline"),
          json_value(c, "completed") + "/" + json_value(c, "runs") + " " +
              json_value(c, "baseline_completed") + "/" + json_value(c, "baseline_runs"),
          difference_shown(json_value(c, "success_difference")) + " [" +
              difference_shown(difference.first) + ", " + difference_shown(difference.second) +
              "] Fisher p = " + p_shown(json_value(c, "fisher_p")),
          ratio_shown(json_value(c, "ert_ratio")) + " [" + ratio_shown(ratio.first) + ", " +
              ratio_shown(ratio.second) + "]",
          ratio_shown(json_value(c, "hazard_ratio")) +
              " p = " + p_shown(json_value(c, "logrank_p")) +
              " Holm: " + p_shown(json_value(c, "logrank_p_holm")),
          verdict_shown}));

  // The fixed-target and fixed-budget tables, row by row as the files hold
  // them (no name of this sweep needs quotes).
  const auto target = table_after(page.dom, "Fixed target");
  std::istringstream target_csv(read_bytes(dir_.file("sweep/fixed_target.csv")));
  std::string line;
  std::getline(target_csv, line);
  size_t row = 1;
  while (std::getline(target_csv, line)) {
    const std::vector<std::string> f = csv_fields(line);
    ASSERT_EQ(f.size(), 6u) << line;
    ASSERT_LT(row, target.size());
    char shown_target[32];
    std::snprintf(shown_target, sizeof shown_target, "%g", std::stod(f[1]));
    EXPECT_EQ(target[row++],
              (std::vector<std::string>{f[0], shown_target, f[2], f[3], rate_shown(f[4]),
                                        f[5] == "inf" ? kInfinity : steps_shown(f[5])}))
        << line;
  }
  EXPECT_EQ(row, target.size());
  EXPECT_GT(row, 2u);
  const auto budget = table_after(page.dom, "Fixed budget");
  std::istringstream budget_csv(read_bytes(dir_.file("sweep/fixed_budget.csv")));
  std::getline(budget_csv, line);
  row = 1;
  while (std::getline(budget_csv, line)) {
    const std::vector<std::string> f = csv_fields(line);
    ASSERT_EQ(f.size(), 9u) << line;
    ASSERT_LT(row, budget.size());
    EXPECT_EQ(budget[row++],
              (std::vector<std::string>{f[0], separated(std::stoull(f[1])), f[2], error_shown(f[3]),
                                        error_shown(f[4]), error_shown(f[5]), error_shown(f[6]),
                                        error_shown(f[7]), f[8]}))
        << line;
  }
  EXPECT_EQ(row, budget.size());
  EXPECT_GT(row, 2u);
  // Five figures: the ECDF, the ERT, the runtime ECDF over targets, the ERT
  // against the target and the worst error against the budget.
  size_t figures = 0;
  for (size_t at = page.dom.find("<svg"); at != std::string::npos;
       at = page.dom.find("<svg", at + 1)) {
    ++figures;
  }
  EXPECT_EQ(figures, 5u);
}

// The page of one run of the sweep, from its folder: its configuration, its
// two figures and the listing of each phase's last champion in its log.
TEST_F(PlotReportSweep, ARunsPageHoldsItsConfigurationAndListings) {
  REQUIRE_TOOLS(true);
  const std::string folder = "sweep/" + kIf10 + "/seed-3";
  ASSERT_EQ(run_in(dir_.path(), plot_command("report '" + folder + "'")), 0)
      << read_bytes(dir_.file("plot-err.txt"));
  const fs::path page_path = dir_.path() / folder / "report.html";
  expect_self_contained(read_bytes(page_path.string()));
  const Rendering page = render(dir_.path(), page_path);
  EXPECT_TRUE(page.console.empty()) << page.console.front();
  expect_drawn(page);
  const auto configuration = table_after(page.dom, "Configuration");
  ASSERT_EQ(configuration.size(), 9u);  // 22 values, three a row
  EXPECT_EQ(configuration[1],
            (std::vector<std::string>{"iPosibIf", "10", "iPosibSet", "90", "iPosW", "25"}));
  std::map<int, std::string> listings;
  std::istringstream log(read_bytes(dir_.file(folder + "/log.jsonl")));
  std::string line;
  while (std::getline(log, line)) {
    if (json_value(line, "event") != "\"champion\"") continue;
    listings[std::stoi(json_value(line, "phase"))] = json_string_value(line, "source");
  }
  ASSERT_EQ(listings.size(), 9u);
  std::vector<std::string> shown;
  for (const std::string& text : between_all(page.dom, "<pre>", "</pre>")) {
    shown.push_back(unescaped(text));
  }
  ASSERT_EQ(shown.size(), 9u);
  for (int phase = 0; phase < 9; ++phase) EXPECT_EQ(shown[phase], listings[phase]) << phase;
  size_t figures = 0;
  for (size_t at = page.dom.find("<svg"); at != std::string::npos;
       at = page.dom.find("<svg", at + 1)) {
    ++figures;
  }
  EXPECT_EQ(figures, 2u);
  // A log given as a file, with its configuration file: its page beside it.
  fs::copy_file(dir_.path() / folder / "log.jsonl", dir_.path() / "run.jsonl");
  ASSERT_EQ(run_in(dir_.path(), plot_command("report run.jsonl --config 'sweep/" + kIf10 +
                                             "/configuration.ini'")),
            0)
      << read_bytes(dir_.file("plot-err.txt"));
  EXPECT_EQ(read_bytes(dir_.file("plot-out.txt")), "run.html\n");
  EXPECT_NE(read_bytes(dir_.file("run.html")).find("<svg"), std::string::npos);
}

// What the page cannot be made of, with its exit code and a message that
// names the file and what is wrong there.
TEST_F(PlotReportSweep, ProblemsHaveTheirExitCodesAndMessages) {
  struct Case {
    std::string file;  // written into sweep/ with text
    std::string text;
    std::string args;
    int code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", "", "report nowhere", 3,
       "'nowhere' is neither a sweep folder (with summary.json), a run folder (with log.jsonl) "
       "nor a log"},
      {"compare.json", "{\"alpha\":0.05,\"comparisons\":[{\"configuration\":\"easy\"}]}",
       "report sweep", 3, "'sweep/compare.json': comparison 1 has no \"baseline\""},
      {"compare.json", "{\"alpha\":0.05}", "report sweep", 3,
       "'sweep/compare.json' has no list \"comparisons\""},
      {"fixed_target.csv", "configuration,target,runs,reached,success_rate,ert\neasy,5,8,x,1,2\n",
       "report sweep", 3, "'sweep/fixed_target.csv', line 2: reached \"x\" is not a number"},
      {"fixed_budget.csv", "configuration,budget\n", "report sweep", 3,
       "'sweep/fixed_budget.csv' has no column \"runs\""},
      {"", "", "report sweep -o no-folder/report.html", 4,
       "cannot write 'no-folder/report.html': No such file or directory"},
  };
  for (const Case& c : cases) {
    const fs::path written = dir_.path() / "sweep" / c.file;
    if (!c.file.empty()) testing::write_bytes(written.string(), c.text);
    EXPECT_EQ(run_in(dir_.path(), plot_command(c.args)), c.code) << c.message;
    EXPECT_EQ(read_bytes(dir_.file("plot-err.txt")), "ondara16-plot: " + c.message + "\n");
    if (!c.file.empty()) fs::remove(written);
  }
}

// The page and the figures are written as the program writes its files: a
// name that is a link is followed and the link stays a link; a name that
// exists and is no regular file (a pipe here, a device such as /dev/null in
// use) is refused and left as it was, never replaced by a file or waited on.
TEST_F(PlotReportSweep, OutputsFollowLinksAndLeaveOtherFilesAlone) {
  ASSERT_EQ(mkfifo(dir_.file("pipe").c_str(), 0644), 0);
  EXPECT_EQ(run_in(dir_.path(), "timeout 60 " + plot_command("report sweep -o pipe")), 4);
  EXPECT_EQ(read_bytes(dir_.file("plot-err.txt")),
            "ondara16-plot: cannot write 'pipe': it exists and is not a regular file; it is left "
            "alone\n");
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir_.path() / "pipe")));

  fs::create_directories(dir_.path() / "figures");
  ASSERT_EQ(mkfifo((dir_.path() / "figures" / "ecdf.csv").c_str(), 0644), 0);
  EXPECT_EQ(run_in(dir_.path(), "timeout 60 " + plot_command("sweep sweep -o figures")), 4);
  EXPECT_EQ(read_bytes(dir_.file("plot-err.txt")),
            "ondara16-plot: cannot write 'figures/ecdf.csv': it exists and is not a regular file; "
            "it is left alone\n");
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir_.path() / "figures" / "ecdf.csv")));

  fs::create_directories(dir_.path() / "pages");
  fs::create_symlink("pages/real.html", dir_.path() / "link.html");
  ASSERT_EQ(run_in(dir_.path(), plot_command("report sweep -o link.html")), 0)
      << read_bytes(dir_.file("plot-err.txt"));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_.path() / "link.html")));
  EXPECT_EQ(read_bytes((dir_.path() / "pages" / "real.html").string()).rfind("<!DOCTYPE html>", 0),
            0u);
  // Nothing is left beside the page but the page.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_.path() / "pages"))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"real.html"});
}

}  // namespace
}  // namespace ondara

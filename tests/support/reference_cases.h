// The folders of the reference runs in tests/e2e/cases that hold a complete
// results file, in name order.
#pragma once

#include <algorithm>
#include <filesystem>
#include <vector>

namespace ondara::testing {

inline std::vector<std::filesystem::path> reference_cases() {
  std::vector<std::filesystem::path> cases;
  for (const auto& entry : std::filesystem::directory_iterator(
           std::filesystem::path(ONDARA16_SOURCE_DIR) / "tests" / "e2e" / "cases")) {
    if (std::filesystem::exists(entry.path() / "expected" / "resultados.txt")) {
      cases.push_back(entry.path());
    }
  }
  std::sort(cases.begin(), cases.end());
  return cases;
}

}  // namespace ondara::testing

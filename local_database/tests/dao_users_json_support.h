#pragma once

// JSON fixtures of the user and agent tests (tests/fixtures/users).

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include "testsupport/paths.h"

namespace userjson {

inline nlohmann::ordered_json fixture(const std::string& name) {
  const auto path = std::filesystem::path(testsupport::sourceDir()) / "local_database" / "tests" / "fixtures" / "users" / name;
  std::ifstream in(path);
  return nlohmann::ordered_json::parse(in);
}

}  // namespace userjson

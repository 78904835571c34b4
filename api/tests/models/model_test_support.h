#pragma once

#include "api/models/json_model.h"

#include "local_database/util/get_members.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace api::test {

// Reads `json` as an M and writes it back.
template <class M>
Json readWrite(const Json& json) {
  return M::fromJson(json).toJson();
}

// Fails the test unless `read` throws the reading error, and that error names `path`.
inline void expectReadError(const std::function<void()>& read, const std::string& path) {
  try {
    read();
    ADD_FAILURE() << "read, expected an error at " << path;
  } catch (const localdb::JsonTypeError& error) {
    const std::string message = error.what();
    EXPECT_EQ(message.substr(0, path.size() + 1), path + ":") << message;
  }
}

}  // namespace api::test

#pragma once

// An edited record goes out as the server holds it now with the user's changes laid over it:
// what the user left as the editor opened it is the server's, so that another member's change
// made meanwhile is not undone. Three versions of each value: as the editor opened the record
// (`opened`), as the user left it (`edited`), as the server holds it now (`current`). Where both
// changed one value the later save wins: the editor has said that another member changed it.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace repository::support {

template <class T>
T laidOver(const T& opened, const T& edited, const T& current) {
  return edited == opened ? current : edited;
}

// A list of ids merges as a set: what the server holds, plus what the user added, minus what
// the user removed.
inline std::vector<std::string> laidOverSet(const std::vector<std::string>& opened, const std::vector<std::string>& edited,
                                            const std::vector<std::string>& current) {
  const auto has = [](const std::vector<std::string>& list, const std::string& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
  };
  std::vector<std::string> out;
  for (const std::string& id : current)
    if ((has(edited, id) || !has(opened, id)) && !has(out, id)) out.push_back(id);
  for (const std::string& id : edited)
    if (!has(opened, id) && !has(out, id)) out.push_back(id);
  return out;
}

// A request body: objects member by member, every other value whole. Members of `edited` only;
// one the server lacks counts as null.
inline nlohmann::ordered_json laidOverJson(const nlohmann::ordered_json& opened, const nlohmann::ordered_json& edited,
                                           const nlohmann::ordered_json& current) {
  if (!edited.is_object() || !opened.is_object()) return laidOver(opened, edited, current);
  static const nlohmann::ordered_json none;
  const auto member = [](const nlohmann::ordered_json& object, const std::string& key) -> const nlohmann::ordered_json& {
    if (!object.is_object()) return none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
  };
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [key, value] : edited.items())
    out[key] = laidOverJson(member(opened, key), value, member(current, key));
  return out;
}

}  // namespace repository::support

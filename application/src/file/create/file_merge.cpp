// An edited file's request body laid over the server's record as it stands when the save goes out.

#include "app/file/create/file_merge.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>

#include "local_database/util/util.h"

namespace app {

namespace file_merge {

using Json = nlohmann::ordered_json;
using Leaves = std::map<std::string, Json>;

// Nothing, an empty text and an empty list or group all mean "no value": the editor writes an
// untouched empty field as one and the store as another.
bool isEmpty(const Json& value) {
  return value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty()) ||
         ((value.is_array() || value.is_object()) && value.empty());
}

// The values of a body by path: a group's values one level down ("price/price_2"), lists and
// plain values where they stand. Empty values are left out.
Leaves leavesOf(const Json& body) {
  Leaves out;
  if (!body.is_object()) return out;
  for (const auto& [key, value] : body.items()) {
    if (value.is_object()) {
      for (const auto& [sub, inner] : value.items())
        if (!isEmpty(inner)) out.emplace(key + "/" + sub, inner);
    } else if (!isEmpty(value)) {
      out.emplace(key, value);
    }
  }
  return out;
}

const Json& at(const Leaves& leaves, const std::string& path) {
  static const Json none;
  const auto it = leaves.find(path);
  return it == leaves.end() ? none : it->second;
}

bool isHidden(const std::string& path, const std::vector<std::string>& hidden) {
  return std::any_of(hidden.begin(), hidden.end(), [&](const std::string& h) {
    return path == h || (path.size() > h.size() && path.compare(0, h.size(), h) == 0 && path[h.size()] == '/');
  });
}

// The top-level keys of the bodies, in their first body's order.
std::vector<std::string> topKeys(std::initializer_list<const Json*> bodies) {
  std::vector<std::string> keys;
  for (const Json* body : bodies) {
    if (!body->is_object()) continue;
    for (const auto& item : body->items())
      if (std::find(keys.begin(), keys.end(), item.key()) == keys.end()) keys.push_back(item.key());
  }
  return keys;
}

// What tells the items of a list apart: a record's id (districts, hashtags; a title may have
// changed), a picture's address (its name entry), else the item itself.
Json identity(const Json& item) {
  if (item.is_object()) {
    if (const auto id = item.find("id"); id != item.end()) return *id;
    if (const auto src = item.find("src"); src != item.end()) return *src;
  }
  return item;
}

bool holds(const Json& list, const Json& key) {
  return list.is_array() && std::any_of(list.begin(), list.end(), [&](const Json& item) { return identity(item) == key; });
}

// The server's items less those the user removed, then those the user added: each once.
Json mergeList(const Json& base, const Json& mine, const Json& theirs) {
  Json out = Json::array();
  const auto add = [&](const Json& item) {
    if (!holds(out, identity(item))) out.push_back(item);
  };
  if (theirs.is_array()) {
    for (const Json& item : theirs) {
      const Json key = identity(item);
      if (!(holds(base, key) && !holds(mine, key))) add(item);
    }
  }
  if (mine.is_array()) {
    for (const Json& item : mine)
      if (!holds(base, identity(item))) add(item);
  }
  return out;
}

// The picture a body's media give as cover on their own: the first one; none without pictures.
Json firstImage(const Json& media) {
  if (media.is_array()) {
    for (const Json& address : media)
      if (address.is_string() && localdb::Util::isFileImage(address.get_ref<const std::string&>())) return address;
  }
  return Json();
}

// A cover chosen by hand: not the one the body's pictures give on their own.
bool chosenByHand(const Json& cover, const Json& media) { return !isEmpty(cover) && cover != firstImage(media); }

// The cover of the merged pictures: a cover chosen by hand stays while its picture does, one
// both chose apart is a conflict, else the first picture.
void mergeCover(const Leaves& b, const Leaves& m, const Leaves& t, MergeChoice choice, Leaves& out, FileMerge& merge) {
  const Json& before = at(b, "cover");
  const Json& mine = at(m, "cover");
  const Json& theirs = at(t, "cover");
  const bool mineByHand = chosenByHand(mine, at(m, "media_links"));
  const bool theirsByHand = chosenByHand(theirs, at(t, "media_links"));
  Json cover = theirs;
  bool byHand = theirsByHand;
  if (mine != before) {
    if (theirs == before || mine == theirs) {
      cover = mine;
      byHand = mineByHand;
    } else if (mineByHand && theirsByHand) {
      merge.conflicts.push_back("cover");
      if (choice != MergeChoice::theirs) cover = mine;
    } else if (mineByHand) {
      cover = mine;
      byHand = true;
    }
  }
  const auto media = out.find("media_links");
  if (media == out.end()) {
    out.erase("cover");
    return;
  }
  out["cover"] = byHand && holds(media->second, cover) ? cover : firstImage(media->second);
}

// A number of a group, or 0.
double numberIn(const Json& body, const char* group, const char* key) {
  const auto g = body.find(group);
  if (g == body.end() || !g->is_object()) return 0;
  const auto v = g->find(key);
  return v != g->end() && v->is_number() ? v->get<double>() : 0;
}

// A sale's price per metre is worked out from its total and measure: where the merge brought
// together a total or a measure the per-metre price was not worked out from, it follows them.
void followPricePerMetre(Json& body) {
  const auto trade = body.find("trade_ref");
  const auto type = body.find("type");
  if (trade == body.end() || !trade->is_number_integer() || !isPricedByMetre(trade->get<std::int64_t>())) return;
  const std::int64_t propertyType = type != body.end() && type->is_number_integer() ? type->get<std::int64_t>() : 0;
  const double metres = numberIn(body, "meter", pricedMetresKey(propertyType));
  const double total = numberIn(body, "price", "price_2");
  const double perMetre = numberIn(body, "price", "price_1");
  if (metres <= 0 || total <= 0 || perMetre <= 0) return;
  const double exact = total / metres;
  if (!std::isfinite(exact) || std::fabs(exact) >= 9.0e18) return;
  // Either way of working it out, as the editor does it, agrees: nothing to follow.
  if (std::llround(exact) == std::llround(perMetre) || std::llround(perMetre * metres) == std::llround(total)) return;
  body["price"]["price_1"] = std::llround(exact);
}

}  // namespace file_merge

bool isPricedByMetre(std::int64_t tradeType) {
  const std::int64_t plain = tradeType > 8 ? tradeType - 8 : tradeType;
  return plain == 1 || plain == 4;
}

const char* pricedMetresKey(std::int64_t propertyType) {
  static const std::int64_t builtArea[] = {50, 54, 55, 56, 68};
  return std::find(std::begin(builtArea), std::end(builtArea), propertyType) != std::end(builtArea) ? "home" : "area";
}

FileMerge mergeFileBodies(const nlohmann::ordered_json& base, const nlohmann::ordered_json& mine,
                          const nlohmann::ordered_json& theirs, MergeChoice choice,
                          const std::vector<std::string>& hidden) {
  using namespace file_merge;
  const Leaves b = leavesOf(base);
  const Leaves m = leavesOf(mine);
  const Leaves t = leavesOf(theirs);
  Leaves out = t;
  FileMerge merge;

  std::vector<std::string> paths;
  for (const auto& [path, value] : b) paths.push_back(path);
  for (const auto& [path, value] : m)
    if (!b.count(path)) paths.push_back(path);
  for (const std::string& path : paths) {
    if (isHidden(path, hidden) || path == "cover") continue;
    const Json& before = at(b, path);
    const Json& after = at(m, path);
    if (before == after) continue;
    const Json& now = at(t, path);
    if (before.is_array() || after.is_array() || now.is_array()) {
      // Emptied lists go out as [], or the server would keep what it holds.
      out[path] = mergeList(before, after, now);
      continue;
    }
    if (now != before && now != after) {
      merge.conflicts.push_back(path);
      if (choice == MergeChoice::theirs) continue;
    }
    // Emptied by the user: said so, or the server would keep what it holds.
    out[path] = after;
  }
  // The names of pictures no longer there go with them.
  if (const auto names = out.find("metadata"); names != out.end() && names->second.is_array()) {
    const Json& media = at(out, "media_links");
    Json kept = Json::array();
    for (const Json& entry : names->second)
      if (holds(media, identity(entry))) kept.push_back(entry);
    names->second = std::move(kept);
  }
  if (!isHidden("cover", hidden)) mergeCover(b, m, t, choice, out, merge);

  Json body = Json::object();
  for (const std::string& key : topKeys({&mine, &theirs, &base})) {
    for (const auto& [path, value] : out) {
      if (isHidden(path, hidden)) continue;
      if (path == key) {
        body[key] = value;
      } else if (path.size() > key.size() && path.compare(0, key.size(), key) == 0 && path[key.size()] == '/') {
        body[key][path.substr(key.size() + 1)] = value;
      }
    }
  }
  followPricePerMetre(body);
  merge.body = std::move(body);
  return merge;
}

}  // namespace app

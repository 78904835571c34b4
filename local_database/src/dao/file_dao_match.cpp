// Matching offers with requests, and the agents' marks on matched pairs.

#include <string>
#include <utility>

#include "local_database/dao/file_dao.h"
#include "local_database/dao/match_tag_dao.h"
#include "local_database/dao/user_dao.h"
#include "local_database/util/util.h"

namespace localdb {

namespace {

bool isOffer(int64_t code) { return (code >= 1 && code <= 4) || (code >= 9 && code <= 12); }
bool isRequest(int64_t code) { return (code >= 5 && code <= 8) || (code >= 13 && code <= 16); }

// The counterpart's price range: the price ±10 %, a missing price counting as 0.
FilterModel priceFilter(const char* key, const std::optional<int64_t>& price) {
  const std::string value = std::to_string(price.value_or(0));
  return FilterModel(key, FilterValueModel(Util::calculateMinusPercentOfValue(value),
                                           Util::calculatePlusPercentOfValue(value)));
}

struct Pair {
  std::string offerId;
  std::string requestId;
};

// Which side of the pair the file stands on; a file of neither side names only the other.
Pair placePair(const File& file, const std::string& otherId) {
  const std::string own = file.serverId.value_or(std::string());
  if (isOffer(file.tradeType)) return {own, otherId};
  if (isRequest(file.tradeType)) return {otherId, own};
  return {otherId, otherId};
}

}  // namespace

int64_t FileDao::getMatchCount(File& file) const {
  if (!file.price1 && !file.price2) return 0;
  if (file.matchCount) return *file.matchCount;

  // 1<->5, 2<->6, 3<->7, 4<->8; an archived file matches the live files of the other side.
  int64_t counterpart = file.tradeType > 8 ? file.tradeType - 8 : file.tradeType;
  counterpart += isRequest(file.tradeType) ? -4 : 4;

  std::vector<FilterModel> filters;
  if (counterpart == 2 || counterpart == 6) {
    filters.push_back(priceFilter("price.price_1", file.price1));
    filters.push_back(priceFilter("price.price_2", file.price2));
    // Without a total of its own, a range of 0 would admit every offer that has no total,
    // whatever its prices; a file with no total is matched on its two prices alone.
    if (file.totalPrice) filters.push_back(priceFilter("price.total_price", file.totalPrice));
  } else {
    filters.push_back(priceFilter("price.price_2", file.price2));
  }
  if (file.districts && !file.districts->empty()) {
    std::string joined;
    for (std::size_t i = 0; i < file.districts->size(); ++i) {
      if (i > 0) joined += kListSeparator;
      joined += (*file.districts)[i];
    }
    filters.emplace_back("district_array", FilterValueModel(std::move(joined)));
  }

  file.matchCount = getFileCount(filters, file.propertyType, counterpart);
  return *file.matchCount;
}

MatchTagType FileDao::getTag(const File& file, const std::string& otherServerId) const {
  const Pair pair = placePair(file, otherServerId);
  const auto tag = MatchTagDao(database(), userDao())
                       .getFileMatchTag(pair.offerId, pair.requestId, file.propertyType);
  return tag.value_or(MatchTagType::unknown);
}

void FileDao::addTag(const File& file, const std::string& otherServerId, int64_t status) {
  MatchTagDao tags(database(), userDao());
  const Pair pair = placePair(file, otherServerId);
  runInTransaction([&] {
    auto stored = tags.findTagByFiles(pair.offerId, pair.requestId, file.propertyType);
    if (status == -1) {
      if (stored) tags.remove<MatchTag>(stored->id);
      return;
    }
    MatchTag tag = stored.value_or(MatchTag{});
    tag.tag = matchTagTypeFromCode(status);
    tag.propertyType = file.propertyType;
    const std::string own = file.serverId.value_or(std::string());
    if (isRequest(file.tradeType)) {
      tag.requestFileId = own;
      tag.propertyFileId = otherServerId;
    } else {
      tag.propertyFileId = own;
      tag.requestFileId = otherServerId;
    }
    tags.save(tag);
  });
}

void FileDao::addTagById(const std::string& fileServerId, const std::string& otherServerId,
                         int64_t status) {
  if (auto file = findByServerId(fileServerId)) addTag(*file, otherServerId, status);
}

}  // namespace localdb

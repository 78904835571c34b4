/*
 * Builds the filters that look for files matching a given one, and maps a trade type to its
 * counterpart. Prices become bands around the file's own values, and districts become one
 * separated string.
 */
#include "app/common/util/match_filter_util.h"

#include <optional>
#include <string>

#include "local_database/dao/file_dao.h"
#include "local_database/entities/file.h"
#include "local_database/models/file_model.h"
#include "local_database/util/util.h"

namespace app {

namespace {

// The price's tolerance band; an unset price reads as 0.
localdb::FilterModel around(const char* key, const std::optional<std::int64_t>& price) {
  const std::string value = price ? std::to_string(*price) : std::string("0");
  return localdb::FilterModel(key, localdb::FilterValueModel(localdb::Util::calculateMinusPercentOfValue(value),
                                                             localdb::Util::calculatePlusPercentOfValue(value)));
}

}  // namespace

std::vector<localdb::FilterModel> MatchFilterUtil::buildDefaultFilters(const localdb::FileModel& model,
                                                                       std::int64_t tradeType) {
  const localdb::File& file = *model.file();
  const bool rent = tradeType == 2 || tradeType == 6;
  std::vector<localdb::FilterModel> filters;
  // price1 is filtered only when set. The other prices go in even when unset, as a band around 0.
  if (rent && file.price1) filters.push_back(around("price.price_1", file.price1));
  filters.push_back(around("price.price_2", file.price2));
  if (rent) filters.push_back(around("price.total_price", file.totalPrice));
  if (file.districts && !file.districts->empty()) {
    std::string any;
    // The separator goes before each district, so the string also begins with one.
    for (const std::string& district : *file.districts) any += localdb::FileDao::kListSeparator + district;
    filters.emplace_back("district_array", localdb::FilterValueModel(any));
  }
  return filters;
}

std::int64_t MatchFilterUtil::counterpartTradeType(std::int64_t tradeType) {
  // 9 to 16 fold onto 1 to 8, then the two halves swap: 2 gives 6, 6 gives 2, and 10 folds to 2
  // and gives 6.
  const std::int64_t t = tradeType > 8 ? tradeType - 8 : tradeType;
  return t < 5 ? t + 4 : t - 4;
}

}  // namespace app

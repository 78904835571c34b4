#pragma once

#include <cstdint>
#include <vector>

#include "app/common/common_export.h"
#include "local_database/models/filter/filter_model.h"

namespace localdb {
class FileModel;
}

namespace app {

// The filters that find the counterparts of a file: the requests that fit an offer, or the
// offers that fit a request.
class FOLVAN_APP_EXPORT MatchFilterUtil {
 public:
  // `tradeType` is the trade searched for (the file's counterpart trade). Prices within 10 %
  // (deposit and total too for rents and rent requests), then any of the file's districts.
  static std::vector<localdb::FilterModel> buildDefaultFilters(const localdb::FileModel& file, std::int64_t tradeType);

  // A file's trade without the archive offset, offers turned into requests and back:
  // 1<->5, 2<->6, 3<->7, 4<->8; an archived 10 gives 6.
  static std::int64_t counterpartTradeType(std::int64_t tradeType);
};

}  // namespace app

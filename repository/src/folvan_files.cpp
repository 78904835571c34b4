// The file list of several binders at once: one merged order over the binders' files, cut into
// pages of 100.

#include <algorithm>
#include <compare>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>

#include "local_database/dao/file_dao.h"
#include "local_database/entities/file.h"
#include "local_database/entities/folvan_filter.h"
#include "local_database/folvan_database.h"
#include "repository/file_repository.h"
#include "repository/folvan_model.h"
#include "repository_support.h"

namespace repository {

using localdb::File;
using localdb::FileModel;

namespace {

constexpr std::int64_t kPageSize = 100;

// The member the list is ordered by; any key the store cannot order by orders by the time of
// the last edit, as "_id" does.
enum class SortKey { editDate, date, autoCode, home, area, room, price2, price1 };

SortKey sortKeyOf(const std::string& orderBy) {
  static const std::pair<const char*, SortKey> table[] = {
      {"date.register", SortKey::date}, {"code.auto", SortKey::autoCode}, {"meter.home", SortKey::home},
      {"meter.area", SortKey::area},    {"info.room", SortKey::room},     {"price.price_2", SortKey::price2},
      {"price.price_1", SortKey::price1},
  };
  for (const auto& [name, key] : table)
    if (orderBy == name) return key;
  return SortKey::editDate;
}

// The name under which the store orders by `key`.
const char* orderNameOf(SortKey key) {
  switch (key) {
    case SortKey::date: return "date.register";
    case SortKey::autoCode: return "code.auto";
    case SortKey::home: return "meter.home";
    case SortKey::area: return "meter.area";
    case SortKey::room: return "info.room";
    case SortKey::price2: return "price.price_2";
    case SortKey::price1: return "price.price_1";
    case SortKey::editDate: break;
  }
  return "_id";
}

// An absent value is smaller than any present one.
std::optional<long double> valueOf(const File& file, SortKey key) {
  const auto widen = [](const auto& value) -> std::optional<long double> {
    if (!value) return std::nullopt;
    return static_cast<long double>(*value);
  };
  switch (key) {
    case SortKey::editDate: return static_cast<long double>(file.editDate);
    case SortKey::date: return static_cast<long double>(file.date);
    case SortKey::autoCode: return static_cast<long double>(file.autoCode);
    case SortKey::home: return widen(file.home);
    case SortKey::area: return widen(file.area);
    case SortKey::room: return widen(file.room);
    case SortKey::price2: return widen(file.price2);
    case SortKey::price1: return widen(file.price1);
  }
  return std::nullopt;
}

// A file's identity across binders: its server id, or "local-" and its local id for a file
// the server has not seen.
std::string identityOf(const File& file) {
  return file.serverId ? *file.serverId : "local-" + std::to_string(file.id);
}

// The user's conditions, then each of the binder's own on a key the user left free (the first
// of the binder's on one key).
FileRepository::Filters filtersFor(const FileRepository::Filters& given, const localdb::Folvan& folvan) {
  FileRepository::Filters filters = given;
  std::set<std::string> keys;
  for (const auto& filter : given) keys.insert(filter.key());
  if (folvan.id == 0) return filters;
  for (const auto& stored : folvan.filters) {
    if (!keys.insert(stored.key.value_or(std::string())).second) continue;
    filters.push_back(localdb::FilterModel::fromFolvanFilter(stored));
  }
  return filters;
}

std::optional<std::int64_t> anyWhenZero(std::int64_t type) {
  return type == 0 ? std::nullopt : std::optional<std::int64_t>(type);
}

// The order of a list over several binders: each binder is asked in the very order the merge
// uses, so that a binder's cut agrees with the merged order.
struct FolvansOrder {
  SortKey key;
  bool descending;
  std::optional<std::string> storeOrder;
  std::optional<std::string> storeDirection;
};

FolvansOrder folvansOrderOf(const std::optional<std::string>& orderBy, const std::optional<std::string>& orderType) {
  const SortKey key = sortKeyOf(orderBy.value_or("_id"));
  const bool descending = orderType.value_or("desc") == "desc";
  return {key, descending, orderNameOf(key), descending ? "desc" : "asc"};
}

std::vector<localdb::FileDao::ListPart> listPartsOf(const std::vector<FolvanModel>& folvans,
                                                    const FileRepository::Filters& filters) {
  std::vector<localdb::FileDao::ListPart> parts;
  parts.reserve(folvans.size());
  for (const auto& model : folvans)
    parts.push_back({filtersFor(filters, model.folvan), anyWhenZero(model.folvan.propertyType),
                     anyWhenZero(model.folvan.tradeType)});
  return parts;
}

// A page read in one query with one file more than a page: whether a further page exists.
FolvanFilesResult pageOfOneQuery(std::vector<std::shared_ptr<File>> files) {
  FolvanFilesResult result;
  result.hasMore = static_cast<std::int64_t>(files.size()) > kPageSize;
  if (result.hasMore) files.pop_back();
  result.files.reserve(files.size());
  for (auto& file : files) result.files.emplace_back(std::move(file));
  return result;
}

void sortMerged(std::vector<FileModel>& merged, const FolvansOrder& order) {
  std::sort(merged.begin(), merged.end(), [&](const FileModel& a, const FileModel& b) {
    const auto va = valueOf(*a.file(), order.key);
    const auto vb = valueOf(*b.file(), order.key);
    if (va != vb) return order.descending ? vb < va : va < vb;  // std::optional: absent is smallest
    // Ties as the store orders them, so that each binder's cut agrees with the merged order.
    return a.file()->id < b.file()->id;
  });
}

// Whether the file comes after the place in the order, as the store decides it: by the sort
// key (absent the smallest), then by ascending id.
bool comesAfterPlace(const File& file, const objectstore::PageCursor& after, const FolvansOrder& order) {
  const objectstore::PageCursor at = localdb::FileDao::listCursorOf(file, order.storeOrder, order.storeDirection);
  const auto threeWay = [](auto a, auto b) { return a < b ? -1 : b < a ? 1 : 0; };
  int c = 0;
  if (at.null != after.null) c = at.null ? -1 : 1;
  else if (!at.null) c = at.i != after.i ? threeWay(at.i, after.i) : threeWay(at.d, after.d);
  if (c != 0) return order.descending ? c < 0 : c > 0;
  return at.id > after.id;
}

}  // namespace

FolvanFilesResult FileRepository::getFilesForFolvans(const std::vector<FolvanModel>& folvans, const Filters& filters,
                                                     std::int64_t page, const std::optional<std::string>& keyword,
                                                     const std::optional<std::string>& orderBy,
                                                     const std::optional<std::string>& orderType) const {
  if (page < 1 || folvans.empty()) return {};
  return support::guarded("getFilesForFolvans", FolvanFilesResult{}, [&] {
    // Every binder's first page × 100 files are the ones the merged order can reach on this page.
    const FolvansOrder order = folvansOrderOf(orderBy, orderType);
    const std::int64_t wanted = page * kPageSize;
    auto& dao = database_.getDao<localdb::FileDao>();

    // One query over the binders' conditions joined by "or" (each file once) stops as soon as the
    // page is full (one more file tells whether a further page exists); the store passes over
    // the files before the page unread where its summary of the files decides them. Binders with
    // conditions on linked records are merged below.
    if (auto onePage = dao.getFilesOfAny(listPartsOf(folvans, filters), keyword, order.storeOrder,
                                         order.storeDirection, wanted - kPageSize, kPageSize + 1))
      return pageOfOneQuery(std::move(*onePage));

    FolvanFilesResult result;
    std::vector<FileModel> merged;
    std::set<std::string> seen;
    for (const auto& model : folvans) {
      const auto binderFilters = filtersFor(filters, model.folvan);
      // The binder's first `wanted` files in one read, not page by page.
      auto files = dao.getFirstFiles(
          binderFilters, keyword, order.storeOrder, order.storeDirection, wanted,
          anyWhenZero(model.folvan.propertyType), anyWhenZero(model.folvan.tradeType));
      if (static_cast<std::int64_t>(files.size()) == wanted) result.hasMore = true;
      for (auto& file : files) {
        if (seen.insert(identityOf(file)).second) merged.emplace_back(std::make_shared<File>(std::move(file)));
      }
    }

    sortMerged(merged, order);
    const auto total = static_cast<std::int64_t>(merged.size());
    if (total > wanted) result.hasMore = true;
    const std::int64_t first = std::min(total, wanted - kPageSize);
    const std::int64_t last = std::min(total, wanted);
    result.files.assign(std::make_move_iterator(merged.begin() + first), std::make_move_iterator(merged.begin() + last));
    return result;
  });
}

FolvanFilesResult FileRepository::getFilesForFolvansAfter(const std::vector<FolvanModel>& folvans,
                                                          const Filters& filters, const objectstore::PageCursor& after,
                                                          const std::optional<std::string>& keyword,
                                                          const std::optional<std::string>& orderBy,
                                                          const std::optional<std::string>& orderType) const {
  if (folvans.empty()) return {};
  return support::guarded("getFilesForFolvansAfter", FolvanFilesResult{}, [&] {
    const FolvansOrder order = folvansOrderOf(orderBy, orderType);
    auto& dao = database_.getDao<localdb::FileDao>();
    if (auto onePage = dao.getFilesOfAnyAfter(listPartsOf(folvans, filters), keyword, order.storeOrder,
                                              order.storeDirection, after, kPageSize + 1))
      return pageOfOneQuery(std::move(*onePage));

    // Each binder's next page and one file more after the place: together they hold the merged
    // order's next page and tell whether a further one exists.
    std::vector<FileModel> merged;
    std::set<std::string> seen;
    for (const auto& model : folvans) {
      auto files = dao.getSharedFilesAfter(filtersFor(filters, model.folvan), keyword, order.storeOrder,
                                           order.storeDirection, after, anyWhenZero(model.folvan.propertyType),
                                           anyWhenZero(model.folvan.tradeType), kPageSize + 1);
      for (auto& file : files) {
        if (comesAfterPlace(*file, after, order) && seen.insert(identityOf(*file)).second)
          merged.emplace_back(std::move(file));
      }
    }
    sortMerged(merged, order);
    FolvanFilesResult result;
    result.hasMore = static_cast<std::int64_t>(merged.size()) > kPageSize;
    if (result.hasMore) merged.erase(merged.begin() + kPageSize, merged.end());
    result.files = std::move(merged);
    return result;
  });
}

objectstore::PageCursor FileRepository::folvansCursorOf(const FileModel& file, const std::optional<std::string>& orderBy,
                                                        const std::optional<std::string>& orderType) {
  const FolvansOrder order = folvansOrderOf(orderBy, orderType);
  return localdb::FileDao::listCursorOf(*file.file(), order.storeOrder, order.storeDirection);
}

bool FileRepository::isInFolvans(const std::string& serverId, const std::vector<FolvanModel>& folvans,
                                 const Filters& filters, const std::optional<std::string>& keyword) const {
  if (serverId.empty()) return false;
  return support::guarded("isInFolvans", false, [&] {
    return std::any_of(folvans.begin(), folvans.end(), [&](const FolvanModel& model) {
      return fileDbApi_
          .getFileByServerIdWithFilter(serverId, filtersFor(filters, model.folvan), keyword,
                                       anyWhenZero(model.folvan.propertyType), anyWhenZero(model.folvan.tradeType))
          .has_value();
    });
  });
}

std::int64_t FileRepository::countFilesForFolvans(const std::vector<FolvanModel>& folvans,
                                                 const Filters& filters) const {
  return support::guarded("countFilesForFolvans", std::int64_t{0}, [&] {
    // Distinct local ids: one stored record per file, so as many as distinct file keys.
    std::unordered_set<std::int64_t> ids;
    auto& dao = database_.getDao<localdb::FileDao>();
    for (const auto& model : folvans) {
      for (const std::int64_t id : dao.getFileIds(filtersFor(filters, model.folvan), std::nullopt,
                                                   anyWhenZero(model.folvan.propertyType),
                                                   anyWhenZero(model.folvan.tradeType)))
        ids.insert(id);
    }
    return static_cast<std::int64_t>(ids.size());
  });
}

}  // namespace repository

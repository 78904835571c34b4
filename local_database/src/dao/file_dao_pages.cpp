// Pages of filtered files and single-file look-ups.

#include <algorithm>
#include <utility>

#include "dao/file_dao_viewer.h"
#include "local_database/dao/file_dao.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/location.h"
#include "local_database/entities/shelves.h"
#include "local_database/model/query_handles.h"
#include "local_database/util/util.h"

namespace localdb {

namespace {

// A sortable member of a file list: the property the list is ordered by, and a file's place in
// that order.
struct SortMember {
  const char* field;
  // Points at a property of File_, which orderList hands to the query builder.
  const objectstore::PropertyBase<File>* property;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  objectstore::PageCursor (*cursorOf)(const File&);
};

// The sortable members of a file list, by the list's sort field.
const SortMember* sortMember(const std::string& field) {
  using objectstore::PageCursor;
  // In each row the ordering property and the member read by the cursor must be the same one; if
  // they differed, a page fetched after a cursor would start at the wrong place. "_id" sorts by
  // edit date, not by the id. The sort properties listed here are also held in the summary set up
  // by keepFileSummary, so a new row belongs there too.
  static const SortMember table[] = {
      {"_id", &File_.editDate, [](const File& f) { return PageCursor::of(f.editDate, f.id); }},
      {"date.register", &File_.date, [](const File& f) { return PageCursor::of(f.date, f.id); }},
      {"code.auto", &File_.autoCode, [](const File& f) { return PageCursor::of(f.autoCode, f.id); }},
      {"meter.home", &File_.home, [](const File& f) { return PageCursor::of(f.home, f.id); }},
      {"meter.area", &File_.area, [](const File& f) { return PageCursor::of(f.area, f.id); }},
      {"info.room", &File_.room, [](const File& f) { return PageCursor::of(f.room, f.id); }},
      {"price.price_2", &File_.price2, [](const File& f) { return PageCursor::of(f.price2, f.id); }},
      {"price.price_1", &File_.price1, [](const File& f) { return PageCursor::of(f.price1, f.id); }},
  };
  for (const SortMember& member : table)
    if (field == member.field) return &member;
  // An unknown field has no row. orderList then sets no order, and listCursorOf answers with a
  // cursor on the id alone.
  return nullptr;
}

// The query of a list: the filters, and the quick search of a non-empty search text.
FileQueryResult withSearch(const FileDao& dao, FileQueryResult result,
                           const std::optional<std::string>& search) {
  // The text is tested after fixNumbers, and an empty one adds no condition, so clearing the
  // search box gives the unsearched list. The search is ANDed to what the filters already demand.
  if (search) {
    const std::string text = Util::fixNumbers(*search);
    if (!text.empty()) result.condition &= dao.addQuickSearch(text);
  }
  return result;
}

// The order of a list: the sort field's, newest edit first without one.
void orderList(objectstore::QueryBuilder<File>& builder, const std::optional<std::string>& sortField,
               const std::optional<std::string>& sortOrder) {
  // Field and direction count only as a pair: if either is missing, the other is ignored and the
  // list runs from the newest edit to the oldest. In the branch below only the exact text "desc"
  // sorts downwards; any other direction sorts upwards.
  if (!sortField || !sortOrder) {
    builder.order(File_.editDate, objectstore::Order::Descending);
  } else if (const SortMember* member = sortMember(*sortField)) {
    builder.order(*member->property, *sortOrder == "desc" ? objectstore::Order::Descending
                                                          : objectstore::Order::Ascending);
  }
}

}  // namespace

// Pages count from 1. getFirstFiles takes the position where the window ends, not a number of
// rows, so page 3 passes an end of 3 * kPageSize and a skip of 2 * kPageSize, which leaves one
// page.
std::vector<File> FileDao::getFiles(const std::vector<FilterModel>& filters,
                                    const std::optional<std::string>& search,
                                    const std::optional<std::string>& sortField,
                                    const std::optional<std::string>& sortOrder, int64_t page,
                                    std::optional<int64_t> propertyType,
                                    std::optional<int64_t> tradeType) const {
  if (page < 1) return {};
  return getFirstFiles(filters, search, sortField, sortOrder, page * kPageSize, propertyType, tradeType,
                       (page - 1) * kPageSize);
}

// The same window as getFiles, but the files come back as shared pointers. It calls pageQuery
// directly and so passes by the range check in getFirstFiles, which makes the page check here
// necessary: page 0 would give a negative skip.
std::vector<std::shared_ptr<File>> FileDao::getSharedFiles(const std::vector<FilterModel>& filters,
                                                           const std::optional<std::string>& search,
                                                           const std::optional<std::string>& sortField,
                                                           const std::optional<std::string>& sortOrder,
                                                           int64_t page, std::optional<int64_t> propertyType,
                                                           std::optional<int64_t> tradeType) const {
  if (page < 1) return {};
  return pageQuery(filters, search, sortField, sortOrder, page * kPageSize, propertyType, tradeType,
                   (page - 1) * kPageSize)
      .findShared();
}

// Continues a list behind a known file instead of counting rows to skip. The cursor has to come
// from listCursorOf with the same sort field and direction as given here, because it marks a place
// in that one order. Here count is the number of rows wanted, as the skip is 0.
std::vector<std::shared_ptr<File>> FileDao::getSharedFilesAfter(const std::vector<FilterModel>& filters,
                                                                const std::optional<std::string>& search,
                                                                const std::optional<std::string>& sortField,
                                                                const std::optional<std::string>& sortOrder,
                                                                const objectstore::PageCursor& after,
                                                                std::optional<int64_t> propertyType,
                                                                std::optional<int64_t> tradeType,
                                                                int64_t count) const {
  // A negative count would turn into a huge limit when pageQuery casts it to an unsigned number.
  if (count <= 0) return {};
  auto q = pageQuery(filters, search, sortField, sortOrder, count, propertyType, tradeType, 0);
  q.after(after);
  return q.findShared();
}

// Gives the place of a file in a list, to be passed as "after" to getSharedFilesAfter or
// getFilesOfAnyAfter. Its three cases mirror those of orderList, so a change to one must be made
// in the other.
objectstore::PageCursor FileDao::listCursorOf(const File& file, const std::optional<std::string>& sortField,
                                              const std::optional<std::string>& sortOrder) {
  // As orderList orders.
  if (!sortField || !sortOrder) return objectstore::PageCursor::of(file.editDate, file.id);
  if (const SortMember* member = sortMember(*sortField)) return member->cursorOf(file);
  return objectstore::PageCursor::ofId(file.id);
}

// Shared by the paged lists: filters and viewer rules first, then the search, the order and last
// the window. It does not check its range itself; callers must ensure 0 <= skip < count.
objectstore::Query<File> FileDao::pageQuery(const std::vector<FilterModel>& filters,
                                            const std::optional<std::string>& search,
                                            const std::optional<std::string>& sortField,
                                            const std::optional<std::string>& sortOrder, int64_t count,
                                            std::optional<int64_t> propertyType, std::optional<int64_t> tradeType,
                                            int64_t skip) const {
  auto builder = builderOf(withSearch(*this, query(tradeType, propertyType, filters), search));
  orderList(builder, sortField, sortOrder);
  auto q = builder.build();
  // count is the end of the window, so the limit is the difference: a skip of 40 and a count of 60
  // return at most 20 rows, those from position 41 to 60.
  q.offset(static_cast<uint64_t>(skip)).limit(static_cast<uint64_t>(count - skip));
  return q;
}

std::vector<File> FileDao::getFirstFiles(const std::vector<FilterModel>& filters,
                                         const std::optional<std::string>& search,
                                         const std::optional<std::string>& sortField,
                                         const std::optional<std::string>& sortOrder, int64_t count,
                                         std::optional<int64_t> propertyType,
                                         std::optional<int64_t> tradeType, int64_t skip) const {
  // Keeps the unsigned casts in pageQuery within range. An empty window, such as a count of 20
  // with a skip of 20, returns nothing without a query.
  if (count <= skip || skip < 0) return {};
  return pageQuery(filters, search, sortField, sortOrder, count, propertyType, tradeType, skip).find();
}

// Joins several lists into one query, so that sorting and paging run over the union and a file
// that fits two parts appears once. Callers rule out an empty list of parts beforehand, since no
// condition would then be set. The window is left to them as well.
std::optional<objectstore::Query<File>> FileDao::anyPartQuery(const std::vector<ListPart>& parts,
                                                              const std::optional<std::string>& search,
                                                              const std::optional<std::string>& sortField,
                                                              const std::optional<std::string>& sortOrder) const {
  // Read once and used for each part, so that all parts are judged for the same user.
  const Viewer v = viewer();
  FileQueryResult any;
  bool first = true;
  for (const ListPart& part : parts) {
    FileQueryResult one = queryFor(v, part.tradeType, part.propertyType, part.filters);
    // Conditions on the linked FileInfo are attached to the query as a whole by builderOf. They
    // could not be limited to one branch of the OR and would narrow the other parts too, so the
    // caller is told that one query cannot do it.
    if (!one.infoConditions.empty()) return std::nullopt;
    any.condition = first ? one.condition : any.condition | one.condition;
    first = false;
  }
  // The search is applied to the finished union: for parts A and B and a search S the condition is
  // (A | B) & S.
  auto builder = builderOf(withSearch(*this, std::move(any), search));
  orderList(builder, sortField, sortOrder);
  return builder.build();
}

// Here count is the number of rows, not the end of the window as in getFirstFiles. Callers must
// tell two results apart: an empty vector means no files, while nullopt means the parts cannot be
// combined and have to be fetched another way.
std::optional<std::vector<std::shared_ptr<File>>> FileDao::getFilesOfAny(const std::vector<ListPart>& parts,
                                                        const std::optional<std::string>& search,
                                                        const std::optional<std::string>& sortField,
                                                        const std::optional<std::string>& sortOrder, int64_t skip,
                                                        int64_t count) const {
  if (parts.empty() || count <= 0 || skip < 0) return std::vector<std::shared_ptr<File>>{};
  auto q = anyPartQuery(parts, search, sortField, sortOrder);
  if (!q) return std::nullopt;
  q->offset(static_cast<uint64_t>(skip)).limit(static_cast<uint64_t>(count));
  return q->findShared();
}

// The cursor variant of getFilesOfAny, with the same meaning of nullopt. The cursor must belong to
// the same sort field and direction.
std::optional<std::vector<std::shared_ptr<File>>> FileDao::getFilesOfAnyAfter(const std::vector<ListPart>& parts,
                                                             const std::optional<std::string>& search,
                                                             const std::optional<std::string>& sortField,
                                                             const std::optional<std::string>& sortOrder,
                                                             const objectstore::PageCursor& after,
                                                             int64_t count) const {
  if (parts.empty() || count <= 0) return std::vector<std::shared_ptr<File>>{};
  auto q = anyPartQuery(parts, search, sortField, sortOrder);
  if (!q) return std::nullopt;
  q->after(after).limit(static_cast<uint64_t>(count));
  return q->findShared();
}

// Returns the ids of the whole list, with no limit and no requested order, so callers must not
// read a ranking into it.
std::vector<int64_t> FileDao::getFileIds(const std::vector<FilterModel>& filters,
                                         const std::optional<std::string>& search,
                                         std::optional<int64_t> propertyType,
                                         std::optional<int64_t> tradeType) const {
  return builderOf(withSearch(*this, query(tradeType, propertyType, filters), search)).build().findIds();
}

// Matches on the server id alone. The viewer, account, draft and recycle bin conditions come from
// query() and apply only in the variant with filters.
std::optional<File> FileDao::findByServerId(const std::string& serverId) const {
  return getQuery<File>(File_.serverId.equals(serverId)).build().findFirst();
}

std::optional<File> FileDao::findByServerIdWithFilters(const std::string& serverId,
                                                       const std::vector<FilterModel>& filters,
                                                       const std::optional<std::string>& search,
                                                       std::optional<int64_t> propertyType,
                                                       std::optional<int64_t> tradeType) const {
  FileQueryResult result = withSearch(*this, query(tradeType, propertyType, filters), search);
  // Added to the complete list condition, so the result answers whether this file would appear in
  // that list. A file that exists but is filtered out gives nullopt.
  result.condition &= File_.serverId.equals(serverId);
  return builderOf(result).build().findFirst();
}

std::vector<File> FileDao::findByServerIds(const std::vector<std::string>& serverIds) const {
  // With no ids there is nothing to match, so no query is run. The result follows no requested
  // order and may be shorter than the list of ids.
  if (serverIds.empty()) return {};
  return getQuery<File>(File_.serverId.oneOf(serverIds)).build().find();
}

std::vector<File> FileDao::findByServerIdsWithFilters(const std::vector<std::string>& serverIds,
                                                      const std::vector<FilterModel>& filters,
                                                      const std::optional<std::string>& search,
                                                      std::optional<int64_t> propertyType,
                                                      std::optional<int64_t> tradeType) const {
  if (serverIds.empty()) return {};
  FileQueryResult result = withSearch(*this, query(tradeType, propertyType, filters), search);
  result.condition &= File_.serverId.oneOf(serverIds);
  return builderOf(result).build().find();
}

// Finds the account's file by its code and then decides whether the current user gets it. Managers
// get it at once; a private file goes only to its own agent; agents and secretaries also need a
// binder that shows it. Drafts and recycled files are not excluded by the look-up itself, but the
// binder check runs through queryFor, which excludes them by default.
std::optional<File> FileDao::findByCode(int64_t code) const {
  const Viewer v = viewer();
  // Without an account there is no set of files to look in.
  if (!v.accountId) return std::nullopt;
  // The code first: its index key names one file, the account's names them all.
  auto candidate =
      getQuery<File>(File_.autoCode.equals(code) & File_.user.equals(*v.accountId)).build().findFirst();
  if (!candidate) return std::nullopt;
  if (v.managerLevel) return candidate;
  // Tested before the binders, so a binder cannot open another agent's private file.
  if (candidate->isPrivate && (!v.current || candidate->agent.targetId() != v.currentId))
    return std::nullopt;
  if (!v.current) return candidate;
  // Users who are neither agents nor secretaries are done here; the binder search below runs
  // several queries and is kept for those who need it.
  if (v.current->userType != UserType::agent && v.current->agentType != AgentType::secretary)
    return candidate;
  if (_hasAccessToFile(*candidate)) return candidate;
  return std::nullopt;
}

// For manager level the id is read straight from the index query without loading the record. Other
// users go through findByCode, so both methods give the same answer on who may see a file.
std::optional<int64_t> FileDao::findIdByCode(int64_t code) const {
  const Viewer v = viewer();
  if (!v.accountId) return std::nullopt;
  if (!v.managerLevel) {
    // Whether anyone else sees the file depends on the rest of its record and its binders.
    const auto file = findByCode(code);
    return file ? std::optional<int64_t>(file->id) : std::nullopt;
  }
  auto query = getQuery<File>(File_.autoCode.equals(code) & File_.user.equals(*v.accountId)).build();
  query.limit(1);
  const std::vector<int64_t> ids = query.findIds();
  return ids.empty() ? std::nullopt : std::optional<int64_t>(ids.front());
}

std::vector<File> FileDao::getFilesByCoordinate(const std::vector<FilterModel>& filters,
                                                std::optional<int64_t> propertyType,
                                                std::optional<int64_t> tradeType, double north,
                                                double east, double south, double west) const {
  FileQueryResult result = query(tradeType, propertyType, filters);
  // The default applies only when no trade is given at all. It keeps the codes up to 4, so
  // requests and the codes from 9 upwards stay off the map.
  if (!tradeType) result.condition &= File_.tradeType.lessOrEqual(4);
  // A pin shows where the file stands: only on files whose address the user may see.
  if (const auto seen = userDao().fileAddressCondition(userDao()._getUser())) result.condition &= *seen;
  auto builder = builderOf(result);
  // The box is tested on the linked location, so a file without one is not returned. between takes
  // the lower bound first, hence south before north and west before east.
  builder.link(File_.location,
               Location_.lat.between(south, north) & Location_.lng.between(west, east));
  return builder.build().find();
}

// A file is open to the user if at least one binder shows it. Three things must hold: the shelf
// lists the user, the binder on it lists her as well, and the file meets the binder's own trade,
// property kind and filters.
bool FileDao::_hasAccessToFile(const File& file) const {
  const Viewer v = viewer();
  if (!v.current) return false;
  // One read transaction spans the shelves and the counts, so a write in between cannot make them
  // disagree. The returns inside leave this function object, whose result becomes the method's.
  return runInReadTransaction([&] {
    const auto shelves = getQuery<Shelves>(Shelves_.user.equals(v.accountOrZero()) &
                                           Shelves_.access.containsElement(v.currentServerId))
                             .build()
                             .find();
    for (const auto& shelf : shelves) {
      for (const auto& folvan : shelf.folvans) {
        const auto& access = folvan.access;
        if (!access || std::find(access->begin(), access->end(), v.currentServerId) == access->end())
          continue;
        std::vector<FilterModel> filters;
        for (const auto& stored : folvan.filters) filters.push_back(FilterModel::fromFolvanFilter(stored));
        // Uses the viewer read above instead of query(), which would look the user up again for
        // each binder. The usual default conditions of a list apply here too.
        FileQueryResult result = queryFor(v, folvan.tradeType, folvan.propertyType, filters);
        // With the id added the count can only be 0 or 1, and the first hit ends the search.
        result.condition &= File_.id.equals(file.id);
        if (builderOf(result).build().count() > 0) return true;
      }
    }
    return false;
  });
}

}  // namespace localdb

// File counts: filter counts, binder badges, drafts, reminders, own and agent files.

#include <stdexcept>

#include <objectstore/summary.h>

#include "dao/file_dao_viewer.h"
#include "local_database/dao/file_dao.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/form_toggle.h"
#include "local_database/model/query_handles.h"

namespace localdb {

namespace {

int64_t asCount(uint64_t n) { return static_cast<int64_t>(n); }

}  // namespace

// The property type comes before the trade type here, while `queryFor` takes them the other way
// round. Both are optional integers, so the compiler would not notice a swap. The caller passes
// the viewer in, so one reading of it serves both the filters and the unseen condition.
int64_t FileDao::countFor(const Viewer& viewer, const std::vector<FilterModel>& filters,
                          std::optional<int64_t> propertyType, std::optional<int64_t> tradeType,
                          bool notSeen) const {
  FileQueryResult result = queryFor(viewer, tradeType, propertyType, filters);
  // Narrows the finished filter condition to files whose `notSeen` list holds the viewer's server
  // id. It has to happen before `builderOf` turns the result into a query.
  if (notSeen) result.condition &= File_.notSeen.containsElement(viewer.currentServerId);
  return asCount(builderOf(result).build().count());
}

int64_t FileDao::getFileCount(const std::vector<FilterModel>& filters,
                              std::optional<int64_t> propertyType,
                              std::optional<int64_t> tradeType, bool notSeen) const {
  return countFor(viewer(), filters, propertyType, tradeType, notSeen);
}

int64_t FileDao::getDraftCount() const {
  const Viewer v = viewer();
  int64_t owner = 0;
  // A manager is the owner itself; anyone else counts the drafts of its parent. Agent 7 under user
  // 3 gets the count of user 3's drafts. Without a current user the query still runs, with owner
  // 0.
  if (v.current) owner = v.manager ? v.currentId : v.current->parent.targetId();
  return asCount(
      getQuery<File>(File_.user.equals(owner) & File_.draft.equals(true)).build().count());
}

void FileDao::calculateFolvanCount(std::vector<Folvan>& folvans) const {
  // One read transaction around the viewer, the queries and the counting, so that all badges
  // describe the same state of the store.
  runInReadTransaction([&] {
    const Viewer v = viewer();
    // Both counts of every binder in one pass over the files.
    std::vector<objectstore::Query<File>> queries;
    std::vector<Folvan*> counted;
    for (Folvan& folvan : folvans) {
      // A binder without an id or with either type unset gets no query and keeps the counts it
      // came with.
      if (folvan.id == 0 || folvan.tradeType <= 0 || folvan.propertyType <= 0) continue;
      std::vector<FilterModel> filters;
      for (const auto& stored : folvan.filters) filters.push_back(FilterModel::fromFolvanFilter(stored));
      FileQueryResult result = queryFor(v, folvan.tradeType, folvan.propertyType, filters);
      // Built before the unseen condition is added, because the same `result` is narrowed below
      // for the second count.
      queries.push_back(builderOf(result).build());
      result.condition &= File_.notSeen.containsElement(v.currentServerId);
      queries.push_back(builderOf(result).build());
      // Points into the caller's vector, which must not grow or shrink until the counts are
      // written back.
      counted.push_back(&folvan);
    }
    const auto counts = objectstore::Query<File>::countEach(queries);
    for (std::size_t i = 0; i < counted.size(); ++i) {
      // Each counted binder owns two neighbouring queries, the total and then the unseen:
      // `counted[1]` reads `counts[2]` and `counts[3]`. The index runs over `counted`, not
      // `folvans`, since skipped binders pushed no queries.
      counted[i]->count = asCount(counts[2 * i]);
      counted[i]->notSeenCount = asCount(counts[2 * i + 1]);
    }
  });
}

int64_t FileDao::getRentDueCount() const {
  const Viewer v = viewer();
  // Read once, so that both ends of the date window below are measured from the same moment.
  const int64_t t = now();
  // Trade code 10 is the archived rent offer; the other codes that `isRentTrade` accepts (2, 6 and
  // 14) are not counted.
  objectstore::Condition<File> c = File_.tradeType.equals(10);
  // Below manager level a private file counts only for the agent it is assigned to, the same rule
  // as in `findByCodeForUnseen`. The alternative is evaluated whole before it is joined to `c`.
  if (!v.managerLevel) c &= File_.isPrivate.equals(false) | File_.agent.equals(v.currentId);
  c &= File_.user.equals(v.accountOrZero()) & File_.recycleBin.equals(false) &
       File_.draft.equals(false) &
       File_.date.between(t - kRentDueOldestMs, t - kRentDueYoungestMs);
  return asCount(getQuery<File>(c).build().count());
}

void FileDao::whenSummaryReady(std::function<void()> onReady) const {
  objectstore::buildSummaryAside<File>(store(), std::move(onReady));
}

int64_t FileDao::oldFilesCount() const {
  const Viewer v = viewer();
  if (!v.current) return 0;
  // A manager's own files carry no agent.
  const int64_t agent = v.manager ? 0 : v.currentId;
  // Codes up to 8 leave out the archived trades, such as 10 or 13 to 16. A file dated exactly
  // `kMonthMs` ago already counts.
  const auto c = File_.user.equals(v.accountOrZero()) & File_.agent.equals(agent) &
                 File_.date.lessOrEqual(now() - kMonthMs) & File_.tradeType.lessOrEqual(8) &
                 File_.recycleBin.equals(false);
  return asCount(getQuery<File>(c).build().count());
}

std::vector<File> FileDao::getMyFiles(int64_t propertyType) const {
  const Viewer v = viewer();
  // A list without an account is treated as a caller's mistake, whereas `myFilesCount` answers 0
  // in the same state.
  if (!v.accountId) throw std::logic_error("the files of the account without a signed-in account");
  objectstore::Condition<File> c =
      File_.user.equals(*v.accountId) & File_.propertyType.equals(propertyType);
  if (!v.managerLevel) c &= File_.agent.equals(v.currentId);
  return getQuery<File>(c).build().find();
}

int64_t FileDao::myFilesCount() const {
  const Viewer v = viewer();
  if (!v.accountId) return 0;
  objectstore::Condition<File> c = File_.user.equals(*v.accountId);
  // Only a user of type agent is narrowed to its own files; for others the whole account is
  // counted. There is no condition on the bin or on drafts, so those files count too.
  if (v.current && v.current->userType == UserType::agent) c &= File_.agent.equals(v.currentId);
  return asCount(getQuery<File>(c).build().count());
}

std::vector<File> FileDao::getAgentFiles(int64_t agentId) const {
  const Viewer v = viewer();
  if (!v.accountId) throw std::logic_error("the files of an agent without a signed-in account");
  return getQuery<File>(File_.user.equals(*v.accountId) & File_.agent.equals(agentId))
      .build()
      .find();
}

std::vector<PropertyModel> FileDao::getProperties(const std::vector<FilterModel>& filters,
                                                  std::optional<int64_t> tradeType) const {
  // The toggles and the counts are read in one transaction, so both come from the same state of
  // the store.
  return runInReadTransaction([&] {
    const Viewer v = viewer();
    std::vector<PropertyModel> out;
    const auto toggles =
        getQuery<FormToggle>(FormToggle_.parentKey.equals("property")).build().find();
    // Every kind's count from one pass over the files.
    std::vector<objectstore::Query<File>> queries;
    for (const auto& toggle : toggles) {
      PropertyModel model;
      model.code = toggle.key.value_or(0);
      model.title = toggle.title.value_or(std::string());
      // A toggle without a key counts every kind.
      queries.push_back(builderOf(queryFor(v, tradeType, toggle.key.value_or(-1), filters)).build());
      out.push_back(std::move(model));
    }
    const auto counts = objectstore::Query<File>::countEach(queries);
    // Every toggle pushed exactly one query and one model, so the same index fits both lists. A
    // toggle skipped in the loop above would shift all later counts.
    for (std::size_t i = 0; i < out.size(); ++i) out[i].count = asCount(counts[i]);
    return out;
  });
}

}  // namespace localdb

/*
 * Turns server JSON into stored binders and keeps their shelf places, access lists, sort, scroll
 * offset and removal consistent. Server records pass through readFolvan, which merges them into
 * the stored binder and hands back the ids of the filters it replaced; the saving methods store
 * the binder first and then remove those filters. A place on a shelf is held twice, in the shelf's
 * folvans list and in a FolvanPosition record, so code that places a binder or takes it off has to
 * change both. Methods that write do so in a transaction and call one another inside it.
 */
#include "local_database/dao/folvan_dao.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "dao/access_list.h"
#include "local_database/dao/folvan_filter_dao.h"
#include "local_database/dao/folvan_position_dao.h"
#include "local_database/dao/shelves_dao.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/folvan_position.h"
#include "local_database/model/query_handles.h"
#include "local_database/util/get_members.h"

namespace localdb {

namespace {

using GM = GetMembers;
using Json = nlohmann::ordered_json;

// A filter value as text: texts as they are, numbers in their decimal form; none when absent.
std::optional<std::string> valueText(const Json* value, const char* key) {
  // A JSON null counts as absent too. Numbers keep the form dump() gives them: 5 becomes "5", but
  // 5.0 becomes "5.0", which later readers no longer take for an integer text.
  if (!value) return std::nullopt;
  auto it = value->find(key);
  if (it == value->end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

// A missing "filter" list gives no filters. An item without a "value" map still yields a filter
// with its key and two empty values, because valueText accepts a null map.
std::vector<FolvanFilter> readFilters(const Json& json) {
  std::vector<FolvanFilter> filters;
  const Json* list = GM::getListNullable(json, "filter");
  if (!list) return filters;
  for (const Json& item : *list) {
    FolvanFilter filter;
    filter.key = GM::getString(item, "key");
    const Json* value = GM::getMapNullable(item, "value");
    filter.value1 = valueText(value, "value_1");
    filter.value2 = valueText(value, "value_2");
    filters.push_back(std::move(filter));
  }
  return filters;
}

std::vector<std::string> readAccess(const Json& json) {
  return GM::getListDynamicAsListString(json, "access").value_or(std::vector<std::string>{});
}

// Index of the binder in a shelf's list by equality (local id and server id), or -1.
long indexOfBinder(const ToMany<Folvan>& folvans, const Folvan& folvan) {
  for (std::size_t i = 0; i < folvans.size(); ++i) {
    if (folvans[i] == folvan) return static_cast<long>(i);
  }
  return -1;
}

// Binders read once and changed in memory, kept in the order first found.
class WorkingSet {
 public:
  explicit WorkingSet(FolvanDao& dao) : dao_(dao) {}
  // The pointer leads into found_, and a later find() may grow that vector and move its elements.
  // Use the result before the next call and do not keep it.
  Folvan* find(const std::string& serverId) {
    for (auto& f : found_) {
      if (f.serverId == serverId) return &f;
    }
    // The store is asked only when the binder is not in memory yet. A second read would bring back
    // the stored state and lose the change already made to the first copy.
    auto stored = dao_.findByServerId(serverId);
    if (!stored) return nullptr;
    found_.push_back(std::move(*stored));
    return &found_.back();
  }
  std::vector<Folvan>& all() { return found_; }

 private:
  FolvanDao& dao_;
  std::vector<Folvan> found_;
};

}  // namespace

FolvanDao::FolvanDao(FolvanDatabase& db, UserDao& userDao) : CollectionDao(db, userDao) {}

// --- server records ---

Folvan FolvanDao::readFolvan(const Json& json, std::vector<int64_t>& replaced) {
  // Everything is read before anything is assigned, so a type error leaves no half binder.
  auto serverId = GM::getServerId(json);
  auto name = GM::getStringNullable(json, "name");
  auto tradeType = GM::getInt(json, "trade_ref");
  auto propertyType = GM::getInt(json, "property_ref");
  auto color = GM::getInt(json, "color");
  auto filters = readFilters(json);
  auto access = readAccess(json);

  // Starting from the stored binder keeps its local id, so a save updates it instead of adding a
  // second one, and keeps local fields the JSON does not carry, such as the sort. An unknown
  // server id starts from an empty binder.
  Folvan folvan = findByServerId(serverId).value_or(Folvan{});
  folvan.serverId = std::move(serverId);
  auto account = userDao().user();
  // Target 0 stands for no account when nobody is signed in; findByUserId and the agent queries
  // fall back to the same 0.
  folvan.user.setTargetId(account ? account->id : 0);
  folvan.name = std::move(name);
  folvan.tradeType = tradeType;
  folvan.propertyType = propertyType;
  folvan.color = color;
  // The ids must be gathered before clear(), which drops the last link to the old filters. A
  // filter with id 0 was never stored and has nothing to remove.
  for (const auto& old : folvan.filters) {
    if (old.id != 0) replaced.push_back(old.id);
  }
  folvan.filters.clear();
  for (auto& filter : filters) folvan.filters.add(std::move(filter));
  // The default sort is set just for a binder without one, so an update from the server does not
  // undo a sort chosen through changeFolvanSort.
  if (!folvan.orderField) {
    folvan.orderField = "_id";
    folvan.orderType = "desc";
  }
  // The list is replaced as a whole: a record without "access" leaves the binder with an empty
  // list, not with its former one.
  folvan.access = std::move(access);
  return folvan;
}

// Stores nothing: the merged binder is returned in memory, and the ids of the replaced filters are
// dropped here. Use saveFolvan when the binder and its filters have to reach the store.
Folvan FolvanDao::_saveFolvan(const Json& json) {
  std::vector<int64_t> replaced;
  return readFolvan(json, replaced);
}

// Builds a new binder without looking for a stored one and without saving it. Unlike readFolvan it
// accepts records lacking "trade_ref" or "property_ref" and writes 0 for them, and it always sets
// the default sort.
Folvan FolvanDao::initialSave(const Json& json) const {
  auto serverId = GM::getServerId(json);
  auto name = GM::getStringNullable(json, "name");
  auto tradeType = GM::getIntNullable(json, "trade_ref");
  auto propertyType = GM::getIntNullable(json, "property_ref");
  auto color = GM::getInt(json, "color");
  auto filters = readFilters(json);
  auto access = readAccess(json);

  Folvan folvan;
  folvan.serverId = std::move(serverId);
  auto account = userDao().user();
  folvan.user.setTargetId(account ? account->id : 0);
  folvan.name = std::move(name);
  folvan.tradeType = tradeType.value_or(0);
  folvan.propertyType = propertyType.value_or(0);
  folvan.color = color;
  for (auto& filter : filters) folvan.filters.add(std::move(filter));
  folvan.orderField = "_id";
  folvan.orderType = "desc";
  folvan.access = std::move(access);
  return folvan;
}

// Saves the binder and, when a shelf is named, puts it at the end of that shelf. An unknown shelf
// or a binder already placed there ends the work early, but the binder itself has been saved by
// then.
Folvan FolvanDao::saveFolvan(const Json& json, const std::optional<std::string>& shelvesServerId) {
  return runInTransaction([&] {
    std::vector<int64_t> replaced;
    Folvan folvan = readFolvan(json, replaced);
    // The save comes before the filters are removed, so the stored binder has let go of them, and
    // before the shelf is touched, because the place is recorded under folvan.id, which a new
    // binder gets here.
    save(folvan);
    // The replaced filters belong to no binder any more; they are not kept.
    if (!replaced.empty()) removeMany<FolvanFilter>(replaced);
    if (!shelvesServerId) return folvan;

    auto shelf = ShelvesDao(database(), userDao()).findByServerId(*shelvesServerId);
    if (!shelf) return folvan;
    FolvanPositionDao positions(database(), userDao());
    // Position 0 is a place; only a missing or negative record asks for one.
    if (positions.findFolvanPosition(shelf->id, folvan.id) >= 0) return folvan;
    const int64_t last = positions.findLastPosition(shelf->id);
    // The list may already hold the binder while its record is missing or negative, so the two are
    // checked apart and the binder is not listed twice.
    if (shelf->folvans.indexOfId(folvan.id) < 0) {
      shelf->folvans.add(folvan);
      shelf->folvans.applyToDb();
    }
    // findLastPosition gives -1 for an empty shelf, so the first binder lands at 0; after a last
    // position of 4 the new one gets 5.
    positions.setPosition(shelf->id, folvan.id, last + 1);
    return folvan;
  });
}

// Applies one edit of a shelf in a single transaction: it stores the created binders, takes off
// the removed ones, then appends the added ones followed by the created ones. Returns false for an
// unknown shelf, before anything is written.
bool FolvanDao::manageShelvesFolvans(const std::vector<std::string>& addedServerIds,
                                     const std::vector<Json>& createdFolvans,
                                     const std::vector<std::string>& removedServerIds,
                                     const std::string& shelvesServerId) {
  return runInTransaction([&] {
    auto shelf = ShelvesDao(database(), userDao()).findByServerId(shelvesServerId);
    if (!shelf) return false;
    FolvanPositionDao positions(database(), userDao());

    std::vector<int64_t> replaced;
    std::vector<Folvan> created;
    // The created records are read in full before the first write, so a record that cannot be read
    // throws while the store is still unchanged.
    for (const auto& json : createdFolvans) created.push_back(readFolvan(json, replaced));

    std::vector<Folvan> toPlace;
    for (const auto& serverId : addedServerIds) {
      auto folvan = findByServerId(serverId);
      if (!folvan) continue;
      // This is decided before the removals below. A binder that already has a place and is named
      // as both added and removed is therefore not placed again and ends up off the shelf. Unknown
      // server ids are skipped.
      if (positions.findFolvanPosition(shelf->id, folvan->id) < 0) toPlace.push_back(std::move(*folvan));
    }

    // The created binders need their ids before they can be listed and given positions, so they
    // are stored ahead of the placing loop.
    if (!created.empty()) putMany(created);
    if (!replaced.empty()) removeMany<FolvanFilter>(replaced);

    std::vector<int64_t> removedRecords;
    for (const auto& serverId : removedServerIds) {
      auto folvan = findByServerId(serverId);
      if (!folvan) continue;
      long index = indexOfBinder(shelf->folvans, *folvan);
      // This changes the list in memory; applyToDb() below writes the removals and additions
      // together. The position record is looked up separately, so it goes even when the list does
      // not hold the binder.
      if (index >= 0) shelf->folvans.removeAt(static_cast<std::size_t>(index));
      if (auto record = positions.findPosition(folvan->id, shelf->id)) removedRecords.push_back(record->id);
    }
    if (!removedRecords.empty()) removeMany<FolvanPosition>(removedRecords);

    for (auto& folvan : created) toPlace.push_back(std::move(folvan));
    // Read after the removals, so the new places follow the binders that stay. With 3 as the last
    // position, two added binders and one created get 4, 5 and 6.
    const int64_t last = positions.findLastPosition(shelf->id);
    for (std::size_t i = 0; i < toPlace.size(); ++i) {
      if (shelf->folvans.indexOfId(toPlace[i].id) < 0) shelf->folvans.add(toPlace[i]);
      // A negative record is given its place in place: a pair never has two records.
      positions.setPosition(shelf->id, toPlace[i].id, last + 1 + static_cast<int64_t>(i));
    }
    shelf->folvans.applyToDb();
    // Removals leave gaps that have to be closed once all places are written. For places 0, 1, 2,
    // 3 with 1 removed and one binder appended at 4, the shelf ends as 0, 1, 2, 3.
    positions.renumber(shelf->id);
    return true;
  });
}

// --- order, sort, scroll ---

bool FolvanDao::canSee(const User& viewer, const Folvan& folvan) const {
  // A viewer without a server id cannot stand in an access list and sees nothing by this test.
  // Manager level is handled by the caller.
  return viewer.serverId && access_list::holds(folvan.access, *viewer.serverId);
}

// Gives the binders of a shelf in position order as the current user sees them: all of them at
// manager level, else those whose access list holds the user. Without a current user the list is
// empty. Its indexes are what changeOrder takes as from and to.
std::vector<Folvan> FolvanDao::orderByPosition(int64_t shelvesId) const {
  return runInReadTransaction([&] {
    std::vector<Folvan> listed;
    auto records = FolvanPositionDao(database(), userDao()).findByShelves<FolvanPosition>(shelvesId);
    auto viewer = userDao().findCurrentUser();
    if (!viewer) return listed;
    const bool seesAll = userDao().isManagerLevel(*viewer);
    for (const auto& record : records) {
      auto folvan = findById<Folvan>(record.folvan.targetId());
      // A record can outlive its binder; such a record has nothing to show and is left out here,
      // as it is in changeOrder and renumber.
      if (!folvan) continue;
      if (seesAll || canSee(*viewer, *folvan)) listed.push_back(std::move(*folvan));
    }
    return listed;
  });
}

// Moves a binder between two indexes of the visible list and renumbers the shelf. It returns false
// with nothing written when an index is out of range; equal indexes move nothing but still
// renumber.
bool FolvanDao::changeOrder(int64_t from, int64_t shelvesId, int64_t to) {
  return runInTransaction([&] {
    const auto visible = orderByPosition(shelvesId);
    const auto size = static_cast<int64_t>(visible.size());
    if (from < 0 || to < 0 || from >= size || to >= size) return false;

    // The whole shelf in its order, hidden binders included, so that the move lands between
    // the binders the user saw and every record ends up with its own number.
    std::vector<FolvanPosition> order;
    for (auto& record : FolvanPositionDao(database(), userDao()).findByShelves<FolvanPosition>(shelvesId)) {
      if (findById<Folvan>(record.folvan.targetId())) order.push_back(std::move(record));
    }
    auto indexOf = [&](int64_t folvanId) {
      return std::find_if(order.begin(), order.end(),
                          [&](const FolvanPosition& r) { return r.folvan.targetId() == folvanId; });
    };
    if (from != to) {
      auto moved = indexOf(visible[static_cast<std::size_t>(from)].id);
      if (moved == order.end()) return false;
      FolvanPosition record = std::move(*moved);
      order.erase(moved);
      // The anchor is searched after the erase, since erasing invalidates iterators from that
      // point on.
      auto anchor = indexOf(visible[static_cast<std::size_t>(to)].id);
      if (anchor == order.end()) return false;
      // A move down goes behind the anchor, a move up in front of it. Take A, h, B, C with h
      // hidden: moving visible 0 to 1 gives h, B, A, C, seen as B, A, C, while moving 2 to 0 gives
      // C, A, h, B.
      order.insert(to > from ? anchor + 1 : anchor, std::move(record));
    }
    std::vector<FolvanPosition> changed;
    for (std::size_t i = 0; i < order.size(); ++i) {
      // Records that already carry their index are not written again, so a short move touches just
      // the stretch between its two ends when the numbering had no gaps.
      if (order[i].position == static_cast<int64_t>(i)) continue;
      order[i].position = static_cast<int64_t>(i);
      changed.push_back(order[i]);
    }
    if (!changed.empty()) putMany(changed);
    return true;
  });
}

// Sets the sort of the stored binder by local id; an id without a binder is ignored silently.
void FolvanDao::changeFolvanSort(const std::string& orderField, const std::string& orderType, int64_t folvanId) {
  runInTransaction([&] {
    auto folvan = findById<Folvan>(folvanId);
    if (!folvan) return;
    folvan->orderField = orderField;
    folvan->orderType = orderType;
    save(*folvan);
  });
}

namespace {
// The entity type belongs to the key: a record with the same id but another type must not be taken
// for this binder's.
objectstore::Condition<ScrollPosition> scrollCondition(int64_t folvanId) {
  return ScrollPosition_.entityId.equals(folvanId) &
         ScrollPosition_.dbEntityType.equals(code(ScrollEntityType::folvan));
}
}  // namespace

void FolvanDao::saveScrollPosition(int64_t folvanId, double offset) {
  if (folvanId <= 0) return;
  runInTransaction([&] {
    // An existing record is loaded and overwritten, so repeated saves keep one record for the
    // binder instead of adding one each time.
    ScrollPosition record =
        getQuery<ScrollPosition>(scrollCondition(folvanId)).build().findFirst().value_or(ScrollPosition{});
    record.entityId = folvanId;
    record.entityType = ScrollEntityType::folvan;
    record.position = offset;
    save(record);
  });
}

std::optional<ScrollPosition> FolvanDao::getScrollPosition(int64_t folvanId) const {
  return getQuery<ScrollPosition>(scrollCondition(folvanId)).build().findFirst();
}

// --- edits and access ---

std::optional<Folvan> FolvanDao::editFolvan(std::optional<int64_t> color, const std::optional<std::string>& name,
                                            const std::string& serverId) {
  // An absent color or name means "leave as it is", so a name cannot be cleared to none here; an
  // empty text is stored and makes hasName false. None is returned when no binder has the server
  // id.
  return runInTransaction([&]() -> std::optional<Folvan> {
    auto folvan = findByServerId(serverId);
    if (!folvan) return std::nullopt;
    if (name) folvan->name = name;
    if (color) folvan->color = *color;
    save(*folvan);
    return folvan;
  });
}

void FolvanDao::changeAccess(const std::vector<std::string>& added, const std::vector<std::string>& removed,
                             const Folvan& folvan) {
  runInTransaction([&] {
    // The change is made on a fresh copy from the store, so stale fields in the caller's object
    // are not written back. The caller's object keeps its old access list.
    auto stored = findById<Folvan>(folvan.id);
    if (!stored) return;
    // Removals run first, so an id named in both lists ends up with access.
    for (const auto& id : removed) access_list::withdraw(stored->access, id);
    for (const auto& id : added) access_list::grant(stored->access, id);
    save(*stored);
  });
}

void FolvanDao::changeAgentAccess(const std::vector<std::string>& granted, const std::string& agentServerId,
                                  const std::vector<std::string>& withdrawn) {
  runInTransaction([&] {
    WorkingSet binders(*this);
    // Grants run before withdrawals, so a binder named in both lists ends without the agent, the
    // reverse of changeAccess. The working set makes both steps act on one object, and each binder
    // found is written once.
    for (const auto& serverId : granted) {
      if (Folvan* folvan = binders.find(serverId)) access_list::grant(folvan->access, agentServerId);
    }
    for (const auto& serverId : withdrawn) {
      if (Folvan* folvan = binders.find(serverId)) access_list::withdraw(folvan->access, agentServerId);
    }
    if (!binders.all().empty()) putMany(binders.all());
  });
}

// Replaces the agent's grants within the account by the given list. If the agent holds A and B and
// the list names B and C, then A loses the agent, B loses and regains it in memory, and C gains
// it; the three are written together at the end.
void FolvanDao::setAgentAccess(const std::string& agentServerId, const std::vector<std::string>& folvanServerIds) {
  runInTransaction([&] {
    WorkingSet binders(*this);
    // A grant left from an earlier membership would outlive the list: every binder of the
    // account loses the agent first.
    auto account = userDao().user();
    const auto held = getQuery<Folvan>(Folvan_.user.equals(account ? account->id : 0) &
                                       Folvan_.access.containsElement(agentServerId))
                          .build()
                          .find();
    for (const Folvan& stored : held) {
      if (!stored.serverId) continue;
      if (Folvan* folvan = binders.find(*stored.serverId)) access_list::withdraw(folvan->access, agentServerId);
    }
    for (const auto& serverId : folvanServerIds) {
      if (Folvan* folvan = binders.find(serverId)) access_list::grant(folvan->access, agentServerId);
    }
    if (!binders.all().empty()) putMany(binders.all());
  });
}

void FolvanDao::shiftAgentAccess(const User& leaving, const User& takingOver) {
  // Checked before the transaction opens, so the exception leaves nothing half done.
  if (!userDao().findCurrentUser()) throw std::runtime_error("shiftAgentAccess: nobody is signed in");
  runInTransaction([&] {
    auto account = userDao().user();
    const std::string leavingId = leaving.serverId.value_or("");
    auto binders = getQuery<Folvan>(Folvan_.user.equals(account ? account->id : 0) &
                                    Folvan_.access.containsElement(leavingId))
                       .build()
                       .find();
    // The account's binders that hold the leaving agent pass to the one taking over; binders the
    // leaving agent was not on are not touched.
    for (auto& folvan : binders) {
      access_list::withdraw(folvan.access, leavingId);
      access_list::grant(folvan.access, takingOver.serverId.value_or(""));
    }
    if (!binders.empty()) putMany(binders);
  });
}

// --- removal ---

void FolvanDao::collectFilterIds(int64_t folvanId, std::vector<int64_t>& out) const {
  // Reads the stored binder, so it has to run before the binder is removed. The ids are appended
  // to out, which lets removeByUser gather those of many binders in one list.
  auto stored = findById<Folvan>(folvanId);
  if (!stored) return;
  for (const auto& filter : stored->filters)
    if (filter.id != 0) out.push_back(filter.id);
}

void FolvanDao::removeFolvan(const Folvan& folvan) {
  runInTransaction([&] {
    ShelvesDao(database(), userDao()).removeFolvan(folvan);
    // Its filters belong to no other binder.
    std::vector<int64_t> filterIds;
    collectFilterIds(folvan.id, filterIds);
    if (!filterIds.empty()) removeMany<FolvanFilter>(filterIds);
    remove<Folvan>(folvan.id);
  });
}

// True means that both records were found, not that the binder stood on the shelf; removing a
// binder that is not there also succeeds.
bool FolvanDao::removeFolvanFromShelves(const std::string& folvanServerId, const std::string& shelvesServerId) {
  return runInTransaction([&] {
    auto folvan = findByServerId(folvanServerId);
    if (!folvan) return false;
    auto shelf = ShelvesDao(database(), userDao()).findByServerId(shelvesServerId);
    if (!shelf) return false;
    removeFromShelves(*folvan, *shelf);
    return true;
  });
}

// Works on the caller's shelf object, whose list is changed along with the store. The position
// record is removed even if the list does not hold the binder, so no place is left behind.
void FolvanDao::removeFromShelves(const Folvan& folvan, Shelves& shelves) {
  runInTransaction([&] {
    long index = indexOfBinder(shelves.folvans, folvan);
    if (index >= 0) {
      shelves.folvans.removeAt(static_cast<std::size_t>(index));
      shelves.folvans.applyToDb();
    }
    FolvanPositionDao(database(), userDao()).removePosition(folvan.id, shelves.id);
  });
}

void FolvanDao::removeByUser(int64_t userId) {
  runInTransaction([&] {
    auto ids = getQuery<Folvan>(Folvan_.user.equals(userId)).build().findIds();
    if (ids.empty()) return;
    std::vector<int64_t> positionIds;
    // The position and filter ids are gathered while the binders still exist, because the filters
    // can be reached only through their binder. The three kinds are then removed in bulk.
    for (int64_t id : ids) {
      auto found = getQuery<FolvanPosition>(FolvanPosition_.folvan.equals(id)).build().findIds();
      positionIds.insert(positionIds.end(), found.begin(), found.end());
    }
    std::vector<int64_t> filterIds;
    for (int64_t id : ids) collectFilterIds(id, filterIds);
    removeMany<Folvan>(ids);
    if (!positionIds.empty()) removeMany<FolvanPosition>(positionIds);
    if (!filterIds.empty()) removeMany<FolvanFilter>(filterIds);
  });
}

// --- look-ups ---

std::vector<Folvan> FolvanDao::findByUserId() const {
  auto account = userDao().user();
  return getQuery<Folvan>(Folvan_.user.equals(account ? account->id : 0)).build().find();
}

std::optional<Folvan> FolvanDao::findByServerId(const std::string& serverId) const {
  return getQuery<Folvan>(Folvan_.serverId.equals(serverId)).build().findFirst();
}

// Looks at the stored binder, not at the filters in the object passed in. Id 0 means the binder
// was never saved, so the answer is false without a query.
bool FolvanDao::hasFilter(const Folvan& folvan) const {
  if (folvan.id == 0) return false;
  auto stored = findById<Folvan>(folvan.id);
  return stored && !stored->filters.empty();
}

bool FolvanDao::hasName(const Folvan& folvan) const { return folvan.name && !folvan.name->empty(); }

// --- titles ---

std::string FolvanDao::getChronologicalTitle(const Folvan& folvan) const {
  return FolvanFilterDao(database(), userDao()).getChronologicalTitle(folvan);
}

// The binder is taken by non-const reference because it is marked broken when a filter's record is
// missing and nullIfMissing is set.
std::optional<std::string> FolvanDao::getFilterTitle(Folvan& folvan, bool nullIfMissing) const {
  return FolvanFilterDao(database(), userDao()).getFilterTitle(folvan, nullIfMissing);
}

}  // namespace localdb

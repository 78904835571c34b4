/*
 * Stores shelves with their order, their access lists and the binders placed on them. What a shelf
 * holds is kept twice, in its relation to binders and in separate position records, so code that
 * changes one also brings the other into line within the same transaction. Saving a server record
 * reconciles it with what is stored, while the initial load builds a new shelf in one pass.
 * Listings are narrowed to the account and, for users who may not see everything, to shelves whose
 * access list names them.
 */
#include "local_database/dao/shelves_dao.h"

#include <nlohmann/json.hpp>

#include <set>
#include <stdexcept>
#include <utility>

#include "dao/access_list.h"
#include "local_database/dao/folvan_position_dao.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/folvan_position.h"
#include "local_database/model/query_handles.h"
#include "local_database/util/get_members.h"

namespace localdb {

namespace {

using GM = GetMembers;

// Shelves of equal position go by record id, so that the order is always the same.
constexpr objectstore::IntegerProperty<Shelves> kShelfId{1};

// Shelves read once and changed in memory, kept in the order first found.
class WorkingSet {
 public:
  explicit WorkingSet(const ShelvesDao& dao) : dao_(dao) {}
  // Returns null for an unknown id. The pointer is good only until the next call, since adding a
  // shelf may move the others. A shelf asked for twice comes from memory, so successive changes
  // add up in one copy.
  Shelves* find(const std::string& serverId) {
    for (auto& s : found_) {
      if (s.serverId == serverId) return &s;
    }
    auto stored = dao_.findByServerId(serverId);
    if (!stored) return nullptr;
    found_.push_back(std::move(*stored));
    return &found_.back();
  }
  std::vector<Shelves>& all() { return found_; }

 private:
  const ShelvesDao& dao_;
  std::vector<Shelves> found_;
};

bool listsServerId(const std::vector<Folvan>& folvans, const std::optional<std::string>& serverId) {
  for (const auto& f : folvans) {
    if (f.serverId == serverId) return true;
  }
  return false;
}

}  // namespace

struct ShelvesDao::Viewer {
  int64_t accountId = 0;
  bool seesAll = false;
  std::string serverId;
};

ShelvesDao::ShelvesDao(FolvanDatabase& db, UserDao& userDao) : CollectionDao(db, userDao) {}

// Throws when nobody is signed in, so listings fail instead of coming back empty. The current user
// supplies the rights and the server id for access checks; the account supplies the id that
// shelves are stored under.
ShelvesDao::Viewer ShelvesDao::viewer() const {
  auto current = userDao().findCurrentUser();
  if (!current) throw std::runtime_error("the shelves of the signed-in user are asked for while nobody is signed in");
  Viewer v;
  auto account = userDao().user();
  v.accountId = account ? account->id : 0;
  v.seesAll = userDao().isManagerLevel(*current);
  v.serverId = current->serverId.value_or("");
  return v;
}

objectstore::Condition<Shelves> ShelvesDao::myShelvesCondition(const Viewer& v) const {
  objectstore::Condition<Shelves> condition = Shelves_.user.equals(v.accountId);
  if (!v.seesAll) condition &= Shelves_.access.containsElement(v.serverId);
  return condition;
}

// Reads every field before changing the shelf, so a type error leaves it untouched. The binder ids
// are returned, not applied, because their places need the id of a saved shelf. The shelf's own
// position is not read from the record, so a stored one is kept.
std::vector<std::string> ShelvesDao::readShelves(const Json& json, Shelves& shelves) const {
  auto serverId = GM::getServerId(json);
  auto type = GM::getIntNullable(json, "type");
  auto color = GM::getIntNullable(json, "color");
  auto title = GM::getStringNullable(json, "name");
  auto access = GM::getListDynamicAsListString(json, "access").value_or(std::vector<std::string>{});
  auto folvans = GM::getListDynamicAsListString(json, "folvan").value_or(std::vector<std::string>{});

  shelves.serverId = std::move(serverId);
  auto account = userDao().user();
  shelves.user.setTargetId(account ? account->id : 0);
  shelves.type = type;
  shelves.bannerColor = color;
  shelves.title = std::move(title);
  shelves.access = std::move(access);
  return folvans;
}

// --- server records ---

Shelves ShelvesDao::saveShelves(const Json& json, Places* formerPlaces) {
  return runInTransaction([&] {
    Shelves shelf = findByServerId(GM::getString(json, "_id")).value_or(Shelves{});
    const auto listed = readShelves(json, shelf);
    // Saved before anything else because a new shelf gets its id here, and the former places and
    // position records below are looked up by it.
    save(shelf);
    FolvanPositionDao positions(database(), userDao());

    // The former places of binders this record does not list are no longer theirs.
    auto forgetUnlisted = [&](const std::vector<Folvan>& kept) {
      if (!formerPlaces) return;
      // The keys are pairs of shelf id and binder server id, and the empty text sorts before any
      // other. For shelf 7 the walk starts at the first key with 7 and stops at the first with 8.
      for (auto it = formerPlaces->lower_bound({shelf.id, std::string()});
           it != formerPlaces->end() && it->first.first == shelf.id;) {
        // Erasing returns the following iterator, so the walk can go on after a removal.
        it = listsServerId(kept, it->first.second) ? std::next(it) : formerPlaces->erase(it);
      }
    };

    // An empty list clears the shelf outright: its binders, its places and its remembered former
    // places.
    if (listed.empty()) {
      forgetUnlisted({});
      shelf.folvans.clear();
      shelf.folvans.applyToDb();
      positions.removePositionsByShelves(shelf.id);
      return shelf;
    }

    // F: the listed binders that are stored, each once, in list order.
    std::vector<Folvan> listedFolvans;
    for (const auto& serverId : listed) {
      // Only the first mention counts, so the list a, b, a gives a, b.
      if (listsServerId(listedFolvans, serverId)) continue;
      if (auto folvan = getQuery<Folvan>(Folvan_.serverId.equals(serverId)).build().findFirst())
        listedFolvans.push_back(std::move(*folvan));
    }
    forgetUnlisted(listedFolvans);

    // Binders no longer listed leave the shelf with their places on it.
    for (std::size_t i = shelf.folvans.size(); i-- > 0;) {
      if (!listsServerId(listedFolvans, shelf.folvans[i].serverId)) shelf.folvans.removeAt(i);
    }
    std::vector<int64_t> dropped;
    // The places are checked separately from the relation, so a place whose binder is no longer in
    // the relation is dropped too.
    for (const auto& record : positions.findByShelves<FolvanPosition>(shelf.id)) {
      auto folvan = findById<Folvan>(record.folvan.targetId());
      if (folvan && !listsServerId(listedFolvans, folvan->serverId)) dropped.push_back(record.id);
    }
    if (!dropped.empty()) removeMany<FolvanPosition>(dropped);

    // Listed binders without a place here come after the last one, in list order; one that
    // the same synchronisation removed and created again first takes back its former place.
    std::vector<const Folvan*> placeless;
    for (const auto& folvan : listedFolvans) {
      bool onShelf = false;
      for (const auto& held : shelf.folvans) {
        if (held.serverId == folvan.serverId) onShelf = true;
      }
      // Both halves are needed to count as placed; a binder that is in the relation but has no
      // position record still gets one below.
      if (onShelf && positions.findPosition(folvan.id, shelf.id)) continue;
      if (!onShelf) shelf.folvans.add(folvan);
      // The server id is present here because these binders were found by it.
      const auto former = formerPlaces ? formerPlaces->find({shelf.id, *folvan.serverId}) : Places::iterator{};
      if (formerPlaces && former != formerPlaces->end()) {
        positions.setPosition(shelf.id, folvan.id, former->second);
      } else {
        // The pointer stays valid because the list of binders no longer grows at this point.
        placeless.push_back(&folvan);
      }
    }
    // Read only after the former places are restored, so that newcomers go behind those as well.
    // With a last position of 4, two newcomers get 5 and 6.
    const int64_t last = positions.findLastPosition(shelf.id);
    for (std::size_t i = 0; i < placeless.size(); ++i) {
      positions.setPosition(shelf.id, placeless[i]->id, last + 1 + static_cast<int64_t>(i));
    }

    // Dropped places leave gaps, and a restored one may equal a place now in use, so this waits
    // until every place is set.
    positions.renumber(shelf.id);
    shelf.folvans.applyToDb();
    return shelf;
  });
}

// Does not look for a stored shelf of the same server id, so it suits only records that are not
// stored yet. The map, keyed by server id, must hold binders that already have record ids.
void ShelvesDao::initialSave(const Json& json, const std::map<std::string, Folvan>& folvans) {
  runInTransaction([&] {
    Shelves shelf;
    const auto listed = readShelves(json, shelf);
    save(shelf);
    if (listed.empty()) return;
    std::vector<FolvanPosition> records;
    std::set<int64_t> placed;
    for (const auto& serverId : listed) {
      auto it = folvans.find(serverId);
      // Skips binders that are unknown, not stored or already placed.
      if (it == folvans.end() || it->second.id == 0 || !placed.insert(it->second.id).second) continue;
      shelf.folvans.add(it->second);
      FolvanPosition record;
      // The count of records so far is used, not the index in the list, so skipped ids leave no
      // gap: a, x, b with x unknown puts a at 0 and b at 1.
      record.position = static_cast<int64_t>(records.size());
      record.shelves.setTargetId(shelf.id);
      record.folvan.setTargetId(it->second.id);
      records.push_back(std::move(record));
    }
    if (!records.empty()) putMany(records);
    shelf.folvans.applyToDb();
  });
}

// --- listing and order ---

std::optional<Shelves> ShelvesDao::findByServerId(const std::string& serverId) const {
  return getQuery<Shelves>(Shelves_.serverId.equals(serverId)).build().findFirst();
}

std::vector<Shelves> ShelvesDao::findByUserId(int64_t userId) const {
  return getQuery<Shelves>(Shelves_.user.equals(userId)).order(Shelves_.position).order(kShelfId).build().find();
}

std::vector<Shelves> ShelvesDao::getMyShelves() const {
  return getQuery<Shelves>(myShelvesCondition(viewer())).order(Shelves_.position).order(kShelfId).build().find();
}

bool ShelvesDao::checkMyShelvesPosition() const {
  // One shelf above 0 is enough. False therefore also covers a single shelf at 0 and a user with
  // no shelves.
  return getQuery<Shelves>(myShelvesCondition(viewer()) & Shelves_.position.greaterThan(0)).build().count() > 0;
}

void ShelvesDao::initPositions() {
  runInTransaction([&] {
    auto shelves = getMyShelves();
    // Numbers the shelves in their present listing order. Three shelves of equal position with ids
    // 4, 9 and 12 get 0, 1 and 2.
    for (std::size_t i = 0; i < shelves.size(); ++i) shelves[i].position = static_cast<int64_t>(i);
    if (!shelves.empty()) putMany(shelves);
  });
}

bool ShelvesDao::reorder(const Json& entries) {
  if (!entries.is_array()) throw JsonTypeError("reorder expects a list of {\"id\", \"position\"}");
  runInTransaction([&] {
    for (const auto& entry : entries) {
      const int64_t id = GM::getInt(entry, "id");
      const int64_t position = GM::getInt(entry, "position");
      auto shelf = findById<Shelves>(id);
      // Ids without a stored shelf are passed over, and the result is still true.
      if (!shelf) continue;
      shelf->position = position;
      save(*shelf);
    }
  });
  return true;
}

// --- access ---

void ShelvesDao::changeAccess(const std::vector<std::string>& added, const std::vector<std::string>& removed,
                              const Shelves& shelves) {
  runInTransaction([&] {
    // The stored shelf is read again so that only its access list changes, whatever else the
    // caller's copy holds.
    auto stored = findById<Shelves>(shelves.id);
    if (!stored) return;
    // Withdrawals come first, so an id in both lists ends up granted.
    for (const auto& id : removed) access_list::withdraw(stored->access, id);
    for (const auto& id : added) access_list::grant(stored->access, id);
    save(*stored);
  });
}

void ShelvesDao::changeAgentAccess(const std::vector<std::string>& granted, const std::string& agentServerId,
                                   const std::vector<std::string>& withdrawn) {
  runInTransaction([&] {
    WorkingSet shelves(*this);
    for (const auto& serverId : granted) {
      if (Shelves* shelf = shelves.find(serverId)) access_list::grant(shelf->access, agentServerId);
    }
    // Here withdrawals come last, so a shelf in both lists ends up without the agent.
    for (const auto& serverId : withdrawn) {
      if (Shelves* shelf = shelves.find(serverId)) access_list::withdraw(shelf->access, agentServerId);
    }
    if (!shelves.all().empty()) putMany(shelves.all());
  });
}

void ShelvesDao::setAgentAccess(const std::string& agentServerId, const std::vector<std::string>& shelvesServerIds) {
  runInTransaction([&] {
    WorkingSet shelves(*this);
    // A grant left from an earlier membership would outlive the list: every shelf of the
    // account loses the agent first.
    auto account = userDao().user();
    const auto held =
        getQuery<Shelves>(Shelves_.user.equals(account ? account->id : 0) &
                          Shelves_.access.containsElement(agentServerId))
            .build()
            .find();
    for (const Shelves& stored : held) {
      if (!stored.serverId) continue;
      // Going through the working set makes a shelf that is both held and listed again one copy:
      // it loses the agent here, regains it below and is written once.
      if (Shelves* shelf = shelves.find(*stored.serverId)) access_list::withdraw(shelf->access, agentServerId);
    }
    for (const auto& serverId : shelvesServerIds) {
      if (Shelves* shelf = shelves.find(serverId)) access_list::grant(shelf->access, agentServerId);
    }
    if (!shelves.all().empty()) putMany(shelves.all());
  });
}

void ShelvesDao::shiftAgentAccess(const User& leaving, const User& takingOver) {
  // Only the account id is used from this, so the change reaches all of the account's shelves that
  // name the leaving user, including those the viewer may not see.
  const Viewer v = viewer();
  runInTransaction([&] {
    const std::string leavingId = leaving.serverId.value_or("");
    auto shelves = getQuery<Shelves>(Shelves_.user.equals(v.accountId) & Shelves_.access.containsElement(leavingId))
                       .build()
                       .find();
    for (auto& shelf : shelves) {
      // Withdrawing first means that a user who takes over from themselves keeps access.
      access_list::withdraw(shelf.access, leavingId);
      access_list::grant(shelf.access, takingOver.serverId.value_or(""));
    }
    if (!shelves.empty()) putMany(shelves);
  });
}

// --- removal ---

void ShelvesDao::removeFolvan(const Folvan& folvan) {
  runInTransaction([&] {
    auto shelves = getQuery<Shelves>().link(Shelves_.folvans, Folvan_.id.equals(folvan.id)).build().find();
    for (auto& shelf : shelves) {
      // Runs backwards so that removing an item does not shift those still to be checked.
      for (std::size_t i = shelf.folvans.size(); i-- > 0;) {
        if (shelf.folvans[i] == folvan) shelf.folvans.removeAt(i);
      }
      shelf.folvans.applyToDb();
    }
    FolvanPositionDao(database(), userDao()).removePosition(folvan.id);
  });
}

bool ShelvesDao::removeByServerId(const std::string& serverId) {
  return runInTransaction([&] {
    auto shelf = findByServerId(serverId);
    if (!shelf) return false;
    // Runs inside the transaction already open here, so the lookup and the removal belong
    // together.
    return removeShelves(shelf->id);
  });
}

bool ShelvesDao::removeShelves(int64_t shelvesId) {
  return runInTransaction([&] {
    FolvanPositionDao(database(), userDao()).removePositionsByShelves(shelvesId);
    return remove<Shelves>(shelvesId);
  });
}

void ShelvesDao::removeByUser(int64_t userId) {
  runInTransaction([&] {
    auto ids = getQuery<Shelves>(Shelves_.user.equals(userId)).build().findIds();
    if (ids.empty()) return;
    FolvanPositionDao positions(database(), userDao());
    // Position ids are gathered over all shelves first, so that one call removes them instead of
    // one per shelf.
    std::vector<int64_t> positionIds;
    for (int64_t id : ids) {
      auto found = positions.findByShelves<int64_t>(id);
      positionIds.insert(positionIds.end(), found.begin(), found.end());
    }
    removeMany<Shelves>(ids);
    if (!positionIds.empty()) removeMany<FolvanPosition>(positionIds);
  });
}

}  // namespace localdb

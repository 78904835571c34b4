#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "local_database/dao/collection_dao.h"
#include "local_database/entities/folvan.h"
#include "local_database/entities/shelves.h"
#include "local_database/entities/user.h"

namespace localdb {

// The account's shelves: their records from the server, the binders each holds (with the
// binders' places, FolvanPositionDao), the shelf order chosen by the user and the agents
// each shelf is shared with.
//
// Shelves belong to the account (userDao().user()). "My shelves" are the account's shelves
// the signed-in user sees: all of them at manager level, else those whose `access` holds the
// user's server id. Access lists are sets: granting an id already there stores nothing more,
// withdrawing one removes every entry of it.
//
// A shelf record with a missing "_id", a mistyped "type" or "color", or an "access" or
// "folvan" entry that is not text throws JsonTypeError and stores nothing. Each operation
// writes in one transaction: it is stored whole or not at all.
class ShelvesDao : public CollectionDao {
 public:
  using Json = nlohmann::ordered_json;

  ShelvesDao(FolvanDatabase& db, UserDao& userDao);

  // The places binders had on shelves (shelf local id and binder server id to position).
  using Places = std::map<std::pair<int64_t, std::string>, int64_t>;

  // Stores the shelf of the record (found by "_id" or new) and makes it hold exactly the
  // listed binders that are stored: the others leave it, new ones are appended in list
  // order, then the shelf is numbered 0..n-1. An absent or empty "folvan" empties it.
  // A new one named in `formerPlaces` (a binder that the same synchronisation removed and
  // created again) takes its former place instead, so that applying it twice changes nothing.
  // A shelf that no longer lists a binder forgets its former place there: named again later
  // in the same synchronisation, it is new to the shelf and comes last.
  Shelves saveShelves(const Json& json, Places* formerPlaces = nullptr);
  // First full download: a new shelf with the listed binders of `folvans` (binders stored
  // in the same download, by server id) at 0, 1, 2, ...; repeated ids placed once.
  void initialSave(const Json& json, const std::map<std::string, Folvan>& folvans);

  std::optional<Shelves> findByServerId(const std::string& serverId) const;
  // The account's shelves in shelf order.
  std::vector<Shelves> findByUserId(int64_t userId) const;
  // My shelves in shelf order. These four throw std::runtime_error when nobody is signed in.
  std::vector<Shelves> getMyShelves() const;
  // Whether one of my shelves has a position above 0 (else the order was never set).
  bool checkMyShelvesPosition() const;
  // Numbers my shelves 0, 1, 2, ... in their present order.
  void initPositions();
  // Entries {"id": shelf local id, "position": n}; unknown ids are skipped. An entry whose
  // values are not integers throws JsonTypeError and nothing is stored.
  bool reorder(const Json& entries);

  void changeAccess(const std::vector<std::string>& added, const std::vector<std::string>& removed,
                    const Shelves& shelves);
  void changeAgentAccess(const std::vector<std::string>& granted, const std::string& agentServerId,
                         const std::vector<std::string>& withdrawn);
  // Afterwards the agent stands in exactly the listed shelves of the account (unknown ids
  // skipped): withdrawn from every other one.
  void setAgentAccess(const std::string& agentServerId, const std::vector<std::string>& shelvesServerIds);
  void shiftAgentAccess(const User& leaving, const User& takingOver);

  // The binder leaves every shelf and loses all its positions.
  void removeFolvan(const Folvan& folvan);
  // False when no shelf has that server id.
  bool removeByServerId(const std::string& serverId);
  // Removes the shelf and its positions; its binders stay. True when the shelf was removed.
  bool removeShelves(int64_t shelvesId);
  // Removes the account's shelves and their positions.
  void removeByUser(int64_t userId);

 private:
  struct Viewer;
  Viewer viewer() const;
  objectstore::Condition<Shelves> myShelvesCondition(const Viewer& viewer) const;
  // "_id", "type", "color", "name" and "access" of the record onto the shelf, with the
  // account as owner; returns the "folvan" list. Nothing is assigned before all is read.
  std::vector<std::string> readShelves(const Json& json, Shelves& shelves) const;
};

}  // namespace localdb

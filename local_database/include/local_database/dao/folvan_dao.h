#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local_database/dao/collection_dao.h"
#include "local_database/entities/folvan.h"
#include "local_database/entities/folvan_filter.h"
#include "local_database/entities/scroll_position.h"
#include "local_database/entities/shelves.h"
#include "local_database/entities/user.h"

namespace localdb {

// The account's binders (Folvan) with their filters, their places on shelves, the sort and
// scroll offset of their file lists, and the agents each is shared with.
//
// Binders belong to the account (userDao().user()), not to the agent who is signed in. The
// manager and vice-managers see every binder; any other user only those whose `access`
// holds its own server id. Access lists are sets: granting an id already there stores
// nothing more, withdrawing one removes every entry of it.
//
// A binder record with a missing "_id", a mistyped value, a filter without a text "key" or
// an "access" entry that is not text throws JsonTypeError before anything of it is stored.
// Each operation writes in one transaction: it is stored whole or not at all.
class FolvanDao : public CollectionDao {
 public:
  using Json = nlohmann::ordered_json;

  FolvanDao(FolvanDatabase& db, UserDao& userDao);

  // --- server records ---

  // Stores the binder of the record (found by "_id" or new) with its filters and access, and,
  // given a shelf server id, appends it to that stored shelf unless it stands there already.
  Folvan saveFolvan(const Json& json, const std::optional<std::string>& shelvesServerId = std::nullopt);
  // The binder of the record (found by "_id" or new) updated in memory, not stored.
  Folvan _saveFolvan(const Json& json);
  // A new binder of the first full download ("trade_ref", "property_ref" 0 when absent), not stored.
  Folvan initialSave(const Json& json) const;
  // After the server confirmed a change of a shelf's binders: stores the created ones and
  // appends them after the added binders that have no place there yet, takes the removed
  // ones off the shelf, then numbers the shelf 0..n-1. False (nothing stored) for a shelf
  // that is not stored.
  bool manageShelvesFolvans(const std::vector<std::string>& addedServerIds,
                            const std::vector<Json>& createdFolvans,
                            const std::vector<std::string>& removedServerIds,
                            const std::string& shelvesServerId);

  // --- order, sort, scroll ---

  // The shelf's binders the signed-in user may see, in shelf order; empty without one.
  std::vector<Folvan> orderByPosition(int64_t shelvesId) const;
  // Moves the binder at index `from` of orderByPosition to index `to`, then numbers the
  // whole shelf 0..n-1 (hidden binders keep their place among the others). False, nothing
  // changed, when an index lies outside the list.
  bool changeOrder(int64_t from, int64_t shelvesId, int64_t to);
  void changeFolvanSort(const std::string& orderField, const std::string& orderType, int64_t folvanId);
  // Offsets of binder ids below 1 are not stored.
  void saveScrollPosition(int64_t folvanId, double offset);
  std::optional<ScrollPosition> getScrollPosition(int64_t folvanId) const;

  // --- edits and access ---

  // Sets the given name and colour of the stored binder; none when it is not stored.
  std::optional<Folvan> editFolvan(std::optional<int64_t> color, const std::optional<std::string>& name,
                                   const std::string& serverId);
  // Applied to the stored record of `folvan` (nothing when it is not stored).
  void changeAccess(const std::vector<std::string>& added, const std::vector<std::string>& removed,
                    const Folvan& folvan);
  // Grants the agent the first binders, then withdraws the second ones; unknown ids skipped.
  void changeAgentAccess(const std::vector<std::string>& granted, const std::string& agentServerId,
                         const std::vector<std::string>& withdrawn);
  // Afterwards the agent stands in exactly the listed binders of the account (unknown ids
  // skipped): withdrawn from every other one.
  void setAgentAccess(const std::string& agentServerId, const std::vector<std::string>& folvanServerIds);
  // The account's binders shared with `leaving` are shared with `takingOver` instead.
  // Throws std::runtime_error when nobody is signed in.
  void shiftAgentAccess(const User& leaving, const User& takingOver);

  // --- removal ---

  // Takes the binder off every shelf, removes its positions, then the binder.
  void removeFolvan(const Folvan& folvan);
  // False when the binder or the shelf is not stored.
  bool removeFolvanFromShelves(const std::string& folvanServerId, const std::string& shelvesServerId);
  // Takes the binder off that shelf and removes its position there; the others keep theirs.
  void removeFromShelves(const Folvan& folvan, Shelves& shelves);
  // Removes the account's binders and all their positions.
  void removeByUser(int64_t userId);

  // --- look-ups ---

  // The binders of the signed-in account (account id 0 when nobody is signed in).
  std::vector<Folvan> findByUserId() const;
  std::optional<Folvan> findByServerId(const std::string& serverId) const;
  bool hasFilter(const Folvan& folvan) const;
  bool hasName(const Folvan& folvan) const;

  // --- titles (worded by FolvanFilterDao) ---

  std::string getChronologicalTitle(const Folvan& folvan) const;
  std::optional<std::string> getFilterTitle(Folvan& folvan, bool nullIfMissing) const;

 private:
  // May the signed-in `viewer` see the binder?
  bool canSee(const User& viewer, const Folvan& folvan) const;
  // Steps 1 to 5 of a save; the ids of the filter records it replaced go to `replaced`.
  Folvan readFolvan(const Json& json, std::vector<int64_t>& replaced);
  // The ids of the stored filter records of a binder, appended to `out`.
  void collectFilterIds(int64_t folvanId, std::vector<int64_t>& out) const;
};

}  // namespace localdb

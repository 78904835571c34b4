#pragma once

#include <nlohmann/json_fwd.hpp>
#include <objectstore/condition.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local_database/dao/base_dao.h"
#include "local_database/entities/file.h"
#include "local_database/entities/user.h"
#include "local_database/enums/user_type.h"

namespace localdb {

// The User records: who is signed in, the account that user works in, users by
// server id, the stored sign-in tokens, sign-out, and the rights questions about
// the signed-in user.
//
// Terms: the *account* of a user is the user itself when its type is
// UserType::user, else its parent. The *signed-in user* is the database's cached
// current user, or an unsaved default User (no rights, never a manager) when
// nobody is signed in. A server id that is absent or empty matches nothing.
class UserDao : public BaseDao {
 public:
  // The refusal of canAddFile and canEditFile.
  static const std::string kAccessDenied;

  explicit UserDao(FolvanDatabase& db);

  // --- current user and accounts ---
  // The first User marked current in the store (lowest id), or none.
  std::optional<User> getCurrentUser() const;
  // The database's cached current user, refreshed once when the cache is empty.
  std::optional<User> findCurrentUser() const;
  // `user` when given, else the current user, else a new default User (not stored).
  User _getUser(const std::optional<User>& user = std::nullopt) const;
  // The account of _getUser(user): itself for UserType::user, else its parent; none without.
  std::optional<User> user(const std::optional<User>& user = std::nullopt) const;
  // Marks `user` current in memory (the caller stores it) and clears the flag of
  // every other stored record that carries it.
  void setCurrent(User& user);

  // A User is stored after its PersonalInfo and Location, in one transaction, and the
  // database's cached current user is read again. Other entities go to BaseDao::save.
  using BaseDao::save;
  int64_t save(User& user);

  // The user with that server id and type; an agent only under `parentLocalId`
  // (the current account when absent, 0 without one). None for UserType::unknown.
  std::optional<User> findByServerId(const std::string& serverId, UserType type,
                                     std::optional<int64_t> parentLocalId = std::nullopt) const;
  std::vector<User> findUsersByServerId(const std::string& serverId) const;
  // Signed in in the background: loggedIn but not current, in store order.
  std::vector<User> findNonCurrentUsers() const;
  // Mobile numbers of the signed-in records, each once, in store order (absent as "").
  std::vector<std::string> getMyMobileNumbers() const;
  // Removes the signed-out records whose parent is `parentLocalId`.
  void removeByParent(int64_t parentLocalId);
  // Clears `image` where it equals `imageLink` on the records with that server id.
  void removeMedia(const std::string& serverId, const std::string& imageLink);
  // The logins of one account (its manager and its agents) share its records in the store, but
  // each login downloads the part of them it may see. The store holds one login's part at a
  // time: the login whose own record carries syncData, at most one per account.
  //
  // Whether the store holds the data of the signed-in user (or `user`) complete: its own record
  // carries syncData (an agent's is its own mark, not its manager's).
  bool isDownloaded(const std::optional<User>& user = std::nullopt) const;
  // The account's updatedDate becomes `timestamp`, unless the time is far ahead of the server's
  // clock (platform/server_clock.h): then it stays as it was. With `syncData` the stored data
  // becomes the signed-in user's: its own record is marked and every other login of the account
  // unmarked.
  void update(int64_t timestamp, bool syncData = false);
  // Unmarks every login of the account (a download begins, or the account's data was reset);
  // false (nothing stored) without an account.
  bool clearSyncData();
  // Marks the current user's identity verified; false without a current user.
  bool setNationalCode();
  // Signs the current user out, removing both of its tokens, and makes the first
  // background user current; the other signed-in users keep their tokens.
  void logout();

  // The stored tokens of a user, tried on the agent record under the account with
  // `parentServerId` first (for UserType::agent), then the account record, then
  // the other agent records; the first that holds one answers.
  std::optional<std::string> findAccessToken(const std::string& serverId, UserType type,
                                             const std::string& parentServerId) const;
  std::optional<std::string> findRefreshToken(const std::string& serverId, UserType type,
                                              const std::string& parentServerId) const;

  // --- rights; `user` absent means the signed-in user ---
  bool isManager(const std::optional<User>& user = std::nullopt) const;
  bool isManagerLevel(const std::optional<User>& user = std::nullopt) const;
  bool isSecretary(const std::optional<User>& user = std::nullopt) const;
  // The file's owner (for a manager) or agent (otherwise) is the signed-in user.
  bool isMyFile(const File& file) const;
  // `user` is the signed-in user's account; false when nobody is signed in.
  bool isWe(const User& user) const;
  // Some stored user has the account of `user` as parent.
  bool hasAgent(const std::optional<User>& user = std::nullopt) const;
  bool canEdit() const;
  std::optional<std::string> canEditFile(const File& file) const;
  bool canDelete(const std::optional<User>& user = std::nullopt) const;
  bool canDeleteFile(const File& file) const;
  bool canShareFile(const File& file) const;
  // A file's owner and guard contacts, its street address and its map: `user` is at manager
  // level or may see sensitive information, or the file is the signed-in user's own, or its agent
  // is a secretary. Every page and output (details, map, search, copy, print, export, share
  // text) asks this, or fileAddressCondition where a query must select by it.
  bool canSeeFileAddress(const File& file, const User& user) const;
  // The same rule as a condition on files, for queries; none when `user` sees every file's.
  std::optional<objectstore::Condition<File>> fileAddressCondition(const User& user) const;
  bool canSeeSensitiveInfo(const User& user) const;
  bool canSeePhoneBook(const User& user) const;
  bool canUseAdvancedSearch() const;
  bool canAdd(const User& user) const;
  std::optional<std::string> canAddFile() const;

  // --- users and agents from server JSON (user_dao_json.cpp) ---
  // Each operation runs in one write transaction; a missing or mistyped required key
  // throws JsonTypeError and nothing of the operation is stored.
  using Json = nlohmann::ordered_json;
  // An account or agent from the sign-in answer or the sync: its "user_ref" account is
  // saved first as the parent; with `current` the user is signed in and takes the tokens.
  User saveUser(const Json& json, const std::optional<std::string>& refreshToken,
                const std::optional<std::string>& accessToken, bool current);
  // An agent object of the current account.
  User saveAgent(const Json& json);
  // Access, type and status of a stored agent from its agent record; none when not stored.
  std::optional<User> saveAgentSimple(const Json& record);
  // The profile keys on every record with the object's server id.
  void editUser(const Json& json);
  // Rebuilds the hidden form toggles of `user` from a settings object ({"form": "[...]"}).
  void applySettings(const Json& settings, const std::optional<User>& user);
  bool changeAgentStatus(const std::string& agentServerId, int64_t status);
  // Removes the agent of the current account; its files are left without agent.
  bool removeAgent(const std::string& agentServerId);
  // Updates and removes the `removed` agent; the `appended` one, when given, takes over
  // its files and its access to binders and shelves.
  void agentReplace(const Json* appended, const Json& removed);
  // The agents of `account` in store order.
  std::vector<User> getAgents(const User& account) const;
  // Sort codes: 1 name ascending, 2 name descending, 3 role ascending, 4 role descending.
  std::vector<User> searchAgents(const User& account, const std::optional<std::string>& text,
                                 int64_t sort) const;
  // --- end of users and agents from server JSON ---

 private:
  enum class TokenKind { access, refresh };
  std::optional<std::string> findToken(TokenKind kind, const std::string& serverId, UserType type,
                                       const std::string& parentServerId) const;
  std::optional<User> parentOf(const User& user) const;
  // The account's logins that carry syncData, but for the record `keptId`.
  std::vector<User> markedLogins(const User& account, int64_t keptId) const;
};

}  // namespace localdb

/*
 * Keeps the User records, finds the signed-in one and decides what it may do. Accounts and the
 * agents under them share one record type, told apart by userType and joined by the parent link,
 * and one server id may belong to several records. The signed-in user is the record flagged
 * current; the database object caches a copy of it, which has to be reloaded after a change. Most
 * rights checks start from that cached user, first ask whether it is at manager level and then
 * look at its access value or at who holds the file.
 */
#include "local_database/dao/user_dao.h"

#include <QLoggingCategory>

#include <algorithm>

#include "local_database/enums/agent_access.h"
#include "local_database/enums/agent_type.h"
#include "local_database/folvan_database.h"
#include "local_database/model/query_handles.h"
#include "platform/server_clock.h"

Q_LOGGING_CATEGORY(lcUsers, "folvan.localdb.users")

namespace localdb {

// The refusal returned by canEditFile and canAddFile, where an empty result means the action is
// allowed.
const std::string UserDao::kAccessDenied = "دسترسی شما به این بخش توسط مدیریت محدود شده است.";

namespace {

// A server id that is absent or empty names nobody.
bool hasId(const std::optional<std::string>& id) { return id && !id->empty(); }

bool sameServerId(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  // Two missing ids do not match, otherwise any two records without a server id would count as the
  // same person.
  return hasId(a) && hasId(b) && *a == *b;
}

// An account's own user, not an agent under it.
bool managerUser(const User& u) { return u.userType == UserType::user && !u.parent.hasTarget(); }

}  // namespace

UserDao::UserDao(FolvanDatabase& db) : BaseDao(db) {}

// --- current user and accounts ---

std::optional<User> UserDao::getCurrentUser() const {
  return getQuery<User>(User_.current.equals(true)).build().findFirst();
}

std::optional<User> UserDao::findCurrentUser() const {
  // Loads the cache on first use; getCurrentUser above queries the store each time instead.
  if (!database().currentUser()) database().setCurrentUser();
  return database().currentUser();
}

// Falls back from the given user to the signed-in one and then to an empty User, so the rights
// checks need no test for absence.
User UserDao::_getUser(const std::optional<User>& user) const {
  if (user) return *user;
  if (auto current = findCurrentUser()) return *current;
  return User{};
}

std::optional<User> UserDao::parentOf(const User& user) const { return targetOf(user.parent); }

// Resolves a user to its account: an account gives itself, an agent its parent. With agent 7 under
// account 3 signed in, a call without argument returns 3.
std::optional<User> UserDao::user(const std::optional<User>& user) const {
  User u = _getUser(user);
  if (u.userType == UserType::user) return u;
  return parentOf(u);
}

// Flags the given user in memory only: the caller has to save it afterwards, as saveUser does. The
// other records that carry the flag are cleared and stored here, so that one current user remains.
void UserDao::setCurrent(User& user) {
  user.current = true;
  std::vector<User> others;
  for (auto& stored : getQuery<User>(User_.current.equals(true)).build().find()) {
    if (stored.id == user.id) continue;
    stored.current = false;
    others.push_back(std::move(stored));
  }
  if (others.empty()) return;
  putMany(others);
  database().setCurrentUser();
}

// Writes the linked info and location together with the user in one transaction, so a failure
// leaves no part stored alone. The cache is reloaded whichever user was saved, since it may be the
// current one.
int64_t UserDao::save(User& user) {
  const int64_t id = runInTransaction([&] {
    if (auto info = user.info.target()) BaseDao::save(*info);
    if (auto location = user.location.target()) BaseDao::save(*location);
    return BaseDao::save(user);
  });
  database().setCurrentUser();
  return id;
}

// Accounts are found by server id alone, agents only under one parent: the given local id or,
// without it, the account of the signed-in user. The same person may be an agent of accounts 3 and
// 8, and the parent picks the record. With neither parent nor account, only agents without a
// parent can match.
std::optional<User> UserDao::findByServerId(const std::string& serverId, UserType type,
                                            std::optional<int64_t> parentLocalId) const {
  if (type == UserType::unknown || serverId.empty()) return std::nullopt;
  auto condition = User_.serverId.equals(serverId) & User_.dbUserType.equals(code(type));
  if (type == UserType::agent) {
    int64_t parent = 0;
    if (parentLocalId) {
      parent = *parentLocalId;
    } else if (auto account = user()) {
      parent = account->id;
    }
    condition &= User_.parent.equals(parent);
  }
  return getQuery<User>(condition).build().findFirst();
}

std::vector<User> UserDao::findUsersByServerId(const std::string& serverId) const {
  if (serverId.empty()) return {};
  // Returns the records of every type and parent that share the id, for callers that must treat
  // one person's copies alike.
  return getQuery<User>(User_.serverId.equals(serverId)).build().find();
}

std::vector<User> UserDao::findNonCurrentUsers() const {
  return getQuery<User>(User_.current.equals(false) & User_.loggedIn.equals(true)).build().find();
}

std::vector<std::string> UserDao::getMyMobileNumbers() const {
  std::vector<std::string> numbers;
  for (const auto& u : getQuery<User>(User_.loggedIn.equals(true)).build().find()) {
    // A login without a mobile number counts as an empty text, which is listed once like any other
    // number.
    std::string mobile = u.mobile.value_or(std::string());
    if (std::find(numbers.begin(), numbers.end(), mobile) == numbers.end()) numbers.push_back(std::move(mobile));
  }
  return numbers;
}

void UserDao::removeByParent(int64_t parentLocalId) {
  if (parentLocalId == 0) return;  // 0 is "no parent": it would select every account record
  // Agents who are logged in on this device are kept, since their record also holds their tokens.
  getQuery<User>(User_.parent.equals(parentLocalId) & User_.loggedIn.equals(false)).build().remove();
}

void UserDao::removeMedia(const std::string& serverId, const std::string& imageLink) {
  std::vector<User> changed;
  bool currentChanged = false;
  for (auto& u : findUsersByServerId(serverId)) {
    // A record that already has another image, or none, is left as it is.
    if (u.image != imageLink) continue;
    u.image = std::string();
    currentChanged = currentChanged || u.current;
    changed.push_back(std::move(u));
  }
  if (changed.empty()) return;
  putMany(changed);
  if (currentChanged) database().setCurrentUser();
}

bool UserDao::isDownloaded(const std::optional<User>& user) const {
  // Read from the store: a download on the worker thread marks the record while this database
  // is closed.
  const auto self = user ? findById<User>(user->id) : getCurrentUser();
  return self && self->syncData;
}

// Collects the logins of one account, the account itself included, that carry the sync mark,
// leaving out the record with keptId. An id of 0 leaves out none.
std::vector<User> UserDao::markedLogins(const User& account, int64_t keptId) const {
  std::vector<User> marked;
  if (account.id != keptId && account.syncData) marked.push_back(account);
  for (auto& agent : getQuery<User>(User_.parent.equals(account.id)).build().find())
    if (agent.id != keptId && agent.syncData) marked.push_back(std::move(agent));
  return marked;
}

// Stores the synchronisation time on the account and, with syncData, moves the mark to the
// signed-in login alone. If agent 7 of account 3 is signed in, the mark is cleared on 3 and on the
// other agents and set on 7; if account 3 itself is signed in, self stays empty and 3 gets the
// mark.
void UserDao::update(int64_t timestamp, bool syncData) {
  auto account = user();
  if (!account) return;
  runInTransaction([&] {
    std::optional<User> self;
    if (syncData) {
      const auto current = findCurrentUser();
      self = current && current->id != account->id ? findById<User>(current->id) : std::nullopt;
      for (auto& other : markedLogins(*account, self ? self->id : account->id)) {
        if (other.id == account->id) continue;  // stored below
        other.syncData = false;
        save(other);
      }
      account->syncData = !self;
    }
    // The next synchronisation asks for the changes after this time: one far ahead of the
    // server's clock would hide every change until then, so the earlier time is kept.
    if (platform::server_clock::plausible(timestamp)) {
      account->updatedDate = timestamp;
    } else {
      qCWarning(lcUsers) << "a last-update time" << timestamp - platform::server_clock::nowMs()
                         << "ms ahead of the server's clock refused; kept" << account->updatedDate;
    }
    // Stored even when the time was refused, because the mark may have changed.
    save(*account);
    if (self) {
      self->syncData = true;
      save(*self);
    }
  });
}

bool UserDao::clearSyncData() {
  auto account = user();
  if (!account) return false;
  runInTransaction([&] {
    for (auto& marked : markedLogins(*account, 0)) {
      if (marked.id == account->id) continue;  // stored below
      marked.syncData = false;
      save(marked);
    }
    account->syncData = false;
    save(*account);
  });
  return true;
}

bool UserDao::setNationalCode() {
  auto current = findCurrentUser();
  if (!current) return false;
  current->identityVerified = true;
  save(*current);
  return true;
}

// Signs out the current user and promotes the first login still in the background, if there is
// one. The signed-out record is saved before that search, which asks the store for logged-in users
// and would otherwise not see the change.
void UserDao::logout() {
  runInTransaction([&] {
    auto current = getCurrentUser();
    if (!current) return;
    current->loggedIn = false;
    current->current = false;
    // A signed-out account keeps no way back in without a new sign-in.
    current->accessToken.reset();
    current->refreshToken.reset();
    save(*current);
    auto background = findNonCurrentUsers();
    if (background.empty()) return;
    background.front().current = true;
    save(background.front());
  });
  database().setCurrentUser();
}

// --- tokens ---

std::optional<std::string> UserDao::findAccessToken(const std::string& serverId, UserType type,
                                                    const std::string& parentServerId) const {
  return findToken(TokenKind::access, serverId, type, parentServerId);
}

std::optional<std::string> UserDao::findRefreshToken(const std::string& serverId, UserType type,
                                                     const std::string& parentServerId) const {
  return findToken(TokenKind::refresh, serverId, type, parentServerId);
}

// Gathers the candidates in order of preference: the agent under the named parent, then account
// records, then the remaining agents. The first token that is not empty wins, so a preferred
// record without a token does not end the search. The candidates point into records, which
// therefore has to outlive them unchanged.
std::optional<std::string> UserDao::findToken(TokenKind kind, const std::string& serverId, UserType type,
                                              const std::string& parentServerId) const {
  if (type != UserType::user && type != UserType::agent) return std::nullopt;
  return runInReadTransaction([&]() -> std::optional<std::string> {
    const auto records = findUsersByServerId(serverId);
    std::vector<const User*> candidates;
    const User* underParent = nullptr;
    if (type == UserType::agent && !parentServerId.empty()) {
      for (const auto& u : records) {
        if (u.userType != UserType::agent) continue;
        auto parent = parentOf(u);
        if (parent && sameServerId(parent->serverId, parentServerId)) {
          underParent = &u;
          break;
        }
      }
    }
    if (underParent) candidates.push_back(underParent);
    for (const auto& u : records)
      if (u.userType == UserType::user) candidates.push_back(&u);
    for (const auto& u : records)
      if (u.userType == UserType::agent && &u != underParent) candidates.push_back(&u);

    for (const User* u : candidates) {
      const auto& token = kind == TokenKind::access ? u->accessToken : u->refreshToken;
      if (token && !token->empty()) return token;
    }
    return std::nullopt;
  });
}

// --- rights ---

// A given user is read where it is; only the signed-in one is copied out.
bool UserDao::isManager(const std::optional<User>& user) const {
  return user ? managerUser(*user) : managerUser(_getUser(user));
}

bool UserDao::isManagerLevel(const std::optional<User>& user) const {
  // Vice managers are agents by type but pass here, unlike in isManager.
  const auto level = [](const User& u) { return managerUser(u) || u.agentType == AgentType::viceManager; };
  return user ? level(*user) : level(_getUser(user));
}

bool UserDao::isSecretary(const std::optional<User>& user) const {
  return _getUser(user).agentType == AgentType::secretary;
}

bool UserDao::isMyFile(const File& file) const {
  const User signedIn = _getUser();
  if (!hasId(signedIn.serverId)) return false;
  // A manager is matched against the file's user, an agent against the file's agent. Server ids
  // are compared because the same person can be stored under several local ids.
  const auto owner = isManager(signedIn) ? targetOf(file.user) : targetOf(file.agent);
  return owner && sameServerId(owner->serverId, signedIn.serverId);
}

bool UserDao::isWe(const User& user) const {
  const auto current = findCurrentUser();
  if (!current) return false;
  // The given user is compared with the account, so for a signed-in agent it is the parent that
  // matches, not the agent.
  const auto account = isManager(*current) ? current : parentOf(*current);
  return account && sameServerId(user.serverId, account->serverId);
}

bool UserDao::hasAgent(const std::optional<User>& user) const {
  const auto account = this->user(user);
  // Id 0 would match the records without a parent and report agents that are not there.
  if (!account || account->id == 0) return false;
  return getQuery<User>(User_.parent.equals(account->id)).build().count() > 0;
}

bool UserDao::canEdit() const {
  const User signedIn = _getUser();
  return isManagerLevel(signedIn) || hasAccess(AgentAccess::edit, signedIn.access);
}

std::optional<std::string> UserDao::canEditFile(const File& file) const {
  if (canEdit() || isMyFile(file)) return std::nullopt;
  return kAccessDenied;
}

bool UserDao::canDelete(const std::optional<User>& user) const {
  return isManagerLevel() || hasAccess(AgentAccess::delete_, _getUser(user).access);
}

bool UserDao::canDeleteFile(const File& file) const { return canDelete() || isMyFile(file); }

bool UserDao::canShareFile(const File& file) const {
  const User signedIn = _getUser();
  const bool mayShare = isManagerLevel(signedIn) || isSecretary(signedIn) || isMyFile(file);
  // The trade type limits everyone: a file of type 5 is refused even to a manager.
  return mayShare && file.tradeType <= 4;
}

// Decides for one file what fileAddressCondition expresses as a query, so a change to one rule has
// to be made in both. Files held by a secretary are open to every user.
bool UserDao::canSeeFileAddress(const File& file, const User& user) const {
  if (isManagerLevel(user) || canSeeSensitiveInfo(user) || isMyFile(file)) return true;
  const auto agent = targetOf(file.agent);
  return agent && agent->agentType == AgentType::secretary;
}

// An empty result means no restriction, not that nothing may be seen.
std::optional<objectstore::Condition<File>> UserDao::fileAddressCondition(const User& user) const {
  if (isManagerLevel(user) || canSeeSensitiveInfo(user)) return std::nullopt;
  // The files whose agent is the signed-in user (under any account it is stored for) or a
  // secretary: a manager owns every file through isManagerLevel above.
  const User signedIn = _getUser();
  std::vector<User> agents = getQuery<User>(User_.dbAgentType.equals(code(AgentType::secretary))).build().find();
  if (hasId(signedIn.serverId) && !isManager(signedIn))
    for (User& same : findUsersByServerId(*signedIn.serverId)) agents.push_back(std::move(same));
  // Matches no file, as stored ids are not negative, and gives the loop a start to extend: agents
  // 4 and 9 yield "none, or agent 4, or agent 9". Without agents it stays a condition that finds
  // nothing.
  objectstore::Condition<File> seen = File_.id.lessThan(0);
  for (const User& agent : agents) seen |= File_.agent.equals(agent.id);
  return seen;
}

bool UserDao::canSeeSensitiveInfo(const User& user) const {
  return isManagerLevel(user) || hasAccess(AgentAccess::sensitiveInfo, user.access);
}

bool UserDao::canSeePhoneBook(const User& user) const {
  return isManagerLevel() || hasAccess(AgentAccess::phoneBook, user.access);
}

bool UserDao::canUseAdvancedSearch() const {
  const User signedIn = _getUser();
  return isManagerLevel(signedIn) || hasAccess(AgentAccess::advancedSearch, signedIn.access);
}

bool UserDao::canAdd(const User& user) const {
  return isManagerLevel() || hasAccess(AgentAccess::add, user.access);
}

std::optional<std::string> UserDao::canAddFile() const {
  const auto current = getCurrentUser();
  // With nobody signed in the answer is a refusal.
  if (current && canAdd(*current)) return std::nullopt;
  return kAccessDenied;
}

}  // namespace localdb

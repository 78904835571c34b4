/*
 * Looks up, adds, edits and removes the agency's agents, with the server deciding and the store
 * following. Each operation reads the tokens when called, makes its request and hands it to a
 * helper that awaits the answer and then runs a store change passed as a lambda. Those lambdas own
 * their ids and refer to the database directly, never to the repository, so a task can finish
 * after the repository object is gone. A request that fails leaves the store untouched.
 */
#include "repository/agent_repository.h"

#include "api/agent_api.h"
#include "api/folvan_api.h"
#include "found_user.h"
#include "local_database/api/account_db_api.h"
#include "local_database/api/agent_db_api.h"
#include "record_requests.h"
#include "repository/over_server.h"

namespace repository {

using localdb::AgentDbApi;
using localdb::FolvanDatabase;
using localdb::User;
using support::Answer;
using support::Json;

namespace {

// Runs `change` on the store once the server accepted the request; its answer, or false.
template <class Change>
QCoro::Task<bool> thenStore(support::Reporter reporter, const char* operation, Answer request, Change change) {
  // The change is a parameter held by value in the coroutine's frame, so the ids it captured are
  // still there after the suspension.
  auto awaited = support::awaitAnswer(std::move(reporter), operation, std::move(request));
  const std::optional<Json> answer = co_await std::move(awaited);
  if (!answer) co_return false;
  // False can therefore also mean that the server accepted but the store failed; the change is not
  // taken back on the server.
  co_return support::guarded(operation, false, change);
}

// Reads the agent from the server first, then sends access and type merged from three values each:
// the one the editor opened with, the one chosen, and the one the server holds now. Sending the
// chosen values alone would undo a change made elsewhere while the editor was open.
QCoro::Task<std::optional<User>> sendAgentMerge(api::FolvanApi& api, FolvanDatabase& database, std::string agentServerId,
                                               std::int64_t baseAccess, std::int64_t access, std::int64_t baseType,
                                               std::int64_t type) {
  const support::Reporter reporter = api.connection();
  const auto tokens = support::tokensOf(database);
  auto read = support::awaitAnswer(reporter, "editAgent", api.agentApi().getAgent(tokens.access, tokens.refresh, agentServerId));
  const std::optional<Json> current = co_await std::move(read);
  const Json* record = support::requireRecord(reporter, "editAgent", current);
  if (!record) co_return std::nullopt;
  // Both fields are required: at and get throw when one is missing or of the wrong kind, and
  // without the pair no edit is sent, since there would be nothing to merge with.
  const auto server = support::usingAnswer(reporter, "editAgent", std::optional<std::pair<std::int64_t, std::int64_t>>(), [&] {
    return std::optional(std::pair(record->at("access").get<std::int64_t>(), record->at("type").get<std::int64_t>()));
  });
  if (!server) co_return std::nullopt;
  // Access is merged as a set of bits and type as a single value, hence the two different helpers.
  auto request = api.agentApi().editAgent(tokens.access, tokens.refresh, agentServerId,
                                          bitsOverServer(baseAccess, access, server->first),
                                          overServer(baseType, type, server->second));
  // The store gets no shelves and no folvans, as this edit concerns access and type only.
  auto stored = support::storeRecord<User>(reporter, "editAgent", std::move(request), [&database](const Json& answer) {
    return AgentDbApi(database).saveAgent(answer, std::nullopt, std::nullopt);
  });
  co_return co_await std::move(stored);
}

}  // namespace

QCoro::Task<std::optional<User>> AgentRepository::editAgent(std::string agentServerId, std::int64_t baseAccess,
                                                            std::int64_t access, std::int64_t baseType,
                                                            std::int64_t type) const {
  return sendAgentMerge(api_, database_, std::move(agentServerId), baseAccess, access, baseType, type);
}

QCoro::Task<std::optional<User>> AgentRepository::findAccount(std::string mobile) const {
  const std::optional<std::string> digits = support::mobileDigits(mobile);
  // A text that gives no mobile number is answered at once with nothing and costs no request.
  // Otherwise the extracted digits are sent, not the text as typed.
  if (!digits) return support::ready(std::optional<User>());
  const auto tokens = support::tokensOf(database_);
  return support::accountFound(api_.connection(), "findAccount",
                               api_.agentApi().findAccount(tokens.access, tokens.refresh, *digits));
}

QCoro::Task<std::optional<User>> AgentRepository::saveAgent(std::int64_t access, std::string agentServerId,
                                                            bool editing, std::optional<Ids> shelves, std::int64_t type,
                                                            std::optional<Ids> folvans) const {
  // Both lists are dereferenced below when adding, so this test must come first. An edit does not
  // send them and may leave them out.
  if (!editing && (!shelves || !folvans)) {
    support::logFailure("saveAgent: a new agent needs its binders and shelves");
    return support::ready(std::optional<User>());
  }
  const auto tokens = support::tokensOf(database_);
  // The lists are copied into the request, not moved, because the store change needs them again.
  // The request takes folvans before shelves while the store takes shelves first; both have the
  // same type, so a swap would compile.
  auto request = editing
                     ? api_.agentApi().editAgent(tokens.access, tokens.refresh, std::move(agentServerId), access, type)
                     : api_.agentApi().addAgent(tokens.access, tokens.refresh, access, type, std::move(agentServerId),
                                                *folvans, *shelves);
  // Capturing the member would capture this, which may be gone when the answer comes; the local
  // reference binds the database itself.
  FolvanDatabase& database = database_;
  return support::storeRecord<User>(
      api_.connection(), "saveAgent", std::move(request),
      [&database, shelves = std::move(shelves), folvans = std::move(folvans)](const Json& record) {
        return AgentDbApi(database).saveAgent(record, shelves, folvans);
      });
}

QCoro::Task<bool> AgentRepository::changeShelvesAccess(Ids add, std::string agentServerId, Ids remove) const {
  const auto tokens = support::tokensOf(database_);
  // Must be a statement of its own, before the lambda below moves the same lists and id away. Note
  // the order: the request takes the id first, while the store takes it between add and remove.
  auto request = api_.agentApi().changeShelvesAccess(tokens.access, tokens.refresh, agentServerId, add, remove);
  FolvanDatabase& database = database_;
  return thenStore(
      api_.connection(), "changeShelvesAccess", std::move(request),
      [&database, add = std::move(add), agentServerId = std::move(agentServerId), remove = std::move(remove)] {
        return AgentDbApi(database).changeShelvesAccess(add, agentServerId, remove);
      });
}

QCoro::Task<bool> AgentRepository::changeFolvanAccess(Ids add, std::string agentServerId, Ids remove) const {
  const auto tokens = support::tokensOf(database_);
  auto request = api_.agentApi().changeFolvanAccess(tokens.access, tokens.refresh, agentServerId, add, remove);
  FolvanDatabase& database = database_;
  return thenStore(
      api_.connection(), "changeFolvanAccess", std::move(request),
      [&database, add = std::move(add), agentServerId = std::move(agentServerId), remove = std::move(remove)] {
        return AgentDbApi(database).changeFolvanAccess(add, agentServerId, remove);
      });
}

QCoro::Task<bool> AgentRepository::changeAgentStatus(std::string agentServerId, std::int64_t type) const {
  const auto tokens = support::tokensOf(database_);
  auto request = api_.agentApi().changeAgentStatus(tokens.access, tokens.refresh, agentServerId, type);
  FolvanDatabase& database = database_;
  // The id is copied into the request and moved into the lambda only afterwards, so both have it.
  return thenStore(api_.connection(), "changeAgentStatus", std::move(request),
                   [&database, agentServerId = std::move(agentServerId), type] {
                     return AgentDbApi(database).changeAgentStatus(agentServerId, type);
                   });
}

QCoro::Task<bool> AgentRepository::removeAgent(std::string agentServerId) const {
  const auto tokens = support::tokensOf(database_);
  auto request = api_.agentApi().removeAgent(tokens.access, tokens.refresh, agentServerId);
  FolvanDatabase& database = database_;
  // Gone is the outcome asked for, also when the server's notification removed him first.
  return support::removeAccepted(api_.connection(), "removeAgent", std::move(request),
                                 [&database, agentServerId = std::move(agentServerId)] {
                                   // The result comes from looking the agent up afterwards, not
                                   // from the removal call, so an agent who was already absent
                                   // counts as removed.
                                   localdb::AccountDbApi agents(database);
                                   agents.removeAgent(agentServerId);
                                   return !agents.findUserByServerId(agentServerId);
                                 });
}

}  // namespace repository

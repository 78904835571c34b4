#include "broadcast/notification_handler.h"

#include <QLoggingCategory>

#include <exception>
#include <string>

#include "broadcast/event_bus.h"
#include "broadcast/socket_connection.h"
#include "local_database/folvan_database.h"
#include "local_database/util/get_members.h"
#include "notification_families.h"
#include "objectstore/store.h"
#include "platform/json_input.h"

Q_LOGGING_CATEGORY(lcNotify, "folvan.notify", QtWarningMsg)

namespace broadcast {

namespace {

using notification::Json;
using notification::Notice;
using notification::Outcome;
using GM = localdb::GetMembers;

using Family = Outcome (*)(const Notice&);

// The handler of each kind of event; none for the events that only say something about the
// connection.
Family familyOf(BroadcastEvent event) {
  switch (event) {
    case BroadcastEvent::offline:
    case BroadcastEvent::online:
    case BroadcastEvent::refresh:
    case BroadcastEvent::tokenExpired:
    case BroadcastEvent::kickUser:
      return nullptr;
    case BroadcastEvent::folvan: return notification::handleFolvanEvents;
    case BroadcastEvent::shelves: return notification::handleShelvesEvents;
    case BroadcastEvent::file: return notification::handleFileEvents;
    case BroadcastEvent::district: return notification::handleDistrictEvents;
    case BroadcastEvent::hashtag: return notification::handleHashTagEvents;
    case BroadcastEvent::account:
    case BroadcastEvent::upload: return notification::handleAccountEvents;
    case BroadcastEvent::note: return notification::handleNoteEvents;
    case BroadcastEvent::fileNote: return notification::handleFileNoteEvents;
    case BroadcastEvent::media: return notification::handleMediaEvents;
    case BroadcastEvent::contact: return notification::handleContactEvents;
    case BroadcastEvent::chat: return notification::handleMessageEvents;
    case BroadcastEvent::channel: return notification::handleChannelEvents;
    case BroadcastEvent::task: return notification::handleTaskEvents;
  }
  return nullptr;
}

std::string reason(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

NotificationHandler::NotificationHandler(localdb::FolvanDatabase& database, SocketConnection& connection,
                                         EventBus& bus)
    : database_(database), connection_(connection), bus_(bus) {}

bool NotificationHandler::handleNotification(const std::string& text, BroadcastEvent event) {
  const Family family = familyOf(event);
  if (!family) return false;
  // The first full download holds the store on its own thread; it ends with a delta that
  // brings whatever is dropped here.
  if (!database_.isOpen()) {
    qCDebug(lcNotify) << "store closed, dropped:" << toString(event).c_str();
    return false;
  }

  Outcome outcome;
  try {
    const Json message = platform::parseJsonInput(text);
    if (message.is_discarded()) throw localdb::JsonTypeError("not JSON, or nested too deep");
    const Json& content = GM::getMap(message, "content");
    const std::string type = GM::getString(content, "type");
    const auto dataIt = content.find("data");
    const Json empty = Json::object();
    const Json& data = dataIt != content.end() && dataIt->is_object() ? *dataIt : empty;
    database_.obxStore().runInTransaction(objectstore::TxMode::Write, [&] {
      // The last-update time stays: not every change reaches every member as a notice, so only
      // a finished delta may say that everything up to its time is here.
      outcome = family(Notice{database_, type, content, data});
    });
  } catch (...) {
    qCDebug(lcNotify) << "not applied:" << toString(event).c_str() << reason(std::current_exception()).c_str();
    // Facades may have re-read the signed-in user from writes that were just undone.
    try {
      database_.setCurrentUser();
    } catch (...) {
      qCDebug(lcNotify) << "signed-in user not re-read:" << reason(std::current_exception()).c_str();
    }
    // The change is not here: a delta brings it.
    if (const auto& onSync = connection_.callbacks().onSync) onSync();
    return false;
  }

  if (!outcome.applied) return false;
  const auto& callbacks = connection_.callbacks();
  if (outcome.signOut && callbacks.onLogout) callbacks.onLogout(outcome.signOutReason);
  if (outcome.loginPopup && callbacks.onLoginPopup) callbacks.onLoginPopup();
  if (outcome.post) bus_.post(outcome.post->topic, outcome.post->payload);
  if (outcome.fetch && callbacks.onSync) callbacks.onSync();
  return true;
}

}  // namespace broadcast

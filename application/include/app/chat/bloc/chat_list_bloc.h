#pragma once

#include <qcoro/qcorotask.h>

#include <vector>

#include "api/models/chat.h"
#include "app/app/bloc.h"
#include "app/common/common_export.h"

namespace repository {
class ApplicationRepository;
}

namespace app {

// loading: asked for and not answered yet; failed: the last asking got no list.
enum class ChatListStatus { loading, normal, failed };

// The user's conversations as the server listed them last.
struct ChatListState {
  ChatListStatus status = ChatListStatus::loading;
  std::vector<api::ChatModel> chats;
  // The server has listed them at least once: an empty list is then the user's.
  bool loaded = false;

  bool operator==(const ChatListState&) const = default;
};

// Reads the list (again): on opening, on coming back from a conversation, and on "تلاش مجدد".
struct ChatListInitialEvent {};

// The conversations page's state holder: the server's list, read when the page opens and again
// when the user comes back from a conversation, so that a conversation just read shows no stale
// count. Nothing is stored locally.
class FOLVAN_APP_EXPORT ChatListBloc : public Bloc<ChatListState> {
 public:
  explicit ChatListBloc(repository::ApplicationRepository& repository);

 private:
  OwnedTask<> onInitial();

  repository::ApplicationRepository& repository_;
};

}  // namespace app

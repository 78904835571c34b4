#include "app/chat/bloc/chat_list_bloc.h"

#include "repository/application_repository.h"
#include "repository/chat_repository.h"

namespace app {

ChatListBloc::ChatListBloc(repository::ApplicationRepository& repository)
    : Bloc<ChatListState>(ChatListState{}), repository_(repository) {
  on<ChatListInitialEvent>([this](const ChatListInitialEvent&) { return onInitial(); });
}

OwnedTask<> ChatListBloc::onInitial() {
  ChatListState asking = state();
  asking.status = ChatListStatus::loading;
  emitState(std::move(asking));
  std::optional<std::vector<api::ChatModel>> chats = co_await repository_.chatRepository().getChatList();
  ChatListState next = state();
  if (!chats) {
    // The list shown before, if any, stays: only a page that never had one says it could not.
    next.status = ChatListStatus::failed;
    emitState(std::move(next));
    co_return;
  }
  next.status = ChatListStatus::normal;
  next.chats = std::move(*chats);
  next.loaded = true;
  emitState(std::move(next));
}

}  // namespace app

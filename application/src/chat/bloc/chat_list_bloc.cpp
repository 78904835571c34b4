#include "app/chat/bloc/chat_list_bloc.h"

#include "repository/application_repository.h"
#include "repository/chat_repository.h"

namespace app {

ChatListBloc::ChatListBloc(repository::ApplicationRepository& repository)
    : Bloc<ChatListState>(ChatListState{}), repository_(repository) {
  on<ChatListInitialEvent>([this](const ChatListInitialEvent&) { return onInitial(); });
}

OwnedTask<> ChatListBloc::onInitial() {
  // A failed request gives an empty list; the connection has shown its toast.
  std::vector<api::ChatModel> chats = co_await repository_.chatRepository().getChatList();
  emitState(ChatListState{ChatListStatus::normal, std::move(chats), true});
}

}  // namespace app

#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/common/util/text_controller.h"
#include "local_database/entities/user.h"

namespace repository {
class ApplicationRepository;
}

class QVBoxLayout;

namespace app {

class FSearchBar;
class ListCheckBox;

enum class FriendStatus { open, normal, close };

// A friend is a `User` never stored; its `checked` flag is the selection, shared by both lists.
using FriendPtr = std::shared_ptr<localdb::User>;

struct FOLVAN_APP_EXPORT FriendState {
  FriendStatus status = FriendStatus::open;
  std::vector<FriendPtr> friends;
  std::vector<FriendPtr> showFriends;
  std::shared_ptr<TextController> searchController;
  bool allFriendsSelected = false;

  bool operator==(const FriendState& other) const { return this == &other; }
};

struct FriendInitialEvent {
  QString query;
};
struct FriendSearchEvent {
  QString keyword;
};
struct FriendSelectAllEvent {
  bool value = false;
};
struct FriendAddEvent {
  localdb::User user;
};
struct FriendRemoveEvent {
  localdb::User user;
};
struct FriendSubmitEvent {};

class FOLVAN_APP_EXPORT FriendBloc : public Bloc<FriendState> {
 public:
  // "ارسال" with nobody ticked: the page stays and says so.
  static const QString& noneChosenMessage();
  explicit FriendBloc(repository::ApplicationRepository& repository);

  // The server ids of the ticked friends, hidden ones included, in list order.
  QStringList selectedIds() const;

 private:
  OwnedTask<> onInitial();
  void onSearch(const FriendSearchEvent& event);
  void onSelectAll(const FriendSelectAllEvent& event);
  OwnedTask<> onAdd(FriendAddEvent event);
  OwnedTask<> onRemove(FriendRemoveEvent event);
  void onSubmit();

  repository::ApplicationRepository& repository_;
};

// "ارسال به …" (route "friend"): hands the ticked friends' server ids back through the result slot.
class FOLVAN_APP_EXPORT FriendPage : public QWidget {
  Q_OBJECT
 public:
  FriendPage(repository::ApplicationRepository& repository, const QString& query, QWidget* parent = nullptr);
  ~FriendPage() override;

  FriendBloc& bloc() const { return *bloc_; }

  static constexpr const char* addName = "friendAdd";
  static constexpr const char* searchName = "friendSearch";
  static constexpr const char* selectAllName = "friendSelectAll";
  static constexpr const char* rowName = "friendRow";
  static constexpr const char* submitName = "friendSubmit";

 private:
  void render(const FriendState& state);
  void openFindUser();
  void confirmRemove(const localdb::User& user);

  repository::ApplicationRepository& repository_;
  BlocPtr<FriendBloc> bloc_;
  FSearchBar* search_ = nullptr;
  ListCheckBox* selectAll_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  bool closing_ = false;
};

}  // namespace app

#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/hashtag/state/hashtag_bloc.h"
#include "local_database/entities/hashtag.h"

class QLabel;
class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

namespace repository {
class ApplicationRepository;
}

namespace app {

class CircleIcon;
class CountPill;
class FAnimatedIcon;
class FSearchBar;
class HashtagList;
class ModalRoute;

// One hashtag of the list: its icon, its title, the number of files carrying it (counted once
// while the hashtag's kept count is 0) and, in edit mode, its rename and delete controls. A tap
// on the card opens the hashtag's files.
class FOLVAN_APP_EXPORT HashtagItem : public QWidget {
  Q_OBJECT

 public:
  struct Actions {
    std::function<void(HashtagItem*)> enteredEditMode;
    std::function<void(std::int64_t count)> counted;
    std::function<void()> rename;
    std::function<void()> remove;  // after the confirmation
    std::function<void()> open;
  };

  static constexpr int kHeight = 55;
  static constexpr const char* kName = "hashtagItem";
  static constexpr const char* kMenuName = "hashtagItemMenu";
  static constexpr const char* kEditName = "hashtagItemEdit";
  static constexpr const char* kRemoveName = "hashtagItemRemove";
  static constexpr const char* kBadgeName = "hashtagItemBadge";
  static constexpr const char* kTitleName = "hashtagItemTitle";

  HashtagItem(repository::ApplicationRepository& repository, localdb::Hashtag hashtag, int index, Actions actions,
              QWidget* parent = nullptr);

  const localdb::Hashtag& hashtag() const { return hashtag_; }
  int index() const { return index_; }
  std::int64_t count() const { return count_; }
  bool countNeeded() const { return countNeeded_; }
  bool isEditMode() const { return editMode_; }
  // With a value edit mode takes it; without one it flips.
  void setEditMode(std::optional<bool> on = std::nullopt);
  // Counts when a count is needed and none runs (done once the item is first shown).
  void countIfNeeded();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  void confirmRemove();

  repository::ApplicationRepository& repository_;
  localdb::Hashtag hashtag_;
  int index_;
  Actions actions_;
  std::int64_t count_ = 0;
  bool countNeeded_ = false;
  bool counting_ = false;
  bool editMode_ = false;

  QLabel* title_ = nullptr;
  CountPill* badge_ = nullptr;
  QWidget* badgeGap_ = nullptr;
  QWidget* gaps_[3] = {};
  FAnimatedIcon* edit_ = nullptr;
  FAnimatedIcon* remove_ = nullptr;
  CircleIcon* menu_ = nullptr;
  QVariantAnimation* slide_ = nullptr;
};

// The hashtags shown, one new item each every time it is drawn; at most one item is in edit
// mode: the one that entered it last.
class FOLVAN_APP_EXPORT HashtagList : public QWidget {
  Q_OBJECT

 public:
  HashtagList(repository::ApplicationRepository& repository, HashtagBloc& bloc, QWidget* parent = nullptr);

  void render(const HashtagState& state);
  QList<HashtagItem*> items() const;
  HashtagItem* itemAt(int index) const;

 private:
  void enteredEditMode(HashtagItem* item);
  void openFiles(const localdb::Hashtag& hashtag);

  repository::ApplicationRepository& repository_;
  HashtagBloc& bloc_;
  QScrollArea* scroll_ = nullptr;
  QWidget* column_ = nullptr;
  QPointer<HashtagItem> editing_;
};

// The hashtag manager's screen: the search field, the list and the add button in a centred
// column at most 700 wide. It draws every state but a rename request, for which it opens the
// rename dialog instead.
class FOLVAN_APP_EXPORT HashtagView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kContentWidth = 700;
  static constexpr const char* kSearchName = "hashtagSearch";
  static constexpr const char* kAddName = "hashtagAdd";
  static const QString& title();        // "برچسب ها"
  static const QString& dialogTitle();  // "برچسب جدید"
  static const QString& deleteMessage();

  HashtagView(repository::ApplicationRepository& repository, HashtagBloc& bloc, QWidget* parent = nullptr);

  static int sideMargin(int width);
  HashtagList* list() const { return list_; }
  FSearchBar* searchBar() const { return search_; }
  // The open hashtag dialog (new or rename), if any.
  ModalRoute* dialog() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render(const HashtagState& state);
  void openDialog(std::optional<localdb::Hashtag> renamed);
  void relayout();

  HashtagBloc& bloc_;
  QWidget* content_ = nullptr;
  FSearchBar* search_ = nullptr;
  HashtagList* list_ = nullptr;
  CircleIcon* add_ = nullptr;
  QPointer<QWidget> dialog_;  // a ModalRoute
  bool searchBound_ = false;
};

// The page of route "hashtag": a new HashtagBloc, loaded at once, and its view.
class FOLVAN_APP_EXPORT HashtagPage : public QWidget {
  Q_OBJECT

 public:
  explicit HashtagPage(repository::ApplicationRepository& repository, QWidget* parent = nullptr);
  ~HashtagPage() override;

  HashtagBloc& bloc() const { return *bloc_; }
  HashtagView* view() const { return view_; }

 private:
  BlocPtr<HashtagBloc> bloc_;
  HashtagView* view_ = nullptr;
};

}  // namespace app

#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/district/district_bloc.h"
#include "local_database/entities/district.h"

class QLabel;
class QScrollArea;
class QVariantAnimation;

namespace repository {
class ApplicationRepository;
}

namespace app {

class CircleIcon;
class CountPill;
class FAnimatedIcon;
class FSearchBar;
class ModalRoute;

// One district of the list: its marker, its title, the number of files naming it (counted once
// while the district's kept count is 0) and, once opened, its rename, merge and delete actions.
// A tap on the card opens the district's files.
class FOLVAN_APP_EXPORT DistrictItem : public QWidget {
  Q_OBJECT

 public:
  struct Actions {
    std::function<void(DistrictItem*)> opened;  // the actions were opened
    std::function<void(std::int64_t count)> counted;
    std::function<void()> rename;
    std::function<void()> merge;   // the confirmation was given: choose the target
    std::function<void()> remove;  // after the confirmation
    std::function<void()> open;
  };

  static constexpr int kHeight = 55;
  static constexpr const char* kName = "districtItem";
  static constexpr const char* kToggleName = "districtItemToggle";
  static constexpr const char* kEditName = "districtItemEdit";
  static constexpr const char* kMergeName = "districtItemMerge";
  static constexpr const char* kRemoveName = "districtItemRemove";
  static constexpr const char* kBadgeName = "districtItemBadge";
  static constexpr const char* kTitleName = "districtItemTitle";

  DistrictItem(repository::ApplicationRepository& repository, localdb::District district, int index,
               Actions actions, QWidget* parent = nullptr);

  const localdb::District& district() const { return district_; }
  int index() const { return index_; }
  std::int64_t count() const { return count_; }
  bool countNeeded() const { return countNeeded_; }
  bool isOpen() const { return open_; }
  // With a value the actions take it; without one they flip.
  void setOpen(std::optional<bool> on = std::nullopt);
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
  void confirmMerge();

  repository::ApplicationRepository& repository_;
  localdb::District district_;
  int index_;
  Actions actions_;
  std::int64_t count_ = 0;
  bool countNeeded_ = false;
  bool counting_ = false;
  bool open_ = false;

  QLabel* title_ = nullptr;
  CountPill* badge_ = nullptr;
  QWidget* badgeGap_ = nullptr;
  QWidget* gaps_[4] = {};
  FAnimatedIcon* edit_ = nullptr;
  FAnimatedIcon* merge_ = nullptr;
  FAnimatedIcon* remove_ = nullptr;
  CircleIcon* toggle_ = nullptr;
  QVariantAnimation* slide_ = nullptr;
};

// The districts shown, one new item each every time it is drawn; at most one item has its
// actions open: the one that opened them last.
class FOLVAN_APP_EXPORT DistrictList : public QWidget {
  Q_OBJECT

 public:
  DistrictList(repository::ApplicationRepository& repository, DistrictBloc& bloc, QWidget* parent = nullptr);

  void render(const DistrictState& state);
  QList<DistrictItem*> items() const;
  DistrictItem* itemAt(int index) const;

  // The targets a district can be merged into: every other district, whatever the search.
  static QList<localdb::District> mergeTargets(const DistrictState& state, const localdb::District& source);

 private:
  void opened(DistrictItem* item);
  void chooseTarget(const localdb::District& source);
  void openFiles(const localdb::District& district);

  repository::ApplicationRepository& repository_;
  DistrictBloc& bloc_;
  QScrollArea* scroll_ = nullptr;
  QWidget* column_ = nullptr;
  QPointer<DistrictItem> open_;
};

// The district page's screen: the search field, the list and the add button in a centred
// column at most 700 wide. It draws every state but a rename request, for which it opens the
// rename dialog instead.
class FOLVAN_APP_EXPORT DistrictView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kContentWidth = 700;
  static constexpr const char* kSearchName = "districtSearch";
  static constexpr const char* kAddName = "districtAdd";
  static const QString& title();          // "محلات"
  static const QString& dialogTitle();    // "محله جدید"
  static const QString& deleteMessage();
  static const QString& mergeMessage();
  static const QString& mergeTitle();     // "محله مورد نظر را انتخاب نمایید"

  DistrictView(repository::ApplicationRepository& repository, DistrictBloc& bloc, QWidget* parent = nullptr);

  static int sideMargin(int width);
  DistrictList* list() const { return list_; }
  FSearchBar* searchBar() const { return search_; }
  // The open district dialog (new or rename), if any.
  ModalRoute* dialog() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render(const DistrictState& state);
  void openDialog(std::optional<localdb::District> renamed);
  void relayout();

  DistrictBloc& bloc_;
  QWidget* content_ = nullptr;
  FSearchBar* search_ = nullptr;
  DistrictList* list_ = nullptr;
  CircleIcon* add_ = nullptr;
  QPointer<QWidget> dialog_;  // a ModalRoute
  bool searchBound_ = false;
};

// The page of route "district": a new DistrictBloc, loaded at once, and its view.
class FOLVAN_APP_EXPORT DistrictPage : public QWidget {
  Q_OBJECT

 public:
  explicit DistrictPage(repository::ApplicationRepository& repository, QWidget* parent = nullptr);
  ~DistrictPage() override;

  DistrictBloc& bloc() const { return *bloc_; }
  DistrictView* view() const { return view_; }

 private:
  BlocPtr<DistrictBloc> bloc_;
  DistrictView* view_ = nullptr;
};

}  // namespace app

#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/folvan/folvan_select_bloc.h"

class QScrollArea;

namespace repository {
class ApplicationRepository;
}

namespace app {

class FButton;
class FolvanWall;
class FSearchBar;
class FTabView;
namespace folvan_select {
class FolvanItem;
}

// The page of route "folvan_select": a shelf's candidate binders on a brick wall with boards,
// under four tabs and a search bar; "ثبت فولوان ها در کمد" saves the ticks. After a save the
// page leaves: a pop where it stands over another page of its router, else it closes its
// in-application window (or pops on the desktop window).
class FOLVAN_APP_EXPORT FolvanSelect : public QWidget {
  Q_OBJECT

 public:
  FolvanSelect(repository::ApplicationRepository& repository, const QString& shelvesId, QWidget* parent = nullptr);
  ~FolvanSelect() override;

  FolvanSelectBloc& bloc() const { return *bloc_; }
  FTabView* tabs() const { return tabs_; }
  FSearchBar* searchBar() const { return search_; }
  QScrollArea* binderGrid() const { return scroll_; }
  FolvanWall* wall() const { return wall_; }
  FButton* submitButton() const { return submit_; }
  QList<folvan_select::FolvanItem*> tiles() const { return tiles_; }

  // Takes a page that is done away: a pop where it stands over another page of its router, else
  // (its window's first page) its in-application window closes; on the desktop window a pop.
  static void leavePage(QWidget* page);
  // Side margin of the save button in a wall `width` wide.
  static int submitMargin(int width) { return width > 700 ? (width - 700) / 2 : 0; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void render(const FolvanSelectState& state);
  void layoutWall();
  void leave();

  BlocPtr<FolvanSelectBloc> bloc_;
  FTabView* tabs_ = nullptr;
  FSearchBar* search_ = nullptr;
  QWidget* area_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  FolvanWall* wall_ = nullptr;
  FButton* submit_ = nullptr;
  QList<folvan_select::FolvanItem*> tiles_;
  bool left_ = false;
};

}  // namespace app

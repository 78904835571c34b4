#pragma once

#include <QPointer>
#include <QWidget>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/my_agency/agent/agent_bloc.h"

class QLabel;
class QVBoxLayout;
class QVariantAnimation;

namespace repository {
class ApplicationRepository;
}

namespace app {

class FBackButton;
class FButton;
class FNetworkImage;
class FSearchBar;
class ListCheckBox;
class SettingSwitch;

// The three kinds side by side (agent at the left), the chosen one on a dark blue highlight
// that slides to a newly chosen kind; `unknown` has no segment and its highlight lies outside.
class FOLVAN_APP_EXPORT AgentKindSelector : public QWidget {
  Q_OBJECT

 public:
  static const QColor& highlightColor();  // 0xFF0D47A1

  explicit AgentKindSelector(std::function<void(localdb::AgentType)> onChosen, QWidget* parent = nullptr);

  void setType(localdb::AgentType type);
  localdb::AgentType type() const { return type_; }
  // The segment of a kind, in this widget's coordinates.
  QRectF segmentRect(int code) const;
  // Where the highlight stands now (it may be sliding).
  qreal highlightLeft() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  qreal segmentWidth() const;
  qreal targetLeft() const;

  std::function<void(localdb::AgentType)> onChosen_;
  localdb::AgentType type_ = localdb::AgentType::agent;
  QVariantAnimation* slide_ = nullptr;
  qreal left_ = 0;
  bool placed_ = false;
};

// The editor's pages side by side, only one in view; a move slides them over 400 ms on a linear
// curve, the next page coming in from the left (the pages read right to left).
class FOLVAN_APP_EXPORT AgentPageStrip : public QWidget {
  Q_OBJECT

 public:
  explicit AgentPageStrip(QWidget* parent = nullptr);

  void addPage(QWidget* page);
  int count() const { return int(pages_.size()); }
  // The page moved to (shown at once when not animating).
  int currentIndex() const { return current_; }
  void setCurrentIndex(int index);

  // Off for tests and pictures: a move shows the page at once.
  static bool animate;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  QList<QWidget*> pages_;
  int current_ = 0;
  qreal offset_ = 0;
  QVariantAnimation* slide_ = nullptr;
};

// The agent editor's screen over AgentBloc: the member header, the page heading, the kind and
// rights page and, when adding, the binder and shelf access pages, and the one main button.
class FOLVAN_APP_EXPORT AgentView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kContentWidth = 700;
  static constexpr const char* kSubmitName = "agentSubmit";
  static constexpr const char* kBackName = "agentHeaderBack";
  static constexpr const char* kSelectAllName = "agentSelectAll";
  static constexpr const char* kAccessRowName = "agentAccessRow";
  static constexpr const char* kRightRowName = "agentRightRow";
  static constexpr const char* kAccessEmptyName = "agentAccessEmpty";
  // What an access list with nothing to give says: the agency has no binder, or no shelf.
  static const QString& noFolvansText();
  static const QString& noShelvesText();

  explicit AgentView(AgentBloc& bloc, QWidget* parent = nullptr);

  FButton* submitButton() const { return submit_; }
  AgentKindSelector* kindSelector() const { return kinds_; }
  QList<SettingSwitch*> rightRows() const { return rights_; }
  // The shown page of the page view (0 kind and rights, 1 binders, 2 shelves).
  int shownPage() const;
  QString heading() const;
  // The access page's rows (select all first), of page 1 or 2.
  QList<ListCheckBox*> accessRows(int page) const;
  FSearchBar* accessSearch(int page) const;
  // What the access page says in place of its list; the empty text while it shows rows.
  QString accessEmptyText(int page) const;

  // The main button's press: moves on or saves.
  void press();
  // The back action: true when it moved back a page (the page stays open).
  bool back();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void render(const AgentState& state);
  void build(const AgentState& state);
  QWidget* buildKindPage();
  QWidget* buildAccessPage(int page);
  void fillAccess(int page, const AgentState& state);
  void placeHeader(const AgentState& state);
  void relayout();

  AgentBloc& bloc_;
  QWidget* card_ = nullptr;
  QWidget* header_ = nullptr;
  FNetworkImage* avatar_ = nullptr;
  FNetworkImage* smallAvatar_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* mobile_ = nullptr;
  FBackButton* headerBack_ = nullptr;
  QLabel* heading_ = nullptr;
  AgentPageStrip* pages_ = nullptr;
  AgentKindSelector* kinds_ = nullptr;
  QList<SettingSwitch*> rights_;
  FSearchBar* searches_[2] = {nullptr, nullptr};
  QVBoxLayout* accessLists_[2] = {nullptr, nullptr};
  QLabel* accessEmpty_[2] = {nullptr, nullptr};
  FButton* submit_ = nullptr;
  bool built_ = false;
  // What the access lists show, so that they are rebuilt only when it changes.
  CheckListItems shown_[2];
  bool allShown_[2] = {false, false};
  bool listed_[2] = {false, false};
};

// The page of route "agent": a new AgentBloc loaded with the route's query. It closes when the
// member is saved, when the user may not manage the agency, or when the member to edit is gone.
class FOLVAN_APP_EXPORT AgentPage : public QWidget {
  Q_OBJECT

 public:
  AgentPage(repository::ApplicationRepository& repository, const QString& query, QWidget* parent = nullptr);
  ~AgentPage() override;

  AgentBloc& bloc() const { return *bloc_; }
  AgentView* view() const { return view_; }

 private:
  void leave(const QString& message);

  BlocPtr<AgentBloc> bloc_;
  AgentView* view_ = nullptr;
  bool closing_ = false;
};

}  // namespace app

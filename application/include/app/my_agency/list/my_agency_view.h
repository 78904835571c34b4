#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/common/widget/menu_model.h"
#include "app/my_agency/list/my_agency_bloc.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace repository {
class ApplicationRepository;
}

namespace app {

class FNetworkImage;
class FSearchBar;
class ModalRoute;

// One member: the status stripe (blue active, red inactive) and a rounded box with the
// picture, the name and the kind. A tap on the box reports the member.
class FOLVAN_APP_EXPORT AgentItem : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kName = "agentItem";
  static const QColor& activeColor();    // 0xFF1565C0
  static const QColor& inactiveColor();  // 0xFFC62828

  AgentItem(localdb::User agent, std::function<void(const localdb::User&)> onTap, QWidget* parent = nullptr);

  const localdb::User& agent() const { return agent_; }
  QColor stripeColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  localdb::User agent_;
  std::function<void(const localdb::User&)> onTap_;
  QLabel* name_ = nullptr;
  QLabel* kind_ = nullptr;
};

// A column title of the members list: the title, and an arrow up or down while its column's
// ordering is in force.
class FOLVAN_APP_EXPORT OrderTitle : public QAbstractButton {
  Q_OBJECT

 public:
  OrderTitle(const QString& title, std::int64_t ascending, QWidget* parent = nullptr);
  void setOrder(std::int64_t order);
  // "up", "down" or "" for none.
  QString arrow() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::int64_t ascending_;
  std::int64_t order_ = -1;
};

// The agency members screen over MyAgencyBloc: the new-member button, the search field, the
// ordering header and the members; the new-member dialog and each member's menu with its
// actions (status, editor, report, files, devices, binder and shelf access, removal).
class FOLVAN_APP_EXPORT MyAgencyView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kContentWidth = 700;
  static constexpr const char* kNewName = "myAgencyNew";
  static constexpr const char* kSearchName = "myAgencySearch";
  static constexpr const char* kNameTitle = "myAgencyNameTitle";
  static constexpr const char* kKindTitle = "myAgencyKindTitle";
  // The menu's positions.
  enum MenuEntry { status = 0, edit, report, files, devices, folvanAccess, shelvesAccess, remove };
  static const QString& viceFolvanMessage();   // "معاون به صورت پیش فرض به همه فولوان ها دسترسی دارد"
  static const QString& viceShelvesMessage();  // "معاون به صورت پیش فرض به همه کمد ها دسترسی دارد"
  // What an empty list says: an agency with no member yet, a search that found none.
  static constexpr const char* kEmptyName = "myAgencyEmpty";
  static const QString& noMembersText();
  static const QString& noneFoundText();

  MyAgencyView(repository::ApplicationRepository& repository, MyAgencyBloc& bloc, QWidget* parent = nullptr);

  QList<AgentItem*> items() const;
  FSearchBar* searchBar() const { return search_; }
  OrderTitle* nameTitle() const { return nameTitle_; }
  OrderTitle* kindTitle() const { return kindTitle_; }

  // What the listener opens; public for the pictures and the tests.
  QPointer<ModalRoute> openNewAgent();
  // The menu's rows for a member, in position order.
  static QList<MenuModel> menuItems(const localdb::User& agent);
  QPointer<ModalRoute> showMenu();
  // Runs a menu entry on the member selected when the menu opened (by local id).
  void act(int entry, std::int64_t agentId);
  QPointer<ModalRoute> showFolvanAccess(std::int64_t agentId);
  QPointer<ModalRoute> showShelvesAccess(std::int64_t agentId);
  QPointer<ModalRoute> confirmRemove();
  // "غیر فعال" and "فعال" ask first, as removing does: a member made inactive is signed out.
  QPointer<ModalRoute> confirmStatus(std::int64_t agentId);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render(const MyAgencyState& state);
  void relayout();
  // The member with that local id as the state holds it now.
  std::optional<localdb::User> agentOf(std::int64_t id) const;
  void openEditor(const localdb::User& agent, bool editing);

  repository::ApplicationRepository& repository_;
  MyAgencyBloc& bloc_;
  QWidget* card_ = nullptr;
  FSearchBar* search_ = nullptr;
  OrderTitle* nameTitle_ = nullptr;
  OrderTitle* kindTitle_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  QLabel* empty_ = nullptr;
};

// The page of route "my_agency": a new MyAgencyBloc, loaded at once. A user below manager
// level gets the refusal and the page closes.
class FOLVAN_APP_EXPORT MyAgencyPage : public QWidget {
  Q_OBJECT

 public:
  static const QString& title();  // "بنگاه من"

  explicit MyAgencyPage(repository::ApplicationRepository& repository, QWidget* parent = nullptr);
  ~MyAgencyPage() override;

  MyAgencyBloc& bloc() const { return *bloc_; }
  MyAgencyView* view() const { return view_; }

 private:
  void refuse();

  BlocPtr<MyAgencyBloc> bloc_;
  MyAgencyView* view_ = nullptr;
  bool closing_ = false;
};

}  // namespace app

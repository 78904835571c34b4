#pragma once

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "app/app/bloc.h"
#include "app/navigation/router.h"
#include "app/common/common_export.h"
#include "app/main/main_bloc.h"

class QLabel;
class QScrollArea;
class QVariantAnimation;

namespace localdb {
class UserModel;
struct Settings;
struct User;
}  // namespace localdb

namespace repository {
class ApplicationRepository;
}

namespace app {

class BadgedIcon;
class BadgedView;
class Door;
class FabMenu;
class FNetworkImage;
class FScaffold;
class LottieView;
class ModalRoute;
class OldFileIndicator;
class ShelfWall;

// One row of the main drawer's menu.
struct FOLVAN_APP_EXPORT MainDrawerItem {
  QString title;
  QString icon;
  int id = 0;
};

// The menu a user gets: manager-level users the agency's pages too; "خروج از حساب کاربری"
// for everyone but a user below manager level on a locked device.
FOLVAN_APP_EXPORT std::vector<MainDrawerItem> mainDrawerItems(const localdb::UserModel& user);
// Under the user's name: "حساب شخصی" for a personal account, else the agent type's label.
FOLVAN_APP_EXPORT QString mainDrawerSubtitle(const localdb::User& user);

// The side drawer of the main screen: the logo, the day/night switch, the name and version,
// the add-account button, the profile row and the menu. It only reports the chosen item's id
// (-1 for the profile row).
class FOLVAN_APP_EXPORT MainDrawer : public QWidget {
  Q_OBJECT

 public:
  MainDrawer(repository::ApplicationRepository& repository, std::function<void()> onThemeToggle,
             std::function<void(int)> onItem, QWidget* parent = nullptr);

  // Reads the user anew and rebuilds the rows.
  void rebuild();
  // Takes the colours of the current mode in place: what the drawer shows stays where it is,
  // open or not, after a switch of day and night.
  void restyle();
  void setThemeChanging(bool changing);
  QWidget* themeSwitch() const { return _switch; }
  // The file the switch shows now.
  QString switchPicture() const;
  QSize sizeHint() const override { return QSize(kWidth, 600); }
  QScrollArea* scrollArea() const { return _scroll; }

  static constexpr int kWidth = 350;
  static constexpr const char* switchName = "mainDayNightSwitch";
  static constexpr const char* addAccountName = "mainAddAccount";
  static constexpr const char* profileName = "mainDrawerProfile";

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fitLogo();

  repository::ApplicationRepository& _repository;
  std::function<void()> _onThemeToggle;
  std::function<void(int)> _onItem;
  bool _themeChanging = false;
  QScrollArea* _scroll = nullptr;
  QWidget* _list = nullptr;
  QLabel* _logo = nullptr;
  QWidget* _switch = nullptr;
  LottieView* _switchPicture = nullptr;
  // The texts and the palette colour each is written in.
  std::vector<std::pair<QPointer<QLabel>, const QColor*>> _texts;
};

// The bar across the top of the main screen: the user's avatar, which opens the drawer, and
// the conversations, rents falling due, colleagues and notes buttons with their counts.
class FOLVAN_APP_EXPORT MainActionBar : public QWidget {
  Q_OBJECT

 public:
  enum Slot { chats = 0, rentDue = 1, colleagues = 2, notes = 3 };

  MainActionBar(std::function<void()> onMenu, std::function<void(int)> onSlot, QWidget* parent = nullptr);
  void render(const MainState& state);
  BadgedView* slotView(int slot) const { return _slots[static_cast<std::size_t>(slot)]; }

  static constexpr int kHeight = 55;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _image;
  FNetworkImage* _avatar;
  std::vector<BadgedView*> _slots;
};

// The body of the main screen: the page frame with the wall, the bar, the quick menu and the
// drawer, and the circular day/night transition over it.
class FOLVAN_APP_EXPORT MainBody : public QWidget {
  Q_OBJECT

 public:
  MainBody(MainBloc& bloc, repository::ApplicationRepository& repository, QWidget* parent = nullptr);

  void render(const MainState& state);
  // The drawer's day/night switch: ignored while a change runs.
  void changeTheme();
  bool isThemeChanging() const { return _underLayer || _overLayer; }
  // Carries out a drawer item (-1 the profile row); closes the drawer first.
  void onDrawerClicked(int id);
  void onBarSlot(int slot);

  FScaffold* frame() const { return _frame; }
  MainDrawer* drawer() const { return _drawer; }
  MainActionBar* actionBar() const { return _bar; }
  ShelfWall* wall() const { return _wall; }
  FabMenu* quickMenu() const { return _fab; }
  // The old-file tab while it is shown.
  OldFileIndicator* oldFiles() const;

  static constexpr int kThemeWaitMs = 200;
  static constexpr int kThemeAnimationMs = 400;
  // The circle's largest radius: to the farther of the two bottom corners.
  static qreal maxRadius(QPointF centre, QSizeF screen);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class ThemeOverlay;
  void layoutContent();
  QPointF switchCentre() const;
  void applyCircle(qreal value);
  void finishTheme(bool toNight);
  void open(const QString& title, const QString& route, const QString& icon, const QueryParams& query,
            std::function<void()> onClose, bool alwaysPush = false);
  void openNewFile(int pageType);
  void addShelves();
  void search(const QString& text);
  void openChannel();
  void goToChannel();
  void myFiles();
  void logout();
  void colleagues();

  MainBloc& _bloc;
  repository::ApplicationRepository& _repository;
  MainState _state;
  FScaffold* _frame;
  QWidget* _content;
  ShelfWall* _wall;
  MainActionBar* _bar;
  MainDrawer* _drawer;
  FabMenu* _fab = nullptr;
  QPointer<OldFileIndicator> _oldFiles;
  QWidget* _overlay;
  QVariantAnimation* _animation;
  QPixmap _screenshot;
  bool _underLayer = false;
  bool _overLayer = false;
  bool _circleClip = false;
  qreal _value = 0;
  bool _taskbarShown = false;
};

// The home page (route "main"): the state holder, the body and, with `openDoor`, the door
// that slides away as the screen opens. The application lock and the shelf access dialog
// open over it when the state asks for them.
class FOLVAN_APP_EXPORT Main : public QWidget {
  Q_OBJECT

 public:
  Main(repository::ApplicationRepository& repository, bool openDoor, QWidget* parent = nullptr);
  ~Main() override;

  MainBloc& bloc() const { return *_bloc; }
  MainBody* body() const { return _body; }
  Door* door() const { return _door; }

  // The application lock while it is shown.
  QWidget* lock() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void onState(const MainState& state);
  void unlock(const localdb::Settings& settings, const std::optional<localdb::UserModel>& user);
  void access(const MainState& state);
  void confirmExit();

  repository::ApplicationRepository& _repository;
  BlocPtr<MainBloc> _bloc;
  MainBody* _body;
  Door* _door = nullptr;
  QPointer<ModalRoute> _lock;
};

}  // namespace app

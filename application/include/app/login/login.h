#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/common/widget/number_input_row.h"
#include "app/login/login_bloc.h"

class QLabel;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class QVariantAnimation;

namespace repository {
class ApplicationRepository;
}

namespace app {

class FButton;
class LoginView;

// The sign-in page (route "login", or in place of the splash screen). It makes its state
// holder, starts it with the add-account flag and closes it when the page goes away.
class FOLVAN_APP_EXPORT Login : public QWidget {
  Q_OBJECT

 public:
  // Over the root repository of the interface it is shown in.
  explicit Login(bool addAccount = false, QWidget* parent = nullptr);
  Login(repository::ApplicationRepository& repository, bool addAccount, QWidget* parent = nullptr);
  ~Login() override;

  LoginBloc& bloc() const { return *bloc_; }
  // Gone once sign-in is over and something else stands in its place.
  LoginView* view() const { return view_; }

 private:
  void finish(const LoginState& state);

  repository::ApplicationRepository& repository_;
  BlocPtr<LoginBloc> bloc_;
  QPointer<LoginView> view_;
  QPointer<QWidget> frame_;
  bool finished_ = false;
};

// The frosted frame of the three panels: 600 wide, top corners rounded, the blurred and
// tinted background behind a half-clear card holding the content.
class FOLVAN_APP_EXPORT LoginContainer : public QWidget {
  Q_OBJECT

 public:
  // `backdrop` gives the blurred picture of the window behind the panels and where this
  // frame lies on it.
  LoginContainer(QWidget* content, std::function<QImage()> backdrop, QWidget* parent = nullptr);

  static constexpr int width = 600;
  static constexpr int radius = 25;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<QImage()> backdrop_;
};

// The resend link with its own count-down: idle at 60; a click while idle asks for a new code
// and shows 59 at once, then one less every tick down to 0, and one tick later it is idle
// again.
class FOLVAN_APP_EXPORT LoginResend : public QWidget {
  Q_OBJECT

 public:
  explicit LoginResend(std::function<bool()> onResend, QWidget* parent = nullptr);

  int counter() const { return counter_; }
  QString label() const;
  // One second; tests make it shorter.
  void setTickMs(int ms);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void tick();

  std::function<bool()> onResend_;
  QTimer* timer_;
  int counter_ = 60;
};

// The sign-in screen: the logo over the line pattern, and the mobile panel, the code panel
// and the account list sliding up from the bottom as the state says; once sign-in is over,
// the first full download in its place or the main screen.
class FOLVAN_APP_EXPORT LoginView : public QWidget {
  Q_OBJECT

 public:
  LoginView(LoginBloc& bloc, repository::ApplicationRepository& repository, QWidget* parent = nullptr);
  ~LoginView() override;

  // Where the panels' bottom edges stand, shown and hidden, and how long they take.
  struct Slide {
    int shown;
    int hidden;
    int ms;
  };
  static constexpr Slide mobileSlide{-10, -600, 300};
  static constexpr Slide codeSlide{-10, -700, 300};
  static constexpr Slide listSlide{-10, -500, 250};
  // The account list's height: as tall as its title, rows and buttons (`content`), at most 580
  // and at most `room`, the height the logo leaves free; the rows scroll in what is left.
  static int accountListHeight(int content, int room);
  // The room under the logo for a window `height` high and a logo `logoHeight` high: the logo
  // keeps a margin above and below it.
  static int roomUnderLogo(int height, int logoHeight);
  // The first line of a membership row by its role.
  static QString membershipTitle(const std::optional<std::int64_t>& type);

  // Off for tests and pictures: the panels stand where they belong at once.
  static bool animate;

  QWidget* mobilePanel() const { return mobilePanel_; }
  QWidget* codePanel() const { return codePanel_; }
  QWidget* accountList() const { return listPanel_; }
  NumberInputState* mobileInput() const { return mobileInput_; }
  NumberInputState* codeInput() const { return codeInput_; }
  LoginResend* resend() const { return resend_; }
  // The blurred picture of the ground and pattern, made once per size and mode.
  QImage backdrop() const;
  // Where the logo stands: in the middle of the window, or in the middle of the room above the
  // panel shown when that panel would cover it.
  QRect logoRect() const;
  QScrollArea* accountScroll() const { return accountScroll_; }
  // A row of the account list was chosen and its login has not failed.
  bool loginAsked() const { return loginAsked_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Panel;
  void buildMobilePanel();
  void buildCodePanel();
  void buildAccountList();
  void render(const LoginState& state);
  void renderRows(const LoginState& state);
  void slide(Panel& panel, bool shown);
  void place(Panel& panel);
  void paintBackground(QPainter& painter, const QSize& size) const;
  void refreshPictures() const;
  int panelHeight(const Panel& panel) const;
  int logoTarget() const;
  void moveLogo();

  LoginBloc& bloc_;
  repository::ApplicationRepository& repository_;

  QWidget* mobilePanel_ = nullptr;
  QWidget* codePanel_ = nullptr;
  QWidget* listPanel_ = nullptr;
  std::vector<Panel> panels_;

  QPointer<NumberInputState> mobileInput_;
  QPointer<NumberInputState> codeInput_;
  NumberInputRow* mobileRow_ = nullptr;
  NumberInputRow* codeRow_ = nullptr;
  FButton* requestButton_ = nullptr;
  FButton* mobileBack_ = nullptr;
  QLabel* codeTitle_ = nullptr;
  FButton* loginButton_ = nullptr;
  LoginResend* resend_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  QScrollArea* accountScroll_ = nullptr;
  QVBoxLayout* accountColumn_ = nullptr;
  QVariantAnimation* logoMotion_ = nullptr;
  int logoTop_ = -1;  // -1: not placed yet
  FButton* listBack_ = nullptr;

  std::optional<QString> shownMobile_;
  std::optional<QString> shownCode_;
  std::optional<std::vector<api::Account>> shownAccounts_;
  std::optional<std::vector<api::Agent>> shownAgents_;
  bool rowsBuilt_ = false;
  bool loginAsked_ = false;
  std::uint32_t shownRefocus_ = 0;

  mutable QImage plain_;
  mutable QImage backdrop_;
  QImage logo_;
};

}  // namespace app

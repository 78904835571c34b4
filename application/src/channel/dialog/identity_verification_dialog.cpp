/*
 * Asks for a national code, has the account repository check it against the user's mobile number,
 * and then shows a success page. The dialog's body is built from a shared State, so each step
 * changes that state and calls rebuild() instead of altering widgets. A press on the button sends
 * the code; result 1 leads to the second page, where the same button closes the dialog and runs
 * onDone. The State is held by the callbacks too, so an answer that arrives after the dialog has
 * gone still finds it.
 */
#include "app/channel/dialog/identity_verification_dialog.h"

#include <QCoreApplication>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include "app/common/dialog/base_dialog.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_input_view.h"
#include "app/common/widget/info_container.h"
#include "app/common/widget/text_label.h"
#include "common/dialog/frame_parts.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"

namespace app {

// Everything that must survive a rebuild of the body. page is 0 for the form and 1 for the success
// page, matching the order in which the pages are added to the stack. repository is a plain
// pointer, so the repository has to outlive the callbacks that use it.
struct IdentityVerificationDialog::State {
  repository::ApplicationRepository* repository = nullptr;
  std::function<void()> onDone;
  QString mobile;
  QString nationalCode;
  bool loading = false;
  int page = 0;
};

const QString& IdentityVerificationDialog::noMatchMessage() {
  static const QString text = QStringLiteral("کد ملی وارد شده با شماره همراه مطابقت ندارد.");
  return text;
}

const QString& IdentityVerificationDialog::successMessage() {
  static const QString text = QStringLiteral("احراز هویت شما با موفقیت انجام شد.");
  return text;
}

// A user without a mobile number gives an empty string, which is displayed and sent like any
// other. onDone may be empty; it is tested before the call.
IdentityVerificationDialog::IdentityVerificationDialog(repository::ApplicationRepository& repository,
                                                       std::function<void()> onDone, localdb::UserModel user)
    : state_(std::make_shared<State>()) {
  state_->repository = &repository;
  state_->onDone = std::move(onDone);
  state_->mobile = QString::fromStdString(user.user.mobile.value_or(std::string()));
}

namespace {

QWidget* identityFirstPage(const std::shared_ptr<IdentityVerificationDialog::State>& state);

}  // namespace

// The builder holds its own reference to the state, so this object may be destroyed while the
// dialog is open. Calling show() again on the same object continues with the same state, including
// the page reached and the code typed.
QPointer<ModalRoute> IdentityVerificationDialog::show(QWidget* context) const {
  const std::shared_ptr<State> state = state_;
  DialogInfo info;
  info.width = 550;
  info.title = QStringLiteral("احراز هویت");
  info.icon = QStringLiteral("account-check");
  info.builder = [state](QWidget* parent, const std::function<void()>& rebuild) -> QWidget* {
    auto* body = new QWidget(parent);
    body->setFixedHeight(380);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(15, 10, 15, 10);
    column->setSpacing(0);

    // The user cannot swipe between the pages: only the button moves on.
    auto* pages = new QStackedWidget(body);
    pages->setObjectName(QLatin1String(pagesName));
    // Both pages are added on every build, even when only one is needed, so that state->page can
    // serve directly as the stack index.
    pages->addWidget(identityFirstPage(state));
    auto* done = new QWidget(pages);
    auto* doneColumn = new QVBoxLayout(done);
    doneColumn->addStretch(1);
    doneColumn->addWidget(new frame::IconView(QStringLiteral("check-circle"), 120, [] { return FColors::accent; }, done),
                          0, Qt::AlignHCenter);
    doneColumn->addSpacing(30);
    QLabel* doneText = textLabel(successMessage(), 18, FColors::secondaryTextColor, done, QFont::Bold);
    doneText->setAlignment(Qt::AlignCenter);
    doneColumn->addWidget(doneText);
    doneColumn->addStretch(1);
    pages->addWidget(done);
    pages->setCurrentIndex(state->page);
    column->addWidget(pages, 1);

    column->addSpacing(10);
    // loading is tested before page, so the waiting text wins while a request is running.
    auto* button = new FButton(state->loading     ? QStringLiteral("لطفا منتظر بمانید ...")
                               : state->page != 0 ? QStringLiteral("خُب!")
                                                  : QStringLiteral("بررسی"));
    button->setObjectName(QLatin1String(buttonName));
    button->setBoxSize(0, 65);
    button->setCornerRadius(22.5);
    button->setEnabled(!state->loading);
    // One action serves both pages: on the success page it closes the dialog, on the form it sends
    // the code.
    button->setTapAction([state, rebuild, button] {
      if (state->loading) return;
      if (state->page != 0) {
        // Closing comes first, so onDone runs with this dialog already on its way out and can open
        // something else.
        BaseDialog::close(button);
        if (state->onDone) state->onDone();
        return;
      }
      // Looked up before rebuild(), which may replace the body and this button with it; after that
      // the button is no longer a sound way to find the route.
      const QPointer<ModalRoute> route = ModalRoute::of(button);
      // Set before the rebuild so that the new button comes up disabled with the waiting text,
      // which prevents a second request.
      state->loading = true;
      rebuild();
      auto task = state->repository->accountRepository().setNationalCode(state->mobile.toStdString(),
                                                                         state->nationalCode.toStdString());
      // The application is the context, not the button or route, so the answer is handled even if
      // the dialog has closed, and loading is cleared in either case. A result other than 0 or 1
      // just makes the form usable again, without a message.
      QCoro::connect(std::move(task), QCoreApplication::instance(), [state, rebuild, route](int result) {
        state->loading = false;
        // The pointer is null once the route has been deleted; isClosing() covers the time in
        // which it is leaving but still exists. Neither a rebuild nor a message should follow
        // then.
        if (!route || route->isClosing()) return;
        rebuild();
        if (result == 1) {
          // With the route as context, the timer's callback is dropped if the route is deleted
          // within the 200 ms, so rebuild isn't called for a dialog that has gone.
          QTimer::singleShot(200, route, [state, rebuild] {
            state->page = 1;
            rebuild();
          });
        } else if (result == 0) {
          Utility::showSnack(noMatchMessage(), true);
        }
      });
    });
    column->addSpacing(10);
    column->addWidget(button);
    column->addSpacing(10);
    return body;
  };
  return BaseDialog(info).show(context);
}

namespace {

// Builds the form from the state. The page has no parent at first; adding it to the stack gives it
// one, and the layout does the same for the widgets created here without a parent.
QWidget* identityFirstPage(const std::shared_ptr<IdentityVerificationDialog::State>& state) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  QLabel* intro = textLabel(QStringLiteral("برای استفاده از ویژگی کانال در فولوان لطفا کد ملی مرتبط با شماره همراه را "
                                           "جهت احراز هویت وارد نمایید."),
                            18, FColors::secondaryTextColor, page);
  intro->setWordWrap(true);
  intro->setAlignment(Qt::AlignCenter);
  column->addWidget(intro);
  column->addStretch(1);
  QLabel* label = textLabel(QStringLiteral("تلفنی که با آن در فولوان وارد شدید"), 16, FColors::secondaryTextColor, page);
  column->addWidget(label);
  column->addWidget(new InfoContainer(state->mobile, QMargins(10, 10, 10, 10)));
  column->addStretch(1);
  auto* input = new FInputView2(QStringLiteral("کد ملی"));
  input->setObjectName(QLatin1String(IdentityVerificationDialog::codeName));
  input->setTextAlignment(Qt::AlignCenter);
  input->setCornerRadius(25);
  input->setFontSize(20);
  // Puts back what was typed before the last rebuild; without it the field would go blank as soon
  // as the button is pressed. It precedes setChangeAction, so refilling can't trigger that action.
  input->setText(state->nationalCode);
  // Each edit goes straight to the state, which is where the button's action reads the code; the
  // input widget itself is never asked for it.
  input->setChangeAction([state](const QString& typed) { state->nationalCode = typed; });
  column->addWidget(input);
  return page;
}

}  // namespace

}  // namespace app

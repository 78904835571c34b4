/*
 * Shows the dialog that adds a contact or edits an opened one and sends the result to the
 * repository. The constructor stores its arguments in a shared State; show fills the text values
 * there, and each change in a box is written back, so the body can be rebuilt without losing
 * input. Submit checks the first mobile, marks the state as loading, rebuilds the body and starts
 * either an edit or a save. A saved contact closes the dialog and reaches the callback; a failed
 * request gives the button back.
 */
#include "app/contact/contact_create_dialog.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include "app/common/dialog/base_dialog.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/decimal_formatter.h"
#include "app/common/util/utility.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_input_view.h"
#include "api/contact_api.h"
#include "local_database/util/util.h"
#include "repository/application_repository.h"
#include "repository/contact_repository.h"

namespace app {

// Shared by the builder, the submit action and the request's continuation, so a
// ContactCreateDialog made on the stack may go while its dialog is still open. The strings follow
// the boxes; contact stays as it was opened, because an edit sends both versions.
struct ContactCreateDialog::State {
  std::optional<localdb::Contact> contact;
  Callback callback;
  bool showJob = true;
  bool isLoading = false;
  QString name, job, mobile, mobile2, address;
};

namespace {

const QString kWait = QStringLiteral("لطفا منتظر بمانید ...");
const QString kSubmit = QStringLiteral("ثبت");

QString text(const std::optional<std::string>& value) { return QString::fromStdString(value.value_or(std::string())); }

// The contact as it was opened; its landlines are not in the dialog and go as the server holds them.
api::ContactFields contactFieldsOf(const localdb::Contact& c) {
  const auto v = [](const std::optional<std::string>& value) { return value.value_or(std::string()); };
  // Filled by position: the order here has to follow that of ContactFields, or values land in the
  // wrong field without a compile error.
  return {v(c.fullName), v(c.mobile), v(c.mobile2), v(c.phone), v(c.phone2), v(c.address), v(c.job)};
}

// What the dialog's fields hold, over the opened contact's landlines.
api::ContactFields contactEditedFields(const ContactCreateDialog::State& state) {
  // Dereferenced without a check, so a contact must be present; submit calls this only after
  // finding a server id in one.
  api::ContactFields fields = contactFieldsOf(*state.contact);
  fields.nameFamily = state.name.toStdString();
  fields.mobile1 = state.mobile.toStdString();
  fields.mobile2 = state.mobile2.toStdString();
  fields.address = state.address.toStdString();
  // Without a job box the opened contact's job is sent unchanged.
  if (state.showJob) fields.job = state.job.toStdString();
  return fields;
}

// Text that is already clean is returned as it came, with its cursor and selection. Otherwise the
// filtered text replaces it and the cursor goes to the end.
TextEditingValue numberOnly(const TextEditingValue&, const TextEditingValue& next) {
  const QString kept = ContactCreateDialog::keepNumber(next.text);
  if (kept == next.text) return next;
  return TextEditingValue::collapsedAt(kept, int(kept.size()));
}

}  // namespace

const QString& ContactCreateDialog::addedMessage() {
  static const QString text = QStringLiteral("مخاطب با موفقیت ثبت شد.");
  return text;
}

const QString& ContactCreateDialog::editedMessage() {
  static const QString text = QStringLiteral("تغییرات مخاطب ثبت شد.");
  return text;
}

const QString& ContactCreateDialog::mobileRequired() {
  static const QString message = QStringLiteral("وارد کردن تلفن همراه 1 ضروری است!");
  return message;
}

// Joins the runs that look like numbers and drops what lies between them: "09a12" gives "0912",
// "--5" gives "-5", and "0912-333" is kept whole as "0912" followed by "-333".
QString ContactCreateDialog::keepNumber(const QString& typed) {
  static const QRegularExpression number(QStringLiteral(R"([+-]?((\d+(\.\d*)?)|(\.\d+)))"));
  // Persian and Arabic-Indic digits are digits to whoever types them: made ASCII first, so the
  // pattern keeps them.
  const QString ascii = QString::fromStdString(localdb::Util::fixNumbers(typed.toStdString()));
  QString kept;
  auto it = number.globalMatch(ascii);
  while (it.hasNext()) {
    const QString run = it.next().captured(0);
    // \d of the pattern is ASCII only.
    bool ok = true;
    for (const QChar c : run)
      if (c.isDigit() && (c < QLatin1Char('0') || c > QLatin1Char('9'))) ok = false;
    if (ok) kept += run;
  }
  // A sign typed last starts the next run ("0912-" on the way to "0912-333"): it stays.
  if (!ascii.isEmpty() && (ascii.back() == QLatin1Char('-') || ascii.back() == QLatin1Char('+')) && !kept.endsWith(ascii.back()))
    kept += ascii.back();
  return kept;
}

ContactCreateDialog::ContactCreateDialog(repository::ApplicationRepository& repository,
                                         std::optional<localdb::Contact> contact, Callback callback, bool showJob)
    : repository_(repository), state_(std::make_shared<State>()) {
  state_->contact = std::move(contact);
  state_->callback = std::move(callback);
  state_->showJob = showJob;
}

QPointer<ModalRoute> ContactCreateDialog::show(QWidget* context) const {
  const std::shared_ptr<State> state = state_;
  if (const auto& c = state->contact) {
    // Each show starts from the opened contact's values, with an absent one as empty text.
    state->name = text(c->fullName);
    state->job = text(c->job);
    state->mobile = text(c->mobile);
    state->mobile2 = text(c->mobile2);
    state->address = text(c->address);
  }
  repository::ApplicationRepository* repository = &repository_;
  DialogInfo info;
  info.width = 550;
  info.title = state->contact ? QStringLiteral("ویرایش مخاطب") : QStringLiteral("افزودن مخاطب جدید");
  info.icon = state->contact ? QStringLiteral("account-edit") : QStringLiteral("account-plus");
  // Runs again on every rebuild, so whatever must survive one is kept in the state and not in the
  // widgets.
  info.builder = [state, repository](QWidget* parent, const std::function<void()>& rebuild) -> QWidget* {
    auto* body = new QWidget(parent);
    body->setObjectName(QStringLiteral("contactCreateBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto field = [&](const QString& hint, const char* name, QString& value, bool number) {
      auto* input = new FInputView2(hint);
      input->setObjectName(QLatin1String(name));
      input->setTextAlignment(Qt::AlignCenter);
      if (number) {
        input->setKeyboard(KeyboardType::phone);
        input->setInputFormatters({numberOnly});
      }
      // Set before the change action is attached, so this first fill is not taken for typing.
      input->setText(value);
      // The address of the string inside the State, which is still there after this helper's
      // reference parameter is gone.
      QString* kept = &value;
      input->setChangeAction([kept](const QString& typed) { *kept = typed; });
      column->addWidget(input);
    };
    field(QStringLiteral("نام و نام خانوادگی"), kNameName, state->name, false);
    if (state->showJob) field(QStringLiteral("شغل"), kJobName, state->job, false);
    field(QStringLiteral("شماره همراه 1"), kMobileName, state->mobile, true);
    field(QStringLiteral("شماره همراه 2"), kMobile2Name, state->mobile2, true);
    field(QStringLiteral("آدرس"), kAddressName, state->address, false);
    column->addSpacing(12);  // 20 with the spacing
    auto* submit = new FButton(state->isLoading ? kWait : kSubmit);
    submit->setObjectName(QLatin1String(kSubmitName));
    submit->setBoxSize(0, 45);
    submit->setEnabled(!state->isLoading);
    submit->setTapAction([state, repository, rebuild, submit] {
      if (state->isLoading) return;
      // The only check made here: the other boxes may be empty.
      if (state->mobile.isEmpty()) {
        Utility::showSnack(mobileRequired());
        return;
      }
      // The dialog, not this body: the rebuild below replaces the body.
      QPointer<ModalRoute> route = ModalRoute::of(submit);
      state->isLoading = true;
      rebuild();
      const auto& c = state->contact;
      std::optional<std::string> serverId;
      // The server id decides between edit and save, so an opened contact without one is saved as
      // a new contact.
      if (c && c->serverId) serverId = c->serverId;
      auto task = serverId ? repository->contactRepository().edit(*serverId, contactFieldsOf(*c), contactEditedFields(*state))
                           : repository->contactRepository().save(
                                 state->address.toStdString(), state->name.toStdString(), state->job.toStdString(),
                                 state->mobile.toStdString(), state->mobile2.toStdString(), std::string(),
                                 std::string(), std::nullopt);
      const bool editing = serverId.has_value();
      // Tied to the application object and not to the dialog: if the user closes the dialog while
      // the request runs, the message and the callback still follow.
      QCoro::connect(std::move(task), QCoreApplication::instance(),
                     [state, rebuild, route, editing](const std::optional<localdb::Contact>& saved) {
                       // The route may be destroyed or on its way out by now; it is then neither
                       // rebuilt nor popped.
                       const bool open = route && !route->isClosing();
                       if (!saved) {
                         // The dialog stays with what was typed, and the button works again for
                         // another try.
                         state->isLoading = false;
                         if (open) rebuild();
                         return;
                       }
                       if (open) route->pop();
                       // The dialog closes on a save: its words say what was done.
                       Utility::showSnack(editing ? editedMessage() : addedMessage());
                       if (state->callback) state->callback(*saved);
                     });
    });
    column->addWidget(submit);
    return body;
  };
  return BaseDialog(info).show(context);
}

}  // namespace app

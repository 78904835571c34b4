/*
 * Builds the search dialog and carries out its actions. One shared state object holds the chosen
 * kind of code, the typed text, the user and the opener; the closures capture it, so these values
 * last while the dialog's body is thrown away and built again. Showing the dialog resets that
 * state, and the builder then makes each body from it. The find button and the field's submit both
 * store the text and run the search, which ends in a notice or in a page pushed over the opener.
 */
#include "app/advanced_search/advanced_search_dialog.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "app/advanced_search/code_search.h"
#include "app/app/app.h"
#include "app/common/dialog/base_dialog.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_input_view.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"

namespace app {

// Owned jointly by the dialog object and the closures of its body, so it lasts as long as either.
// The two widgets belong to others and are held as QPointer, which turns null when they are
// destroyed.
struct AdvancedSearchDialog::State {
  repository::ApplicationRepository* repository = nullptr;
  SearchType searchType = SearchType::autoCode;
  QString text;
  std::optional<localdb::UserModel> user;
  // The page the dialog was opened over: the pages it finds open on its router.
  QPointer<QWidget> opener;
  // The field of the body shown now.
  QPointer<FInputView2> field;
};

namespace {

using StatePtr = std::shared_ptr<AdvancedSearchDialog::State>;

// Falls back to the navigation context when the opener was destroyed meanwhile or was null from
// the start. Callers still test the result for null.
QWidget* openerOf(const StatePtr& state) {
  return state->opener ? state->opener.data() : static_cast<QWidget*>(Utility::navigationContext());
}

// Runs the search of the chosen kind; the page found opens over the dialog's opener.
void runSearch(const StatePtr& state) {
  QWidget* opener = openerOf(state);
  // A repository given to the constructor wins; else it is looked up from the opener at each
  // search.
  repository::ApplicationRepository* repository = state->repository ? state->repository : App::repositoryOf(opener);
  const auto kind = state->searchType == AdvancedSearchDialog::SearchType::autoCode ? CodeSearch::Kind::autoCode
                                                                                      : CodeSearch::Kind::manualCode;
  const auto found = CodeSearch::find(kind, state->text, repository);
  // The variant holds either a notice or a target. After a notice nothing is pushed, and the typed
  // text stays for another try.
  if (const QString* notice = std::get_if<QString>(&found)) {
    Utility::showSnack(*notice);
    return;
  }
  const auto& target = std::get<CodeSearch::Target>(found);
  if (opener) Utility::pushPage(opener, target.route, target.params);
}

// The filter editor with no filter, free to change the trade, opening its own results.
QString filterQuery() {
  // Each inner pair starts with a string, so the list becomes an object, and the ordered type
  // keeps the keys as written: {"filters":[],"can_change_trade":true,"return_results":false}.
  const nlohmann::ordered_json model{
      {"filters", nlohmann::ordered_json::array()}, {"can_change_trade", true}, {"return_results", false}};
  return QString::fromStdString(model.dump());
}

}  // namespace

AdvancedSearchDialog::AdvancedSearchDialog(repository::ApplicationRepository* repository)
    : state_(std::make_shared<State>()) {
  state_->repository = repository;
}

AdvancedSearchDialog::SearchType AdvancedSearchDialog::searchType() const { return state_->searchType; }
QString AdvancedSearchDialog::text() const { return state_->text; }

QPointer<ModalRoute> AdvancedSearchDialog::show(QWidget* context) {
  // The closures below capture this copy instead of `this`, so they do not depend on the dialog
  // object outliving the call.
  const StatePtr state = state_;
  // The same object can be shown again: without the reset it would start with the former kind,
  // text and user.
  state->searchType = SearchType::autoCode;
  state->text.clear();
  state->user.reset();
  state->opener = context;
  repository::ApplicationRepository* repository = state->repository ? state->repository : App::repositoryOf(context);
  // Read once per showing, so a rebuild does not change whether the advanced button appears.
  // Without a repository the user stays empty and the button is left out.
  if (repository) state->user = repository->accountRepository().getCurrentUserModel();

  DialogInfo info;
  info.width = 550;
  info.title = QStringLiteral("جستجو");
  info.icon = QStringLiteral("magnify");
  info.hasDivider = true;
  info.hasSearch = false;
  // Whatever must survive a rebuild has to be in `state`, because the widgets made here are new
  // each time.
  info.builder = [state](QWidget* parent, const std::function<void()>& rebuild) -> QWidget* {
    auto* body = new QWidget(parent);
    body->setObjectName(QStringLiteral("advancedSearchBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* types = new QHBoxLayout;
    types->setSpacing(8);
    // Captures by reference because it is called only while the builder runs; the tap action
    // inside runs later and so captures by value.
    const auto typeButton = [&](const QString& text, const char* name, SearchType type) {
      const bool on = state->searchType == type;
      auto* button = new FButton(text, body);
      button->setObjectName(QLatin1String(name));
      button->setBoxSize(0, 50);
      button->setBackgroundColor(on ? materialColor(MaterialSwatch::blue, 900) : FColors::secondaryBackground);
      button->setTextColor(on ? QColor(Qt::white) : FColors::secondaryTextColor);
      button->setTapAction([state, type, rebuild] {
        if (state->searchType == type) return;
        // The typed text stays; only the hint and the keyboard change.
        if (state->field) state->text = state->field->text();
        // Set before the rebuild, since the new body takes its colours, hint and keyboard from it.
        state->searchType = type;
        rebuild();
      });
      types->addWidget(button, 1);
    };
    typeButton(QStringLiteral("کد فایل"), autoName, SearchType::autoCode);
    typeButton(QStringLiteral("شناسه فایل"), manualName, SearchType::manualCode);
    column->addLayout(types);
    column->addSpacing(10);

    const bool byCode = state->searchType == SearchType::autoCode;
    auto* field = new FInputView2(byCode ? QStringLiteral("کد فایل را وارد کنید") : QStringLiteral("شناسه فایل را وارد کنید"));
    field->setObjectName(QLatin1String(fieldName));
    field->setFontSize(20);
    field->setCornerRadius(25);
    field->setTextAlignment(Qt::AlignCenter);
    field->setKeyboard(byCode ? KeyboardType::number : KeyboardType::text);
    field->setText(state->text);
    state->field = field;
    // Attached after the kept text was filled in, so that filling cannot trigger it.
    field->setChangeAction([state](const QString& text) { state->text = text; });
    field->setSubmitAction([state](const QString& text) {
      state->text = text;
      runSearch(state);
    });
    // The field was made without a parent; adding it to the body's layout makes the body its
    // owner.
    column->addWidget(field);
    column->addSpacing(10);

    auto* find = new FButton(QStringLiteral("پیدا کن!"), body);
    find->setObjectName(QLatin1String(findName));
    find->setBoxSize(0, 75);
    find->setBackgroundColor(materialColor(MaterialSwatch::blue, 900));
    find->setTextColor(Qt::white);
    // The field is captured as a plain pointer: it and this button are children of the same body.
    find->setTapAction([state, field] {
      state->text = field->text();
      runSearch(state);
    });
    column->addWidget(find);

    // Needs both a signed-in user and that user's permission.
    if (state->user && state->user->canUseAdvancedSearch()) {
      column->addSpacing(10);
      auto* advanced = new FButton(QStringLiteral("جستجوی پیشرفته"), body);
      advanced->setObjectName(QLatin1String(advancedName));
      advanced->setBoxSize(0, 55);
      advanced->setBackgroundColor(materialColor(MaterialSwatch::teal, 900));
      advanced->setTextColor(Qt::white);
      // The typed text is not carried over; the editor opens with an empty filter.
      advanced->setTapAction([state] {
        if (QWidget* opener = openerOf(state))
          Utility::pushPage(opener, QStringLiteral("filter"), {{QStringLiteral("query"), filterQuery()}});
      });
      column->addWidget(advanced);
    }
    return body;
  };
  return BaseDialog(info).show(context);
}

}  // namespace app

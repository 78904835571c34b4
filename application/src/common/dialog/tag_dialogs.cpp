/*
 * Builds the modal dialogs that pick districts or hashtags and the one that finds a user by mobile
 * number. A chooser keeps its data in a TagChooserState held by shared pointer: the body's
 * handlers change that state and then remake the rows from it, so the widgets hold no choice of
 * their own. ChooserKind supplies what differs by record type, including the repository call that
 * creates a record. The user search checks the number locally first, then asks a repository and
 * shows the answer as a card. In both dialogs the route is popped before the caller's callback
 * runs, so the callback can open something else.
 */
#include "app/common/dialog/tag_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <QCoroTask>

#include "app/navigation/shell.h"
#include "app/navigation/owned_task.h"
#include "app/common/dialog/base_dialog.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/font_size.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/circular_loading.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_check_box.h"
#include "app/common/widget/f_input_view.h"
#include "app/common/widget/f_network_image.h"
#include "app/common/widget/f_search_bar.h"
#include "app/common/widget/text_label.h"
#include "common/dialog/frame_parts.h"
#include "local_database/models/user_model.h"
#include "local_database/util/util.h"
#include "repository/agent_repository.h"
#include "repository/application_repository.h"
#include "repository/district_repository.h"
#include "repository/friend_repository.h"
#include "repository/hashtag_repository.h"

namespace app {

// ---- TagChooserState ----

template <typename T>
bool TagChooserState<T>::isTicked(const T& record) const {
  // Records are matched by id alone, so a selected copy whose title differs from the offered one
  // still counts as ticked.
  for (const T& chosen : selected)
    if (chosen.id == record.id) return true;
  return false;
}

// Ticking a record that is already ticked adds no duplicate, and new ticks go to the end, so
// selected keeps the order of ticking. Both directions can be repeated without further effect.
template <typename T>
void TagChooserState<T>::setTicked(const T& record, bool ticked) {
  if (ticked) {
    if (!isTicked(record)) selected.push_back(record);
    return;
  }
  for (auto it = selected.begin(); it != selected.end(); ++it) {
    if (*it == record) {
      // Erasing invalidates the iterator, so the loop has to be left at once.
      selected.erase(it);
      return;
    }
  }
}

// Stores the typed text and rebuilds shown from offered, keeping the order of offered. Filtering
// starts from the full list, so deleting a letter brings back the rows it had removed.
template <typename T>
void TagChooserState<T>::search(const QString& typed) {
  // Stored before the early return below, because creation sends this text as the new name even
  // when typing does not filter.
  text = typed;
  if (createMode && !filterWhileNaming) return;
  // Matching ignores case: both sides are lowered. The typed text also passes through fixNumbers
  // first, while the titles are compared with their digits as stored.
  const QString wanted = QString::fromStdString(localdb::Util::fixNumbers(typed.toStdString())).toLower();
  shown.clear();
  // An empty wanted text is contained in any title, so it brings back every titled record; a
  // record without a title is dropped by any search.
  for (const T& record : offered)
    if (record.title && QString::fromStdString(*record.title).toLower().contains(wanted)) shown.push_back(record);
}

// The member templates are defined in this source file, so users of the header can link only
// against the types instantiated here. Another record type needs its own line.
template struct TagChooserState<localdb::District>;
template struct TagChooserState<localdb::Hashtag>;

// The index is the position in the list as it stands, not the record's id, so the same record gets
// another name when the filter changes. The Enter handler relies on row 0 being the first row.
QString TagDialogNames::row(int index) { return QStringLiteral("tagRow_%1").arg(index); }

namespace {


// A clickable list row.
class TapRow : public QWidget {
 public:
  TapRow(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab and taken by Enter or Space, as by a click.
    setFocusPolicy(Qt::TabFocus);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Other keys go on to QWidget, which ignores them so that they can travel to the parent. Tab
    // and dialog keys depend on this.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && onTap_) {
      onTap_();
      return;
    }
    QWidget::keyPressEvent(event);
  }
  // QWidget ignores presses by default, which would pass the press to the parent; accepting it
  // makes this row the one that receives the release.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The action runs on release and within the row, so a press can be taken back by dragging off
    // before letting go.
    if (rect().contains(event->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

// What differs between the district and the hashtag chooser.
template <typename T>
struct ChooserKind;

// The primary template is declared without a body, so a chooser for a record type that has no
// specialization fails to compile instead of showing wrong texts.
template <>
struct ChooserKind<localdb::District> {
  static QString title() { return QStringLiteral("انتخاب محله"); }
  static QString icon() { return QStringLiteral("map-marker"); }
  static QString nameHint() { return QStringLiteral("نام محله"); }
  // The text is taken by value because a coroutine keeps its parameters in its frame; a reference
  // could dangle once the caller moves on during the await. An empty result means that nothing was
  // created, and startCreation handles it.
  static QCoro::Task<std::optional<localdb::District>> create(repository::ApplicationRepository& root, QString text) {
    co_return co_await root.districtRepository().saveDistrict(text.toStdString());
  }
};

template <>
struct ChooserKind<localdb::Hashtag> {
  static QString title() { return QStringLiteral("انتخاب برچسب"); }
  static QString icon() { return QStringLiteral("pound-box"); }
  static QString nameHint() { return QStringLiteral("نام برچسب"); }
  static QCoro::Task<std::optional<localdb::Hashtag>> create(repository::ApplicationRepository& root, QString text) {
    co_return co_await root.hashtagRepository().saveHashtag(text.toStdString());
  }
};

constexpr int kAnimationMs = 150;
// Side of the round buttons in pixels, also the full width of the cancel box; the circle radius is
// half of it, 20.
constexpr int kButtonSide = 40;

// The chooser's body, built once: the search field keeps its text and focus while the list
// under it is made anew after every change.
template <typename T>
class ChooserBody : public QWidget {
 public:
  using State = TagChooserState<T>;

  // Handlers below mention widgets that are made further down, such as submit_. That works because
  // they run after construction, by which time the members are set.
  ChooserBody(std::shared_ptr<State> state, bool hashtags, QWidget* parent)
      : QWidget(parent), state_(std::move(state)), hashtags_(hashtags) {
    setFixedHeight(500);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    search_ = new FSearchBar(QString(), this);
    search_->setObjectName(QString::fromLatin1(TagDialogNames::search));
    search_->setFontSize(18);
    // Set before the change action is attached, so restoring the text cannot reach refreshList
    // while middleLayout_ is still null. The text comes from the state, which outlives the body.
    search_->setText(state_->text);
    search_->setChangeAction([this](const QString& text) {
      state_->search(text);
      refreshList();
    });
    // Enter does what the button beside the field would: a name typed is created (also while
    // browsing hashtags, when the name leaves no hashtag); while browsing a single choice, the
    // first row left is chosen; while browsing hashtags, the first one a typed text leaves is
    // ticked beside those already ticked and the choice is taken as by "ثبت".
    search_->setEnterAction([this](const QString&) {
      // While a creation is awaited, Enter must not start a second one.
      if (state_->loading) return;
      if (state_->createMode) {
        if (!state_->text.trimmed().isEmpty()) startCreation().detach();
      } else if (hashtags_) {
        const bool typed = !state_->text.trimmed().isEmpty();
        if (typed && state_->shown.empty()) {
          // A name no hashtag has is the new one wanted, without the plus first.
          if (state_->canCreate) startCreation().detach();
          return;  // else nothing to take: the empty list says so
        }
        // shown has at least one entry here, because the empty case has returned above. With
        // nothing typed, no row is ticked and the present choice is submitted as it is.
        if (typed) state_->setTicked(state_->shown.front(), true);
        submit_->click();
      } else if (!state_->multiSelect && list_) {
        // The search is limited to list_: earlier rows with the same names may still wait for
        // deletion elsewhere in the body. With no rows it finds nothing and Enter has no effect. A
        // multiple choice of districts does not get here either.
        if (auto* first = list_->findChild<QWidget*>(TagDialogNames::row(0))) {
          // Sending the key to the row runs the row's own action, so the choice is made in one
          // place. sendEvent delivers at once and does not take ownership, which lets the event
          // live on the stack.
          QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
          QCoreApplication::sendEvent(first, &enter);
        }
      }
    });
    top->addWidget(search_, 1);
    // Without canCreate the members cancelBox_, gap_, create_ and grow_ stay null, and refresh
    // tests create_ on behalf of the four.
    if (state_->canCreate) {
      top->addSpacing(10);
      cancelBox_ = new QWidget(this);
      // Starts with no width. The button inside keeps its full size at a fixed place, and the box
      // clips it, so widening the box uncovers the button.
      cancelBox_->setFixedSize(0, kButtonSide);
      auto* cancel = new CircleIcon(QStringLiteral("close"), kButtonSide / 2.0, cancelBox_);
      cancel->setObjectName(QString::fromLatin1(TagDialogNames::cancel));
      cancel->setColor(materialColor(MaterialSwatch::red, 500));
      cancel->setIconSize(22);
      cancel->setIconColor(Qt::white);
      cancel->setGeometry(0, 0, kButtonSide, kButtonSide);
      cancel->setTapAction([this] {
        state_->createMode = false;
        refresh();
      });
      top->addWidget(cancelBox_);
      gap_ = new QWidget(this);
      gap_->setFixedSize(0, 1);
      top->addWidget(gap_);
      create_ = new CircleIcon(QStringLiteral("plus"), kButtonSide / 2.0, this);
      create_->setObjectName(QString::fromLatin1(TagDialogNames::create));
      create_->setColor(materialColor(MaterialSwatch::blue, 900));
      create_->setIconColor(Qt::white);
      create_->setFixedSize(kButtonSide, kButtonSide);
      create_->setTapAction([this] {
        if (state_->loading) return;
        // One button has two roles: the first tap enters naming mode and moves the focus to the
        // field, the next one sends the name.
        if (!state_->createMode) {
          state_->createMode = true;
          refresh();
          search_->lineEdit()->setFocus();
        } else {
          startCreation().detach();
        }
      });
      top->addWidget(create_);
      grow_ = new QVariantAnimation(this);
      grow_->setDuration(kAnimationMs);
      connect(grow_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const qreal t = v.toReal();
        // The value runs between 0 and 1 and drives both widths: at 0.5 the cancel box is 20
        // pixels wide and the gap 5.
        cancelBox_->setFixedWidth(qRound(kButtonSide * t));
        gap_->setFixedWidth(qRound(10 * t));
      });
    }
    column->addLayout(top);

    middle_ = new QWidget(this);
    middleLayout_ = new QVBoxLayout(middle_);
    middleLayout_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(middle_, 1);

    submitGap_ = new QWidget(this);
    submitGap_->setFixedHeight(10);
    column->addWidget(submitGap_);
    submit_ = new FButton(QStringLiteral("ثبت"), this);
    submit_->setObjectName(QString::fromLatin1(TagDialogNames::submit));
    submit_->setBoxSize(0, 55);
    submit_->setCornerRadius(22.5);
    submit_->setTapAction([this] {
      // A local copy of the pointer keeps the state alive for the callback, should popping the
      // route destroy this body and its state_.
      const auto state = state_;
      ModalRoute::popOf(this);
      if (state->onSelected) state->onSelected(state->selected);
    });
    column->addWidget(submit_);
    // Comes last because refresh touches the search field, the list area and the submit button,
    // which must exist by then.
    refresh();
  }

 private:
  // Brings the widgets into line with the state: hint, button icon, cancel box, submit button and
  // list. Call it after changing createMode or loading; a change of text or ticks needs just
  // refreshList.
  void refresh() {
    search_->setHint(state_->createMode ? ChooserKind<T>::nameHint() : QStringLiteral("جستجو"));
    if (create_) {
      create_->setIcon(state_->createMode ? QStringLiteral("check") : QStringLiteral("plus"));
      const qreal target = state_->createMode ? 1.0 : 0.0;
      grow_->stop();
      // In the constructor the body is not yet visible, so the widths are set directly and the
      // dialog does not open with a moving button.
      if (ModalRoute::animate && isVisible()) {
        // Starts from the present width, so a reversal midway goes on without a jump: a box 30
        // pixels wide starts at 0.75.
        grow_->setStartValue(cancelBox_->width() / qreal(kButtonSide));
        grow_->setEndValue(target);
        grow_->start();
      } else {
        cancelBox_->setFixedWidth(qRound(kButtonSide * target));
        gap_->setFixedWidth(qRound(10 * target));
      }
    }
    // In a single choice, tapping a row is itself the answer and needs no button. Hashtags get the
    // button whatever multiSelect says. During loading it is hidden so that no choice can be
    // submitted while the name is being saved.
    const bool withSubmit = !state_->loading && (hashtags_ || state_->multiSelect);
    submit_->setVisible(withSubmit);
    submitGap_->setVisible(withSubmit);
    refreshList();
  }

  // Throws the present content away and builds it anew from shown and selected. This may run
  // inside a handler of one of the old widgets, hence deleteLater instead of delete.
  void refreshList() {
    if (list_) list_->deleteLater();
    // Cleared at once, as the object itself lives until the event loop deletes it; the Enter
    // handler must not find rows of the old list.
    list_ = nullptr;
    // takeAt hands over the layout item but not its widget, which stays a child of middle_. So the
    // widget is hidden and scheduled for deletion, and the item is deleted separately.
    while (QLayoutItem* item = middleLayout_->takeAt(0)) {
      if (QWidget* w = item->widget()) {
        w->hide();
        w->deleteLater();
      }
      delete item;
    }
    if (state_->loading) {
      auto* spinner = new CircularLoading(IndicatorSize::humongous, std::nullopt, 4, middle_);
      spinner->setObjectName(QString::fromLatin1(TagDialogNames::loading));
      middleLayout_->addWidget(spinner, 0, Qt::AlignCenter);
      // list_ stays null while the spinner stands in for the rows.
      return;
    }
    auto* rows = new QWidget;
    auto* layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 5, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < static_cast<int>(state_->shown.size()); ++i) {
      QWidget* row = makeRow(state_->shown[static_cast<std::size_t>(i)], rows);
      row->setObjectName(TagDialogNames::row(i));
      layout->addWidget(row);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    layout->addStretch(1);
    list_ = frame::scrollingList(middle_, rows);
    middleLayout_->addWidget(list_);
  }

  // Makes one of three kinds of row: a check box for a hashtag, a plain tappable title for a
  // single choice, or a tappable row with a check box for several districts. The handlers capture
  // the record by value, because a later search refills shown and would leave a reference
  // dangling.
  QWidget* makeRow(const T& record, QWidget* parent) {
    const QString title = QString::fromStdString(record.title.value_or(std::string()));
    const bool ticked = state_->isTicked(record);
    if (hashtags_) {
      return new ListCheckBox(title, ticked, [this, record](bool value) { toggle(record, value); }, 18, parent);
    }
    if (!state_->multiSelect) {
      auto* row = new TapRow(
          [this, record] {
            const auto state = state_;
            ModalRoute::popOf(this);
            // Passes just this record; selected is neither read nor changed on this path.
            if (state->onSelected) state->onSelected({record});
          },
          parent);
      row->setFixedHeight(45);
      auto* layout = new QHBoxLayout(row);
      layout->setContentsMargins(10, 0, 10, 0);
      auto* label = textLabel(title, FontSize::medium, FColors::secondaryTextColor, row);
      label->setAlignment(Qt::AlignCenter);
      layout->addWidget(label);
      return row;
    }
    // ticked is the value at the time the row was built. It stays right because each toggle leads
    // to new rows.
    auto* row = new TapRow([this, record, ticked] { toggle(record, !ticked); }, parent);
    row->setFixedHeight(45);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(5, 0, 5, 0);
    layout->setSpacing(10);
    // The box and the row around it both end in toggle. Since toggle takes the wanted value and
    // does not flip the present one, a repeated request changes nothing.
    layout->addWidget(new FCheckBox(ticked, [this, record](bool value) { toggle(record, value); }, row));
    layout->addWidget(textLabel(title, FontSize::medium, FColors::secondaryTextColor, row), 1);
    return row;
  }

  // The state changes at once, the rows follow when control is back in the event loop. With this
  // as the context object, the queued call is dropped if the body is destroyed first.
  void toggle(const T& record, bool value) {
    state_->setTicked(record, value);
    // Later: the row that asked is still running its handler.
    QMetaObject::invokeMethod(this, [this] { refreshList(); }, Qt::QueuedConnection);
  }

  // The typed name goes to the server as typed; it decides what it accepts. The chooser waits for
  // the answer: closed meanwhile (its window closed, a reset), nobody gets it.
  OwnedTask<> startCreation() {
    repository::ApplicationRepository* root = shell::repositoryOf(this);
    // Without a repository the chooser is left as it was: loading has not been set yet.
    if (!root) co_return;
    // Set before the await, so that the Enter and button handlers turn further attempts away while
    // the request is under way.
    state_->loading = true;
    refresh();
    const std::optional<T> created = co_await ChooserKind<T>::create(*root, state_->text);
    // When nothing was created, the chooser stays open and returns to browsing, with the typed
    // text still in the state.
    if (!created) {
      state_->loading = false;
      state_->createMode = false;
      refresh();
      co_return;
    }
    const auto state = state_;
    ModalRoute::popOf(this);
    // The new record reaches the caller through onCreated alone: it is not added to selected, and
    // onSelected is not run.
    if (state->onCreated) state->onCreated(*created);
  }

  std::shared_ptr<State> state_;
  bool hashtags_;
  // The raw pointers below are not owned here: the widgets belong to their Qt parents.
  FSearchBar* search_ = nullptr;
  QWidget* cancelBox_ = nullptr;
  QWidget* gap_ = nullptr;
  CircleIcon* create_ = nullptr;
  QVariantAnimation* grow_ = nullptr;
  QWidget* middle_ = nullptr;
  QVBoxLayout* middleLayout_ = nullptr;
  // A QPointer, because the list is replaced again and again and becomes null by itself when
  // deleted.
  QPointer<QScrollArea> list_;
  QWidget* submitGap_ = nullptr;
  FButton* submit_ = nullptr;
};

template <typename T>
QPointer<ModalRoute> showChooser(QWidget* context, const std::shared_ptr<TagChooserState<T>>& state, bool hashtags) {
  DialogInfo info;
  info.width = 550;
  info.title = ChooserKind<T>::title();
  info.icon = ChooserKind<T>::icon();
  // The second argument goes unused: the body renews its own list, and a rebuild of the whole body
  // would cost the search field its focus. The state is captured by shared pointer and so lives as
  // long as the builder does.
  info.builder = [state, hashtags](QWidget* parent, const std::function<void()>&) -> QWidget* {
    return new ChooserBody<T>(state, hashtags, parent);
  };
  QPointer<ModalRoute> route = BaseDialog(std::move(info)).show(context);
  // What is typed at once filters the list, as in the other choosers.
  if (auto* search = route ? route->findChild<FSearchBar*>(QString::fromLatin1(TagDialogNames::search)) : nullptr)
    search->lineEdit()->setFocus(Qt::OtherFocusReason);
  return route;
}

}  // namespace

// ---- DistrictDialog and HashtagDialog ----

DistrictDialog::DistrictDialog(std::vector<localdb::District> districts, bool multiSelect,
                               std::function<void(const localdb::District&)> onCreated,
                               std::function<void(const std::vector<localdb::District>&)> onSelected,
                               std::vector<localdb::District> selectedDistricts, bool canCreate)
    : state_(std::make_shared<TagChooserState<localdb::District>>()) {
  state_->offered = std::move(districts);
  // Copied from the member after the move, as the parameter is empty by then. Until the first
  // search the list shows everything offered, untitled records included.
  state_->shown = state_->offered;
  state_->selected = std::move(selectedDistricts);
  state_->multiSelect = multiSelect;
  state_->canCreate = canCreate;
  state_->onCreated = std::move(onCreated);
  state_->onSelected = std::move(onSelected);
}

QPointer<ModalRoute> DistrictDialog::show(QWidget* context) const { return showChooser(context, state_, false); }

HashtagDialog::HashtagDialog(bool canCreate, std::vector<localdb::Hashtag> hashtags,
                             std::function<void(const localdb::Hashtag&)> onCreated,
                             std::function<void(const std::vector<localdb::Hashtag>&)> onSelected,
                             std::vector<localdb::Hashtag> selectedHashtags)
    : state_(std::make_shared<TagChooserState<localdb::Hashtag>>()) {
  state_->offered = std::move(hashtags);
  state_->shown = state_->offered;
  state_->selected = std::move(selectedHashtags);
  state_->canCreate = canCreate;
  // Typing the name of a new hashtag leaves the list as it stands; districts keep the other
  // behaviour and are filtered while being named.
  state_->filterWhileNaming = false;
  state_->onCreated = std::move(onCreated);
  state_->onSelected = std::move(onSelected);
}

QPointer<ModalRoute> HashtagDialog::show(QWidget* context) const { return showChooser(context, state_, true); }

// ---- FindUserDialog ----

FindUserDialog::FindUserDialog(std::function<void(const localdb::User&)> onSelected, QString confirmText,
                               bool friendMode, std::vector<localdb::User> existingUsers,
                               const std::optional<localdb::UserModel>& userModel) {
  auto config = std::make_shared<Config>();
  config->onSelected = std::move(onSelected);
  config->confirmText = std::move(confirmText);
  config->friendMode = friendMode;
  config->existingUsers = std::move(existingUsers);
  // Without a user model the own number stays unset, and the search skips the check against it.
  if (userModel) config->ownMobile = userModel->user.mobile;
  config_ = std::move(config);
}

// Compares the text exactly, without bringing numbers to a common form; users with no number are
// passed over.
bool FindUserDialog::exist(const QString& mobile) const {
  const std::string wanted = mobile.toStdString();
  for (const localdb::User& user : config_->existingUsers)
    if (user.mobile && *user.mobile == wanted) return true;
  return false;
}

// Accepts 09 followed by nine digits, eleven in all. A country prefix, a space or a Persian digit
// makes the text invalid.
bool FindUserDialog::isMobile(const QString& text) {
  // ASCII digits only: \d would also take Persian ones.
  static const QRegularExpression pattern(QStringLiteral("^09[0-9]{9}$"));
  return pattern.match(text).hasMatch();
}

namespace {

// What is shown follows from searching_ and found_: ready to search, waiting for an answer, or
// showing a card. Handlers change these fields and call refresh, which derives the button and the
// card from them.
class FindUserBody : public QWidget {
 public:
  FindUserBody(std::function<bool(const QString&)> exist, std::optional<std::string> ownMobile, bool friendMode,
               QString confirmText, std::function<void(const localdb::User&)> onSelected, QWidget* parent)
      : QWidget(parent),
        exist_(std::move(exist)),
        ownMobile_(std::move(ownMobile)),
        friendMode_(friendMode),
        confirmText_(std::move(confirmText)),
        onSelected_(std::move(onSelected)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    field_ = new FInputView2(QStringLiteral("تلفن همراه"), 1, 1, this);
    field_->setObjectName(QString::fromLatin1(FindUserDialog::fieldName));
    field_->setKeyboard(KeyboardType::phone);
    field_->setFontSize(20);
    field_->setTextAlignment(Qt::AlignCenter);
    field_->setCornerRadius(25);
    field_->setChangeAction([this](const QString&) {
      // A card belongs to the number that was searched, so editing the field drops it and enables
      // the button again. Without a card there is nothing to redraw.
      if (found_) {
        found_.reset();
        refresh();
      }
    });
    field_->setSubmitAction([this](const QString&) {
      // Enter does not go through the button, so the button's disabled state has to be checked
      // here.
      if (search_->isEnabled()) startSearch();
    });
    column->addWidget(field_);
    column->addSpacing(10);
    search_ = new FButton(QString(), this);
    search_->setObjectName(QString::fromLatin1(FindUserDialog::searchName));
    search_->setBoxSize(0, 50);
    search_->setCornerRadius(25);
    search_->setTapAction([this] { startSearch(); });
    column->addWidget(search_);
    stepGap_ = new QWidget(this);
    stepGap_->setFixedHeight(20);
    column->addWidget(stepGap_);
    cardHost_ = new QWidget(this);
    cardLayout_ = new QVBoxLayout(cardHost_);
    cardLayout_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(cardHost_);
    refresh();
  }

 private:
  void refresh() {
    search_->setText(searching_ ? QStringLiteral("لطفا منتظر بمانید ...") : QStringLiteral("بگرد!"));
    // Disabled while a request runs and while a card stands; editing the number is what frees it
    // in the second case.
    search_->setEnabled(!searching_ && !found_);
    stepGap_->setVisible(step_ > 1);
    while (QLayoutItem* item = cardLayout_->takeAt(0)) {
      if (QWidget* w = item->widget()) {
        w->hide();
        w->deleteLater();
      }
      delete item;
    }
    if (found_) cardLayout_->addWidget(makeCard());
  }

  // Needs found_ to hold a user; refresh checks that before calling. Missing image, name or number
  // become empty strings.
  QWidget* makeCard() {
    auto* card = new QWidget(cardHost_);
    card->setObjectName(QString::fromLatin1(FindUserDialog::cardName));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* who = new QHBoxLayout;
    who->setSpacing(15);
    auto* avatar = FNetworkImage::avatar(QString::fromStdString(found_->image.value_or(std::string())), 60, 60,
                                         std::nullopt, card);
    avatar->setFixedSize(60, 60);
    who->addWidget(avatar);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addStretch(1);
    texts->addWidget(textLabel(QString::fromStdString(found_->fullName.value_or(std::string())), FontSize::big,
                               FColors::secondaryTextColor, card));
    auto* mobile = textLabel(QString::fromStdString(found_->mobile.value_or(std::string())), FontSize::small,
                             FColors::tertiaryTextColor, card);
    // A number alone would follow its own left-to-right direction; it starts where the name starts.
    mobile->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                         (mobile->isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft));
    texts->addWidget(mobile);
    texts->addStretch(1);
    who->addLayout(texts, 1);
    column->addLayout(who);
    column->addSpacing(20);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* accept = new FButton(confirmText_, card);
    accept->setObjectName(QString::fromLatin1(FindUserDialog::acceptName));
    accept->setBoxSize(0, 38);
    accept->setCornerRadius(20);
    // Copies for the accept handler, so that it does not depend on found_, which an edit or a new
    // search resets.
    const localdb::User user = *found_;
    const auto onSelected = onSelected_;
    accept->setTapAction([accept, user, onSelected] {
      ModalRoute::popOf(accept);
      if (onSelected) onSelected(user);
    });
    auto* cancel = new FButton(QStringLiteral("منصـــرف شدم"), card);
    cancel->setObjectName(QString::fromLatin1(FindUserDialog::cancelName));
    cancel->setBoxSize(0, 38);
    cancel->setCornerRadius(20);
    cancel->setBackgroundColor(materialColor(MaterialSwatch::red, 500));
    cancel->setTextColor(QColor(Qt::white));
    cancel->setTapAction([cancel] { ModalRoute::popOf(cancel); });
    buttons->addWidget(accept, 1);
    buttons->addWidget(cancel, 1);
    column->addLayout(buttons);
    return card;
  }

  // The common way out for a number refused before any request. Fields are set first because
  // refresh reads them.
  void refuse(const QString& notice) {
    step_ = 2;
    searching_ = false;
    refresh();
    Utility::showSnack(notice);
  }

  // Checks run from cheap to costly: form of the number, the caller's list, the user's own number,
  // and then the request. The first that fails ends the search with its notice.
  void startSearch() {
    if (searching_) return;
    found_.reset();
    refresh();
    // As typed: neither trimmed nor with its digits changed.
    const QString text = field_->text();
    if (!FindUserDialog::isMobile(text)) return refuse(QStringLiteral("تلفن همراه وارد شده معتبر نمی باشد!"));
    if (exist_(text)) return refuse(QStringLiteral("شماره مورد نظر در حال حاضر در لیست شما وجود دارد."));
    if (ownMobile_ && QString::fromStdString(*ownMobile_) == text)
      return refuse(QStringLiteral("این شماره همراه متعلق به خود شماست."));
    repository::ApplicationRepository* root = shell::repositoryOf(this);
    if (!root) return;
    step_ = 2;
    searching_ = true;
    refresh();
    // The mode decides where to look: friends are searched in the friend repository, others
    // through the agent repository. Both give an optional user, so the rest is shared.
    QCoro::Task<std::optional<localdb::User>> request = friendMode_
                                                            ? root->friendRepository().searchFriend(text.toStdString())
                                                            : root->agentRepository().findAccount(text.toStdString());
    // With this as the context, the answer is not delivered to a body that has been destroyed in
    // the meantime.
    QCoro::connect(std::move(request), this, [this](const std::optional<localdb::User>& user) {
      searching_ = false;
      // An empty answer leaves no card, and the button becomes usable again for another try.
      found_ = user;
      refresh();
    });
  }

  std::function<bool(const QString&)> exist_;
  std::optional<std::string> ownMobile_;
  bool friendMode_;
  QString confirmText_;
  std::function<void(const localdb::User&)> onSelected_;
  FInputView2* field_ = nullptr;
  FButton* search_ = nullptr;
  QWidget* stepGap_ = nullptr;
  QWidget* cardHost_ = nullptr;
  QVBoxLayout* cardLayout_ = nullptr;
  // Becomes 2 with the first refusal or request and does not go back; from then on refresh shows
  // the gap above the card.
  int step_ = 1;
  bool searching_ = false;
  std::optional<localdb::User> found_;
};

}  // namespace

QPointer<ModalRoute> FindUserDialog::show(QWidget* context) const {
  // The builder works on a copy, so the dialog object may be a temporary that is gone when the
  // body is built. The lambda given as exist holds such a copy too.
  const FindUserDialog dialog = *this;
  DialogInfo info;
  info.width = 550;
  info.title = QStringLiteral("جستجوی کاربر");
  info.iconView = [](QWidget* parent) -> QWidget* {
    return new frame::IconView(QStringLiteral("account-search"), 25, [] { return FColors::cardTitle; }, parent);
  };
  info.builder = [dialog](QWidget* parent, const std::function<void()>&) -> QWidget* {
    const auto& config = *dialog.config_;
    return new FindUserBody([dialog](const QString& mobile) { return dialog.exist(mobile); }, config.ownMobile,
                            config.friendMode, config.confirmText, config.onSelected, parent);
  };
  return BaseDialog(std::move(info)).show(context);
}

}  // namespace app

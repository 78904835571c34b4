/*
 * Shows the filter screen and carries its choices to a search. The page creates the bloc, builds
 * the view on it and then sends the query as the first event. Taps and typed values go to the bloc
 * as events, and the view redraws from the states that come back: it rebuilds the column of cards
 * when the types, form cards or tags differ, and otherwise refills the cards it has. Saving checks
 * the ranges, puts up a searching dialog and, after a short wait, either returns the filters to
 * the page that asked or counts the files and opens the list.
 */
#include "app/file/filter/filter_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/navigation/router.h"
#include "app/common/dialog/base_dialog.h"
#include "app/common/dialog/common_dialogs.h"
#include "app/common/dialog/tag_dialogs.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/live_color.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/circular_loading.h"
#include "app/common/widget/color_circle.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/form_stepper_view.h"
#include "app/common/widget/form_toggle_view.h"
#include "app/file/filter/bloc/filter_submission.h"
#include "app/file/filter/view/filter_input_card.h"
#include "app/file/list/view/file_list_view.h"
#include "common/widget/kit_paint.h"
#include "local_database/util/util.h"
#include "repository/application_repository.h"

namespace app {

namespace {

// The row holds the 50 high buttons plus the margins of 7 above and 8 below from layoutMargins():
// 65. Change them together.
constexpr int kButtonRow = 65;
constexpr int kButtonHeight = 50;

QString qs(const std::optional<std::string>& text) { return QString::fromStdString(text.value_or(std::string())); }

// The white rounded card every entry of the body stands on.
class FilterCard : public QWidget {
 public:
  explicit FilterCard(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Until the settings are loaded the card takes the round corners of 10.
    const bool flat = Statics::currentSettings && Statics::currentSettings->largeFileItems;
    p.setPen(Qt::NoPen);
    p.setBrush(FColors::cardBg);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), flat ? 1 : 10, flat ? 1 : 10);
  }
};

QLabel* cardTitle(const QString& text, QWidget* parent) {
  auto* title = new QLabel(text, parent);
  title->setObjectName(QStringLiteral("filterCardTitle"));
  title->setFont(appFont(20, QFont::Bold));
  setLiveStyleSheet(title, [] { return QStringLiteral("color: %1;").arg(FColors::cardTitle.name()); });
  return title;
}

// A chooser of the trade or property type: its text centred, a chevron at its end.
class ChooserButton : public FilterCard {
 public:
  ChooserButton(const QString& name, std::function<void()> onTap, QWidget* parent) : FilterCard(parent), _onTap(std::move(onTap)) {
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab and opened by Space or Enter as by a click.
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(60);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(15, 0, 15, 0);
    _text = new QLabel(this);
    _text->setObjectName(QStringLiteral("filterChooserText"));
    _text->setFont(appFont(20));
    _text->setAlignment(Qt::AlignCenter);
    setLiveStyleSheet(_text, [] { return QStringLiteral("color: %1;").arg(FColors::secondaryTextColor.name()); });
    auto* chevron = new QLabel(this);
    const auto paintChevron = [chevron] {
      chevron->setPixmap(FIcons::pixmap(QStringLiteral("chevron-down"), FColors::secondaryIconColor, 24));
    };
    paintChevron();
    // A pixmap holds the colour it was painted with, so the painter runs once now and is handed to
    // onColorSwitch() to run again.
    onColorSwitch(chevron, paintChevron);
    // As wide as the chevron at the other end; without it the text would be centred off the middle
    // of the button.
    row->addSpacing(24);
    row->addWidget(_text, 1);
    row->addWidget(chevron);
  }
  void setText(const QString& text) { _text->setText(text); }
  QString text() const { return _text->text(); }

 protected:
  // Any button but the left leaves the press ignored, and it goes on to the parent widget.
  void mousePressEvent(QMouseEvent* event) override { event->setAccepted(event->button() == Qt::LeftButton); }
  void mouseReleaseEvent(QMouseEvent*) override {
    if (_onTap) _onTap();
  }
  // The keypad's Enter arrives with KeypadModifier set, so that one is masked out first. With
  // Ctrl, Shift or Alt held the key goes to the base class.
  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      // A held key repeats; the repeats are swallowed here, so one long press adds one event and
      // not a row of them.
      if (!event->isAutoRepeat() && _onTap) _onTap();
      return;
    }
    FilterCard::keyPressEvent(event);
  }

 private:
  std::function<void()> _onTap;
  QLabel* _text;
};

// One option group: its title and a grid of chips, then its stepper when it has one.
class ToggleCard : public FilterCard {
 public:
  // The chips and the stepper are built from the bloc's present state and afterwards only send
  // events. A tap does not mark its chip here: the mark comes with the next state, through fill().
  ToggleCard(FilterBloc& bloc, const QString& title, std::vector<localdb::FormToggle> toggles,
             std::optional<localdb::FormInput> stepper, std::int64_t tradeType, QWidget* parent)
      : FilterCard(parent), _bloc(bloc), _toggles(std::move(toggles)) {
    setObjectName(QStringLiteral("filterToggleCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(15, 12, 15, 15);
    column->setSpacing(0);
    column->addWidget(cardTitle(title, this));
    column->addSpacing(10);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(5);
    const int columns = FilterView::columnsFor(_toggles);
    for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
    for (std::size_t i = 0; i < _toggles.size(); ++i) {
      const localdb::FormToggle toggle = _toggles[i];
      const std::int64_t key = toggle.key.value_or(0);
      const std::string parent = toggle.parentKey.value_or(std::string());
      // Asked only while the card is built; fill() renews the check marks but not this, so a
      // change in what is fixed needs a new card.
      const bool fixed = bloc.state().isDefault(std::to_string(key), parent, true);
      QPointer<ToggleCard> self = this;
      auto* chip = new FormToggleView(
          bloc.state().toggleChecked(key, parent), fixed, toggle,
          [self, toggle, key, parent] {
            if (!self) return;
            // The present mark is read when the tap comes, not when the chip is built, as fill()
            // may have changed it since.
            self->_bloc.add(FilterToggleChangeEvent{!self->_bloc.state().toggleChecked(key, parent), toggle});
          },
          {}, false, this);
      chip->setObjectName(QStringLiteral("filterToggle_%1_%2").arg(QString::fromStdString(parent)).arg(key));
      chip->setFixedHeight(45);
      // Fills row by row: with three columns the chip at index 4 lands in row 1, column 1.
      grid->addWidget(chip, int(i) / columns, int(i) % columns);
      _chips.push_back(chip);
    }
    column->addLayout(grid);
    if (stepper) {
      const localdb::FormInput input = *stepper;
      QPointer<ToggleCard> self = this;
      _stepper = new FormStepperView(
          input, QString::fromStdString(input.getTitle(tradeType)),
          [self, input](std::int64_t count) {
            if (self) self->_bloc.add(FilterInputChangedEvent{QString::number(count), input, true});
          },
          stepperValue(bloc.state(), input), this);
      _stepper->setObjectName(QStringLiteral("filterStepper"));
      column->addSpacing(10);
      column->addWidget(_stepper);
    }
  }

  void fill(const FilterState& state) {
    for (FormToggleView* chip : _chips)
      chip->setChecked(state.toggleChecked(chip->option().key.value_or(0), chip->option().parentKey.value_or("")));
    if (_stepper) _stepper->setValue(stepperValue(state, _stepper->input()));
  }

 private:
  // An input without a value, or with text that toInt() cannot read, shows as 0.
  static std::int64_t stepperValue(const FilterState& state, const localdb::FormInput& input) {
    const auto value = state.inputValue(input);
    if (!value) return 0;
    return localdb::StringUtil::toInt(value->value1().value_or(std::string())).value_or(0);
  }

  FilterBloc& _bloc;
  std::vector<localdb::FormToggle> _toggles;
  std::vector<FormToggleView*> _chips;
  // Null on a card without a stepper, so fill() tests it.
  FormStepperView* _stepper = nullptr;
};

// "محله یا خیابان اصلی": the chosen districts as chips and the chooser button.
class DistrictCard : public FilterCard {
 public:
  DistrictCard(FilterBloc& bloc, QWidget* parent) : FilterCard(parent), _bloc(bloc) {
    setObjectName(QStringLiteral("filterDistricts"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(15, 12, 15, 15);
    column->setSpacing(10);
    column->addWidget(cardTitle(QStringLiteral("محله یا خیابان اصلی"), this));
    _chips = new QWidget(this);
    _grid = new QGridLayout(_chips);
    _grid->setContentsMargins(0, 0, 0, 0);
    _grid->setSpacing(10);
    column->addWidget(_chips);
    auto* choose = new FButton(QStringLiteral("انتخاب محله"), this);
    choose->setObjectName(QStringLiteral("filterDistrictChoose"));
    choose->setBoxSize(0, 55);
    choose->setTapAction([this] { openChooser(); });
    column->addWidget(choose);
    fill(bloc.state());
  }

  // Replaces the card's own copies with the state's. remove() and openChooser() work on these
  // copies, so a local change lasts until the next fill.
  void fill(const FilterState& state) {
    _districts = state.districts;
    _selected = state.selectedDistricts;
    showChips();
  }

 private:
  void showChips() {
    // takeAt() hands over the layout item, which is deleted at once. The chip itself is only
    // deleted later, because the tap on its cross may be what led here.
    while (QLayoutItem* item = _grid->takeAt(0)) {
      if (QWidget* w = item->widget()) {
        w->hide();
        w->deleteLater();
      }
      delete item;
    }
    for (std::size_t i = 0; i < _selected.size(); ++i) {
      auto* chip = new QWidget(_chips);
      chip->setObjectName(QStringLiteral("filterDistrictChip_%1").arg(i));
      chip->setMaximumSize(200, 40);
      auto* row = new QHBoxLayout(chip);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(4);
      auto* cross = new CircleIcon(QStringLiteral("close"), 11, chip);
      cross->setObjectName(QStringLiteral("filterDistrictRemove"));
      cross->setColor(FColors::secondaryBackground);
      cross->setIconColor(FColors::primaryIconColor);
      cross->setIconSize(14);
      // The cross remembers its index, which stays right because each change made by remove() or
      // fill() builds the chips anew.
      cross->setTapAction([this, i] { remove(i); });
      auto* title = new QLabel(qs(_selected[i].title), chip);
      QFont font = appFont(18);
      const QFontMetrics metrics(font);
      // Shrunk until it fits beside the cross.
      while (font.pixelSize() > 10 && metrics.horizontalAdvance(title->text()) > 170) {
        font.setPixelSize(font.pixelSize() - 1);
        // metrics keeps measuring the starting size, so the loop's own width test never turns
        // false. This line measures the reduced font and ends the loop; otherwise each long title
        // would shrink to 10.
        if (QFontMetrics(font).horizontalAdvance(title->text()) <= 170) break;
      }
      title->setFont(font);
      setLiveStyleSheet(title, [] { return QStringLiteral("color: %1;").arg(FColors::primaryTextColor.name()); });
      row->addWidget(cross);
      row->addWidget(title, 1);
      _grid->addWidget(chip, int(i) / 3, int(i) % 3, Qt::AlignRight);
    }
    // Hidden when nothing is chosen, so the empty grid takes no room above the button.
    _chips->setVisible(!_selected.empty());
  }

  // The chips are redrawn before the event goes out, so the district vanishes without waiting for
  // a new state. An index past the end is ignored.
  void remove(std::size_t index) {
    if (index >= _selected.size()) return;
    std::vector<localdb::District> next = _selected;
    next.erase(next.begin() + std::ptrdiff_t(index));
    _selected = next;
    showChips();
    _bloc.add(FilterDistrictsSelectedEvent{next});
  }

  // Both callbacks hold guarded pointers, since a rebuild deletes this card. A newly created
  // district only joins the local lists; a finished choice goes to the bloc, and the state that
  // follows fills the card.
  void openChooser() {
    QPointer<DistrictCard> self = this;
    QPointer<FilterBloc> bloc = &_bloc;
    DistrictDialog dialog(
        _districts, true,
        [self](const localdb::District& created) {
          if (!self) return;
          self->_districts.push_back(created);
          self->_selected.push_back(created);
        },
        [bloc](const std::vector<localdb::District>& chosen) {
          if (bloc) bloc->add(FilterDistrictsSelectedEvent{chosen});
        },
        _selected);
    dialog.show(this);
  }

  FilterBloc& _bloc;
  QWidget* _chips;
  QGridLayout* _grid;
  std::vector<localdb::District> _districts;
  std::vector<localdb::District> _selected;
};

// The colour labels 6 to 1; the chosen one tapped again is let go.
class LabelCard : public FilterCard {
 public:
  LabelCard(FilterBloc& bloc, QWidget* parent) : FilterCard(parent), _bloc(bloc) {
    setObjectName(QStringLiteral("filterLabels"));
    setFixedHeight(60);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(15, 0, 15, 0);
    for (int label = 6; label >= 1; --label) {
      auto* circle = new ColorCircle(this);
      circle->setObjectName(QStringLiteral("filterLabel_%1").arg(label));
      circle->setColorBuilder([](int l) { return std::optional<QColor>(Utility::getLabelColor(l)); });
      circle->setLabel(label);
      circle->setDiameter(34);
      circle->setCheckSize(22);
      circle->setTapAction([this, label] {
        // _label is read at the tap. With 4 chosen, a tap on 4 sends -1 and a tap on 2 sends 2.
        _bloc.add(FilterLabelChangedEvent{_label == label ? -1 : label});
      });
      row->addWidget(circle, 1, Qt::AlignCenter);
      _circles << circle;
    }
    fill(bloc.state());
  }

  void fill(const FilterState& state) {
    _label = state.label;
    // The circles were added from 6 down to 1, so index 0 is label 6 and index 5 is label 1. With
    // no label set, none of them matches.
    for (int i = 0; i < _circles.size(); ++i) _circles[i]->setSelected(_label == 6 - i);
  }

 private:
  FilterBloc& _bloc;
  QList<ColorCircle*> _circles;
  std::optional<std::int64_t> _label;
};

}  // namespace

// --- the screen ---

FilterView::FilterView(FilterBloc& bloc, QWidget* parent) : QWidget(parent), _bloc(bloc) {
  setObjectName(QStringLiteral("filterView"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* content = new QWidget;
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  _scroll = new QScrollArea;
  _scroll->setObjectName(QStringLiteral("filterBody"));
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  kit::styleNeutralScrollBar(_scroll->verticalScrollBar());
  _list = new QWidget;
  _column = new QVBoxLayout(_list);
  _column->setSpacing(8);
  // The stretch stays the last item and pushes the cards to the top; rebuild() inserts its entries
  // before it.
  _column->addStretch(1);
  _scroll->setWidget(_list);
  // The frame's colour shows through, day and night.
  _list->setAutoFillBackground(false);
  _scroll->viewport()->setAutoFillBackground(false);
  stack->addWidget(_scroll, 1);

  _buttons = new QWidget;
  _buttons->setObjectName(QStringLiteral("filterButtons"));
  _buttons->setFixedHeight(kButtonRow);
  auto* row = new QHBoxLayout(_buttons);
  row->setSpacing(8);
  _remove = new FButton(QStringLiteral("لغو فیلترها"));
  _remove->setObjectName(QStringLiteral("filterRemove"));
  _remove->setBackgroundColor(materialColor(MaterialSwatch::red, 800));
  _remove->setTextColor(Qt::white);
  _remove->setBoxSize(0, kButtonHeight);
  _remove->setTapAction([this] { _bloc.add(FilterRemoveEvent{}); });
  _save = new FButton(QStringLiteral("ذخیره فیلترها"));
  _save->setObjectName(QStringLiteral("filterSave"));
  _save->setBackgroundColor(materialColor(MaterialSwatch::blue, 900));
  _save->setTextColor(Qt::white);
  _save->setBoxSize(0, kButtonHeight);
  _save->setTapAction([this] { save(); });
  row->addWidget(_remove, 1);
  row->addWidget(_save, 1);
  _buttons->hide();
  stack->addWidget(_buttons);

  ScaffoldBody::Options options;
  options.title = QStringLiteral("انتخاب فیلتر");
  options.pageIcon = QStringLiteral("filter");
  _frame = new ScaffoldBody(options, content);
  // Kept out of sight until render() sees a status other than open.
  _frame->hide();
  FScaffold::Options frame;
  frame.backgroundColor = FColors::secondaryBackground;
  _scaffold = new FScaffold(_frame, frame);
  layout->addWidget(_scaffold);

  _bloc.subscribe(this, [this](const FilterState& state) { render(state); });
  // Draws the state the bloc already has, so the view does not depend on a later change for its
  // first look.
  render(_bloc.state());
}

// The searching dialog cannot be dismissed by the user, so it must not outlive the view that
// closes it.
FilterView::~FilterView() { closeSearching(); }

// Four columns need exactly four toggles, no title over 12 characters and at most 29 together:
// lengths 8, 7, 7, 7 make 29 and fit, while 8, 8, 7, 7 make 30 and fall back to three.
int FilterView::columnsFor(const std::vector<localdb::FormToggle>& toggles) {
  if (toggles.size() != 4) return 3;
  int sum = 0;
  for (const auto& toggle : toggles) {
    const int length = int(qs(toggle.title).size());
    if (length > 12) return 3;
    sum += length;
  }
  return sum <= 29 ? 4 : 3;
}

// A fingerprint of what decides which cards exist; values and marks are not in it. The -1 parts
// card ids from tag ids: cards 1 and 2 without tags give 1, 2, -1, but card 1 with tag 2 gives 1,
// -1, 2.
std::vector<std::int64_t> FilterView::structureOf(const FilterState& state) const {
  std::vector<std::int64_t> key{state.canChangeTrade, state.tradeType.value_or(-100), state.propertyType.value_or(-100)};
  for (const auto& card : state.cards) key.push_back(card.id);
  key.push_back(-1);
  for (const auto& tag : state.hashtags) key.push_back(tag.id);
  return key;
}

void FilterView::render(const FilterState& state) {
  if (state.status == FilterStatus::open) {
    _frame->hide();
    return;
  }
  _frame->show();
  // These statuses leave the cards untouched, so a changed value does not refill the cards. The
  // exception is a switch of the range errors, which has to reach the cards whatever the status.
  const bool quiet = state.status == FilterStatus::selectTrade || state.status == FilterStatus::selectProperty ||
                     state.status == FilterStatus::valueChanged;
  if (!quiet || state.showRangeErrors != _shownRangeErrors) {
    _shownRangeErrors = state.showRangeErrors;
    const auto structure = structureOf(state);
    // With the same structure the widgets stay and only their contents are renewed; a rebuild
    // would replace the card the user is working in.
    if (structure != _structure) {
      _structure = structure;
      rebuild(state);
    } else {
      refill(state);
    }
    ++_renders;
  }
  // A tap on a chooser only adds an event; its menu opens here, once the bloc answers with the
  // matching status.
  if (state.status == FilterStatus::selectTrade) openTradeMenu();
  if (state.status == FilterStatus::selectProperty) openPropertyMenu();
}

void FilterView::clearEntries() {
  // Deleted later: the tap that changed the state may still run inside one of them.
  for (QWidget* entry : _entries) {
    entry->hide();
    entry->deleteLater();
  }
  // The lists and pointers name the same widgets as _entries and are dropped with them. Left
  // behind, they would lead refill() to cards that are waiting for deletion.
  _entries.clear();
  _rangeCards.clear();
  _toggleCards.clear();
  _tradeButton = _propertyButton = _districtCard = _labelCard = nullptr;
}

// Builds the column from the top: choosers, date and ranges, districts, options, tags, labels.
// Without a trade type there is no property chooser, and without both types nothing follows the
// choosers.
void FilterView::rebuild(const FilterState& state) {
  clearEntries();
  int at = 0;
  const auto add = [&](QWidget* entry) {
    // Counting up from 0 keeps the entries in the order they are added and ahead of the closing
    // stretch.
    _column->insertWidget(at++, entry);
    _entries << entry;
  };
  if (state.canChangeTrade) {
    auto* trade = new ChooserButton(QStringLiteral("filterTrade"), [this] { _bloc.add(FilterTradeTypeEvent{}); }, _list);
    _tradeButton = trade;
    add(trade);
    if (state.tradeType.value_or(0) > 0) {
      auto* property =
          new ChooserButton(QStringLiteral("filterProperty"), [this] { _bloc.add(FilterPropertyTypeEvent{}); }, _list);
      _propertyButton = property;
      add(property);
    }
  }
  const bool chosen = state.tradeType.value_or(0) > 0 && state.propertyType.value_or(0) > 0;
  if (chosen) {
    const std::int64_t trade = state.tradeType.value_or(0);
    // Without form cards for the types there is nothing to give a range or option card.
    if (!state.cards.empty()) {
      // The register date leads, followed by the inputs found on the form cards.
      std::vector<localdb::FormInput> inputs{FilterSubmission::registerDateInput()};
      for (auto& input : FilterSubmission::rangeInputs(state.cards)) inputs.push_back(std::move(input));
      for (const auto& input : inputs) {
        auto* card = new FilterInputCard(_bloc, input, trade, _list);
        _rangeCards << card;
        add(card);
      }
    }
    _districtCard = new DistrictCard(_bloc, _list);
    add(_districtCard);
    // Starts at 1, so the first card gets no option card; its inputs have still been read by
    // rangeInputs() above.
    for (std::size_t i = 1; i < state.cards.size(); ++i) {
      const localdb::FormCard& card = state.cards[i];
      std::vector<localdb::FormToggle> toggles;
      for (std::size_t t = 0; t < card.toggles.size(); ++t) toggles.push_back(card.toggles[t]);
      std::optional<localdb::FormInput> stepper;
      if (auto target = card.stepper.target()) stepper = *target;
      // A card of inputs alone has given them to the range cards.
      if (toggles.empty() && !stepper) continue;
      auto* view = new ToggleCard(_bloc, qs(card.title), std::move(toggles), stepper, trade, _list);
      _toggleCards << view;
      add(view);
    }
    if (!state.hashtags.empty()) {
      // Tags are dressed as toggles under one parent key, so ToggleCard can show them and report
      // their taps like form options.
      std::vector<localdb::FormToggle> tags;
      for (const auto& tag : state.hashtags) {
        localdb::FormToggle toggle;
        toggle.parentKey = "hashtag_id";
        toggle.key = tag.id;
        toggle.title = tag.title;
        toggle.requestTitle = tag.title;
        tags.push_back(std::move(toggle));
      }
      auto* view = new ToggleCard(_bloc, QStringLiteral("برچسب ها"), std::move(tags), std::nullopt, trade, _list);
      // Replaces the name the ToggleCard constructor gave, so the tags can be told from the other
      // groups.
      view->setObjectName(QStringLiteral("filterTags"));
      _toggleCards << view;
      add(view);
    }
    _labelCard = new LabelCard(_bloc, _list);
    add(_labelCard);
  }
  _buttons->setVisible(chosen);
  // The choosers have no text until this call, and the range cards get their first fill from it.
  refill(state);
  layoutMargins();
}

// The casts hold because rebuild() sets each of these pointers to exactly that type, and
// clearEntries() sets them to null. A pointer left null is a card that the present state does not
// call for.
void FilterView::refill(const FilterState& state) {
  if (auto* trade = static_cast<ChooserButton*>(_tradeButton))
    trade->setText(state.tradeName.value_or(FilterBloc::kChooseTrade));
  if (auto* property = static_cast<ChooserButton*>(_propertyButton))
    property->setText(state.propertyName && !state.propertyName->isEmpty() ? *state.propertyName
                                                                           : QStringLiteral("نوع ملک رو انتخاب کنید"));
  for (FilterInputCard* card : _rangeCards) card->fill(state);
  if (_districtCard) static_cast<DistrictCard*>(_districtCard)->fill(state);
  for (QWidget* card : _toggleCards) static_cast<ToggleCard*>(card)->fill(state);
  if (_labelCard) static_cast<LabelCard*>(_labelCard)->fill(state);
}

// Cards and buttons share the same side margin, so their edges line up. It depends on the width
// and is worked out again at each resize.
void FilterView::layoutMargins() {
  _margin = sideMargin(width());
  _column->setContentsMargins(_margin + 8, 8, _margin + 8, 8);
  _buttons->layout()->setContentsMargins(_margin + 8, 7, _margin + 8, 8);
}

void FilterView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutMargins();
}

// --- menus ---

void FilterView::openTradeMenu() {
  if (!Utility::isMounted(this)) return;
  const std::vector<localdb::FormToggle> trades = repository::FormRepository(_bloc.repository().folvanDatabase()).getTradeTypes();
  MenuDialog menu;
  menu.title = QStringLiteral("نوع معامله");
  menu.icon = QStringLiteral("handshake");
  for (const auto& toggle : trades) menu.items.push_back(MenuModel(qs(toggle.title)));
  QPointer<FilterBloc> bloc = &_bloc;
  // The callback carries its own copy of the list, as the menu may answer after this function has
  // returned. The rows stand in list order, so the row number is the index.
  menu.onSelected = [bloc, trades](int i) {
    if (!bloc || i < 0 || std::size_t(i) >= trades.size()) return;
    bloc->add(FilterTradeTypeChangedEvent{trades[std::size_t(i)].key.value_or(0), qs(trades[std::size_t(i)].title)});
  };
  menu.show(this);
}

void FilterView::openPropertyMenu() {
  const std::int64_t trade = _bloc.state().tradeType.value_or(0);
  // The second argument depends on the trade type: 4 asks with -1, 5 with -2, and a missing type
  // counts as 0 and asks with -1. The toggles of the first card found become the menu's rows.
  const auto cards = repository::FormRepository(_bloc.repository().folvanDatabase()).findCards(trade, trade < 5 ? -1 : -2);
  if (cards.empty() || !Utility::isMounted(this)) return;
  std::vector<localdb::FormToggle> kinds;
  for (std::size_t i = 0; i < cards.front().toggles.size(); ++i) kinds.push_back(cards.front().toggles[i]);
  MenuDialog menu;
  menu.title = QStringLiteral("نوع ملک");
  menu.icon = QStringLiteral("office-building");
  for (const auto& toggle : kinds) menu.items.push_back(MenuModel(qs(toggle.title)));
  QPointer<FilterBloc> bloc = &_bloc;
  menu.onSelected = [bloc, kinds](int i) {
    if (!bloc || i < 0 || std::size_t(i) >= kinds.size()) return;
    bloc->add(FilterPropertyTypeChangedEvent{kinds[std::size_t(i)].key.value_or(0), qs(kinds[std::size_t(i)].title)});
  };
  menu.show(this);
}

// --- saving ---

void FilterView::save() {
  // A copy, so the check and the delayed submit work on the same values even if the bloc moves on
  // in between.
  const FilterState state = _bloc.state();
  const bool invalid = FilterSubmission::hasInvalidNumericRanges(state);
  // Sent in both cases: true brings up the errors on the cards, false clears those left from an
  // earlier try.
  _bloc.add(FilterRangeValidationVisibilityChangedEvent{invalid});
  if (invalid) {
    Utility::showSnack(FilterSubmission::kRangeError);
    return;
  }
  _searching = showSearching();
  QPointer<FilterView> self = this;
  // The count runs in this thread and holds up painting, so the wait lets the dialog appear first.
  // The view may be gone by then, hence the guarded pointer.
  QTimer::singleShot(100, this, [self, state] {
    if (self) self->performSubmit(state);
  });
}

// Gives the user no way to close the dialog: no close button, no tap outside, no going back. Only
// closeSearching() takes it down, so each way out of performSubmit() has to call it.
QPointer<ModalRoute> FilterView::showSearching() {
  DialogInfo info;
  info.width = 380;
  info.hasHeader = false;
  info.hasDivider = false;
  info.hasCloseButton = false;
  info.barrierDismissible = false;
  info.backAllowed = false;
  info.builder = [](QWidget* parent, const std::function<void()>&) -> QWidget* {
    auto* body = new QWidget(parent);
    body->setObjectName(QLatin1String(searchingName));
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(16);
    row->addStretch(1);
    row->addWidget(new CircularLoading(IndicatorSize::normal, std::nullopt, 4, body));
    auto* text = new QLabel(FilterSubmission::kSearching, body);
    text->setFont(appFont(18));
    text->setStyleSheet(QStringLiteral("color: %1;").arg(FColors::primaryTextColor.name()));
    row->addWidget(text);
    row->addStretch(1);
    return body;
  };
  return BaseDialog(info).show(this);
}

void FilterView::closeSearching() {
  // _searching reads null if the route has already been deleted, and is cleared below, so a second
  // call, as from the destructor, does nothing.
  if (_searching) _searching->pop();
  _searching = nullptr;
}

// Has two ends. With returnResults the filters go to the waiting callback and this page is popped;
// otherwise the files are counted and the list page is pushed.
void FilterView::performSubmit(const FilterState& state) {
  if (state.returnResults) {
    // The callback is copied out of the shared slot before it runs. The one set further down
    // empties that slot while running, and the copy keeps it alive until it returns.
    if (const auto callback = pageResultCallback()) callback(QVariant::fromValue(FilterSubmission::handedBack(state)));
    closeSearching();
    if (Router* router = Router::of(this)) router->pop();
    return;
  }
  std::vector<localdb::FilterModel> filters = FilterSubmission::searchFilters(state);
  // Must come before the next statement, which moves the filters into the model.
  const std::int64_t count = FilterSubmission::accessibleFileCount(_bloc.repository(), filters, state.propertyType,
                                                                   state.canChangeTrade, state.tradeType);
  const FileListOpenModel model = FilterSubmission::fileListModel(state, std::move(filters), count);
  QPointer<FilterBloc> bloc = &_bloc;
  // Stands ready for a page that hands filters back: they reach this bloc as a changed event if it
  // still lives and the result has the right type. The slot is then emptied, so the callback
  // serves once.
  pageResultCallback() = [bloc](const QVariant& result) {
    if (bloc && result.canConvert<std::vector<localdb::FilterModel>>())
      bloc->add(FiltersChangedEvent{result.value<std::vector<localdb::FilterModel>>()});
    pageResultCallback() = nullptr;
  };
  // Closed before the list is pushed, so the dialog does not stay up with the new page.
  closeSearching();
  if (!Utility::isMounted(this)) return;
  Utility::pushPage(this, QStringLiteral("file_list"), {{QStringLiteral("query"), model.toJsonText()}},
                    [](const QVariant&) { pageResultCallback() = nullptr; });
}

// --- the page ---

FilterPage::FilterPage(repository::ApplicationRepository& repository, const QString& query, QWidget* parent)
    : QWidget(parent), _bloc(makeBloc<FilterBloc>(repository)) {
  setObjectName(QStringLiteral("page_filter"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _view = new FilterView(*_bloc, this);
  layout->addWidget(_view);
  // Comes after the view is built: the view subscribes in its constructor and so receives the
  // states this event leads to.
  _bloc->add(FilterInitialEvent{query});
}

// Members are destroyed before the QWidget base deletes its children, so FilterView's destructor
// runs after the page has let go of _bloc and must not use it.
FilterPage::~FilterPage() = default;

}  // namespace app

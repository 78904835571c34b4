/*
 * Lets the user choose which options of a form are hidden, and saves that choice. The bloc loads
 * the cards, narrows the shown ones by a search text and, on submit, collects the hidden toggles
 * of all cards for the account repository. A tap on a chip sends no event: it flips the mark on
 * the toggle object that the chip shares with the card, and the save reads the marks from there. A
 * successful save sets the close status, on which the view leaves the page.
 */
#include "app/settings/customize_form/customize_form.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "app/navigation/router.h"
#include "app/common/values/f_icons.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/f_search_bar.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/form_repository.h"
#include "settings/settings_kit.h"

namespace app {

namespace kit = settings_kit;

// ---- FormBloc ----

std::string FormBloc::hiddenValue(const std::vector<localdb::FormCard>& cards) {
  // Starts as an array, so that no hidden toggles give "[]" rather than "null". The ordered type
  // writes key before parent_key, as in [{"key":3,"parent_key":"a"}].
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const localdb::FormCard& card : cards)
    for (const localdb::FormToggle& toggle : card.toggles)
      if (toggle.hidden)
        list.push_back({{"key", toggle.key.value_or(0)}, {"parent_key", toggle.parentKey.value_or("")}});
  return list.dump();
}

// Chooses four columns only for a card of at most four toggles with short titles; a long title or
// a large total falls back to three, which leaves each chip more room.
int FormBloc::perRow(const localdb::FormCard& card) {
  if (card.toggles.size() > 4) return 3;
  int total = 0;
  for (const localdb::FormToggle& toggle : card.toggles) {
    // The length is taken after the conversion to QString, because a Persian letter takes more
    // than one byte in the UTF-8 string and would be counted twice.
    const int length = int(QString::fromStdString(toggle.title.value_or("")).size());
    if (length > 12) return 3;
    total += length;
  }
  // Titles of 7, 7, 7 and 8 characters add up to 29 and still get four columns; one more character
  // gives three.
  return total <= 29 ? 4 : 3;
}

FormBloc::FormBloc(repository::ApplicationRepository& repository) : Bloc(FormState{}), repository_(repository) {
  on<FormInitialEvent>([this](const FormInitialEvent&) {
    // Starts from a new state instead of the current one, so an earlier search text or status does
    // not survive a reload.
    FormState next;
    next.status = FormStatus::normal;
    next.cards = repository::FormRepository(repository_.folvanDatabase()).findSettingCards();
    // The chips are built from showCards but the save reads cards, so a tap counts only as long as
    // both lists refer to the same toggle objects.
    next.showCards = next.cards;
    emitState(next);
  });
  on<FormSearchEvent>([this](const FormSearchEvent& event) {
    FormState next = state();
    next.search = event.text;
    // Filters the full list again for each text, not the last result, so cards come back when
    // letters are deleted.
    next.showCards.clear();
    const auto contains = [&](const std::optional<std::string>& title) {
      return QString::fromStdString(title.value_or("")).contains(event.text);
    };
    for (const localdb::FormCard& card : next.cards) {
      // One matching title, of the card or of any toggle, shows the whole card with all its
      // toggles. The comparison is case-sensitive, and an empty text shows every card.
      bool shown = event.text.isEmpty() || contains(card.title);
      for (const localdb::FormToggle& toggle : card.toggles) shown = shown || contains(toggle.title);
      if (shown) next.showCards.push_back(card);
    }
    emitState(next);
  });
  on<FormSubmitEvent>([this](const FormSubmitEvent&) { return onSubmit(); });
}

OwnedTask<> FormBloc::onSubmit() {
  // The marks are taken when the save starts, over all cards, not only those shown.
  std::vector<localdb::FormToggle> hidden;
  for (const localdb::FormCard& card : state().cards)
    for (const localdb::FormToggle& toggle : card.toggles)
      if (toggle.hidden) hidden.push_back(toggle);
  const std::string value = hiddenValue(state().cards);
  // Both value and hidden are locals of the coroutine, so they stay alive while the save is
  // awaited.
  const bool saved = co_await repository_.accountRepository().customizeForm(value, hidden);
  // A failed save sends no new state: the page stays open with its marks and the user can submit
  // again.
  if (!saved) co_return;
  // The state is read again here because a search may have replaced it while the save was running.
  FormState next = state();
  next.status = FormStatus::close;
  emitState(next);
}

// ---- FormCustomizeView ----

namespace {

// One option chip: a tap marks it hidden or not, with a short pulse.
class ToggleChip : public QWidget {
 public:
  explicit ToggleChip(std::shared_ptr<localdb::FormToggle> toggle) : toggle_(std::move(toggle)) {
    setFixedHeight(41);
    setCursor(Qt::PointingHandCursor);
    setMinimumWidth(60);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool marked = toggle_->hidden;
    // The inset of 3 leaves a chip 35 high out of the fixed 41, so the corner radius of 17.5 makes
    // fully round ends. The margin also gives the shadow and the pulse some space.
    QRectF chip = QRectF(rect()).adjusted(3, 3, -3, -3);
    if (scale_ != 1.0) {
      const QPointF c = chip.center();
      // Scales both sides around the centre, so the chip grows in place during the pulse and does
      // not drift.
      chip = QRectF(c.x() - chip.width() * scale_ / 2, c.y() - chip.height() * scale_ / 2, chip.width() * scale_,
                    chip.height() * scale_);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 20));
    p.drawRoundedRect(chip.translated(0, 1), 17.5, 17.5);
    p.setBrush(marked ? FColors::toggleSettingButtonRemove : FColors::toggleButton);
    p.drawRoundedRect(chip, 17.5, 17.5);
    const QRectF circle(chip.right() - 31, chip.center().y() - 14, 28, 28);
    p.setBrush(FColors::primaryBackground);
    p.drawEllipse(circle);
    FIcons::paint(p, circle.adjusted(7, 7, -7, -7), marked ? QStringLiteral("close") : QStringLiteral("check"),
                  marked ? QColor(0xf4, 0x43, 0x36) : QColor(0x21, 0x96, 0xf3));
    p.setPen(marked ? QColor(Qt::black) : FColors::secondaryTextColor);
    p.setFont(appFont(16));
    // The circle starts 31 before the right edge, so ending the text at 34 keeps a gap of 3
    // between them. Longer titles are cut with an ellipsis to this width.
    const QRectF textRect = chip.adjusted(6, 0, -34, 0);
    p.drawText(textRect, Qt::AlignCenter,
               p.fontMetrics().elidedText(QString::fromStdString(toggle_->title.value_or("")), Qt::ElideRight,
                                          int(textRect.width())));
  }
  void mousePressEvent(QMouseEvent* event) override { event->setAccepted(event->button() == Qt::LeftButton); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!rect().contains(event->position().toPoint())) return;
    // Writes straight into the shared toggle, so the mark outlives this chip when a search
    // rebuilds the cards. Nothing is stored until the form is submitted.
    toggle_->hidden = !toggle_->hidden;
    auto* pulse = new QVariantAnimation(this);
    pulse->setDuration(160);
    pulse->setStartValue(1.0);
    // The chip reaches 1.2 times its size after 80 of the 160 milliseconds and then returns to
    // normal.
    pulse->setKeyValueAt(0.5, 1.2);
    pulse->setEndValue(1.0);
    connect(pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      scale_ = v.toReal();
      update();
    });
    // The animation deletes itself when it ends, and as a child of the chip it also goes if the
    // chip is removed halfway.
    pulse->start(QAbstractAnimation::DeleteWhenStopped);
    update();
  }

 private:
  std::shared_ptr<localdb::FormToggle> toggle_;
  qreal scale_ = 1.0;
};

QWidget* cardView(const localdb::FormCard& card) {
  auto* view = new kit::Card;
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(15, 15, 15, 15);
  column->addWidget(kit::text(QString::fromStdString(card.title.value_or("")), 20, FColors::cardTitle, true));
  auto* grid = new QGridLayout;
  grid->setSpacing(4);
  const int perRow = FormBloc::perRow(card);
  // Every column gets the same stretch even if it stays empty, so a card with one toggle does not
  // spread it over the full width.
  for (int c = 0; c < perRow; ++c) grid->setColumnStretch(c, 1);
  for (std::size_t i = 0; i < card.toggles.size(); ++i) {
    // at gives the shared pointer itself, not a copy of the toggle, which is what lets the chip's
    // tap reach the card.
    auto toggle = card.toggles.at(i);
    auto* chip = new ToggleChip(toggle);
    chip->setObjectName(FormCustomizeView::toggleName(*toggle));
    // Fills row by row: with three columns, index 4 lands in row 1, column 1, both counted from 0.
    grid->addWidget(chip, int(i) / perRow, int(i) % perRow);
  }
  column->addLayout(grid);
  return view;
}

}  // namespace

const QString& FormCustomizeView::title() {
  static const QString text = QStringLiteral("شخصی سازی فرم ثبت فایل");
  return text;
}

// Joins the parent key and the key, for instance formToggle_a_3, because the name has to tell
// apart equal keys under different parents. A missing key is written as 0.
QString FormCustomizeView::toggleName(const localdb::FormToggle& toggle) {
  return QStringLiteral("formToggle_%1_%2")
      .arg(QString::fromStdString(toggle.parentKey.value_or("")))
      .arg(toggle.key.value_or(0));
}

FormCustomizeView::FormCustomizeView(FormBloc& bloc, QWidget* parent) : QWidget(parent), bloc_(bloc) {
  setObjectName(QStringLiteral("customizeFormView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(10, 10, 10, 10);
  column->addWidget(kit::text(QStringLiteral("مواردی که نمی خواهید نمایش داده شود را انتخاب کنید."), 16,
                              FColors::primaryTextColor));
  column->addSpacing(10);
  auto* search = new FSearchBar(QStringLiteral("جستجو"));
  search->setObjectName(QLatin1String(searchName));
  search->setFillColor(FColors::cardBg);
  // The actions below hold a guarded pointer, so a change or tap after the bloc is gone does
  // nothing.
  QPointer<FormBloc> b = &bloc_;
  search->setChangeAction([b](const QString& text) {
    if (b) b->add(FormSearchEvent{{}, text});
  });
  column->addWidget(search);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* cards = new QWidget;
  cards->setAutoFillBackground(false);
  cardsLayout_ = new QVBoxLayout(cards);
  cardsLayout_->setContentsMargins(0, 10, 0, 10);
  cardsLayout_->setSpacing(10);
  scroll->setWidget(cards);
  // The stretch gives the cards all the spare height, so the save button stays at the bottom and
  // does not scroll with them.
  column->addWidget(scroll, 1);
  auto* save = new FButton(QStringLiteral("ذخیره تغییرات"));
  save->setObjectName(QLatin1String(saveName));
  save->setBoxSize(0, 65);
  save->setCornerRadius(22.5);
  save->setTapAction([b] {
    if (b) b->add(FormSubmitEvent{});
  });
  column->addWidget(save);
  layout->addWidget(content_);
  // Subscribed only after cardsLayout_ and content_ are set, since render uses both.
  bloc_.subscribe(this, [this](const FormState& state) { render(state); });
  render(bloc_.state());
}

void FormCustomizeView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int margin = kit::sideMargin(width());
  // Adds the usual inset of 10 to the centring margin; this replaces the margins set in the
  // constructor, so both places hold the same 10.
  content_->layout()->setContentsMargins(margin + 10, 10, margin + 10, 10);
}

void FormCustomizeView::render(const FormState& state) {
  if (state.status == FormStatus::close) {
    // A further close state must not pop a second page, so the flag lets only the first one
    // through.
    if (closing_) return;
    closing_ = true;
    QPointer<FormCustomizeView> self = this;
    // Leaves the page from the event loop rather than inside the bloc's notification, as popping
    // may destroy the view and bloc that are still in use there. The pointer is checked again
    // because the view can be gone by then.
    QTimer::singleShot(0, this, [self] {
      if (Router* router = self ? Router::of(self) : nullptr; router && router->canPop()) router->pop();
    });
    return;
  }
  // Nothing is shown while the status is still open, so the search bar and save button do not
  // appear before the cards are loaded.
  content_->setVisible(state.status != FormStatus::open);
  while (QLayoutItem* item = cardsLayout_->takeAt(0)) {
    // The stretch at the end is an item without a widget, hence the check. deleteLater keeps a
    // chip alive until its current event is finished.
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  for (const localdb::FormCard& card : state.showCards) cardsLayout_->addWidget(cardView(card));
  // The loop above removed the old stretch as well, so it is added again to keep a few cards at
  // the top.
  cardsLayout_->addStretch(1);
}

// ---- CustomizeForm ----

CustomizeForm::CustomizeForm(repository::ApplicationRepository& repository, QWidget* parent)
    : QWidget(parent), bloc_(makeBloc<FormBloc>(repository)) {
  setObjectName(QStringLiteral("page_customize_form"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new FormCustomizeView(*bloc_);
  ScaffoldBody::Options body;
  body.title = FormCustomizeView::title();
  body.pageIcon = QStringLiteral("file-cog");
  FScaffold::Options options;
  options.backgroundColor = FColors::secondaryBackground;
  layout->addWidget(new FScaffold(new ScaffoldBody(body, view_), options));
  // Sent after the view has subscribed, so the loaded cards reach it.
  bloc_->add(FormInitialEvent{});
}

CustomizeForm::~CustomizeForm() = default;

}  // namespace app

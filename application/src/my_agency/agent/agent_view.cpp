/*
 * Draws the member editor and sends the user's taps to AgentBloc as events. AgentPage creates the
 * bloc, adds the initial event and only then builds AgentView, which draws itself from the first
 * normal state and afterwards only updates. Data runs one way: a tap becomes an event, the bloc
 * emits a state, and render passes it to the selector, the switches, the page strip and the lists.
 * Single ticks in the access lists are the exception, as they are written straight into the shared
 * items. The page leaves when the status becomes close, missing or denied.
 */
#include "app/my_agency/agent/agent_view.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/app/app.h"
#include "app/navigation/router.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/f_action_bar.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_check_box.h"
#include "app/common/widget/f_network_image.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/f_search_bar.h"
#include "app/common/widget/f_switch.h"
#include "app/common/widget/text_label.h"
#include "app/my_agency/list/my_agency_bloc.h"
#include "app/my_agency/list/my_agency_view.h"
#include "repository/application_repository.h"

namespace app {

namespace {

using localdb::AgentType;

constexpr qreal kSegmentGap = 5;
constexpr qreal kSegmentHeight = 45;

// A line one pixel high that takes its width from the layout.
class AgentSeparator : public QWidget {
 public:
  explicit AgentSeparator(QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), FColors::splitterLine); }
};

// The rounded background behind the whole editor; the scroll areas and pages on it are made
// transparent so that it shows through.
class AgentCard : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(FColors::cardBg);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
  }
};

// Plain text keeps a name that contains markup from being rendered as rich text. QColor::name
// gives only red, green and blue, so an alpha value in the colour is dropped.
QLabel* label(int size, bool bold, const QColor& color, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setFont(appFont(size, bold ? QFont::Bold : QFont::Normal));
  l->setTextFormat(Qt::PlainText);
  l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
  return l;
}

// The rights in the order in which their switches appear, built once. buildKindPage and render
// both index this list, so its order has to stay the same for the life of the view.
const std::vector<localdb::AgentAccess>& listedRights() {
  static const std::vector<localdb::AgentAccess> rights = [] {
    std::vector<localdb::AgentAccess> out;
    for (localdb::AgentAccess a : localdb::allAgentAccess())
      if (a != localdb::AgentAccess::unknown) out.push_back(a);
    return out;
  }();
  return rights;
}

}  // namespace

// ---- AgentKindSelector ----

const QColor& AgentKindSelector::highlightColor() {
  static const QColor color(0x0D47A1);
  return color;
}

AgentKindSelector::AgentKindSelector(std::function<void(localdb::AgentType)> onChosen, QWidget* parent)
    : QWidget(parent), onChosen_(std::move(onChosen)) {
  setObjectName(QStringLiteral("agentKindSelector"));
  // Left to right whatever the page's direction: agent, secretary, vice manager.
  setLayoutDirection(Qt::LeftToRight);
  setFixedHeight(50);
  setCursor(Qt::PointingHandCursor);
  slide_ = new QVariantAnimation(this);
  slide_->setDuration(150);
  slide_->setEasingCurve(QEasingCurve::InOutCubic);
  // Each animation step moves only the highlight's left edge; its width is worked out again at
  // every paint.
  connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    left_ = value.toReal();
    update();
  });
}

// Three equal segments with two gaps between them: a width of 310 gives (310 - 10) / 3 = 100.
// Narrower than the gaps, the result stays at 0 instead of going negative.
qreal AgentKindSelector::segmentWidth() const { return std::max<qreal>(0, (width() - 2 * kSegmentGap) / 3.0); }

qreal AgentKindSelector::targetLeft() const {
  // The type's code doubles as its segment index. With segments 100 wide the left edges are 0, 105
  // and 210.
  return localdb::code(type_) * (segmentWidth() + kSegmentGap);
}

QRectF AgentKindSelector::segmentRect(int code) const {
  return {code * (segmentWidth() + kSegmentGap), (height() - kSegmentHeight) / 2, segmentWidth(), kSegmentHeight};
}

qreal AgentKindSelector::highlightLeft() const { return left_; }

// Puts the highlight on the given type. The first placement jumps there, and later ones slide. A
// repeated type returns early, so the renders that follow every state do not restart a running
// slide.
void AgentKindSelector::setType(localdb::AgentType type) {
  if (type == type_ && placed_) return;
  type_ = type;
  if (!placed_ || width() == 0) {
    left_ = targetLeft();
    placed_ = width() > 0;
    update();
    return;
  }
  slide_->stop();
  // The slide starts from where the highlight stands now, so a new choice in the middle of a slide
  // carries on without a jump.
  slide_->setStartValue(left_);
  slide_->setEndValue(targetLeft());
  slide_->start();
}

void AgentKindSelector::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A running slide aims at an edge computed from the old width, so it is stopped and the
  // highlight is set straight on its new place.
  slide_->stop();
  left_ = targetLeft();
  placed_ = true;
}

// Painted in layers: the segment backgrounds, then the highlight, then the titles. The highlight
// passes over the backgrounds as it slides and must not cover the text.
void AgentKindSelector::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const qreal radius = 22.5;
  for (int code = 0; code < 3; ++code) {
    p.setBrush(FColors::secondaryInputBg);
    p.drawRoundedRect(segmentRect(code), radius, radius);
  }
  p.setBrush(highlightColor());
  p.drawRoundedRect(QRectF(left_, (height() - kSegmentHeight) / 2, segmentWidth(), kSegmentHeight), radius, radius);
  p.setFont(appFont(16));
  for (int code = 0; code < 3; ++code) {
    const AgentType kind = localdb::agentTypeFromCode(code);
    p.setPen(kind == type_ ? QColor(Qt::white) : FColors::secondaryTextColor);
    p.drawText(segmentRect(code), Qt::AlignCenter, QString::fromStdString(localdb::title(kind)));
  }
}

// The place of the release decides, and a release in a gap chooses nothing. The highlight does not
// move here: the choice goes to the callback, and setType moves it when the new state arrives.
void AgentKindSelector::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  for (int code = 0; code < 3; ++code)
    if (segmentRect(code).contains(event->position()) && onChosen_) onChosen_(localdb::agentTypeFromCode(code));
}

// ---- AgentPageStrip ----

bool AgentPageStrip::animate = true;

// offset_ is the strip's position counted in pages and may be fractional; 0.25 means a quarter of
// the way from page 0 to page 1.
AgentPageStrip::AgentPageStrip(QWidget* parent) : QWidget(parent) {
  slide_ = new QVariantAnimation(this);
  slide_->setDuration(400);
  slide_->setEasingCurve(QEasingCurve::Linear);
  connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    offset_ = value.toReal();
    place();
  });
}

// The order of adding gives a page its index. setParent hides the widget, and place then shows it
// if it is in view.
void AgentPageStrip::addPage(QWidget* page) {
  page->setParent(this);
  pages_.append(page);
  place();
}

void AgentPageStrip::setCurrentIndex(int index) {
  // The inner max keeps the upper bound at 0 for an empty strip, since clamp needs a range that is
  // not reversed.
  index = std::clamp(index, 0, std::max(0, count() - 1));
  if (index == current_) return;
  current_ = index;
  slide_->stop();
  // A strip that is not on screen jumps to the page, since nobody would see the slide.
  if (!animate || !isVisible()) {
    offset_ = index;
    place();
    return;
  }
  slide_->setStartValue(offset_);
  slide_->setEndValue(qreal(index));
  slide_->start();
}

void AgentPageStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

// Gives every page the strip's full size and moves it by its distance from offset_. Later pages
// wait on the left, as suits a right-to-left page: with a width of 400 and offset_ 0.25, page 0 is
// at 100, page 1 at -300 and page 2 at -700, which is hidden. At rest the neighbours lie exactly
// one width away, and the strict comparisons hide them.
void AgentPageStrip::place() {
  const int w = width();
  for (int i = 0; i < pages_.size(); ++i) {
    QWidget* page = pages_[i];
    const qreal x = (offset_ - i) * w;
    page->setGeometry(qRound(x), 0, w, height());
    // Only pages at least partly in view are shown (and reachable by the keyboard).
    page->setVisible(x > -w && x < w);
  }
}

// ---- AgentView ----

AgentView::AgentView(AgentBloc& bloc, QWidget* parent) : QWidget(parent), bloc_(bloc) {
  setObjectName(QStringLiteral("agentView"));
  bloc_.subscribe(this, [this](const AgentState& state) { render(state); });
  // The initial event ran before this view existed, so its state has to be drawn here.
  render(bloc_.state());
}

int AgentView::shownPage() const { return pages_ ? pages_->currentIndex() : 0; }

QString AgentView::heading() const { return heading_ ? heading_->text() : QString(); }

// Returns the check boxes of access page 1 or 2 from top to bottom, with the select-all row first.
// The stretch at the end has no widget and drops out in the cast. Another page number, or a list
// that was not built, gives an empty result.
QList<ListCheckBox*> AgentView::accessRows(int page) const {
  QList<ListCheckBox*> out;
  if (page < 1 || page > 2 || !accessLists_[page - 1]) return out;
  QVBoxLayout* list = accessLists_[page - 1];
  for (int i = 0; i < list->count(); ++i)
    if (auto* row = qobject_cast<ListCheckBox*>(list->itemAt(i)->widget())) out.append(row);
  return out;
}

FSearchBar* AgentView::accessSearch(int page) const { return page >= 1 && page <= 2 ? searches_[page - 1] : nullptr; }

const QString& AgentView::noFolvansText() {
  static const QString text = QStringLiteral("فولوانی برای دادن دسترسی وجود ندارد.");
  return text;
}

const QString& AgentView::noShelvesText() {
  static const QString text = QStringLiteral("کمدی برای دادن دسترسی وجود ندارد.");
  return text;
}

QString AgentView::accessEmptyText(int page) const {
  // isHidden asks whether the box itself was hidden. isVisible would also be false while the page
  // is outside the strip's view.
  if (page < 1 || page > 2 || !accessEmpty_[page - 1] || accessEmpty_[page - 1]->parentWidget()->isHidden()) return {};
  return accessEmpty_[page - 1]->text();
}

// The bottom button: it moves to the next page or submits. Adding an agent goes from page 0 to 1
// to 2 and then submits. A vice manager submits from page 0, because onSubmit sends empty lists
// for that type, and an edit has no further pages.
void AgentView::press() {
  const AgentState& s = bloc_.state();
  if (s.status != AgentStatus::normal) return;
  if (s.type == AgentType::viceManager || s.isEditing || s.currentPage >= 2) {
    bloc_.add(AgentSubmitEvent{});
    return;
  }
  bloc_.add(AgentChangePageEvent{s.currentPage + 1});
}

// Returns true when the step was used up inside the editor. False lets the page itself go, which
// happens on the first page, in an edit and before the editor is loaded.
bool AgentView::back() {
  const AgentState& s = bloc_.state();
  if (s.status != AgentStatus::normal || s.isEditing || s.currentPage == 0) return false;
  bloc_.add(AgentChangePageEvent{s.currentPage - 1});
  return true;
}

// Creates the widgets once, from the first normal state. Picture, name, mobile and the choice
// between adding and editing are fixed here; render does not set them again.
void AgentView::build(const AgentState& state) {
  built_ = true;
  card_ = new AgentCard(this);
  auto* column = new QVBoxLayout(card_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  header_ = new QWidget(card_);
  // The header places its parts itself once it knows its width.
  header_->installEventFilter(this);
  avatar_ = FNetworkImage::avatar(state.image, 100, 100, {}, header_);
  // The pictures draw at their own size: the small one stands in on the access pages.
  smallAvatar_ = FNetworkImage::avatar(state.image, 60, 60, {}, header_);
  smallAvatar_->hide();
  name_ = label(22, true, FColors::primaryTextColor, header_);
  name_->setObjectName(QStringLiteral("agentName"));
  name_->setText(state.fullName);
  mobile_ = label(16, false, FColors::secondaryTextColor, header_);
  mobile_->setObjectName(QStringLiteral("agentMobile"));
  mobile_->setText(state.mobile);
  if (!state.isEditing) {
    headerBack_ = new FBackButton(true, header_);
    headerBack_->setObjectName(QString::fromLatin1(kBackName));
    headerBack_->setTapAction([this] { back(); });
  }
  column->addWidget(header_);

  heading_ = label(22, false, FColors::cardTitle, card_);
  heading_->setObjectName(QStringLiteral("agentHeading"));
  heading_->setAlignment(Qt::AlignCenter);
  column->addWidget(heading_);

  pages_ = new AgentPageStrip(card_);
  // The strip indexes must match currentPage: 0 for the type, 1 for folvans, 2 for shelves. An
  // edit gets the first page only.
  pages_->addPage(buildKindPage());
  if (!state.isEditing) {
    pages_->addPage(buildAccessPage(1));
    pages_->addPage(buildAccessPage(2));
  }
  column->addWidget(pages_, 1);

  submit_ = new FButton(QString(), card_);
  submit_->setObjectName(QString::fromLatin1(kSubmitName));
  submit_->setBoxSize(0, 61);
  submit_->setCornerRadius(22.5);
  submit_->setTapAction([this] { press(); });
  auto* buttonRow = new QHBoxLayout;
  buttonRow->setContentsMargins(20, 8, 20, 8);
  buttonRow->addWidget(submit_);
  column->addLayout(buttonRow);
  // A child made after its parent is already on screen stays hidden until it is shown itself.
  card_->show();
}

// Builds the scrolling page with the type selector and one switch for each listed right. The
// switches start as off, and render sets them from the mask.
QWidget* AgentView::buildKindPage() {
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  auto* page = new QWidget;
  // The card shows through the page.
  page->setObjectName(QStringLiteral("agentKindPage"));
  page->setStyleSheet(QStringLiteral("#agentKindPage { background: transparent; }"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(15, 0, 15, 10);
  column->setSpacing(0);
  kinds_ = new AgentKindSelector([this](AgentType kind) { bloc_.add(AgentTypeChangeEvent{kind}); }, page);
  auto* kindBox = new QHBoxLayout;
  kindBox->setContentsMargins(0, 10, 0, 10);
  kindBox->addWidget(kinds_);
  column->addLayout(kindBox);
  auto* title = label(18, false, FColors::cardTitle, page);
  title->setText(QStringLiteral("تعیین سطح دسترسی"));
  column->addWidget(title);
  column->addSpacing(10);
  column->addWidget(new AgentSeparator(page));
  const auto& rights = listedRights();
  for (std::size_t i = 0; i < rights.size(); ++i) {
    const localdb::AgentAccess right = rights[i];
    // The switch shows the state's mask; a vice manager's rights stay as the kind set them.
    auto* row = new SettingSwitch(QString::fromStdString(localdb::title(right)), false, [this, right](bool value) {
      // The type is read at the moment of the tap, because it may have changed since the switch
      // was built.
      if (bloc_.state().type == AgentType::viceManager) return;
      bloc_.add(AgentAccessChangeEvent{right, value});
    }, page);
    row->setObjectName(QString::fromLatin1(kRightRowName));
    // render finds the right for a switch by its position in rights_, so one switch has to be
    // added for each entry of listedRights, in the same order.
    rights_.append(row);
    column->addWidget(row);
    if (i + 1 < rights.size()) column->addWidget(new AgentSeparator(page));
  }
  column->addStretch(1);
  scroll->setWidget(page);
  scroll->viewport()->setAutoFillBackground(false);
  return scroll;
}

// Builds the frame of access page 1 or 2: the search bar, a hidden box for the empty text and a
// scrolling list. The parts are kept at index page - 1, where fillAccess finds them and adds the
// rows.
QWidget* AgentView::buildAccessPage(int page) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(15, 10, 15, 10);
  column->setSpacing(5);
  auto* search = new FSearchBar(QStringLiteral("جستجو"), box);
  search->setFillColor(FColors::secondaryInputBg);
  // The event carries no page number. The bloc filters the list of its current page, which is the
  // one whose search bar is in view.
  search->setChangeAction([this](const QString& text) { bloc_.add(AgentAccessSearchEvent{text}); });
  searches_[page - 1] = search;
  column->addWidget(search);
  auto* emptyBox = new QWidget(box);
  auto* emptyColumn = new QVBoxLayout(emptyBox);
  emptyColumn->setContentsMargins(20, 40, 20, 20);
  auto* empty = emptyListLabel(QString(), emptyBox);
  empty->setObjectName(QString::fromLatin1(kAccessEmptyName));
  emptyColumn->addWidget(empty);
  emptyBox->hide();
  accessEmpty_[page - 1] = empty;
  column->addWidget(emptyBox);
  auto* scroll = new QScrollArea(box);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("agentAccessList"));
  list->setStyleSheet(QStringLiteral("#agentAccessList { background: transparent; }"));
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  // The stretch pushes the rows to the top. It must stay the last item of the layout, since
  // fillAccess counts on that.
  rows->addStretch(1);
  accessLists_[page - 1] = rows;
  scroll->setWidget(list);
  scroll->viewport()->setAutoFillBackground(false);
  column->addWidget(scroll, 1);
  return box;
}

// Rebuilds the rows of one access page, but only when its shown items or its select-all flag
// changed. The items are compared as shared pointers, so a single tick causes no rebuild. Select
// all leaves the pointers alone too, and there the changed flag brings the rebuild that shows the
// new marks.
void AgentView::fillAccess(int page, const AgentState& state) {
  QVBoxLayout* rows = accessLists_[page - 1];
  if (!rows) return;
  const CheckListItems& shown = page == 1 ? state.showFolvans : state.showShelves;
  const bool all = page == 1 ? state.allFolvanSelected : state.allShelvesSelected;
  // listed_ forces the first run through. Without it an empty list would equal the empty starting
  // value and the page would not get its empty text.
  if (listed_[page - 1] && shown_[page - 1] == shown && allShown_[page - 1] == all) return;
  listed_[page - 1] = true;
  shown_[page - 1] = shown;
  allShown_[page - 1] = all;
  // Takes rows from the front until only the stretch is left. Removing an item from a layout does
  // not delete its widget, so both are deleted.
  while (rows->count() > 1) {
    QLayoutItem* item = rows->takeAt(0);
    delete item->widget();
    delete item;
  }
  // Nothing to give at all: the page says so, with no search and no "select all" over nothing.
  // A search that leaves nothing says that instead.
  const bool none = (page == 1 ? state.folvans : state.shelves).isEmpty();
  searches_[page - 1]->setVisible(!none);
  accessEmpty_[page - 1]->setText(none ? (page == 1 ? noFolvansText() : noShelvesText())
                                       : MyAgencyView::noneFoundText());
  // With five folvans and a search that matches none, the search bar stays, this box says that
  // nothing was found, and the list keeps just its select-all row. With no folvans at all, the
  // search bar and that row are gone as well.
  accessEmpty_[page - 1]->parentWidget()->setVisible(shown.isEmpty());
  if (none) return;
  auto* selectAll = new ListCheckBox(QStringLiteral("انتخاب همه"), all,
                                     [this](bool value) { bloc_.add(AgentAccessSelectAllEvent{value}); });
  selectAll->setObjectName(QString::fromLatin1(kSelectAllName));
  rows->insertWidget(0, selectAll);
  int index = 1;
  for (const auto& item : shown) {
    // The item holds the mark: a rebuild shows it again without an event.
    auto self = std::make_shared<QPointer<ListCheckBox>>();
    // The callback needs the row, which does not exist until the constructor returns, so it
    // captures a holder that is filled on the next line. The QPointer in it turns null when a
    // rebuild deletes the row. The tick goes into the item without an event, and onSubmit reads it
    // from there.
    auto* row = new ListCheckBox(item->title, item->isChecked, [item, self](bool value) {
      item->setChecked(value);
      if (*self) (*self)->setValue(value);
    });
    *self = row;
    row->setObjectName(QString::fromLatin1(kAccessRowName));
    rows->insertWidget(index++, row);
  }
}

// Places the header's parts by hand for the current page. Setting the height can resize the
// header, which calls this again through eventFilter; the second pass sets the same height, so it
// ends there.
void AgentView::placeHeader(const AgentState& state) {
  const int w = header_->width();
  if (state.isEditing) {
    // Picture, name and mobile centred one under the other.
    const int nameH = name_->sizeHint().height();
    const int mobileH = mobile_->sizeHint().height();
    // Text heights come from the font, so the total follows them. With a name 32 high and a mobile
    // 24 high the header is 186 high, the name starts at 120 and the mobile at 157.
    header_->setFixedHeight(10 + 100 + 10 + nameH + 5 + mobileH + 5);
    avatar_->setGeometry((w - 100) / 2, 10, 100, 100);
    name_->setGeometry(0, 120, w, nameH);
    name_->setAlignment(Qt::AlignCenter);
    mobile_->setGeometry(0, 120 + nameH + 5, w, mobileH);
    mobile_->setAlignment(Qt::AlignCenter);
    return;
  }
  const bool first = state.currentPage == 0;
  header_->setFixedHeight(first ? 200 : 65);
  avatar_->setVisible(first);
  smallAvatar_->setVisible(!first);
  if (first) {
    avatar_->setGeometry((w - 100) / 2, 10, 100, 100);
    name_->setGeometry(0, 120, w, 32);
    name_->setAlignment(Qt::AlignCenter);
    mobile_->setGeometry(0, 155, w, 24);
    mobile_->setAlignment(Qt::AlignCenter);
  } else {
    // Right to left: the picture 15 from the right, the texts after it.
    smallAvatar_->setGeometry(w - 15 - 60, 5, 60, 60);
    // With a width of 400 the picture starts at 325. The name ends at 315 and the mobile at 310,
    // which leaves gaps of 10 and 15; the max keeps a very narrow header from giving a negative
    // width.
    name_->setGeometry(0, 10, std::max(0, w - 85), 32);
    // In a right-to-left widget Qt mirrors AlignRight to the left side; AlignAbsolute keeps it on
    // the physical right, beside the picture.
    name_->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    mobile_->setGeometry(0, 43, std::max(0, w - 90), 24);
    mobile_->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
  }
  if (headerBack_) {
    // Hidden on the first page, where back has no earlier page to go to.
    headerBack_->setVisible(!first);
    const QSize size = headerBack_->sizeHint();
    headerBack_->setGeometry(15, 5, size.width(), size.height());
  }
}

// Brings the widgets in line with a state and can run any number of times. States other than
// normal change nothing, so the last drawing stays up while the page leaves.
void AgentView::render(const AgentState& state) {
  if (state.status != AgentStatus::normal) return;
  if (!built_) build(state);
  kinds_->setType(state.type);
  const auto& rights = listedRights();
  for (int i = 0; i < rights_.size(); ++i) rights_[i]->setValue(localdb::hasAccess(rights[std::size_t(i)], state.access));
  // An edit stays on page 0, the only page its strip has, whatever currentPage says.
  const int page = state.isEditing ? 0 : state.currentPage;
  static const QString headings[] = {QStringLiteral("نوع کاربر"), QStringLiteral("دسترسی فولوان ها"),
                                     QStringLiteral("دسترسی کمدها")};
  heading_->setText(headings[page]);
  pages_->setCurrentIndex(page);
  submit_->setText(state.isEditing || page == 2 ? QStringLiteral("ثبت") : QStringLiteral("ادامه"));
  if (!state.isEditing) {
    fillAccess(1, state);
    fillAccess(2, state);
  }
  // The card gets its size first, because placeHeader works from the header's width. If the layout
  // resizes the header later, eventFilter places the parts again.
  relayout();
  placeHeader(state);
}

// Only watches the header's resize; the event itself goes on to the base class as usual.
bool AgentView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == header_ && event->type() == QEvent::Resize && built_) placeHeader(bloc_.state());
  return QWidget::eventFilter(watched, event);
}

void AgentView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
  if (built_) placeHeader(bloc_.state());
}

// Centres the card and limits its width to kContentWidth, with 5 pixels free above and below. A
// view narrower than that gets a side margin of 0, so the card fills it. There is no card before
// the first normal state.
void AgentView::relayout() {
  if (!card_) return;
  const int side = std::max(0, (width() - kContentWidth) / 2);
  card_->setGeometry(side, 5, width() - 2 * side, std::max(0, height() - 10));
}

// ---- AgentPage ----

AgentPage::AgentPage(repository::ApplicationRepository& repository, const QString& query, QWidget* parent)
    : QWidget(parent), bloc_(makeBloc<AgentBloc>(repository)) {
  setObjectName(QStringLiteral("page_agent"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The event goes in before the view is made, and the next line already reads its result for the
  // title and icon, so the handler has to have finished when add returns.
  bloc_->add(AgentInitialEvent{query});
  const bool editing = bloc_->state().isEditing;
  view_ = new AgentView(*bloc_);
  ScaffoldBody::Options body;
  body.title = editing ? QStringLiteral("ویرایش کاربر") : QStringLiteral("ایجاد کاربر جدید");
  body.pageIcon = editing ? QStringLiteral("account-edit-outline") : QStringLiteral("account-plus-outline");
  FScaffold::Options options;
  options.backgroundColor = FColors::secondaryBackground;
  layout->addWidget(new FScaffold(new ScaffoldBody(body, view_), options));
  // The back action steps back through the adding pages before it leaves.
  setBackGuard(this, [view = QPointer<AgentView>(view_)] { return view && view->back(); });
  bloc_->subscribe(this, [this](const AgentState& state) {
    if (state.status == AgentStatus::close) leave({});
    else if (state.status == AgentStatus::missing) leave(AgentBloc::missingMessage());
  });
  // The denied state was emitted before the subscription above existed, so it is checked by hand.
  // The timer lets the constructor finish before the page leaves, and with this as its context it
  // does not fire once the page is destroyed.
  if (bloc_->state().status == AgentStatus::denied) {
    QTimer::singleShot(0, this, [this] { leave(MyAgencyBloc::deniedMessage()); });
  }
}

AgentPage::~AgentPage() = default;

// Leaves the page once, however many states ask for it; a second pop would take away the page
// underneath. An empty message leaves silently, as after a save.
void AgentPage::leave(const QString& message) {
  if (closing_) return;
  closing_ = true;
  if (!message.isEmpty()) Utility::showSnack(message, true);
  // Without a router, or with no route to go back to, the page's window is closed instead.
  if (Router* router = Router::of(this); router && router->canPop()) router->pop();
  else FActionBar::closeWindowOf(this);
}

}  // namespace app

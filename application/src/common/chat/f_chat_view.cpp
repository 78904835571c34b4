/*
 * Draws a chat as a scrolling list of lazily built bubbles and date pills, with an input box below
 * when interactive. FChatView turns its params into entries and a key per entry, then hands both
 * to ChatListView with a callback that builds the widget for a row. The list reuses widgets whose
 * key is unchanged, and its relayout builds, measures and places the rows near the viewport.
 * Scrolling, resizing and child layout changes all lead back to relayout, which ignores nested
 * calls. Entries refer to messages by index, so the entries and the params they were computed from
 * belong together.
 */
#include "app/common/chat/f_chat_view.h"

#include <QFileDialog>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <functional>

#include "app/common/chat/chat_input.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/live_color.h"
#include "app/common/values/f_fonts.h"
#include "app/common/chat/chat_note_actions.h"
#include "platform/file_picker.h"
#include "calendar/date_util.h"

namespace app {

namespace {

// Height assumed for a message until its widget is built and measured, so the scroll range shifts
// a little as rows come near the view.
constexpr int kMessageEstimate = 90;
constexpr int kSeparatorHeight = 44;
constexpr int kBuildMargin = 300;  // rows this far outside the view are made too

// A fingerprint of what a bubble shows, so that a changed message gets a new bubble.
std::string messageKey(const ChatMessage& m, int index, bool showName, bool showAvatar) {
  std::size_t h = std::hash<std::string>{}(m.text);
  // Mixing depends on the order of calls, so the same text moved from one field to another gives a
  // different hash in practice.
  const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(std::hash<std::string>{}(m.address));
  mix(std::hash<std::string>{}(m.metadata ? m.metadata->dump() : std::string()));
  mix(std::hash<std::string>{}(m.repliedId()));
  mix(std::hash<std::string>{}(m.repliedMessage ? m.repliedMessage->text : std::string()));
  mix(std::hash<std::int64_t>{}(m.created));
  mix(static_cast<std::size_t>(m.kind));
  mix(std::hash<std::string>{}(m.author.id));
  // A message without an id is told apart by its index. With id "42", a name and no avatar, the
  // key starts "m:42:n-:" and ends with the hash.
  const std::string id = m.id.empty() ? "#" + std::to_string(index) : m.id;
  return "m:" + id + (showName ? ":n" : ":-") + (showAvatar ? "a:" : "-:") + std::to_string(h);
}

}  // namespace

// --- the date pill ---

ChatDateSeparator::ChatDateSeparator(std::int64_t time, QWidget* parent)
    : QWidget(parent), text_(calendar::DateUtil::getDate(time, false)) {
  setObjectName(QStringLiteral("chatDateSeparator"));
  setFixedHeight(kSeparatorHeight);
}

void ChatDateSeparator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QFont font = appFont(16);
  p.setFont(font);
  const int w = QFontMetrics(font).horizontalAdvance(text_) + 28;
  // The pill is centred and as wide as its text plus 14 pixels each side: text 100 wide gives 128.
  // Starting at 8 with height 30, it leaves 6 pixels below it in the 44 pixel row.
  const QRectF pill((width() - w) / 2.0, 8, w, 30);
  QColor blue(0x0D47A1);
  blue.setAlphaF(0.7);
  QPainterPath path;
  path.addRoundedRect(pill, 15, 15);
  p.fillPath(path, blue);
  p.setPen(Qt::white);
  // Left to right, so that the digits read in order.
  p.setLayoutDirection(Qt::LeftToRight);
  p.drawText(pill, Qt::AlignCenter, text_);
}

// --- the list ---

const QColor& ChatListView::highlightColor() {
  static const QColor c = [] {
    QColor blueGrey(0x90A4AE);
    blueGrey.setAlphaF(0.5);
    return blueGrey;
  }();
  return c;
}

ChatListView::ChatListView(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("chatList"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  // Labels of the bubbles take their colour from the window text role, as everywhere else
  // (a scroll area's viewport would make it the text role).
  viewport()->setBackgroundRole(QPalette::Window);
  setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(40);
  // One animation object serves every jump; it moves the scroll bar, so each step passes through
  // scrollContentsBy and builds the rows it reaches.
  scroll_ = new QVariantAnimation(this);
  scroll_->setDuration(kScrollMs);
  scroll_->setEasingCurve(QEasingCurve::InOutCubic);
  connect(scroll_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { verticalScrollBar()->setValue(v.toInt()); });
  highlight_ = new QWidget(viewport());
  highlight_->setObjectName(QStringLiteral("chatHighlight"));
  // The highlight lies over the bubble, so it must let clicks through to it.
  highlight_->setAttribute(Qt::WA_TransparentForMouseEvents);
  highlight_->setAutoFillBackground(true);
  QPalette pal = highlight_->palette();
  pal.setColor(QPalette::Window, highlightColor());
  highlight_->setPalette(pal);
  highlight_->hide();
}

// Swaps in a new list while keeping the widgets whose key still occurs. keys[i] belongs to
// entries[i], so keys needs at least as many items as entries. The builder is not called for a
// kept widget.
void ChatListView::setEntries(std::vector<ChatListEntry> entries, std::vector<std::string> keys, RowBuilder builder) {
  builder_ = std::move(builder);
  std::unordered_map<std::string, QPointer<QWidget>> kept;
  for (Row& row : rows_)
    if (row.widget) kept.emplace(row.key, row.widget);
  std::unordered_map<std::string, std::pair<int, int>> sizes;
  for (const Row& row : rows_)
    if (row.widget) sizes[row.key] = {row.height, row.measuredWidth};
  std::vector<Row> next;
  next.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Row row;
    row.entry = entries[i];
    row.key = keys[i];
    row.height = entries[i].kind == ChatListEntry::Kind::dateSeparator ? kSeparatorHeight : kMessageEstimate;
    if (auto it = kept.find(row.key); it != kept.end() && it->second) {
      row.widget = it->second;
      // Height and measured width travel with the widget, so an unchanged bubble is not measured
      // again while the viewport width stays the same.
      row.height = sizes[row.key].first;
      row.measuredWidth = sizes[row.key].second;
      // A claimed widget leaves the map, so no second row can take it and the loop below deletes
      // only what no row took.
      kept.erase(it);
    }
    next.push_back(std::move(row));
  }
  // deleteLater waits for the event loop, so a bubble whose own signal led here is not destroyed
  // while its code is still running.
  for (auto& [key, widget] : kept)
    if (widget) widget->deleteLater();
  rows_ = std::move(next);
  if (!highlighted_.empty()) {
    highlighted_.clear();
    highlight_->hide();
  }
  relayout();
}

// Discards all widgets but keeps each row's last height as its estimate, so the list holds its
// place while relayout builds the near rows anew.
void ChatListView::dropRows() {
  for (Row& row : rows_) {
    if (row.widget) row.widget->deleteLater();
    row.widget = nullptr;
    row.measuredWidth = -1;
  }
  relayout();
}

// Returns the stored height when there is no widget or the width has not changed; a measuredWidth
// of -1 forces a fresh measurement. The result is at least 1, so a built row always takes up some
// space.
int ChatListView::measure(Row& row, int width) {
  if (!row.widget || row.measuredWidth == width) return row.height;
  QWidget* w = row.widget;
  row.height = std::max(1, w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height());
  row.measuredWidth = width;
  return row.height;
}

// Places the rows and builds the missing ones near the view. Building rows and setting the scroll
// bar can call back into this class, so laying_ stays on throughout and makes those calls return
// at once.
void ChatListView::relayout() {
  if (laying_) return;
  laying_ = true;
  const int width = viewport()->width();
  const int viewHeight = viewport()->height();
  QScrollBar* bar = verticalScrollBar();
  // What stays in place: the first row in view, at its offset.
  int anchor = -1;
  int anchorOffset = 0;
  if (!stickToBottom_) {
    for (std::size_t i = 0; i < rows_.size(); ++i)
      if (rows_[i].y + rows_[i].height > bar->value()) {
        // With three rows of 90 and the bar at 250, the third row (180 to 270) is the anchor with
        // offset 70. If the first row then measures 150, the anchor moves to 240 and top becomes
        // 310, so the visible content stays still.
        anchor = static_cast<int>(i);
        anchorOffset = bar->value() - rows_[i].y;
        break;
      }
  }
  int top = bar->value();
  // Measuring can change heights, which moves later rows and may bring others within the margin.
  // The passes repeat until nothing changes, four at most.
  for (int pass = 0; pass < 4; ++pass) {
    int y = 0;
    for (Row& row : rows_) {
      row.y = y;
      y += row.height;
    }
    total_ = y;
    if (stickToBottom_) top = std::max(0, total_ - viewHeight);
    else if (anchor >= 0) top = std::max(0, rows_[static_cast<std::size_t>(anchor)].y + anchorOffset);
    top = std::clamp(top, 0, std::max(0, total_ - viewHeight));
    bool changed = false;
    for (Row& row : rows_) {
      // With top 1000 and a view 600 high, rows that end above 700 or start below 1900 are left
      // unbuilt and keep their current height.
      if (row.y + row.height < top - kBuildMargin || row.y > top + viewHeight + kBuildMargin) continue;
      if (!row.widget && builder_ && width > 0) {
        row.widget = builder_(row.entry, viewport());
        row.measuredWidth = -1;
      }
      const int before = row.height;
      if (measure(row, width) != before) changed = true;
    }
    if (!changed) break;
  }
  // The range goes first, since setValue clamps to it. laying_ is still on, so the scroll this
  // causes does not recompute stickToBottom_.
  bar->setRange(0, std::max(0, total_ - viewHeight));
  bar->setPageStep(viewHeight);
  bar->setValue(top);
  for (Row& row : rows_) {
    if (!row.widget) continue;
    const bool near = row.y + row.height >= top - kBuildMargin && row.y <= top + viewHeight + kBuildMargin;
    // Rows far from the view are hidden but keep their widget, so scrolling back does not build
    // them again.
    if (!near) {
      row.widget->hide();
      continue;
    }
    // Row positions count from the top of the whole list, while the widgets live in the viewport,
    // hence the subtraction of top.
    row.widget->setGeometry(0, row.y - top, width, row.height);
    row.widget->show();
  }
  if (!highlighted_.empty()) {
    auto it = std::find_if(rows_.begin(), rows_.end(), [this](const Row& r) { return r.key == highlighted_; });
    if (it != rows_.end()) {
      highlight_->setGeometry(0, it->y - top, width, it->height);
      // Rows built later are stacked above older siblings, so the highlight is raised again on
      // each layout.
      highlight_->raise();
    }
  }
  laying_ = false;
}

void ChatListView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
}

// The base class would leave moving the content to this override; here relayout repositions the
// rows from the new bar value.
void ChatListView::scrollContentsBy(int, int) {
  if (laying_) return;
  QScrollBar* bar = verticalScrollBar();
  // Being within 2 pixels of the end counts as the bottom: with a maximum of 1000, 998 sticks and
  // 997 does not. While it sticks, relayout follows the end as the content grows.
  stickToBottom_ = bar->value() >= bar->maximum() - 2;
  relayout();
}

// Nothing is painted here, because the rows are child widgets that paint themselves.
void ChatListView::paintEvent(QPaintEvent*) {}

bool ChatListView::viewportEvent(QEvent* event) {
  // A row that grew (a picture arrived) is measured again.
  if (event->type() == QEvent::LayoutRequest) {
    // The width is unchanged, so without this reset measure would return the old height.
    for (Row& row : rows_) row.measuredWidth = -1;
    relayout();
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void ChatListView::scrollToBottom() {
  stickToBottom_ = true;
  // A jump still running would pull the list away again. Stopping it early does not emit finished,
  // so its highlight does not appear either.
  scroll_->stop();
  relayout();
}

// Animates to the row with this key, centres it and highlights it for kHighlightMs. Returns false,
// with nothing moved, when no row has the key.
bool ChatListView::scrollToKey(const std::string& key) {
  auto it = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.key == key; });
  if (it == rows_.end()) return false;
  const std::size_t index = static_cast<std::size_t>(it - rows_.begin());
  // Made and measured first, so that the centre is where the row really stands.
  stickToBottom_ = false;
  if (!rows_[index].widget && builder_) rows_[index].widget = builder_(rows_[index].entry, viewport());
  measure(rows_[index], viewport()->width());
  relayout();
  const Row& row = rows_[index];
  // Puts the middle of the row at the middle of the view: a row at 1000 with height 100 in a view
  // 600 high gives 1000 + 50 - 300 = 750. Near either end the clamp wins and the row stays off
  // centre.
  const int target = std::clamp(row.y + row.height / 2 - viewport()->height() / 2, 0, verticalScrollBar()->maximum());
  scroll_->stop();
  scroll_->setStartValue(verticalScrollBar()->value());
  scroll_->setEndValue(target);
  // The animation is shared, so the handler of the previous jump must go, or it would also run at
  // the end of this one and scroll to its own key.
  disconnect(scroll_, &QVariantAnimation::finished, this, nullptr);
  connect(scroll_, &QVariantAnimation::finished, this, [this, key] {
    // Rows made on the way may have moved the target: settle on its centre.
    for (int pass = 0; pass < 4; ++pass) {
      auto at = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.key == key; });
      // The entries may have been replaced during the animation; without the row there is nothing
      // to highlight.
      if (at == rows_.end()) return;
      const int centred =
          std::clamp(at->y + at->height / 2 - viewport()->height() / 2, 0, verticalScrollBar()->maximum());
      if (centred == verticalScrollBar()->value()) break;
      verticalScrollBar()->setValue(centred);
    }
    highlighted_ = key;
    highlight_->show();
    // highlighted_ is set by now, so this layout gives the highlight the geometry of its row.
    relayout();
    QTimer::singleShot(kHighlightMs, this, [this, key] {
      // Another jump or setEntries may have changed the highlight since, and this timer must not
      // clear a newer one.
      if (highlighted_ != key) return;
      highlighted_.clear();
      highlight_->hide();
    });
  });
  scroll_->start();
  return true;
}

// Null means either that no row has the key or that its widget has not been built yet.
QWidget* ChatListView::rowOf(const std::string& key) const {
  for (const Row& row : rows_)
    if (row.key == key) return row.widget;
  return nullptr;
}

int ChatListView::madeRows() const {
  return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return !r.widget.isNull(); }));
}

// --- the view ---

FChatView::FChatView(FChatViewParams params, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("chatView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  list_ = new ChatListView(this);
  column->addWidget(list_, 1);
  // The empty text is a child of the list and sits in no layout, so setParams and resizeEvent set
  // its geometry by hand.
  empty_ = new QLabel(list_);
  empty_->setObjectName(QStringLiteral("chatEmptyText"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  empty_->setFont(appFont(16));
  empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Needs list_ and empty_, so it comes after both are created.
  setParams(std::move(params));
  // Bubbles take their colours from the mode when they are made: a switch of day and night makes
  // them anew where the list stands; the input below keeps what is typed.
  onColorSwitch(this, [this] {
    list_->dropRows();
    // Recorded so that the next setParams does not take the same switch for a new look and drop
    // the rows again.
    builtNight_ = FColors::nightMode;
  });
}

FChatView::~FChatView() {
  // The controller may outlive the view, so its callback is detached here.
  if (params_.scrollController) params_.scrollController->onScroll = nullptr;
}

ChatBubbleContext FChatView::bubbleContext() {
  ChatBubbleContext c;
  c.user = params_.user;
  c.colorIndex = params_.colorIndex;
  c.interactive = params_.interactive;
  c.messageMaxWidth = params_.messageMaxWidth;
  c.noteActions = params_.noteActions;
  c.repository = params_.repository;
  c.onMessageMenu = params_.onMessageMenu;
  // Bubbles keep this callback, so it checks that the view still exists before using it.
  QPointer<FChatView> self = this;
  c.scrollToMessage = [self](const std::string& id) {
    if (self) self->scrollToMessage(id);
  };
  return c;
}

void FChatView::setParams(FChatViewParams params) {
  // A controller that is being replaced must stop driving this view.
  if (params_.scrollController && params_.scrollController != params.scrollController)
    params_.scrollController->onScroll = nullptr;
  params_ = std::move(params);

  // New looks make every bubble anew.
  if (builtColorIndex_ != params_.colorIndex || builtInteractive_ != params_.interactive ||
      builtNight_ != FColors::nightMode) {
    list_->dropRows();
    // A thin bar over the host's wallpaper.
    setLiveStyleSheet(list_->verticalScrollBar(), [] {
      QColor handle = FColors::secondaryTextColor;
      handle.setAlpha(110);
      return QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
                            "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 30px; }"
                            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
          .arg(handle.name(QColor::HexArgb));
    });
    builtColorIndex_ = params_.colorIndex;
    builtInteractive_ = params_.interactive;
    builtNight_ = FColors::nightMode;
  }

  entries_ = chatListEntries(params_.messages, params_.user, params_.showUserNames, params_.showUserAvatars);
  std::vector<std::string> keys;
  keys.reserve(entries_.size());
  for (const ChatListEntry& e : entries_) {
    const ChatMessage& m = params_.messages[static_cast<std::size_t>(e.messageIndex)];
    // A long gap within one day also gives a separator, so the date text alone could repeat; the
    // id of the message below it tells such pills apart.
    keys.push_back(e.kind == ChatListEntry::Kind::dateSeparator
                       ? "d:" + calendar::DateUtil::getDate(e.time, false).toStdString() + ":" + m.id
                       : messageKey(m, e.messageIndex, e.showName, e.showAvatar));
  }
  list_->setEntries(entries_, std::move(keys),
                    [this](const ChatListEntry& entry, QWidget* parent) { return buildRow(entry, parent); });

  setLiveColor(empty_, QPalette::WindowText, FColors::secondaryTextColor);
  empty_->setText(params_.emptyText);
  empty_->setVisible(params_.messages.empty());
  empty_->setGeometry(list_->rect().adjusted(20, 0, -20, 0));
  empty_->raise();

  if (params_.scrollController) {
    QPointer<FChatView> self = this;
    params_.scrollController->onScroll = [self](const std::string& id) {
      if (!self) return;
      // An empty id is the controller's request for the bottom of the list.
      if (id.empty()) self->list_->scrollToBottom();
      else self->scrollToMessage(id);
    };
  }

  if (params_.interactive) {
    ChatInput::Inputs inputs;
    inputs.controller = params_.inputController;
    inputs.onPickMedia = [this] { pickMedia(); };
    inputs.onPaletteTap = params_.onPaletteTap;
    inputs.onCancelEdit = params_.onCancelEdit;
    inputs.onSendText = params_.onSendText;
    inputs.selectedMessage = params_.selectedMessage;
    inputs.repliedMessage = params_.repliedMessage;
    inputs.onAudioRecorded = params_.onAudioRecorded;
    inputs.onVisitTap = params_.onVisitTap;
    // The input is created the first time the chat is interactive and updated in place afterwards.
    // Turning interactive off only hides it.
    if (!input_) {
      input_ = new ChatInput(std::move(inputs), this);
      static_cast<QVBoxLayout*>(layout())->addWidget(input_);
    } else {
      input_->setInputs(std::move(inputs));
    }
    input_->show();
  } else if (input_) {
    input_->hide();
  }
}

void FChatView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Applies the layout now, so that list_ already has its new size when the empty text is fitted
  // to it.
  layout()->activate();
  empty_->setGeometry(list_->rect().adjusted(20, 0, -20, 0));
}

// Called by the list for a row near the view or one being jumped to. A custom message goes to the
// host's builder first; if that is unset or returns null, the row becomes an ordinary bubble.
QWidget* FChatView::buildRow(const ChatListEntry& entry, QWidget* parent) {
  if (entry.kind == ChatListEntry::Kind::dateSeparator) return new ChatDateSeparator(entry.time, parent);
  const ChatMessage& m = params_.messages[static_cast<std::size_t>(entry.messageIndex)];
  if (m.kind == ChatMessageKind::custom && params_.customMessageBuilder) {
    const int width = static_cast<int>(list_->viewport()->width() * ChatBubbleRow::widthRatio);
    QWidget* custom = params_.customMessageBuilder(m, width);
    if (custom) {
      // The list positions rows in viewport coordinates, so the host's widget must become a child
      // of the viewport. Reparenting hides it, and relayout shows it again.
      custom->setParent(parent);
      return custom;
    }
  }
  ChatBubbleContext context = bubbleContext();
  if (params_.onMessageUpdated) {
    const int index = entry.messageIndex;
    const auto onUpdated = params_.onMessageUpdated;
    context.onMessageUpdated = [onUpdated, index](const ChatMessage& updated) { onUpdated(index, updated); };
  }
  ChatBubbleRow* row = createChatBubble(m, entry.showName, context, parent);
  // showAvatar is true only on the last message of a run by another author, so with avatars on the
  // other rows are passed false.
  if (params_.showUserAvatars) row->setAvatar(entry.showAvatar);
  return row;
}

void FChatView::scrollToMessage(const std::string& id) {
  if (id.empty()) return;
  const auto& msgs = params_.messages;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const ChatListEntry& e = entries_[i];
    // A separator carries the index of the message below it, so without this check the jump could
    // land on the pill's entry.
    if (e.kind != ChatListEntry::Kind::message) continue;
    const ChatMessage& m = msgs[static_cast<std::size_t>(e.messageIndex)];
    if (m.id != id) continue;
    // Rebuilds the key from the same inputs that setParams used, which is how it matches the row
    // in the list.
    list_->scrollToKey(messageKey(m, e.messageIndex, e.showName, e.showAvatar));
    return;
  }
}

QFileDialog* FChatView::picker() const { return picker_.data(); }

void FChatView::pickMedia() {
  // Only one dialog at a time. It deletes itself on close, which clears the pointer and allows the
  // next one.
  if (picker_) return;
  // Opened without waiting: the page may close while it is open, and takes it along.
  picker_ = platform::FilePicker::openDialog(this, QStringLiteral("انتخاب تصویر و ویدئو"), QString::fromUtf8(mediaFilter),
                                             true);
  picker_->setObjectName(QStringLiteral("chatMediaPicker"));
  picker_->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<FChatView> self = this;
  connect(picker_, &QFileDialog::filesSelected, this, [self](const QStringList& files) {
    if (!self || !self->params_.onMediaSelected) return;
    // The callback is copied because the host may call setParams while handling a file, which
    // would replace the stored one in the middle of the loop.
    const auto onSelected = self->params_.onMediaSelected;
    for (const QString& f : files)
      if (!f.isEmpty()) onSelected(f);
  });
  picker_->open();
}

}  // namespace app

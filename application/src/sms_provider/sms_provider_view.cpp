/*
 * Builds the SMS panel's page: a card naming the active provider, two tabs of message templates,
 * and the dialogs that create, edit, delete and send templates or set up a provider. State flows
 * one way: the view subscribes to the bloc and render() pushes each new state into the two list
 * models, while dialogs send events back to the bloc and never touch the lists themselves. Events
 * are checked for refusal before a dialog closes, so rejected input stays on screen. The numbers
 * for a bulk send live in one shared SmsNumbers object, which the send dialog, the number list
 * screen and the background gathering all work on. The page wrapper at the end checks the user's
 * level before it asks the bloc for data.
 */
#include "app/sms_provider/sms_provider_view.h"

#include "app/common/widget/text_label.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStringListModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <optional>

#include "app/navigation/router.h"
#include "app/common/dialog/base_dialog.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/f_action_bar.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_input_view.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/f_search_bar.h"
#include "app/common/widget/f_tab_view.h"
#include "app/common/widget/menu_model.h"
#include "app/common/widget/simple_menu_widget.h"
#include "app/common/values/live_color.h"
#include "local_database/entities/contact.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/contact_repository.h"

namespace app {

namespace {

constexpr int kDialogWidth = 550;
const char* const kIcon = "message-text";

// An absent value and an empty string both come out as an empty QString, so callers cannot tell
// the two apart.
QString textOf(const std::optional<std::string>& value) { return QString::fromStdString(value.value_or(std::string())); }

void setColor(QLabel* label, const QColor& color) {
  // A style sheet: the page's own style would otherwise win over the palette.
  setLiveStyleSheet(label, [live = LiveColor(color)] {
    return QStringLiteral("color: %1; background: transparent;").arg(live.value().name());
  });
}

// Plain text format matters because provider names reach this helper from the state: with Qt's
// automatic detection, a name that looks like markup would be rendered as rich text.
QLabel* label(const QString& text, int size, QFont::Weight weight = QFont::Normal) {
  auto* out = new QLabel(text);
  out->setFont(appFont(size, weight));
  out->setTextFormat(Qt::PlainText);
  out->setWordWrap(true);
  setColor(out, FColors::primaryTextColor);
  return out;
}

FButton* wideButton(const QString& text, const char* name) {
  auto* button = new FButton(text);
  button->setObjectName(QLatin1String(name));
  button->setBoxSize(0, 45);
  return button;
}

FInputView* input(const QString& labelText, const char* name, int minLines = 1, int maxLines = 1) {
  auto* field = new FInputView(labelText, minLines, maxLines);
  field->setObjectName(QLatin1String(name));
  return field;
}

// A card in the page's card colour, corners rounded.
class ProviderCard : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(FColors::cardBg);
    // The half-pixel inset keeps the antialiased edge inside the widget, so the rounded border is
    // not cut off at the sides.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  }
};

// A scroll area over the page's or the card's own colour. A palette, not a style sheet: a style
// sheet would change how every field inside is drawn.
void clearGround(QScrollArea* scroll) {
  // Call this after setWidget(): QScrollArea turns on the content's background fill when it takes
  // the widget, and the last line here has to switch that off again. Called earlier,
  // scroll->widget() would be null and the fill would stay.
  QPalette palette = scroll->palette();
  palette.setColor(QPalette::Window, Qt::transparent);
  scroll->setPalette(palette);
  scroll->viewport()->setAutoFillBackground(false);
  if (QWidget* content = scroll->widget()) content->setAutoFillBackground(false);
}

// The placeholder strip scrolls sideways under the wheel, so it needs no bar of its own.
class SidewaysWheel : public QObject {
 public:
  // Owned by the scroll area it serves, so area_ stays valid for the filter's whole life. The
  // caller still has to install it on the area's viewport, where the wheel events arrive.
  explicit SidewaysWheel(QScrollArea* area) : QObject(area), area_(area) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Wheel) return false;
    const QPoint delta = static_cast<QWheelEvent*>(event)->angleDelta();
    QScrollBar* bar = area_->horizontalScrollBar();
    // Wheel down gives a negative y, so subtracting moves the strip forward: at value 0, a delta
    // of -120 asks for 120, and setValue() clamps that to the bar's range. The x part counts only
    // when y is zero, as with a sideways wheel.
    bar->setValue(bar->value() - (delta.y() != 0 ? delta.y() : delta.x()));
    // Swallowed even at either end of the strip, so the wheel does not go on to scroll what lies
    // around it.
    return true;
  }

 private:
  QScrollArea* area_;
};

// The scroll area takes ownership of the content and keeps it as wide as the viewport, which is
// why the horizontal bar can be turned off.
QScrollArea* scrollOf(QWidget* content) {
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(content);
  clearGround(scroll);
  return scroll;
}

// The number list's rows: the number and a bin at the row's far end.
class MobileRowDelegate : public QStyledItemDelegate {
 public:
  static constexpr int kHeight = 48;
  // The one source for the bin's place: paint() draws there and MobileListScreen::deleteRect()
  // tests clicks there. The rectangle sits at the physical left, 8 pixels in and vertically
  // centred: a row starting at left 0, top 96 gives x 8, y 96 + (48 - 32) / 2 = 104.
  static QRect binRect(const QRect& row) { return QRect(row.left() + 8, row.top() + (kHeight - 32) / 2, 32, 32); }

  using QStyledItemDelegate::QStyledItemDelegate;

  // A constant height is what allows the list to set uniform item sizes. The width can be 0
  // because a vertical list view stretches its rows to the viewport.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, kHeight}; }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Two pixels off the top and bottom leave a gap of four between neighbouring cards. The bin is
    // still placed from option.rect, not from this smaller rectangle, so that it agrees with the
    // click area.
    const QRect r = option.rect.adjusted(0, 2, 0, -2);
    p->setPen(Qt::NoPen);
    p->setBrush(FColors::cardBg);
    p->drawRoundedRect(QRectF(r), 8, 8);
    p->setPen(FColors::primaryTextColor);
    p->setFont(appFont(16));
    // AlignAbsolute pins the number to the physical right. Without it a right-to-left layout would
    // mirror AlignRight to the left, onto the bin.
    p->drawText(r.adjusted(16, 0, -16, 0), Qt::AlignVCenter | Qt::AlignRight | Qt::AlignAbsolute,
                index.data().toString());
    FIcons::paint(*p, QRectF(binRect(option.rect)).adjusted(5, 5, -5, -5), QStringLiteral("delete"),
                  materialColor(MaterialSwatch::red, 500));
    p->restore();
  }
};

// The templates of one tab, the texts worked out once per answer.
class SmsTemplateListModel : public QAbstractListModel {
 public:
  // The template is kept whole beside its display texts: setTemplates() compares against it, and
  // the dialogs are opened with it rather than with the converted content.
  struct Row {
    api::Template item;
    QString subject;
    QString content;  // as the list shows it
  };

  SmsTemplateListModel(bool personal, QObject* parent) : QAbstractListModel(parent), personal_(personal) {}

  bool personal() const { return personal_; }
  // Not range checked: the row must come from a valid index of this model.
  const Row& at(int row) const { return rows_[std::size_t(row)]; }

  // Keeps the rows (and the list's scroll position) when the templates did not change.
  void setTemplates(const std::vector<api::Template>& templates) {
    // The size test has to come first, because this form of std::equal reads as many rows as there
    // are templates. The comparison uses the stored originals, since the shown content of a
    // default template may have been converted.
    if (templates.size() == rows_.size() &&
        std::equal(templates.begin(), templates.end(), rows_.begin(),
                   [](const api::Template& a, const Row& b) { return a == b.item; }))
      return;
    // A full reset also emits modelReset, on which the row delegate drops the heights it has
    // measured.
    beginResetModel();
    rows_.clear();
    rows_.reserve(templates.size());
    for (const api::Template& item : templates) {
      const QString content = textOf(item.content);
      // Personal templates are shown as written, while the default ones have their placeholder
      // keys turned into readable labels. Doing it here saves converting on each paint.
      rows_.push_back(Row{item, textOf(item.subject), personal_ ? content : convertPlaceholderKeyToLabel(content)});
    }
    endResetModel();
  }

  // A flat list: a valid parent is a row, and rows have no children.
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const Row& row = rows_[std::size_t(index.row())];
    // The subject doubles as the accessible text, since the rows are painted by the delegate and
    // hold no widgets that could speak for themselves.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return row.subject;
    if (role == SmsProviderView::kContentRole) return row.content;
    return {};
  }

 private:
  bool personal_;
  std::vector<Row> rows_;
};

// A template row as a card: the subject in bold beside the row's buttons, the content under
// them; a gap under each card. Heights are kept per width, as the content wraps.
class SmsTemplateRowDelegate : public QStyledItemDelegate {
 public:
  static constexpr int kGap = 8;
  static constexpr int kButton = 36;
  static constexpr int kSide = 12;
  static constexpr int kTop = 8;
  static constexpr int kBottom = 10;
  static constexpr int kLineGap = 4;

  SmsTemplateRowDelegate(SmsTemplateListModel* model, QListView* list)
      : QStyledItemDelegate(list), model_(model), list_(list) {
    // Heights are stored by row number. A reset can bring different templates in the same number,
    // which the size check in sizeHint() would not notice, so the cache is dropped here.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { heights_.clear(); });
  }

  // Determines both how many buttons are painted and how much width the subject loses to them,
  // through buttonRect() and layOut().
  static int buttonCount(bool personal) { return personal ? 3 : 1; }
  static QFont subjectFont() { return appFont(16, QFont::Bold); }
  static QFont contentFont() { return appFont(14); }

  // The button's place in a row's rectangle, mirrored for right to left.
  static QRect buttonRect(const QRect& row, Qt::LayoutDirection direction, bool personal,
                          SmsProviderView::TemplateButton button) {
    // The enum's value is used as the position, so reordering TemplateButton would move the
    // buttons and change which one the default list keeps. A position beyond the list's count
    // gives an empty rectangle, which paint() skips and no click can hit.
    const int at = int(button);
    if (at >= buttonCount(personal)) return {};
    // Laid out left to right as subject, edit, delete, send; the last one ends at the side.
    const int right = row.right() - kSide - (buttonCount(personal) - 1 - at) * (kButton + 2);
    // QRect::right() is inclusive, hence the + 1. In a row from x 0 to 499 with three buttons,
    // position 2 ends at 499 - 12 = 487 and starts at 452; position 0 ends at 487 - 2 * 38 = 411
    // and starts at 376.
    const QRect logical(right - kButton + 1, row.top() + kTop, kButton, kButton);
    // Mirrors inside the row for right to left: the button at 452 to 487 in a row of 0 to 499
    // lands at 12 to 47.
    return QStyle::visualRect(direction, row, logical);
  }

  // Measuring wrapped text is costly, so each row is measured once per width and remembered; -1
  // marks a row not measured yet. The width comes from the viewport, as the option's rectangle is
  // not yet the row's final place when sizes are asked for.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const int width = list_->viewport()->width();
    // One width applies to the whole cache: as soon as the viewport's width differs, every stored
    // height is stale because the texts wrap elsewhere.
    if (width != width_) {
      heights_.clear();
      width_ = width;
    }
    // Covers the first call, a cache just cleared and a changed row count in one step, and
    // guarantees that the index below is within the vector.
    if (heights_.size() != std::size_t(model_->rowCount())) heights_.assign(std::size_t(model_->rowCount()), -1);
    int& height = heights_[std::size_t(index.row())];
    if (height < 0) height = layOut(QRect(0, 0, width, 0), model_->at(index.row())).height;
    return {0, height};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const SmsTemplateListModel::Row& row = model_->at(index.row());
    const Qt::LayoutDirection direction = option.direction;
    // The same layOut() that gave the row its height also places the texts, so what is drawn fits
    // the height that was reserved. Its rectangles are left to right; each is mirrored just before
    // drawing.
    const Layout layout = layOut(option.rect, row);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setLayoutDirection(direction);
    // The gap belongs to the row's height but not to the card, which is what separates one card
    // from the next.
    const QRect card = option.rect.adjusted(0, 0, 0, -kGap);
    p->setPen(Qt::NoPen);
    p->setBrush(FColors::cardBg);
    p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    // Turns left into right for a right-to-left row and marks the result as absolute, so that
    // drawText(), whose painter has the same direction set, does not flip it a second time.
    const Qt::Alignment start = QStyle::visualAlignment(direction, Qt::AlignLeft);
    p->setPen(FColors::primaryTextColor);
    p->setFont(subjectFont());
    p->drawText(QStyle::visualRect(direction, option.rect, layout.subject), int(start | Qt::AlignVCenter | Qt::TextWordWrap),
                row.subject);
    if (!row.content.isEmpty()) {
      p->setPen(model_->personal() ? FColors::primaryTextColor : FColors::secondaryTextColor);
      p->setFont(contentFont());
      p->drawText(QStyle::visualRect(direction, option.rect, layout.content), int(start | Qt::AlignTop | Qt::TextWordWrap),
                  row.content);
    }
    using Button = SmsProviderView::TemplateButton;
    // This order is only the painting order; the place of a button comes from its enum value in
    // buttonRect().
    static const struct {
      Button button;
      const char* icon;
      MaterialSwatch swatch;
      int shade;
    } buttons[] = {{Button::edit, "pencil", MaterialSwatch::green, 600},
                   {Button::remove, "delete", MaterialSwatch::red, 500},
                   {Button::send, "send", MaterialSwatch::blue, 600}};
    for (const auto& b : buttons) {
      const QRect box = buttonRect(option.rect, direction, model_->personal(), b.button);
      // The default list has fewer buttons than this table; those it lacks come back empty and are
      // left out.
      if (box.isEmpty()) continue;
      FIcons::paint(*p, QRectF(box).adjusted(7, 7, -7, -7), QLatin1String(b.icon), materialColor(b.swatch, b.shade));
    }
    p->restore();
  }

 private:
  // The parts of a row laid out left to right, from the row's rectangle.
  struct Layout {
    QRect subject;
    QRect content;
    int height = 0;
  };

  // Works out text boxes and total height for one row. At a width of 500 the inner width is 476,
  // and with three buttons the subject gets 476 - 3 * 38 = 362. With a one-line subject and a
  // content 40 pixels high the row takes 8 + 36 + 4 + 40 + 10 + 8 = 106; without content it takes
  // 62. The fonts must stay those paint() uses, or the texts would overflow their boxes.
  Layout layOut(const QRect& row, const SmsTemplateListModel::Row& item) const {
    Layout out;
    // Clamped at zero, since a list not yet laid out or very narrow would otherwise give a
    // negative width to the text measuring.
    const int inner = std::max(0, row.width() - 2 * kSide);
    const int subjectWidth = std::max(0, inner - buttonCount(model_->personal()) * (kButton + 2));
    const QFontMetrics subjectMetrics(subjectFont());
    // The box is given a height of 1 << 20 so that only the width constrains the wrapping. An
    // empty subject counts as no height, and the buttons then set the height of the head.
    const int subjectHeight =
        item.subject.isEmpty() ? 0
                               : subjectMetrics.boundingRect(QRect(0, 0, subjectWidth, 1 << 20), Qt::TextWordWrap, item.subject).height();
    // The head is at least as tall as a button, so the content beneath cannot run into the icons
    // when the subject is short.
    const int head = std::max(kButton, subjectHeight);
    out.subject = QRect(row.left() + kSide, row.top() + kTop, subjectWidth, head);
    int height = kTop + head;
    if (!item.content.isEmpty()) {
      const QFontMetrics contentMetrics(contentFont());
      const int contentHeight = contentMetrics.boundingRect(QRect(0, 0, inner, 1 << 20), Qt::TextWordWrap, item.content).height();
      out.content = QRect(row.left() + kSide, row.top() + height + kLineGap, inner, contentHeight);
      height += kLineGap + contentHeight;
    }
    out.height = height + kBottom + kGap;
    return out;
  }

  SmsTemplateListModel* model_;
  QListView* list_;
  // Mutable because sizeHint() is const in Qt's interface yet fills the cache.
  mutable std::vector<int> heights_;
  // No real viewport has this width, so the first sizeHint() starts with a fresh cache.
  mutable int width_ = -1;
};

}  // namespace

// ---- SmsTextField ----

SmsTextField::SmsTextField(const QString& labelText, const QString& text, bool rewriteEnter, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  field_ = new FInputView(labelText, 4, 10);
  field_->setObjectName(QLatin1String(SmsProviderView::kTextName));
  layout->addWidget(field_);
  // The document keeps no carriage return: a text that came with CR LF keeps that form.
  crlf_ = text.contains(QStringLiteral("\r\n"));
  // Filled before textChanged is connected below, so loading the initial text does not count as
  // the user pressing Enter. The line ending form had to be read from the argument, since the
  // document no longer shows it.
  field_->setText(text);
  // Remembers that the field has had the focus, and this handler does not take it back on focus
  // loss. insertPlaceholder() uses it to decide whether the cursor's place was chosen by the user.
  connect(field_, &FTextField::focusGained, this, [this] { focused_ = true; });
  // With rewriteEnter off, or without a multi-line editor, line breaks stay as typed and changed()
  // does not run.
  if (rewriteEnter && field_->textEdit())
    connect(field_->textEdit(), &QPlainTextEdit::textChanged, this, [this] { changed(); });
}

QString SmsTextField::text() const {
  QString shown = field_->text();
  // Turns each line break into CR LF, so "a\nb" is returned as "a\r\nb". The form holds for the
  // whole text and not for single lines.
  if (crlf_) shown.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return shown;
}

// Counted in the editor's own text, without carriage returns, so it is not an index into text()
// once that returns CR LF. Without a multi-line editor the answer is 0.
int SmsTextField::cursorPosition() const {
  if (!field_->textEdit()) return 0;
  return field_->textEdit()->textCursor().position();
}

// Runs after each change of the text and recognises Enter by its effect: a newline directly before
// the cursor. It hands the text to handleEnterKey() in CR LF form and maps the result and its
// cursor back to the editor's form.
void SmsTextField::changed() {
  // setPlainText() below emits textChanged again; without this flag the rewrite would run on its
  // own result.
  if (rewriting_) return;
  QPlainTextEdit* edit = field_->textEdit();
  const QString shown = edit->toPlainText();
  const int cursor = edit->textCursor().position();
  // The order of the tests matters: the position must be known to lie within the text before the
  // character in front of it is read.
  if (cursor <= 0 || cursor > shown.size() || shown.at(cursor - 1) != QLatin1Char('\n')) return;
  // The rewrite works on the text with its carriage returns; the cursor moves with them.
  const int crs = crlf_ ? int(shown.left(cursor).count(QLatin1Char('\n'))) : 0;
  QString full = shown;
  if (crlf_) full.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  // Each newline up to the cursor has gained a carriage return, so the cursor moves by as many.
  // With crlf_ set, "ab\n" and cursor 3 are passed as "ab\r\n" and cursor 4.
  const SmsEnterRewrite rewritten = handleEnterKey(full, cursor + crs);
  // Set before the early return below: from the first Enter on, text() answers with CR LF even
  // when the visible text did not have to change.
  crlf_ = true;
  QString next = rewritten.text;
  // The way back: the carriage returns before the cursor are taken off again, so position 4 in
  // "ab\r\n" becomes 3 in "ab\n".
  const int nextCursor = rewritten.cursor - int(rewritten.text.left(rewritten.cursor).count(QLatin1Char('\r')));
  next.remove(QLatin1Char('\r'));
  // Leaving the editor alone when nothing differs matters, because setPlainText() throws away the
  // undo history and moves the cursor.
  if (next == shown && nextCursor == cursor) return;
  rewriting_ = true;
  edit->setPlainText(next);
  QTextCursor at = edit->textCursor();
  // Clamped because QTextCursor refuses a position outside the document, which would leave the
  // cursor at the start.
  at.setPosition(std::clamp(nextCursor, 0, int(next.size())));
  edit->setTextCursor(at);
  rewriting_ = false;
}

void SmsTextField::insertPlaceholder(const QString& labelText) {
  QPlainTextEdit* edit = field_->textEdit();
  if (!edit) return;
  QTextCursor cursor = edit->textCursor();
  // Before the field has first had the focus, its cursor stands where loading the text left it and
  // not where the user put it, so the label goes to the end.
  if (!focused_) cursor.movePosition(QTextCursor::End);
  cursor.insertText(QLatin1Char('[') + labelText + QLatin1Char(']'));
  // textCursor() returned a copy. Unless it is set back, the editor's own cursor does not follow
  // the insertion, and a second placeholder or further typing could land in the wrong place.
  edit->setTextCursor(cursor);
  edit->setFocus();
}

// ---- MobileListScreen ----

MobileListScreen::MobileListScreen(std::shared_ptr<SmsNumbers> numbers, std::function<void()> onRemoved,
                                   QWidget* parent)
    : QWidget(parent), numbers_(std::move(numbers)), onRemoved_(std::move(onRemoved)) {
  setObjectName(QLatin1String(kName));
  setLayoutDirection(Qt::RightToLeft);
  // filteredMobiles_ is a copy of what the rows show, while numbers_ remains the list shared with
  // the send dialog. filter() and deleteMobile() have to keep the two and the model in step.
  filteredMobiles_ = numbers_->all();
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(10);
  auto* search = new FSearchBar(QStringLiteral("جستجوی شماره..."));
  search->setObjectName(QLatin1String(kSearchName));
  search->setFixedHeight(55);
  search->setKeyboard(KeyboardType::phone);
  search->setChangeAction([this](const QString& typed) { filter(typed); });
  auto* searchRow = new QHBoxLayout;
  searchRow->setSpacing(8);
  auto* magnifier = new CircleIcon(QStringLiteral("magnify"), 20);
  magnifier->setColor(Qt::transparent);
  magnifier->setIconColor(FColors::secondaryIconColor);
  magnifier->setIconSize(26);
  magnifier->setElevation(0);
  magnifier->setFixedSize(40, 40);
  magnifier->setFocusPolicy(Qt::NoFocus);
  // The magnifier is a picture only: it takes neither focus nor clicks, although its widget could
  // do both.
  magnifier->setAttribute(Qt::WA_TransparentForMouseEvents);
  searchRow->addWidget(magnifier);
  searchRow->addWidget(search, 1);
  column->addLayout(searchRow);
  model_ = new QStringListModel(filteredMobiles_, this);
  list_ = new QListView;
  list_->setObjectName(QLatin1String(kListName));
  list_->setModel(model_);
  list_->setItemDelegate(new MobileRowDelegate(list_));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  // Holds because MobileRowDelegate gives a fixed height; it spares the view from asking for the
  // size of every row in a long list.
  list_->setUniformItemSizes(true);
  QPalette ground = list_->palette();
  ground.setColor(QPalette::Base, Qt::transparent);
  list_->setPalette(ground);
  list_->viewport()->setAutoFillBackground(false);
  // Mouse events for an item view arrive at its viewport, not at the list, so the bins' clicks are
  // caught there.
  list_->viewport()->installEventFilter(this);
  column->addWidget(list_, 1);

  ScaffoldBody::Options body;
  body.title = QStringLiteral("لیست شماره ها");
  body.pageIcon = QStringLiteral("format-list-numbered");
  body.alwaysBack = true;
  body.backAction = [this] { ModalRoute::popOf(this); };
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FScaffold::Options frame;
  frame.backgroundColor = FColors::secondaryBackground;  // the rows' cards stand out on it
  layout->addWidget(new FScaffold(new ScaffoldBody(body, content), frame));
}

QPointer<ModalRoute> MobileListScreen::open(QWidget* context, std::shared_ptr<SmsNumbers> numbers,
                                            std::function<void()> onRemoved) {
  auto* screen = new MobileListScreen(std::move(numbers), std::move(onRemoved));
  // A page over the whole window: a sheet as wide and as tall as the window.
  ModalRoute::Options options;
  options.placement = ModalRoute::Placement::bottom;
  // Without blur and without closing on an outside click, the sheet behaves as a page that is left
  // through its back button.
  options.blurSigma = 0;
  options.barrierDismissible = false;
  return ModalRoute::push(context, screen, options);
}

void MobileListScreen::filter(const QString& search) {
  search_ = search;
  filteredMobiles_.clear();
  // Always starts from the shared list, not from the previous result, so shortening the search
  // brings numbers back. The match is a plain substring, and an empty search keeps everything.
  for (const QString& number : numbers_->all())
    if (search.isEmpty() || number.contains(search)) filteredMobiles_ << number;
  model_->setStringList(filteredMobiles_);
}

// Removes the number from the shared list and from the visible rows, which saves filtering again
// and keeps the current search in force. The opener is told last, when the shared list is already
// right for its count.
void MobileListScreen::deleteMobile(const QString& number) {
  numbers_->remove(number);
  filteredMobiles_.removeAll(number);
  model_->setStringList(filteredMobiles_);
  if (onRemoved_) onRemoved_();
}

// In viewport coordinates, like the mouse positions compared with it in eventFilter().
QRect MobileListScreen::deleteRect(int row) const {
  return MobileRowDelegate::binRect(list_->visualRect(model_->index(row)));
}

// Asks for the parent's full size, which makes the sheet cover the whole route. Without a parent
// the ordinary hint applies.
QSize MobileListScreen::sizeHint() const {
  const QWidget* route = parentWidget();
  return route ? route->size() : QWidget::sizeHint();
}

void MobileListScreen::mousePressEvent(QMouseEvent* event) {
  // Kept here: a press would otherwise reach the route and drag the page down like a sheet.
  event->accept();
}

bool MobileListScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    const QModelIndex index = list_->indexAt(at);
    if (index.isValid() && deleteRect(index.row()).contains(at)) {
      // The number is read out of the index before the deletion, since replacing the string list
      // resets the model and invalidates the index. Nothing may use the index after this call.
      deleteMobile(index.data().toString());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- SmsProviderView ----

const QString& SmsProviderView::title() {
  static const QString text = QStringLiteral("سامانه پیامکی");
  return text;
}

// The number beside each title is the contact type that addGroup() filters by, and it also ends
// the group button's object name. Titles are plain char strings in UTF-8 and have to be read with
// fromUtf8().
const std::array<SmsProviderView::Group, 6>& SmsProviderView::groups() {
  static const std::array<Group, 6> table = {{
      {"فروشندگان", 1},
      {"موجران", 2},
      {"خریداران", 5},
      {"مستاجران", 6},
      {"نگهبانان", 17},
      {"متفرقه", 18},
  }};
  return table;
}

SmsProviderView::SmsProviderView(repository::ApplicationRepository& repository, SmsProviderBloc& bloc,
                                 QWidget* parent)
    : QWidget(parent), repository_(repository), bloc_(bloc), numbers_(std::make_shared<SmsNumbers>()) {
  setObjectName(QStringLiteral("smsProviderView"));
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  column_ = new QWidget;
  outer->addWidget(column_);
  auto* layout = new QVBoxLayout(column_);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(10);

  auto* card = new ProviderCard;
  auto* cardColumn = new QVBoxLayout(card);
  cardColumn->setContentsMargins(14, 14, 14, 14);
  cardColumn->setSpacing(12);
  // Left empty here; render() writes the active provider's name at the end of this constructor.
  active_ = label(QString(), 16, QFont::Medium);
  active_->setObjectName(QLatin1String(kActiveName));
  cardColumn->addWidget(active_);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  auto* add = wideButton(QStringLiteral("افزودن قالب جدید"), kNewTemplateName);
  add->setTapAction([this] { createSmsTemplateDialog(); });
  auto* settings = wideButton(QStringLiteral("تنظیمات پنل پیامکی"), kSettingsName);
  settings->setTapAction([this] { selectSmsProviderDialog(); });
  for (FButton* b : {add, settings}) {
    // With the width policy set to Ignored and equal stretch, both buttons get half of the row
    // however long their texts are.
    b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    buttons->addWidget(b, 1);
  }
  cardColumn->addLayout(buttons);
  layout->addWidget(card);

  // The tab's index is used directly as the page's index further down, so the order of these
  // titles must match the order in which the lists are added to pages_. The 20 taken off the width
  // are the column's two side margins of 10.
  tabs_ = new FTabView(kMaxWidth - 20, {QStringLiteral("قالب پیش فرض"), QStringLiteral("قالب شخصی")});
  tabs_->setObjectName(QLatin1String(kTabsName));
  tabs_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  layout->addWidget(tabs_);
  pages_ = new QStackedWidget;
  defaultList_ = makeTemplateList(kDefaultListName, false);
  personalList_ = makeTemplateList(kPersonalListName, true);
  pages_->addWidget(defaultList_);
  pages_->addWidget(personalList_);
  layout->addWidget(pages_, 1);
  tabs_->setChangeAction([this](int index) { pages_->setCurrentIndex(index); });

  bloc_.subscribe(this, [this](const SmsProviderState& state) { render(state); });
  // Shows the state the bloc already holds, so the page does not depend on a later change to be
  // filled. Both lists and active_ must exist by now, as render() uses them without a check.
  render(bloc_.state());
}

void SmsProviderView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Centres the column by margins: a view 200 pixels wider than kMaxWidth gets 100 on either side,
  // and a narrower one gets none.
  const int side = std::max(0, (width() - kMaxWidth) / 2);
  layout()->setContentsMargins(side, 0, side, 0);
}

// Runs for every state the bloc reports, including those where the templates are the same;
// setTemplates() then leaves the lists and their scroll positions alone. The casts rely on
// makeTemplateList() having installed that model type.
void SmsProviderView::render(const SmsProviderState& state) {
  active_->setText(QStringLiteral("پنل فعال : ") + state.activeProviderName + QLatin1Char(' '));
  setColor(active_, FColors::primaryTextColor);
  static_cast<SmsTemplateListModel*>(defaultList_->model())->setTemplates(state.defaultTemplates());
  static_cast<SmsTemplateListModel*>(personalList_->model())->setTemplates(state.personalTemplates());
  // Looked up by name below the list, because makeTemplateList() puts this label on the personal
  // list's viewport and keeps no pointer to it.
  if (auto* words = personalList_->findChild<QLabel*>(QStringLiteral("smsPersonalEmpty"))) {
    setColor(words, FColors::secondaryTextColor);
    words->setVisible(state.personalTemplates().empty());
  }
}

QListView* SmsProviderView::makeTemplateList(const char* name, bool personal) {
  auto* list = new QListView;
  list->setObjectName(QLatin1String(name));
  // Model and delegate are children of the list, so they live exactly as long as it does. The
  // delegate keeps raw pointers to both.
  auto* model = new SmsTemplateListModel(personal, list);
  list->setModel(model);
  list->setItemDelegate(new SmsTemplateRowDelegate(model, list));
  list->setFrameShape(QFrame::NoFrame);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionMode(QAbstractItemView::NoSelection);
  list->setFocusPolicy(Qt::NoFocus);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Rows differ in height and can be tall with wrapped content, so scrolling by whole rows would
  // jump.
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The rows wrap their texts to the list's width: laid out again when it changes.
  list->setResizeMode(QListView::Adjust);
  QPalette ground = list->palette();
  ground.setColor(QPalette::Base, Qt::transparent);
  list->setPalette(ground);
  list->viewport()->setAutoFillBackground(false);
  // Without tracking, mouse moves arrive only while a button is held, and the hand cursor over the
  // icons would not appear.
  list->viewport()->setMouseTracking(true);
  list->viewport()->installEventFilter(this);
  if (personal) {
    // An empty list says so, rather than showing an empty page.
    // Across the list's width, so that the line wraps only where the list is narrow.
    QLabel* words = emptyListLabel(QStringLiteral("هنوز قالب شخصی ثبت نشده است."), list->viewport());
    words->setObjectName(QStringLiteral("smsPersonalEmpty"));
    auto* centre = new QVBoxLayout(list->viewport());
    centre->addWidget(words);
    // Hidden until render() knows whether there are personal templates.
    words->hide();
  }
  return list;
}

// Gives the place of a painted button in viewport coordinates, using the same buttonRect() as the
// delegate. The result is empty when the row has no visible rectangle or the list lacks that
// button.
QRect SmsProviderView::templateButtonRect(bool personal, int row, TemplateButton button) const {
  QListView* list = templateList(personal);
  const QRect rect = list->visualRect(list->model()->index(row, 0));
  if (rect.isEmpty()) return {};
  return SmsTemplateRowDelegate::buttonRect(rect, list->layoutDirection(), personal, button);
}

void SmsProviderView::pressTemplateButton(bool personal, int row, TemplateButton button) {
  const auto* model = static_cast<SmsTemplateListModel*>(templateList(personal)->model());
  // Copied on purpose: the row lives in the model, which a new state can refill while a dialog
  // opened from here is in use.
  const api::Template item = model->at(row).item;
  switch (button) {
    case TemplateButton::edit: editSmsTemplateDialog(item); break;
    case TemplateButton::remove: deleteSmsTemplateDialog(textOf(item.id)); break;
    case TemplateButton::send: sendSmsDialog(item); break;
  }
}

// The icons are painted and are not widgets, so their clicks and hover cursor are worked out here
// from the mouse position. Both lists share this filter, and the viewport the event came from
// tells which one is meant.
bool SmsProviderView::eventFilter(QObject* watched, QEvent* event) {
  for (const bool personal : {false, true}) {
    QListView* list = templateList(personal);
    // The null test covers events that reach a viewport while the constructor is still building
    // the lists and has not stored their pointers.
    if (!list || watched != list->viewport()) continue;
    const bool release = event->type() == QEvent::MouseButtonRelease;
    if (!release && event->type() != QEvent::MouseMove) break;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    const QModelIndex index = list->indexAt(at);
    std::optional<TemplateButton> hit;
    if (index.isValid())
      for (const TemplateButton b : {TemplateButton::edit, TemplateButton::remove, TemplateButton::send})
        if (templateButtonRect(personal, index.row(), b).contains(at)) hit = b;
    if (!release) {
      // A move over an icon changes the cursor but is passed on; of the two event types, only a
      // left release that hits a button is swallowed.
      list->viewport()->setCursor(hit ? Qt::PointingHandCursor : Qt::ArrowCursor);
    } else if (hit && mouse->button() == Qt::LeftButton) {
      pressTemplateButton(personal, index.row(), *hit);
      return true;
    }
    break;
  }
  return QWidget::eventFilter(watched, event);
}

std::vector<api::Providers> SmsProviderView::searchProviders(const std::vector<api::Providers>& providers,
                                                             const QString& search) {
  // Both sides are lower-cased and the search is trimmed, so " AB " finds "Cab". A search of
  // blanks counts as empty and passes every provider, in the order given.
  const QString wanted = search.trimmed().toLower();
  std::vector<api::Providers> out;
  for (const api::Providers& p : providers)
    if (wanted.isEmpty() || textOf(p.name).toLower().contains(wanted)) out.push_back(p);
  return out;
}

// Builds the search field and the provider rows; fill() rebuilds the rows from the bloc's state at
// each change of the search, so providers that have arrived meanwhile are found. The tapped
// callback receives a copy of the provider kept in its row.
QWidget* SmsProviderView::providerList(const std::function<void(const api::Providers&)>& tapped) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* search = new FSearchBar(QStringLiteral("جستجو"));
  search->setObjectName(QLatin1String(kProviderSearchName));
  search->setFixedHeight(55);
  column->addWidget(search);
  auto* rows = new QWidget;
  auto* rowsLayout = new QVBoxLayout(rows);
  rowsLayout->setContentsMargins(0, 0, 0, 0);
  rowsLayout->setSpacing(0);
  column->addWidget(rows);
  column->addStretch(1);
  QPointer<SmsProviderView> self(this);
  auto fill = [self, rowsLayout, tapped](const QString& text) {
    // The dialog is not a child of the view's layout and may still call this when the view is
    // gone, hence the guarded pointer.
    if (!self) return;
    while (QLayoutItem* item = rowsLayout->takeAt(0)) {
      // takeAt() hands over the layout item but not the widget, so both are freed separately.
      // deleteLater() puts off the widget's end until control is back in the event loop.
      if (QWidget* w = item->widget()) w->deleteLater();
      delete item;
    }
    const auto passing = searchProviders(self->bloc_.state().providers, text);
    if (passing.empty()) {
      auto* none = label(QStringLiteral("پنل پیامکی با این نام یافت نشد"), 16);
      none->setObjectName(QStringLiteral("smsProviderNone"));
      none->setAlignment(Qt::AlignCenter);
      rowsLayout->addWidget(none);
    }
    for (const api::Providers& provider : passing) {
      MenuModel model(textOf(provider.name));
      // A provider without an id is not marked, even though the marker itself may hold a stand-by
      // value such as -1.
      if (provider.id && *provider.id == self->markedProviderId_) {
        model.icon = QStringLiteral("check-circle");
        model.iconColor = materialColor(MaterialSwatch::green, 600);
      }
      model.titleColor = FColors::primaryTextColor;
      auto* row = new SimpleMenuWidget(model);
      row->setObjectName(QLatin1String(kProviderRowName));
      row->setAccessibleName(model.title);
      row->setTapAction([tapped, provider] { tapped(provider); });
      rowsLayout->addWidget(row);
    }
  };
  search->setChangeAction(fill);
  // Fills the list for the empty search, as the change action reports only later edits.
  fill(QString());
  return page;
}

// Shows the fields one provider needs: a key for a token-based one, a user name and password for
// the rest, and a sender for both. Values come from the first stored config whose provider id
// matches; without a match the fields stay empty.
QWidget* SmsProviderView::providerForm(const api::Providers& provider) {
  selectedProviderId_ = provider.id.value_or(0);
  // Points into the state's config list, which a later state can replace. It is used just to fill
  // the fields here, and the save action captures the fields and the id instead.
  const api::Config* stored = nullptr;
  for (const api::Config& c : bloc_.state().config)
    if (c.provider && provider.id && *c.provider == *provider.id) {
      stored = &c;
      break;
    }
  // The server answers no token and no password: those fields open empty whatever is stored.
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* name = label(textOf(provider.name), 16, QFont::Medium);
  name->setAlignment(Qt::AlignCenter);
  column->addWidget(name);
  const bool token = provider.isTokenBased();
  // Which of these pointers is set also tells the save action which event to send: key is non-null
  // for a token-based provider, user and password otherwise.
  FInputView* key = nullptr;
  FInputView* user = nullptr;
  FInputView* password = nullptr;
  if (token) {
    key = input(QStringLiteral("کلید Api در سامانه پیامکی"), kTokenName);
    key->lineEdit()->setEchoMode(QLineEdit::Password);
    if (stored) key->setText(textOf(stored->token));
    column->addWidget(key);
  } else {
    user = input(QStringLiteral("نام کاربری"), kUserName);
    if (stored) user->setText(textOf(stored->username));
    password = input(QStringLiteral("رمز عبور"), kPasswordName);
    password->lineEdit()->setEchoMode(QLineEdit::Password);
    if (stored) password->setText(textOf(stored->password));
    column->addWidget(user);
    column->addWidget(password);
  }
  auto* sender = input(QStringLiteral("سرشماره پیامکی"), kSenderName);
  sender->setKeyboardType(KeyboardType::phone);
  if (stored) sender->setText(textOf(stored->sender));
  column->addWidget(sender);
  auto* save = wideButton(QStringLiteral("ذخیره تنظیمات"), kSaveConfigName);
  QPointer<SmsProviderBloc> bloc = &bloc_;
  // Copied so that the form saves to the provider it was built for, even if selectedProviderId_
  // changes afterwards.
  const std::int64_t id = selectedProviderId_;
  // A field left empty is refused over the dialog, which stays open with what was typed.
  save->setTapAction([bloc, id, key, user, password, sender, save] {
    if (!bloc) return;
    // One path for both event types: check, send, close. The refusal is read before the event is
    // moved into the bloc, and the early return skips the close.
    const auto send = [&](auto event) {
      if (const auto refused = SmsProviderBloc::refusal(event)) return Utility::showSnack(*refused, true);
      bloc->add(std::move(event));
      BaseDialog::close(save);
    };
    if (key) send(SmsProviderSaveTokenEvent{id, key->text(), sender->text()});
    else send(SmsProviderSaveUserNameEvent{id, user->text(), password->text(), sender->text()});
  });
  column->addWidget(save);
  column->addStretch(1);
  return page;
}

QPointer<ModalRoute> SmsProviderView::selectSmsProviderDialog() {
  const SmsProviderState& state = bloc_.state();
  // Updates the marked provider from the active config, with -1 when no config is active. While
  // the state has no config at all, the earlier mark is kept.
  if (!state.config.empty()) {
    api::SmsProviderModel panel;
    panel.config = state.config;
    const auto active = panel.activeConfig();
    markedProviderId_ = active && active->provider ? *active->provider : -1;
  }
  QPointer<SmsProviderView> self(this);
  DialogInfo info;
  info.width = kDialogWidth;
  info.title = title();
  info.icon = QLatin1String(kIcon);
  info.builder = [self](QWidget* parent, const std::function<void()>&) -> QWidget* {
    auto* stack = new QStackedWidget(parent);
    stack->setObjectName(QStringLiteral("smsProviderDialogBody"));
    if (!self) return stack;
    const QScreen* screen = QApplication::primaryScreen();
    const int screenHeight = self->window() ? self->window()->height() : (screen ? screen->size().height() : 800);
    // A fixed height keeps the dialog from changing size when the list gives way to a form. A
    // window 1000 pixels high gives 800 - 120 = 680.
    stack->setFixedHeight(int(screenHeight * 0.8) - 120);
    stack->addWidget(scrollOf(self->providerList([self, stack](const api::Providers& provider) {
      if (!self) return;
      // The form is built at the tap, so it is filled from the state at that moment. It goes on
      // top of the list in the same dialog.
      QWidget* form = scrollOf(self->providerForm(provider));
      stack->addWidget(form);
      stack->setCurrentWidget(form);
    })));
    return stack;
  };
  return BaseDialog(info).show(this);
}

QPointer<ModalRoute> SmsProviderView::createSmsTemplateDialog() {
  QPointer<SmsProviderBloc> bloc = &bloc_;
  DialogInfo info;
  info.width = kDialogWidth;
  info.title = QStringLiteral("قالب پیامک جدید");
  info.icon = QLatin1String(kIcon);
  info.builder = [bloc](QWidget* parent, const std::function<void()>&) -> QWidget* {
    auto* body = new QWidget(parent);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* subject = input(QStringLiteral("موضوع پیامک"), kSubjectName);
    column->addWidget(subject);
    auto* text = new SmsTextField(QStringLiteral("متن پیامک"), QString(), false);
    column->addWidget(text);
    auto* save = wideButton(QStringLiteral("ذخیره"), kSaveTemplateName);
    save->setTapAction([bloc, subject, text, save] {
      // Checked in the dialog before anything is sent, so a refused template leaves both fields as
      // typed.
      if (const auto refused = SmsProviderBloc::refusal(subject->text(), text->text()))
        return Utility::showSnack(*refused, true);
      if (bloc) bloc->add(SmsProviderSaveTemplateEvent{subject->text(), text->text()});
      BaseDialog::close(save);
    });
    column->addWidget(save);
    return body;
  };
  return BaseDialog(info).show(this);
}

QPointer<ModalRoute> SmsProviderView::editSmsTemplateDialog(const api::Template& item) {
  QPointer<SmsProviderBloc> bloc = &bloc_;
  DialogInfo info;
  info.width = kDialogWidth;
  info.title = QStringLiteral("ویرایش قالب پیامک");
  info.icon = QLatin1String(kIcon);
  // The template is captured by value, so the dialog does not depend on the list row it was opened
  // from.
  info.builder = [bloc, item](QWidget* parent, const std::function<void()>&) -> QWidget* {
    auto* body = new QWidget(parent);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* subject = input(QStringLiteral("موضوع پیامک"), kSubjectName);
    subject->setText(textOf(item.subject));
    column->addWidget(subject);
    // Placeholders are shown as labels and turned back into keys on saving. The field is created
    // before the strip, whose buttons capture it, but goes into the column after it.
    auto* text = new SmsTextField(QStringLiteral("متن پیامک."), convertPlaceholderKeyToLabel(textOf(item.content)), true);
    // Type 10 gets no placeholder strip. A template without a type counts as 0 here and in the
    // save event, and so it does get one.
    if (item.type.value_or(0) != 10) {
      auto* strip = new QWidget;
      auto* row = new QHBoxLayout(strip);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(6);
      for (const SmsPlaceholder& p : smsPlaceholders()) {
        const QString labelText = QString::fromUtf8(p.label);
        auto* button = new FButton(QLatin1Char('[') + labelText + QLatin1Char(']'));
        button->setObjectName(QLatin1String(kPlaceholderName));
        button->setFontSize(14);
        button->setBoxSize(0, 38);
        // A button that took the focus would draw it away from the text field at the moment the
        // label is to be inserted at its cursor.
        button->setFocusable(false);
        button->setTapAction([text, labelText] { text->insertPlaceholder(labelText); });
        row->addWidget(button);
      }
      auto* scroll = new QScrollArea;
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setWidget(strip);
      // The strip keeps its natural width and may be wider than the dialog, which is what gives
      // the wheel filter something to scroll. The buttons are in its layout before setWidget(),
      // since the area takes the strip's size from its hint.
      scroll->setWidgetResizable(false);
      scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      scroll->viewport()->installEventFilter(new SidewaysWheel(scroll));
      // With both bars switched off nothing takes away from the height, so the strip's own hint is
      // enough.
      scroll->setFixedHeight(strip->sizeHint().height());
      clearGround(scroll);
      column->addWidget(scroll);
    }
    column->addWidget(text);
    auto* save = wideButton(QStringLiteral("ذخیره"), kSaveTemplateName);
    const QString id = textOf(item.id);
    const std::int64_t type = item.type.value_or(0);
    save->setTapAction([bloc, id, type, subject, text, save] {
      // The check below runs on the converted content, which is the text that gets sent, not on
      // the labels seen in the field.
      const QString content = convertPlaceholderLabelToKey(text->text());
      if (const auto refused = SmsProviderBloc::refusal(subject->text(), content)) return Utility::showSnack(*refused, true);
      if (bloc) bloc->add(SmsProviderEditTemplateEvent{id, subject->text(), content, type});
      BaseDialog::close(save);
    });
    column->addWidget(save);
    return body;
  };
  return BaseDialog(info).show(this);
}

QPointer<ModalRoute> SmsProviderView::deleteSmsTemplateDialog(const QString& id) {
  QPointer<SmsProviderBloc> bloc = &bloc_;
  DialogInfo info;
  info.width = 400;
  info.title = QStringLiteral("حذف قالب پیامکی");
  // The dialog has its own cancel button, so the frame's close button is left out.
  info.hasCloseButton = false;
  info.builder = [bloc, id](QWidget* parent, const std::function<void()>&) -> QWidget* {
    auto* body = new QWidget(parent);
    body->setLayoutDirection(Qt::RightToLeft);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(label(QStringLiteral("آیا از حذف این قالب اطمینان دارید؟"), 16));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* confirm = wideButton(QStringLiteral("حذف"), kConfirmDeleteName);
    confirm->setBackgroundColor(materialColor(MaterialSwatch::red, 500));
    confirm->setTapAction([bloc, id, confirm] {
      // Sends just the id; the row disappears when the bloc reports a state without the template.
      if (bloc) bloc->add(SmsProviderDeleteTemplateEvent{id});
      BaseDialog::close(confirm);
    });
    auto* cancel = wideButton(QStringLiteral("لغو"), kCancelDeleteName);
    cancel->setBackgroundColor(FColors::secondaryBackground);
    cancel->setTextColor(FColors::primaryTextColor);
    cancel->setTapAction([cancel] { BaseDialog::close(cancel); });
    row->addWidget(confirm, 1);
    row->addWidget(cancel, 1);
    column->addLayout(row);
    return body;
  };
  return BaseDialog(info).show(this);
}

void SmsProviderView::addGroup(std::int64_t type) {
  std::vector<std::string> phoneBook;
  {
    // The query itself runs on the interface thread; only the checking of numbers is handed to a
    // worker. This inner block frees the contacts as soon as their numbers have been copied out.
    const std::vector<localdb::Contact> contacts =
        repository_.contactRepository().searchContacts(std::nullopt, type, std::nullopt);
    phoneBook.reserve(contacts.size());
    // Contacts without a mobile number are skipped silently and are not part of the refused count
    // shown later.
    for (const localdb::Contact& contact : contacts)
      if (contact.mobile) phoneBook.push_back(*contact.mobile);
  }
  // Checked and made unique on a worker: a phone book of tens of thousands of numbers keeps the
  // window responsive. The list itself changes here, on the interface thread, once it is done.
  auto* watcher = new QFutureWatcher<SmsNumbers::Gathered>(this);
  const std::shared_ptr<SmsNumbers> numbers = numbers_;
  // With this view as the context, the handler runs on its thread and is dropped if the view is
  // destroyed first. Groups tapped in quick succession have a watcher each and are added in the
  // order they finish.
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, numbers] {
    const SmsNumbers::Gathered gathered = watcher->result();
    watcher->deleteLater();
    numbers->addAll(gathered.numbers);
    refreshCount();
    if (gathered.refused > 0) Utility::showSnack(SmsNumbers::refusedMessage(gathered.refused), true);
    // Raised last, when the list and the count on screen are already up to date.
    ++groupsGathered_;
  });
  // Started after the connection above, because a future that finishes quickly could otherwise
  // report before anyone listens. The phone book is moved into the task, so the worker shares no
  // data with the view.
  watcher->setFuture(QtConcurrent::run([book = std::move(phoneBook)] { return SmsNumbers::gather(book); }));
}

void SmsProviderView::submitNumber() {
  // Without an entry field, the text last typed, kept in entryText_, is used instead.
  const QString typed = numberEntry_ ? numberEntry_->text() : entryText_;
  if (typed.trimmed().isEmpty()) return;
  // addTyped() answers with a message when it refuses. The typed text is then left in the field so
  // that it can be corrected.
  if (const auto refusal = numbers_->addTyped(typed)) {
    Utility::showSnack(*refusal, true);
    return;
  }
  // Cleared explicitly because entryText_ is refilled when the send dialog opens again; left in
  // place, a number already added would come back.
  entryText_.clear();
  if (numberEntry_) numberEntry_->setText(QString());
  refreshCount();
}

void SmsProviderView::refreshCount() {
  // These widgets belong to the send dialog and may be absent, for example when a group finishes
  // gathering after the dialog has closed. The link to the list is hidden while there are no
  // numbers to show.
  if (count_) count_->setText(QStringLiteral("تعداد شمارههای وارد شده: ") + QString::number(numbers_->size()));
  if (showNumbers_) showNumbers_->setVisible(numbers_->size() > 0);
}

QPointer<ModalRoute> SmsProviderView::showNumbers() {
  QPointer<SmsProviderView> self(this);
  // The screen works on the same numbers_ object, so a deletion there already affects what will be
  // sent; this callback merely brings the count in the dialog up to date.
  return MobileListScreen::open(this, numbers_, [self] {
    if (self) self->refreshCount();
  });
}

QPointer<ModalRoute> SmsProviderView::sendSmsDialog(const api::Template& item) {
  // Each opening starts with an empty list of numbers, but the text left in the number field is
  // kept and put back below.
  numbers_->clear();
  QPointer<SmsProviderView> self(this);
  DialogInfo info;
  info.width = kDialogWidth;
  info.title = QStringLiteral("ارسال پیامک انبوه");
  info.icon = QLatin1String(kIcon);
  const QString content = textOf(item.content);
  info.builder = [self, content](QWidget* parent, const std::function<void()>&) -> QWidget* {
    auto* body = new QWidget(parent);
    if (!self) return body;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // The groups, wrapping: rows of three keep every title whole at this width.
    auto* groups = new QWidget;
    auto* grid = new QGridLayout(groups);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    int at = 0;
    for (const Group& g : SmsProviderView::groups()) {
      auto* button = new FButton(QString::fromUtf8(g.title));
      button->setObjectName(QLatin1String(kGroupName) + QString::number(g.type));
      button->setBoxSize(0, 40);
      button->setFontSize(14);
      const std::int64_t type = g.type;
      button->setTapAction([self, type] {
        if (self) self->addGroup(type);
      });
      // Rows fill left to right in reading order: index 4 goes to row 4 / 3 = 1, column 4 % 3 = 1,
      // and six groups make two full rows.
      grid->addWidget(button, at / 3, at % 3);
      ++at;
    }
    column->addWidget(groups);
    auto* entry = input(QStringLiteral("شماره همراه را وارد کرده و کلید Enter بزنید."), kNumberEntryName);
    entry->setKeyboardType(KeyboardType::phone);
    entry->setText(self->entryText_);
    // Lets submitNumber() read and clear the field, which otherwise belongs to the dialog.
    self->numberEntry_ = entry;
    QObject::connect(entry, &FTextField::textEdited, entry, [self](const QString& typed) {
      if (self) self->entryText_ = typed;
    });
    // The field itself is the receiver, so the connection ends together with the dialog's widgets.
    QObject::connect(entry->lineEdit(), &QLineEdit::returnPressed, entry, [self] {
      if (self) self->submitNumber();
    });
    column->addWidget(entry);
    auto* countRow = new QHBoxLayout;
    auto* count = label(QString(), 14);
    count->setObjectName(QLatin1String(kCountName));
    count->setWordWrap(false);
    countRow->addWidget(count, 1);
    auto* show = new FButton(QStringLiteral("مشاهده شمارهها"));
    show->setObjectName(QLatin1String(kShowNumbersName));
    show->setBackgroundColor(QColor(Qt::transparent));
    show->setTextColor(FColors::colorPrimaryDark);
    show->setElevation(0);
    show->setFontSize(14);
    show->setBoxSize(0, 34);
    show->setTapAction([self] {
      if (self) self->showNumbers();
    });
    countRow->addWidget(show);
    column->addLayout(countRow);
    self->count_ = count;
    self->showNumbers_ = show;
    // Needs count_ and showNumbers_ set just above; it writes the first count and hides the link
    // while the list is empty.
    self->refreshCount();
    auto* text = new SmsTextField(QStringLiteral("متن پیامک"), content, false);
    column->addWidget(text);
    auto* send = wideButton(QStringLiteral("ارسال"), kSendSmsName);
    send->setTapAction([self, text, send] {
      if (!self) return;
      // State, numbers and message are read at the tap, so a provider switched on or numbers
      // gathered while the dialog was open are taken into account.
      const SmsProviderState& state = self->bloc_.state();
      const QStringList numbers = self->numbers_->all();
      const QString message = text->text();
      // Refused here too, so that the dialog stays open with what was gathered.
      if (const auto refusal = SmsProviderBloc::sendRefusal(state.activeProviderId, numbers, message)) {
        Utility::showSnack(*refusal, true);
        return;
      }
      self->bloc_.add(SendSMSEvent{state.activeProviderId, numbers, message});
      BaseDialog::close(send);
    });
    column->addWidget(send);
    return body;
  };
  return BaseDialog(info).show(this);
}

// ---- SmsProviderPage ----

const QString& SmsProviderPage::deniedMessage() {
  static const QString text = QStringLiteral("دسترسی شما به این بخش توسط مدیریت محدود شده است.");
  return text;
}

SmsProviderPage::SmsProviderPage(repository::ApplicationRepository& repository, QWidget* parent)
    : QWidget(parent), bloc_(makeBloc<SmsProviderBloc>(repository)) {
  setObjectName(QStringLiteral("page_sms_provider"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The view holds a reference to the bloc, so the bloc is made first, in the initialiser list.
  view_ = new SmsProviderView(repository, *bloc_);
  ScaffoldBody::Options body;
  body.title = SmsProviderView::title();
  body.pageIcon = QLatin1String(kIcon);
  FScaffold::Options options;
  options.backgroundColor = FColors::secondaryBackground;
  layout->addWidget(new FScaffold(new ScaffoldBody(body, view_), options));
  // The route opens by name, so the level is checked here and not only by the drawer.
  try {
    // If the user cannot be read, the exception is taken as no permission and the page closes like
    // for any user below manager level.
    allowed_ = repository.accountRepository().getCurrentUserModel().isManagerLevel();
  } catch (const std::exception&) {
    allowed_ = false;
  }
  if (allowed_) {
    // Sent just for permitted users, so a refused page does not start loading on its way out.
    bloc_->add(SmsProviderInitialEvent{});
  } else {
    // Once the page stands in its window, which is where the refusal shows and what closes.
    QTimer::singleShot(0, this, [this] { close(); });
  }
}

SmsProviderPage::~SmsProviderPage() = default;

void SmsProviderPage::close() {
  // Makes repeated calls harmless: the message appears once and no second page is popped.
  if (closing_) return;
  closing_ = true;
  Utility::showSnack(deniedMessage(), true);
  // Goes back one page where there is one; a page with nothing behind it, or outside a router,
  // closes its window instead.
  if (Router* router = Router::of(this); router && router->canPop()) router->pop();
  else FActionBar::closeWindowOf(this);
}

}  // namespace app

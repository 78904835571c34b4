/*
 * Adds a list of suggestions to a text field, as a panel laid over the content of the same
 * top-level window. Edits and focus gained lead to refreshPanel(), as do changes of place, size or
 * suggestions while a panel is open. It drops the old panel and builds a new one from the options
 * that match. A tap on a row goes back to the field's choose(), which closes the panel before it
 * tells the owner.
 */
#include "app/common/widget/f_auto_complete.h"

#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/material_colors.h"
#include "common/widget/kit_paint.h"

namespace app {

namespace {

constexpr int kOptionHeight = 85;
constexpr int kMaxPanelHeight = 350;
constexpr int kListSide = 12;
constexpr int kListTopBottom = 8;

// The rows of the options; painted, and tapped without taking the field's focus.
class SuggestionList : public QWidget {
 public:
  SuggestionList(FAutoComplete* field, QList<SuggestionModel> options, QWidget* parent)
      : QWidget(parent), _field(field), _options(std::move(options)) {
    setObjectName(QStringLiteral("suggestionList"));
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    // The panel gives each option 85 pixels; the list inside it is 16 shorter.
    const int n = static_cast<int>(_options.size());
    // Three options give 3 * 85 - 16 = 239, so the pitch is about 79.7 and not 85. Painting and
    // hit testing both use the pitch, which keeps them in step.
    setFixedHeight(n * kOptionHeight - 2 * kListTopBottom);
    _pitch = n > 0 ? qreal(height()) / n : kOptionHeight;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont titleFont = appFont(18);
    const QFont subtitleFont = appFont(16);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int subtitleHeight = QFontMetrics(subtitleFont).height();
    const qreal highlightRadius = kit::designRadius(5);
    for (int i = 0; i < _options.size(); ++i) {
      // The 11 left out at the bottom hold the separator: 5 above, 1 for the line and 5 below.
      const QRectF row(0, i * _pitch, width(), _pitch - 11);
      if (i == _hover) {
        p.setPen(Qt::NoPen);
        p.setBrush(kit::highlightOver(FColors::cardBg, false));
        p.drawRoundedRect(row, highlightRadius, highlightRadius);
      }
      // Centres both lines as one block: in a row 69 high, with lines of 24 and 21 and the gap of
      // 5, the title starts 9.5 down.
      const qreal top = row.top() + (row.height() - titleHeight - 5 - subtitleHeight) / 2;
      p.setFont(titleFont);
      p.setPen(FColors::primaryTextColor);
      p.drawText(QRectF(row.left(), top, row.width(), titleHeight), Qt::AlignVCenter | Qt::AlignLeading,
                 _options[i].title);
      p.setFont(subtitleFont);
      p.setPen(FColors::secondaryTextColor);
      p.drawText(QRectF(row.left(), top + titleHeight + 5, row.width(), subtitleHeight),
                 Qt::AlignVCenter | Qt::AlignLeading, _options[i].subtitle);
      if (i + 1 < _options.size()) {
        // The separator: 1 pixel, 3 in from the sides, 5 above and below.
        const qreal r = kit::designRadius(0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(FColors::secondaryBackground);
        p.drawRoundedRect(QRectF(3, row.bottom() + 5, width() - 6, 1), r, r);
      }
    }
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    // The gap under a row counts as part of it: with a pitch of 79.7, a y of 75 is still row 0.
    const int row = static_cast<int>(e->position().y() / _pitch);
    if (row != _hover) {
      _hover = row;
      update();
    }
  }
  void leaveEvent(QEvent*) override {
    _hover = -1;
    update();
  }
  // An accepted press makes this list receive the release as well; other buttons are passed on to
  // the parent.
  void mousePressEvent(QMouseEvent* e) override { e->setAccepted(e->button() == Qt::LeftButton); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    const int row = static_cast<int>(e->position().y() / _pitch);
    // The row under the release counts, not the one pressed. A pointer dragged below the last row
    // gives an index past the end, and nothing is chosen.
    if (e->button() == Qt::LeftButton && row >= 0 && row < _options.size()) _field->choose(_options[row]);
  }

 private:
  // Not owned. The field closes its panel in its destructor, so a list on show has a living field.
  FAutoComplete* _field;
  QList<SuggestionModel> _options;
  qreal _pitch = kOptionHeight;
  int _hover = -1;
};

// The card around the scrolling rows. Its insets take the 16 pixels that the list's height leaves
// out, so four options (340) fit exactly, while five would need 425 and scroll within 350.
class SuggestionPanel : public QWidget {
 public:
  SuggestionPanel(FAutoComplete* field, const QList<SuggestionModel>& options, QWidget* parent) : QWidget(parent) {
    // No part of the panel may take the focus: the editor would lose it, and that closes the panel
    // before the release can choose a row.
    setFocusPolicy(Qt::NoFocus);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    scroll->setWidget(new SuggestionList(field, options, scroll));
    // Must come after setWidget(), which turns the background filling on; the list would then hide
    // the card painted behind it.
    scroll->widget()->setAutoFillBackground(false);
    _scroll = scroll;
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    _scroll->setGeometry(rect().adjusted(kListSide, kListTopBottom, -kListSide, -kListTopBottom));
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kit::paintCard(p, QRectF(rect()), kit::designRadius(10), FColors::cardBg, 0);
  }

 private:
  QScrollArea* _scroll;
};

}  // namespace

// ---- FAutoComplete ----

FAutoComplete::FAutoComplete(const QString& label, QWidget* parent) : FTextField(false, parent) {
  setLabel(label, 16);
  setMargin(QMargins(0, 8, 0, 0));
  setKeyboardType(KeyboardType::text);
  lineEdit()->setLayoutDirection(Qt::RightToLeft);
  connect(this, &FTextField::textEdited, this, [this](const QString& t) {
    // The owner hears of the edit first, so suggestions it sets in its handler are already there
    // when refreshPanel() filters them.
    if (_onChange) _onChange(t);
    refreshPanel();
  });
  connect(this, &FTextField::focusGained, this, &FAutoComplete::refreshPanel);
  // Enter ends the edit and nothing more.
  connect(lineEdit(), &QLineEdit::returnPressed, this, [this] { lineEdit()->clearFocus(); });
}

// The panel is a child of the window, not of the field, so it would not be deleted along with the
// field.
FAutoComplete::~FAutoComplete() { closePanel(); }

void FAutoComplete::closePanel() {
  // The panel may be closed from inside one of its own events (a tap on an option):
  // it is hidden at once and deleted when control is back in the event loop.
  QWidget* panel = _panel.data();
  // Cleared before hiding, so anything that hide() sets off finds no panel and a nested call
  // returns at once.
  _panel = nullptr;
  if (!panel) return;
  panel->hide();
  panel->deleteLater();
}

void FAutoComplete::setSuggestions(QList<SuggestionModel> suggestions) {
  _suggestions = std::move(suggestions);
  // With no panel open the new list just waits: the next edit or gain of focus shows it.
  if (_panel) refreshPanel();
}

void FAutoComplete::setPanelBelow(QWidget* below) {
  if (_below) _below->removeEventFilter(this);
  _below = below;
  // It may move without this field (a line of text shown or hidden between them).
  if (_below) _below->installEventFilter(this);
  if (_panel) refreshPanel();
}

// An empty field offers everything; otherwise the typed text must occur somewhere in the title in
// the same case. "ar" finds "Bar" but not "Arm", and subtitles are not searched.
QList<SuggestionModel> FAutoComplete::options() const {
  const QString t = text();
  if (t.isEmpty()) return _suggestions;
  QList<SuggestionModel> out;
  for (const SuggestionModel& s : _suggestions) {
    if (s.title.contains(t, Qt::CaseSensitive)) out.append(s);
  }
  return out;
}

QWidget* FAutoComplete::optionsPanel() const { return _panel.data(); }

// Three options take 255; five would take 425 and are held to 350.
int FAutoComplete::panelHeight(int optionCount) { return qMin(kMaxPanelHeight, optionCount * kOptionHeight); }

void FAutoComplete::choose(const SuggestionModel& option) {
  // The option may live in the panel's list, which closing the panel gives up.
  const SuggestionModel chosen = option;
  closePanel();
  if (_onSelect) _onSelect(chosen);
}

void FAutoComplete::refreshPanel() {
  closePanel();
  const QList<SuggestionModel> shown = options();
  QWidget* host = window();
  // A field that is itself the top-level window has no host to lay the panel on. The focus test
  // keeps a field that is not being edited from opening one.
  if (shown.isEmpty() || !hasEditorFocus() || host == this) return;
  auto* panel = new SuggestionPanel(this, shown, host);
  // mapTo() needs a widget inside the host, so _below counts only while visible in the same
  // window; otherwise the panel hangs from the field itself.
  const QWidget* below = _below && _below->isVisible() && _below->window() == host ? _below.data() : this;
  const QPoint bottomRight = below->mapTo(host, QPoint(below->width(), below->height()));
  // The right edges line up and the width is the field's: a corner at x = 400 and a field 300 wide
  // put the left edge at 100.
  panel->setGeometry(bottomRight.x() - width(), bottomRight.y(), width(), panelHeight(static_cast<int>(shown.size())));
  panel->show();
  panel->raise();
  _panel = panel;
}

bool FAutoComplete::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit() && event->type() == QEvent::FocusOut) closePanel();
  if (watched == _below && _panel && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) refreshPanel();
  // Neither case uses the event up: the base class still gets to see it.
  return FTextField::eventFilter(watched, event);
}

void FAutoComplete::moveEvent(QMoveEvent*) {
  if (_panel) refreshPanel();
}

void FAutoComplete::resizeEvent(QResizeEvent* event) {
  FTextField::resizeEvent(event);
  if (_panel) refreshPanel();
}

// The panel belongs to the window and would stay on screen after the field is hidden.
void FAutoComplete::hideEvent(QHideEvent*) { closePanel(); }

FTextField::Look FAutoComplete::look() const {
  return {FColors::secondaryInputBg,
          hasEditorFocus() ? materialColor(MaterialSwatch::blue, 500) : FColors::secondaryInputBg,
          kit::designRadius(27.5)};
}

}  // namespace app

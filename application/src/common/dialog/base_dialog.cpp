#include "app/common/dialog/base_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/common/overlay/modal_route.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/font_size.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_search_bar.h"
#include "common/dialog/frame_parts.h"

namespace app {

namespace {
constexpr int kHeaderHeight = 55;

// Tab goes from the search field on through the body's controls in their order: a body built
// anew after each search puts its rows at the end of the window's chain, away from the field.
void chainAfter(QWidget* first, QWidget* body) {
  if (!first || !body) return;
  QWidget* last = first;
  for (QWidget* w : body->findChildren<QWidget*>()) {
    if (!(w->focusPolicy() & Qt::TabFocus)) continue;
    QWidget::setTabOrder(last, w);
    last = w;
  }
}
constexpr int kCardPadding = 10;
constexpr int kCardRadius = 20;
constexpr int kIconSize = 22;
}  // namespace

QPointer<ModalRoute> BaseDialog::show(QWidget* context) const {
  const DialogInfo info = _info;
  const std::optional<QColor> fill = info.backgroundColor;
  auto* card = new frame::Card([fill] { return fill.value_or(FColors::cardBg); }, kCardRadius, false);
  card->setObjectName(QString::fromLatin1(cardName));
  auto* outer = new QVBoxLayout(card);
  outer->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
  outer->setSpacing(0);

  // The column is `width` wide whatever the window; the route keeps the card inside it.
  auto* column = new QWidget(card);
  column->setFixedWidth(qRound(info.width));
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  outer->addWidget(column);

  if (info.hasHeader) {
    auto* header = new QWidget(column);
    header->setFixedHeight(kHeaderHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QWidget* icon = nullptr;
    if (info.iconView) {
      icon = info.iconView(header);
    } else if (!info.icon.isEmpty()) {
      icon = new frame::IconView(info.icon, kIconSize, [] { return FColors::cardTitle; }, header);
    }
    if (icon) {
      row->addWidget(icon);
      row->addSpacing(10);
    }
    if (!info.title.isEmpty()) {
      auto* title = new frame::MarqueeText(info.title, FontSize::big, [] { return FColors::cardTitle; }, header);
      title->setObjectName(QString::fromLatin1(titleName));
      row->addWidget(title, 1);
    } else {
      row->addStretch(1);
    }
    if (info.hasCloseButton) {
      auto* close = new FBackButton(false, header);
      close->setObjectName(QString::fromLatin1(closeName));
      close->setFocusPolicy(Qt::TabFocus);
      const std::function<void()> onClose = info.onClose;
      close->setTapAction([close, onClose] {
        if (onClose) {
          onClose();
        } else {
          ModalRoute::popOf(close);
        }
      });
      row->addWidget(close);
    }
    layout->addWidget(header);
  }
  if (info.hasDivider) {
    auto* rule = new frame::GradientRule(column);
    rule->setObjectName(QString::fromLatin1(dividerName));
    layout->addWidget(rule);
  }
  // The body is made first so the search bar can ask it to rebuild.
  auto* body = new frame::BodyHost(info.builder, column);
  FSearchBar* search = nullptr;
  if (info.hasSearch) {
    layout->addSpacing(10);
    search = new FSearchBar(info.searchHint, column);
    search->setObjectName(QString::fromLatin1(searchName));
    search->setKeyboard(info.searchKeyboardType);
    const auto onSearch = info.onSearch;
    const QPointer<frame::BodyHost> host = body;
    // The caller filters first, then the body is built for the latest text.
    const QPointer<FSearchBar> field = search;
    search->setChangeAction([onSearch, host, field](const QString& text) {
      if (onSearch) onSearch(text);
      if (host) host->rebuild();
      if (host && field) chainAfter(field->lineEdit(), host->body());
    });
    if (info.onSearchEnter) search->setEnterAction(info.onSearchEnter);
    layout->addWidget(search);
  }
  if (info.hasHeader) layout->addSpacing(10);
  layout->addWidget(body);
  if (search) chainAfter(search->lineEdit(), body->body());

  ModalRoute::Options options;
  options.placement = ModalRoute::Placement::centre;
  options.barrierDismissible = info.barrierDismissible;
  options.backAllowed = info.backAllowed;
  options.onBack = info.onBack;
  QPointer<ModalRoute> route = ModalRoute::push(context, card, options);
  // What is typed at once filters the list.
  if (route && search) search->lineEdit()->setFocus(Qt::OtherFocusReason);
  return route;
}

void BaseDialog::close(const QWidget* widget) { ModalRoute::popOf(widget); }

}  // namespace app

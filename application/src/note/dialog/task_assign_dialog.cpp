/*
 * Shows a task's users, and its description if there is one, in a scrolling dialog. show() hands
 * BaseDialog a builder that stacks one row per user above the description and fixes the height of
 * the scroll area. That height is worked out from row and text sizes, not measured from the
 * widgets, so the sizes in the rows and in contentHeight must change together.
 */
#include "app/note/dialog/task_assign_dialog.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollArea>

#include <algorithm>

#include "app/common/dialog/base_dialog.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/f_network_image.h"
#include "app/common/widget/text_label.h"

namespace app {

namespace {

// Measures the text wrapped at 500 pixels in an 18 pixel font, matching the size of the
// description label. The 100000 is simply room enough for the wrapped lines.
int taskDescriptionHeight(const QString& text) {
  QFont font = QFont();
  font.setPixelSize(18);
  const QFontMetrics metrics(font);
  return metrics.boundingRect(QRect(0, 0, 500, 100000), Qt::AlignHCenter | Qt::TextWordWrap, text).height();
}

QWidget* taskUserRow(const localdb::User& user, QWidget* parent) {
  auto* row = new QWidget(parent);
  // contentHeight counts 65 for each user, so a change here needs the same change there.
  row->setFixedHeight(65);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(10, 0, 10, 0);
  layout->setSpacing(15);
  layout->addWidget(FNetworkImage::avatar(QString::fromStdString(user.image.value_or("")), 50, 50, {}, row));
  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  column->addStretch();
  auto* name = textLabel(QString::fromStdString(user.fullName.value_or("")), 20, FColors::primaryTextColor, row);
  auto* mobile = textLabel(QString::fromStdString(user.mobile.value_or("")), 16, FColors::secondaryTextColor, row);
  // A number alone would lean left by its own direction.
  for (QLabel* label : {name, mobile}) label->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
  column->addWidget(name);
  column->addWidget(mobile);
  column->addStretch();
  layout->addLayout(column, 1);
  return row;
}

}  // namespace

int TaskAssignDialog::contentHeight(int users, const std::optional<QString>& description, int windowHeight) {
  // Three users without a description need 195. Ten need 650, but in a window 800 high the limit
  // is 480 and the rest scrolls.
  int height = 65 * users;
  // The extra 80 covers the two gaps of 15 around the heading and leaves 50 for the heading
  // itself.
  if (description) height += taskDescriptionHeight(*description) + 80;
  return std::min(height, int(windowHeight * 0.6));
}

QPointer<ModalRoute> TaskAssignDialog::show(QWidget* context) const {
  DialogInfo info;
  info.width = 550;
  info.title = _title;
  info.icon = QStringLiteral("account-group");
  info.hasDivider = true;
  info.barrierDismissible = true;
  // Copied so that the builder doesn't depend on this dialog object still existing. The context is
  // captured as a plain pointer and must still be alive when the builder runs.
  const auto users = _users;
  const auto description = _description;
  info.builder = [users, description, context](QWidget* parent, const std::function<void()>&) -> QWidget* {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QLatin1String(bodyName));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const auto& user : users) column->addWidget(taskUserRow(user, content));
    if (description) {
      column->addSpacing(15);
      auto* heading = textLabel(QStringLiteral("توضیحات"), 22, FColors::primaryTextColor, content);
      heading->setAlignment(Qt::AlignCenter);
      column->addWidget(heading);
      column->addSpacing(15);
      auto* text = textLabel(*description, 18, FColors::secondaryTextColor, content);
      text->setAlignment(Qt::AlignCenter);
      text->setWordWrap(true);
      column->addWidget(text);
    }
    // Takes up spare height, so the rows stay together at the top.
    column->addStretch();
    // The scroll area takes ownership of content, which was created without a parent.
    scroll->setWidget(content);
    // The scroll area makes its widget paint a background; the page's colour shows through.
    content->setAutoFillBackground(false);
    const QWidget* window = context ? context->window() : nullptr;
    // Without a context a window height of 800 is assumed, which limits the body to 480.
    scroll->setFixedHeight(contentHeight(int(users.size()), description, window ? window->height() : 800));
    return scroll;
  };
  return BaseDialog(std::move(info)).show(context);
}

}  // namespace app

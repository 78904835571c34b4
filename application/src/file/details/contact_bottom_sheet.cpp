/*
 * Shows the contact details of one file record in a bottom sheet, where a tap on a number copies
 * it. The constructor works out once which parties exist and whether the user may see them, and
 * those flags steer everything after. A tap on a tab runs setTab, which loads that party's name
 * and number into shared fields and then calls rebuild; rebuild lays out a new body from the
 * fields and drops the old one. The painted helper widgets hold no state of the sheet: they get
 * their texts and callbacks when made.
 */
#include "app/file/details/contact_bottom_sheet.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <memory>

#include "app/common/dialog/visit_dialog.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/widget/f_button.h"
#include "app/file/details/file_details_form.h"
#include "calendar/date_util.h"
#include "local_database/entities/contact.h"
#include "local_database/entities/file.h"
#include "local_database/entities/tenant.h"
#include "local_database/entities/visit.h"
#include "local_database/util/util.h"

namespace app {

namespace {

// Absent text and empty text both come out as an empty string, so the widgets need no case of
// their own for a missing number.
QString sheetText(const std::optional<std::string>& text) { return QString::fromStdString(text.value_or(std::string())); }

// The label is made without a parent; the layout it is added to gives it one, and with that its
// owner.
QLabel* whiteText(const QString& text, int size, QFont::Weight weight = QFont::Normal) {
  auto* label = new QLabel(text);
  label->setFont(appFont(size, weight));
  label->setAlignment(Qt::AlignCenter);
  label->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
  return label;
}

// A line that fades in from both ends.
class FadingDivider : public QWidget {
 public:
  // Height 21 leaves ten pixels above and ten below the one pixel line drawn at y = 10.
  FadingDivider() { setFixedHeight(21); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0, QColor(255, 255, 255, 0));
    g.setColorAt(0.5, QColor(255, 255, 255, 180));
    g.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRect(0, 10, width(), 1), g);
  }
};

// A number with its icon; a tap copies it.
class CopyNumber : public QWidget {
 public:
  CopyNumber(QString number, QString icon, int size) : _number(std::move(number)), _icon(std::move(icon)), _size(size) {
    setObjectName(QStringLiteral("contactNumber"));
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(36);
  }
  QString number() const { return _number; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(appFont(_size));
    const int text = p.fontMetrics().horizontalAdvance(_number);
    const int iconSize = _icon.isEmpty() ? 0 : 22;
    // Icon and number are centred as one block. With width 200, text 100 and an icon, total is 128
    // and right is 164: the icon covers 142 to 164 and the text 36 to 136, which leaves the gap of
    // 6. Without an icon the gap goes too, and the text alone is centred.
    const int total = text + (iconSize ? iconSize + 6 : 0);
    const int right = (width() + total) / 2;
    if (iconSize) FIcons::paint(p, QRectF(right - iconSize, (height() - iconSize) / 2.0, iconSize, iconSize), _icon, Qt::white);
    p.setPen(Qt::white);
    p.drawText(QRect(right - total, 0, text, height()), Qt::AlignCenter, _number);
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    Utility::copyToClipboard(_number, this, QStringLiteral(" کپی شد."));
  }

 private:
  QString _number;
  QString _icon;
  int _size;
};

// One tab of the bar: its icon over its caption.
class ContactTab : public QWidget {
 public:
  ContactTab(int tab, QString icon, QString title, bool current, std::function<void()> onTap)
      : _icon(std::move(icon)), _title(std::move(title)), _current(current), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("contactTab%1").arg(tab));
    setFixedHeight(65);
    setCursor(Qt::PointingHandCursor);
  }
  QString title() const { return _title; }
  bool current() const { return _current; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fore = _current ? QColor(Qt::white) : FColors::contactBottomEnd;
    // The current tab gets no ground of its own, so the sheet's gradient shows through behind its
    // white icon and caption.
    if (!_current) p.fillRect(rect(), Qt::white);
    FIcons::paint(p, QRectF((width() - 25) / 2.0, 8, 25, 25), _icon, fore);
    p.setPen(fore);
    p.setFont(appFont(16));
    p.drawText(QRect(0, 35, width(), 26), Qt::AlignCenter, _title);
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    // This leads through setTab to rebuild, which gives up the body holding this very tab. The
    // deletion is deferred there, so the tab and the callback it is running stay alive until the
    // tap has been handled.
    if (_onTap) _onTap();
  }

 private:
  QString _icon;
  QString _title;
  bool _current;
  std::function<void()> _onTap;
};

}  // namespace

ContactBottomSheet::ContactBottomSheet(localdb::FileModel file, localdb::UserModel user, QWidget* parent)
    : QWidget(parent), _file(std::move(file)), _user(std::move(user)) {
  setObjectName(QStringLiteral("contactSheet"));
  setLayoutDirection(Qt::RightToLeft);
  setFixedWidth(390);
  // The record is dereferenced without a test, so the caller must pass a model that holds one.
  const localdb::File& f = *_file.file();
  // The condition is stored as text: a value other than exactly "true" means no tenant tab and no
  // tenant sums.
  _tenant = _file.getAttribute("701", "condition") == "true";
  // The relation must be set and also yield an object; the visit below is tested in the same way.
  _guard = f.guard.hasTarget() && f.guard.target() != nullptr;
  _right = _user.canSeeFileAddress(f);
  _request = detailsform::isRequest(f.tradeType);
  _visit = f.visit.hasTarget() && f.visit.target() != nullptr;
  // Without the right none of the contact strings is filled, and rebuild stops at the notice.
  if (_right) {
    if (_tenant) {
      // A due date of 0 stands for no date and leaves the value blank.
      const std::int64_t due = _file.getTenantDueDate();
      _dueDate = due != 0 ? calendar::DateUtil::getDate(due) : QString();
      _deposit = QString::fromStdString(localdb::Util::putComma(std::nullopt, _file.getTenantMortgage()));
      _rent = QString::fromStdString(localdb::Util::putComma(std::nullopt, _file.getTenantRent()));
    }
    readCustomer();
  }
  // The column has to exist before rebuild runs, because rebuild adds the body to layout().
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 10, 0, Statics::multiWindowsMode ? 55 : 0);
  rebuild();
}

// Called at the start and on each return to tab 0, because the other tabs overwrite _name and
// _number. With no customer the four numbers are set to empty, so the number of the tab left
// behind does not linger.
void ContactBottomSheet::readCustomer() {
  const auto customer = _file.file()->customer.target();
  _name = QString::fromStdString(_file.getCustomerName());
  _number = customer ? sheetText(customer->mobile) : QString();
  _mobile2 = customer ? sheetText(customer->mobile2) : QString();
  _phone = customer ? sheetText(customer->phone) : QString();
  _phone2 = customer ? sheetText(customer->phone2) : QString();
}

// Gives the tab numbers, not positions: a guard without a tenant gives 0 and 2. With the customer
// alone the list is empty and rebuild leaves out the bar, since there is nothing to switch to.
QList<int> ContactBottomSheet::tabs() const {
  if (!_right || (!_tenant && !_guard)) return {};
  QList<int> out{0};
  if (_tenant) out << 1;
  if (_guard) out << 2;
  return out;
}

// The request flag matters for tab 0 alone, where it picks between the two customer captions.
QString ContactBottomSheet::tabTitle(int tab, bool request) {
  if (tab == 1) return QStringLiteral("مستاجر");
  if (tab == 2) return QStringLiteral("نگهبان");
  return request ? QStringLiteral("متقاضی") : QStringLiteral("مالک");
}

// A number other than 0 or 1 is taken as the guard, with no check against tabs(). The second
// mobile and the two phones keep the customer's values here; rebuild reads them on tab 0 alone.
void ContactBottomSheet::setTab(int tab) {
  _tab = tab;
  if (tab == 0) {
    readCustomer();
  } else if (tab == 1) {
    _name = QString::fromStdString(_file.getTenantName());
    const auto tenant = _file.file()->tenant.target();
    _number = tenant ? sheetText(tenant->phone) : QString();
  } else {
    _name = QString::fromStdString(_file.getGuardName());
    const auto guard = _file.file()->guard.target();
    _number = guard ? sheetText(guard->mobile) : QString();
  }
  rebuild();
}

// The old body is hidden before its deferred deletion because layouts pass over hidden widgets;
// otherwise the old and new bodies would share the column until the event loop deletes the first.
void ContactBottomSheet::rebuild() {
  if (_body) {
    // Made again from a tap inside it: it goes once the tap is over.
    _body->hide();
    _body->deleteLater();
  }
  _body = new QWidget;
  auto* column = new QVBoxLayout(_body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* close = new CircleIcon(QStringLiteral("close"), 14);
  close->setObjectName(QStringLiteral("contactClose"));
  close->setColor(FColors::contactBottomEnd);
  close->setIconSize(18);
  close->setTapAction([this] { ModalRoute::popOf(this); });
  column->addWidget(close, 0, Qt::AlignHCenter);
  column->addSpacing(10);
  if (!_right) {
    QLabel* notice = whiteText(QStringLiteral("شما اجازه دسترسی به اطلاعات تماس این فایل را ندارید. برای اطلاع از مشخصات تماس "
                                              "این فایل به مدیریت یا مشاور مربوطه مراجعه نمایید."),
                               18);
    notice->setObjectName(QStringLiteral("contactNotice"));
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignJustify);
    notice->setContentsMargins(30, 30, 30, 30);
    column->addWidget(notice);
    // The cast holds because the constructor installs a QVBoxLayout on the sheet. The notice body
    // has to be added here, as this return skips the common ending.
    static_cast<QVBoxLayout*>(layout())->addWidget(_body);
    return;
  }
  QLabel* name = whiteText(_name, 22);
  name->setObjectName(QStringLiteral("contactName"));
  column->addWidget(name);
  column->addWidget(new FadingDivider);
  // Equal stretch gives both numbers half the width, even when one of them is empty. Capturing by
  // reference is fine as the lambda is used within this call alone.
  auto pair = [&](const QString& a, const QString& b, const QString& icon) {
    auto* row = new QHBoxLayout;
    row->addWidget(new CopyNumber(a, icon, 18), 1);
    row->addWidget(new CopyNumber(b, icon, 18), 1);
    column->addLayout(row);
  };
  if (_tab == 0) {
    pair(_number, _mobile2, QStringLiteral("cellphone"));
    column->addWidget(new FadingDivider);
    pair(_phone, _phone2, QStringLiteral("phone"));
    if (_visit) {
      auto* visit = new FButton(QStringLiteral("ساعت بازدید"));
      visit->setObjectName(QStringLiteral("contactVisit"));
      visit->setBoxSize(200, 65);
      // The tap handler keeps its own copy of the visit, so it does not depend on the related
      // object staying loaded.
      const std::optional<localdb::Visit> record =
          _file.file()->visit.target() ? std::optional<localdb::Visit>(*_file.file()->visit.target()) : std::nullopt;
      visit->setTapAction([this, record] {
        VisitDialog dialog;
        dialog.visitInfo = std::make_shared<VisitInfo>(VisitInfo::fromVisit(record));
        dialog.readOnly = true;
        dialog.show(this);
      });
      column->addSpacing(10);
      column->addWidget(visit, 0, Qt::AlignHCenter);
    }
  } else {
    column->addWidget(new CopyNumber(_number, QString(), 22));
    if (_tab == 1) {
      column->addWidget(new FadingDivider);
      auto* row = new QHBoxLayout;
      const QString captions[3] = {QStringLiteral("مبلغ رهن"), QStringLiteral("مبلغ اجاره"), QStringLiteral("تاریخ تخلیه")};
      const QString values[3] = {_deposit, _rent, _dueDate};
      for (int i = 0; i < 3; ++i) {
        auto* cell = new QVBoxLayout;
        QLabel* caption = whiteText(captions[i], 16);
        // This replaces the whole style set by whiteText, so the transparent background has to be
        // given again.
        caption->setStyleSheet(QStringLiteral("color:rgba(255,255,255,178);background:transparent;"));
        cell->addWidget(caption);
        QLabel* value = whiteText(values[i], 20);
        value->setObjectName(QStringLiteral("contactTenantValue"));
        cell->addWidget(value);
        row->addLayout(cell, 1);
      }
      column->addLayout(row);
    }
  }
  column->addSpacing(20);
  const QList<int> present = tabs();
  if (!present.isEmpty()) {
    auto* bar = new QHBoxLayout;
    bar->setSpacing(0);
    // Indexed by tab number, so the guard takes icons[2] even when it is the second tab in the
    // bar.
    const QString icons[3] = {QStringLiteral("account"), QStringLiteral("home-account"), QStringLiteral("shield-home")};
    for (int t : present)
      bar->addWidget(new ContactTab(t, icons[t], tabTitle(t, _request), t == _tab, [this, t] { setTab(t); }), 1);
    column->addLayout(bar);
  }
  static_cast<QVBoxLayout*>(layout())->addWidget(_body);
}

void ContactBottomSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QRadialGradient g(rect().center(), 250);
  g.setColorAt(0, FColors::contactBottomStart);
  g.setColorAt(1, FColors::contactBottomEnd);
  QPainterPath path;
  // The path runs 20 pixels past the bottom, more than the radius of 15, so the lower curves fall
  // outside the widget and the top corners alone look round. At height 400 the path ends at 420
  // and its lower curves start at 405.
  path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 20), 15, 15);
  p.fillPath(path, g);
}

// The sheet is made without a parent and handed to the route. The route's maximum width matches
// the fixed width set in the constructor.
ModalRoute* ContactBottomSheet::open(QWidget* context, localdb::FileModel file, localdb::UserModel user) {
  auto* sheet = new ContactBottomSheet(std::move(file), std::move(user));
  ModalRoute::Options options;
  options.placement = ModalRoute::Placement::bottom;
  options.barrierColor = Qt::transparent;
  options.maxWidth = 390;
  return ModalRoute::push(context, sheet, options);
}

}  // namespace app

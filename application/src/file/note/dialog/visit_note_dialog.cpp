/*
 * Shows a form that records a visit for an applicant and passes the finished message to a
 * callback. The fields live in a shared State: handlers write to it through weak pointers, and
 * choices that change the look call rebuild, which makes the widgets anew from it. Choosing a
 * candidate fills in the code, but the code stays editable, so compose compares the two again on
 * submit. A blank code is the one input that compose refuses; the dialog then stays open.
 */
#include "app/file/note/dialog/visit_note_dialog.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "app/common/dialog/base_dialog.h"
#include "app/common/dialog/f_date_picker.h"
#include "app/common/dialog/f_time_picker.h"
#include "app/common/widget/p_time_picker.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_input_view.h"
#include "calendar/date_util.h"
#include "local_database/entities/file.h"
#include "local_database/util/util.h"

namespace app {

namespace {

// A choice chip: filled with white text when chosen, outlined otherwise.
class VisitChip : public QWidget {
 public:
  // The selection is fixed at construction, so a new choice shows only once the builder has made
  // new chips.
  VisitChip(QString text, bool selected, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), text_(std::move(text)), selected_(selected), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setFont(appFont(14));
  }
  // The 28 added to the text's width leaves 14 on either side when the text is centred.
  QSize sizeHint() const override { return {QFontMetrics(font()).horizontalAdvance(text_) + 28, 34}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = FColors::colorPrimaryDark;
    p.setPen(QPen(accent, 1));
    p.setBrush(selected_ ? accent : Qt::transparent);
    // The half-pixel inset keeps the one-pixel outline inside the widget and on whole pixels. The
    // radius is half the height, which makes the ends full half circles.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    p.setPen(selected_ ? QColor(Qt::white) : FColors::secondaryTextColor);
    p.drawText(rect(), Qt::AlignCenter, text_);
  }
  // A press with another button is left unaccepted, so Qt offers it to the parent.
  void mousePressEvent(QMouseEvent* event) override { event->setAccepted(event->button() == Qt::LeftButton); }
  void mouseReleaseEvent(QMouseEvent*) override {
    if (onTap_) onTap_();
  }

 private:
  QString text_;
  bool selected_;
  std::function<void()> onTap_;
};

QLabel* visitIconLabel(const QString& icon, QWidget* parent) {
  auto* l = new QLabel(parent);
  // The pixmap is made for the parent's pixel ratio, so parent must not be null.
  l->setPixmap(FIcons::pixmap(icon, FColors::secondaryIconColor, 22, parent->devicePixelRatioF()));
  return l;
}

}  // namespace

VisitNoteDialog::VisitNoteDialog(std::vector<localdb::FileModel> candidates,
                                 std::function<void(VisitNoteMessage)> onSubmit)
    : _state(std::make_shared<State>()) {
  _state->candidates = std::move(candidates);
  _state->onSubmit = std::move(onSubmit);
}

QString VisitNoteDialog::noCandidatesText() {
  return QStringLiteral("متقاضی مرتبطی یافت نشد، لطفا کد فایل متقاضی را به صورت دستی وارد کنید.");
}

QString VisitNoteDialog::blankCodeText() { return QStringLiteral("لطفا کد فایل متقاضی را وارد کنید."); }

// A file with code 512 and no customer name reads "#512  •  بدون نام"; a missing name and an empty
// one are treated alike.
QString VisitNoteDialog::candidateText(const localdb::FileModel& file) {
  const std::string name = file.file()->customerName.value_or(std::string());
  return QStringLiteral("#") + QString::number(file.file()->autoCode) + QStringLiteral("  •  ") +
         (name.empty() ? QStringLiteral("بدون نام") : QString::fromStdString(name));
}

// Keeps the local day of the timestamp and replaces its clock time. Seconds and milliseconds
// become zero: 10:15:42 with hour 14 and minute 30 gives 14:30:00 on the same day.
std::int64_t VisitNoteDialog::withTime(std::int64_t timestamp, int hour, int minute) {
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(timestamp);
  return QDateTime(at.date(), QTime(hour, minute)).toMSecsSinceEpoch();
}

// The counterpart of withTime: the date comes from day, the hour and minute from timestamp. A
// stamp at 14:30:20 moved to another day becomes 14:30:00 there, whatever clock time day itself
// carries.
std::int64_t VisitNoteDialog::withDay(std::int64_t timestamp, std::int64_t day) {
  const QTime time = QDateTime::fromMSecsSinceEpoch(timestamp).time();
  return QDateTime(QDateTime::fromMSecsSinceEpoch(day).date(), QTime(time.hour(), time.minute()))
      .toMSecsSinceEpoch();
}

// Gives no value only when the code is blank after trimming. The candidate may be null, in which
// case the message carries the code without an id.
std::optional<VisitNoteMessage> VisitNoteDialog::compose(const QString& code, const localdb::FileModel* candidate,
                                                         VisitNoteType type, const QString& description,
                                                         std::int64_t visitTimestamp) {
  const QString trimmed = code.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  // Persian and Arabic-Indic digits are digits too, so "۵۱۲" matches candidate #512.
  const std::string ascii = localdb::Util::fixNumbers(trimmed.toStdString());
  // Only digits are kept, so "A-512" becomes "512".
  std::string digits;
  for (char c : ascii)
    if (c >= '0' && c <= '9') digits += c;
  // A code without a single digit is kept whole, so "abc" stays "abc" and the message never has an
  // empty code.
  if (digits.empty()) digits = trimmed.toStdString();
  VisitNoteMessage visit;
  visit.applicantCode = digits;
  // The id goes along only while the code still names the chosen candidate. If 512 was picked and
  // then edited to 513, applicantId stays unset. The comparison is between strings, so "0512" does
  // not match 512 either.
  if (candidate && std::to_string(candidate->file()->autoCode) == digits) visit.applicantId = candidate->file()->serverId;
  visit.visitType = type;
  visit.description = description.trimmed().toStdString();
  visit.visitTimestamp = visitTimestamp;
  return visit;
}

// Each call starts with an empty form, the present time and a field visit; the candidates and the
// callback from the constructor are kept.
QPointer<ModalRoute> VisitNoteDialog::show(QWidget* context) {
  State& s = *_state;
  s.code.clear();
  s.description.clear();
  s.visitTimestamp = QDateTime::currentMSecsSinceEpoch();
  s.type = VisitNoteType::field;
  // Cleared together with the code, since an index left from an earlier showing would select an
  // entry that the user has not picked this time.
  s.candidate.reset();

  // The lambdas below hold the State weakly, so they do nothing once the dialog object has been
  // destroyed. Whoever calls show must therefore keep that object for as long as the form is in
  // use.
  std::weak_ptr<State> weak = _state;
  DialogInfo info;
  info.width = 550;
  info.title = QStringLiteral("ثبت بازدید");
  info.icon = QStringLiteral("calendar-check");
  info.builder = [weak](QWidget* parent, const std::function<void()>& rebuild) -> QWidget* {
    auto state = weak.lock();
    auto* body = new QWidget(parent);
    if (!state) return body;
    State& s = *state;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(10);

    auto* code = new FInputView2(QStringLiteral("کد فایل متقاضی"), 1, 1, body);
    code->setObjectName(codeName);
    code->setKeyboard(KeyboardType::number);
    // The builder runs again after each choice, so the typed text has to come back from the State.
    // The change handler below keeps that copy current without a rebuild, which would replace the
    // field while the user types.
    code->setText(s.code);
    code->setChangeAction([weak](const QString& t) {
      if (auto st = weak.lock()) st->code = t;
    });
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(visitIconLabel(QStringLiteral("numeric"), body));
    codeRow->addWidget(code, 1);
    column->addLayout(codeRow);

    if (s.candidates.empty()) {
      auto* none = new QLabel(noCandidatesText(), body);
      none->setObjectName(noCandidatesName);
      none->setWordWrap(true);
      none->setFont(appFont(14));
      QPalette pal = none->palette();
      pal.setColor(QPalette::WindowText, FColors::secondaryTextColor);
      none->setPalette(pal);
      column->addWidget(none);
    } else {
      auto* list = new QComboBox(body);
      list->setObjectName(candidatesName);
      list->setPlaceholderText(QStringLiteral("انتخاب از متقاضیان مرتبط"));
      list->setFont(appFont(14));
      list->setLayoutDirection(Qt::RightToLeft);
      for (const localdb::FileModel& f : s.candidates) list->addItem(candidateText(f));
      // Index -1 means that nothing is selected, which lets the placeholder show.
      list->setCurrentIndex(s.candidate ? static_cast<int>(*s.candidate) : -1);
      // The activated signal comes from the user's choice and not from setCurrentIndex, so
      // restoring the selection in a rebuild cannot start another rebuild. It also comes when the
      // same entry is picked again, which puts back a code edited by hand.
      QObject::connect(list, &QComboBox::activated, body, [weak, rebuild](int index) {
        auto st = weak.lock();
        if (!st || index < 0 || index >= static_cast<int>(st->candidates.size())) return;
        // The index refers to the State's candidates, which the list shows in the same order.
        // Index and code are set as a pair, because compose attaches the id only if they agree.
        st->candidate = static_cast<std::size_t>(index);
        st->code = QString::number(st->candidates[static_cast<std::size_t>(index)].file()->autoCode);
        rebuild();
      });
      column->addWidget(list);
    }

    auto* kindLabel = new QLabel(QStringLiteral("نوع بازدید"), body);
    kindLabel->setFont(appFont(15, QFont::Bold));
    QPalette pal = kindLabel->palette();
    pal.setColor(QPalette::WindowText, FColors::cardTitle);
    kindLabel->setPalette(pal);
    column->addWidget(kindLabel);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (VisitNoteType t : {VisitNoteType::field, VisitNoteType::phone, VisitNoteType::online}) {
      // The three chips act as one exclusive choice: the tap stores the type, and the rebuild
      // makes all three again with just the matching one filled.
      auto* chip = new VisitChip(VisitNoteTypeX::title(t), t == s.type,
                                 [weak, rebuild, t] {
                                   auto st = weak.lock();
                                   if (!st) return;
                                   st->type = t;
                                   rebuild();
                                 },
                                 body);
      chip->setObjectName(chipName);
      // All three chips share one object name, so this property is what tells them apart.
      chip->setProperty("visitType", QString::fromStdString(VisitNoteTypeX::wireValue(t)));
      chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);

    // Date and time read left to right whatever the page's direction.
    auto* when = new QWidget(body);
    when->setLayoutDirection(Qt::LeftToRight);
    auto* whenRow = new QHBoxLayout(when);
    whenRow->setContentsMargins(0, 0, 0, 0);
    auto* date = new FButton(calendar::DateUtil::getDate(s.visitTimestamp), when);
    date->setObjectName(dateName);
    date->setTapAction([weak, rebuild, date] {
      auto st = weak.lock();
      if (!st) return;
      FDatePicker picker(
          [weak, rebuild](std::int64_t day) {
            // The State is locked afresh here, since the dialog object may be gone by the time a
            // day is chosen. withDay then changes the date and leaves the hour and minute.
            auto st = weak.lock();
            if (!st) return;
            st->visitTimestamp = withDay(st->visitTimestamp, day);
            rebuild();
          },
          st->visitTimestamp, PDatePickerMode::day, QStringLiteral("انتخاب تاریخ"));
      picker.show(date);
    });
    auto* time = new FButton(calendar::DateUtil::getTime(s.visitTimestamp), when);
    time->setObjectName(timeName);
    time->setTapAction([weak, rebuild, time] {
      auto st = weak.lock();
      if (!st) return;
      // Read at the tap, so the picker opens on the hour and minute that the State holds now.
      const QTime at = QDateTime::fromMSecsSinceEpoch(st->visitTimestamp).time();
      FTimePicker picker(at.hour(), at.minute(), [weak, rebuild](int hour, int minute) {
        auto st = weak.lock();
        if (!st) return;
        st->visitTimestamp = withTime(st->visitTimestamp, hour, minute);
        rebuild();
      });
      picker.show(time);
    });
    whenRow->addWidget(date, 1);
    whenRow->addWidget(time, 1);
    column->addWidget(when);

    auto* description = new FInputView2(QStringLiteral("توضیحات بازدید"), 1, 5, body);
    description->setObjectName(descriptionName);
    description->setText(s.description);
    // The field grows from one line to five.
    if (auto* edit = description->textEdit()) edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    description->setChangeAction([weak](const QString& t) {
      if (auto st = weak.lock()) st->description = t;
    });
    auto* descriptionRow = new QHBoxLayout;
    descriptionRow->addWidget(visitIconLabel(QStringLiteral("text"), body), 0, Qt::AlignTop);
    descriptionRow->addWidget(description, 1);
    column->addLayout(descriptionRow);

    auto* submit = new FButton(QStringLiteral("ثبت"), body);
    submit->setObjectName(submitName);
    submit->setTapAction([weak, submit] {
      auto st = weak.lock();
      if (!st) return;
      // The pointer leads into the State's own vector; it stays valid through compose because st
      // keeps the State alive.
      const localdb::FileModel* candidate = st->candidate ? &st->candidates[*st->candidate] : nullptr;
      auto visit = compose(st->code, candidate, st->type, st->description, st->visitTimestamp);
      // Nothing in the State changes on this path, so the user can add the code and submit again
      // with the other entries intact.
      if (!visit) {
        Utility::showSnack(blankCodeText());
        return;
      }
      // The callback is copied first and called last, so the form has been told to close before
      // the receiver acts on the visit.
      const auto onSubmit = st->onSubmit;
      BaseDialog::close(submit);
      if (onSubmit) onSubmit(std::move(*visit));
    });
    column->addWidget(submit);
    return body;
  };
  return BaseDialog(std::move(info)).show(context);
}

}  // namespace app

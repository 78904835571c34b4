/*
 * Builds the two full-page editors, one for a note and one for a task, on a shared frame that
 * scrolls a centred column, colours the page and asks before unsaved typing is dropped. Each page
 * subscribes to its bloc, sends the initial event, and passes the states it receives to render,
 * which rebuilds the form, puts a picker or dialog over it, or pops the page. Typing goes straight
 * into text controllers shared with the state, while taps become bloc events, so a rebuilt form
 * finds the typed text again. A snapshot of the texts and colour, renewed when the record's id
 * changes, tells whether leaving would lose something.
 */
#include "app/note/note_create_page.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextOption>

#include "app/navigation/page_guards.h"
#include "app/navigation/router.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/dialog/common_dialogs.h"
#include "app/common/dialog/f_date_picker.h"
#include "app/common/dialog/f_time_picker.h"
#include "app/common/widget/p_time_picker.h"
#include "app/common/util/hex_color.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_icons.h"
#include "app/common/widget/color_circle.h"
#include "app/common/widget/f_action_bar.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/staggered_grid.h"
#include "app/common/widget/text_label.h"
#include "app/note/model/note_open_models.h"
#include "app/note/util/note_util.h"
#include "calendar/date_util.h"

namespace app {

namespace {

// Upper limit in pixels for the form column; in a narrower window the column shrinks with it.
constexpr int kNoteEditorWidth = 700;

// The type is the Qt class name used as the style selector. A type selector also matches
// subclasses, which is how "QPlainTextEdit" reaches CentredHintEdit. The text colour is fixed into
// the string at the time of the call.
QString noteFieldStyle(const char* type) {
  return QStringLiteral("%1{background:transparent;border:none;color:%2;font-size:22px}")
      .arg(QLatin1String(type), FColors::primaryTextColor.name());
}

FButton* noteEditorButton(const QString& text, const char* name, std::function<void()> tap, QWidget* parent) {
  auto* button = new FButton(text, parent);
  button->setObjectName(QLatin1String(name));
  button->setBoxSize(0, 55);
  button->setFontSize(22);
  button->setTapAction(std::move(tap));
  return button;
}

// The short notice above an editor's fields that its record changed elsewhere meanwhile.
QLabel* editorChangedNotice(const QString& text, const char* name, const QColor& page, QWidget* parent) {
  auto* notice = textLabel(text, 16, Utility::readableOn(FColors::primaryTextColor, page), parent);
  notice->setObjectName(QLatin1String(name));
  notice->setAlignment(Qt::AlignCenter);
  notice->setWordWrap(true);
  return notice;
}

// Does nothing when the page has no router or the router has nothing left to pop.
void popNoteEditor(QWidget* page) {
  if (Router* router = Router::of(page); router && router->canPop()) router->pop();
}

}  // namespace

// ---- Frame ----

NoteEditorFrame::NoteEditorFrame(QString title, QString icon, QWidget* parent) : QWidget(parent) {
  scroll_ = new QScrollArea;
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  auto* outer = new QWidget;
  outer->setAutoFillBackground(false);
  // The content has stretch 1 and the spacers beside it 0, so the content takes the width until it
  // meets its maximum and the spacers share the rest. In a viewport 1000 px wide it gets 700, with
  // 150 on either side.
  auto* centre = new QHBoxLayout(outer);
  centre->setContentsMargins(0, 15, 0, 15);
  content_ = new QWidget(outer);
  content_->setMaximumWidth(kNoteEditorWidth);
  column_ = new QVBoxLayout(content_);
  column_->setContentsMargins(10, 0, 10, 0);
  column_->setSpacing(10);
  centre->addStretch();
  centre->addWidget(content_, 1);
  centre->addStretch();
  scroll_->setWidget(outer);
  // The scroll area makes its widget paint a background; the page's colour shows through.
  outer->setAutoFillBackground(false);

  ScaffoldBody::Options options;
  options.title = std::move(title);
  options.pageIcon = std::move(icon);
  // A transparent bar lets the page colour set by setPageColor run up behind the title.
  options.barColor = QColor(Qt::transparent);
  options.foregroundColor = FColors::secondaryTextColor;
  // A true result means the question is now on screen and its confirm action will pop the page;
  // popping here as well would leave before the answer.
  options.backAction = [this] {
    if (askLeave([this] { popNoteEditor(this); })) return;
    popNoteEditor(this);
  };
  body_ = new ScaffoldBody(options, scroll_);
  FScaffold::Options frame;
  // White is the ground until the first state brings a colour through setPageColor.
  frame.backgroundColor = Qt::white;
  frame.fixedBackground = true;
  scaffold_ = new FScaffold(body_, frame, this);
}

// Changes the title text alone. The icon stays the one given to the constructor, so a page must
// choose it before the first state arrives.
void NoteEditorFrame::setTitle(const QString& title, const QString& icon) {
  if (FActionBar* bar = body_->actionBar()) bar->setTitle(title);
  Q_UNUSED(icon);
}

void NoteEditorFrame::setPageColor(const QColor& color) { scaffold_->setBackgroundColor(color); }

// Puts the same question before both ways out, going back and closing. The typed function is run
// at the moment of leaving, so it must read the live state rather than a stored answer.
void NoteEditorFrame::guardLeaving(QWidget* page, std::function<bool()> typed) {
  page_ = page;
  typed_ = std::move(typed);
  // The confirm action runs some time after the guard returned, and the page may be gone by then,
  // hence the guarded pointer.
  QPointer<QWidget> on = page;
  setBackGuard(page, [this, on] { return askLeave([on] { if (on) popNoteEditor(on); }); });
  // Here confirming runs the close action handed in by the guard, instead of popping the page.
  setCloseGuard(page, [this](std::function<void()> close) { return askLeave(close); });
}

// False means there is nothing to lose and the caller should leave by itself. True means leaving
// is held: the given action runs if the user confirms. A request made while a sheet is still open
// also returns true, but its action is not kept, so confirming runs the action of the first
// request.
bool NoteEditorFrame::askLeave(const std::function<void()>& leave) {
  if (!typed_ || !typed_()) return false;
  // Asked once at a time; one answered and closing asks no more.
  if (leaveSheet_ && !leaveSheet_->isClosing()) return true;
  ConfirmBottomSheet sheet;
  sheet.title = QStringLiteral("بازگشت به صفحه قبل");
  sheet.message = QStringLiteral("آنچه نوشته اید ذخیره نشده است. آیا مطمئن هستید؟");
  sheet.confirmText = QStringLiteral("بله مطمئنم");
  sheet.cancelText = QStringLiteral("منصـــرف شدم");
  sheet.onConfirm = leave;
  leaveSheet_ = sheet.show(page_ ? page_ : this);
  return true;
}

// The frame has no layout of its own; without this the scaffold would not follow the page's size.
void NoteEditorFrame::resizeEvent(QResizeEvent*) { scaffold_->setGeometry(rect()); }

QLineEdit* NoteEditorFrame::titleField(const QString& hint, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setPlaceholderText(hint);
  field->setAlignment(Qt::AlignCenter);
  field->setStyleSheet(noteFieldStyle("QLineEdit"));
  return field;
}

namespace {

// A text field whose hint stands where the text will: centred, as the typed lines are (Qt draws a
// plain text field's hint at its start whatever the text's alignment).
class CentredHintEdit : public QPlainTextEdit {
 public:
  // The hint is not passed to setPlaceholderText, since Qt would then draw it a second time at the
  // start of the line. As a description it still reaches accessibility tools.
  CentredHintEdit(QString hint, QWidget* parent) : QPlainTextEdit(parent), hint_(std::move(hint)) {
    setAccessibleDescription(hint_);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    // The base class paints first, so the hint goes on top of the finished background, and just
    // while the document is empty.
    QPlainTextEdit::paintEvent(event);
    if (!document()->isEmpty() || hint_.isEmpty()) return;
    // A scroll area's paint events are meant for its viewport, so the painter must be opened on
    // that and not on the field.
    QPainter p(viewport());
    p.setFont(font());
    p.setPen(FColors::secondaryTextColor);
    // The same inset the document gives its text, so the hint's first line sits where the first
    // typed line will be.
    const qreal margin = document()->documentMargin();
    const QRectF box = QRectF(viewport()->rect()).adjusted(margin, margin, -margin, -margin);
    p.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, hint_);
  }

 private:
  QString hint_;
};

}  // namespace

QPlainTextEdit* NoteEditorFrame::bodyField(const QString& hint, QWidget* parent) {
  auto* field = new CentredHintEdit(hint, parent);
  field->setLayoutDirection(Qt::RightToLeft);
  field->setStyleSheet(noteFieldStyle("QPlainTextEdit"));
  // A plain text edit has no alignment setting, so centring goes through the document's default
  // text option. It is read, changed and set back to keep the option's other values.
  QTextOption centred = field->document()->defaultTextOption();
  centred.setAlignment(Qt::AlignHCenter);
  field->document()->setDefaultTextOption(centred);
  // The field grows between 7 and 20 lines plus 12 px. With a line spacing of 30 px that is 222 to
  // 612 px; longer text scrolls inside the field.
  const int line = field->fontMetrics().lineSpacing();
  field->setMinimumHeight(line * 7 + 12);
  field->setMaximumHeight(line * 20 + 12);
  return field;
}

// The inverse of the conversion in followText: pairs of carriage return and line feed become
// single feeds. setPlainText emits textChanged, so call this before followText connects, or with
// the field's signals blocked.
void NoteEditorFrame::showText(QPlainTextEdit* field, const QString& text) {
  QString shown = text;
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  field->setPlainText(shown);
}

// Copies each edit into the controller with paired line ends, then lets applyEnterRule change the
// result. If the rule changes what is shown, the field is rewritten and the caret moved along. The
// connection ends with the field, while the lambda's shared pointer keeps the controller alive
// until then.
void NoteEditorFrame::followText(QPlainTextEdit* field, const std::shared_ptr<TextController>& controller) {
  QObject::connect(field, &QPlainTextEdit::textChanged, field, [field, controller] {
    if (!controller) return;
    const QString shown = field->toPlainText();
    const int caret = field->textCursor().position();
    // The field holds plain line feeds; the text kept holds pairs.
    QString kept;
    // The caret as an index into the paired text. In "a", feed, "b" with the caret at 2, before
    // "b", the kept text already holds three characters at that point, so it becomes 3.
    int keptCaret = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
      // Checked before the pair is added, so a caret standing in front of a line feed stays in
      // front of its carriage return too.
      if (i == caret) keptCaret = int(kept.size());
      if (shown[i] == QLatin1Char('\n')) kept += QLatin1Char('\r');
      kept += shown[i];
    }
    // The loop stops short of the position after the last character, so a caret at the end, or in
    // an empty field, is set here.
    if (caret >= shown.size()) keptCaret = int(kept.size());
    // Stored before the rule is asked, because the function returns early when the rule has
    // nothing to change.
    controller->text = kept;
    const auto ruled = applyEnterRule(kept, keptCaret);
    if (!ruled) return;
    controller->text = ruled->text;
    QString again = ruled->text;
    again.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // The controller already has the rule's text; when it looks the same in the field, a rewrite
    // would just disturb the caret and the undo history.
    if (again == shown) return;
    // Measured in the field's single-feed form, as the caret is. If the rule adds 2 characters
    // while the caret is at 5, it moves to 7, capped at the end of the text.
    const int added = int(again.size() - shown.size());
    // Rewriting the field would emit textChanged and run this handler again from within itself.
    const QSignalBlocker block(field);
    showText(field, ruled->text);
    // setPlainText put the caret back at the start, so it has to be placed anew.
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(std::min<int>(caret + added, int(again.size())));
    field->setTextCursor(cursor);
  });
}

// A tap just reports the colour; the ring moves when the resulting state rebuilds the form with a
// new chosen colour.
QWidget* NoteEditorFrame::colorRow(const QColor& chosen, std::function<void(const QColor&)> onTap, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 5, 0, 5);
  for (int i = 0; i < 11; ++i) {
    const QColor color = Utility::getNoteColor(i);
    auto* circle = new ColorCircle(row);
    circle->setObjectName(QStringLiteral("noteColor%1").arg(i));
    circle->setDiameter(35);
    circle->setRingWidth(2);
    circle->setRingColor(FColors::secondaryTextColor);
    circle->setColor(color);
    // Compared as plain RGB, so a difference in alpha does not matter. A colour outside the
    // palette leaves the whole row without a ring.
    circle->setSelected(color.rgb() == chosen.rgb());
    circle->setTapAction([onTap, color] { onTap(color); });
    layout->addWidget(circle, 1, Qt::AlignCenter);
  }
  return row;
}

// ---- Note editor ----

NoteCreatePage::NoteCreatePage(repository::ApplicationRepository& repository, const QString& query, QWidget* parent)
    : QWidget(parent), bloc_(makeBloc<NoteCreateBloc>(repository)) {
  setObjectName(QStringLiteral("page_note_create"));
  setLayoutDirection(Qt::RightToLeft);
  // The bar's icon is fixed when it is made: an edited note is known from the argument.
  const auto opened = NoteCreateOpenModel::fromJsonText(query);
  // A query that cannot be read, or one without an id, opens the editor as for a new note.
  const bool editing = opened && opened->noteId;
  frame_ = new NoteEditorFrame(editing ? QStringLiteral("ویرایش یادداشت") : QStringLiteral("یادداشت جدید"),
                               editing ? QStringLiteral("notebook-edit") : QStringLiteral("notebook"), this);
  // The frame must exist by now, as render works on it, and the subscription must come before the
  // initial event so that the states it causes are drawn.
  bloc_->subscribe(this, [this](const NoteCreateState& state) { render(state); });
  frame_->guardLeaving(this, [this] { return typed(); });
  bloc_->add(NoteCreateInitialEvent{query});
}

namespace {
// What the leave question compares: the texts and the colour.
QString noteEditorValues(const std::shared_ptr<TextController>& title, const std::shared_ptr<TextController>& body,
                         const QColor& color) {
  // The separator keeps the parts apart: title "ab" with body "c" differs from title "a" with body
  // "bc". A missing controller counts as empty text.
  return (title ? title->text : QString()) + QChar(0x1f) + (body ? body->text : QString()) + QChar(0x1f) +
         color.name();
}
}  // namespace

// False while opening, when there is no snapshot to trust, and while closing, so that the page's
// own way out is not questioned. A changed topic or date alone does not count as typing.
bool NoteCreatePage::typed() const {
  const NoteCreateState& s = bloc_->state();
  if (s.status == NoteCreateStatus::close || s.status == NoteCreateStatus::open) return false;
  return kept_ && *kept_ != noteEditorValues(s.titleController, s.bodyController, s.color);
}

void NoteCreatePage::resizeEvent(QResizeEvent*) { frame_->setGeometry(rect()); }

void NoteCreatePage::render(const NoteCreateState& state) {
  // What it opened with, and what each save stored, is what leaving would not lose.
  if (state.status != NoteCreateStatus::open && (!kept_ || keptFor_ != state.noteId)) {
    // Later states with the same id leave the snapshot alone, which is what lets edits differ from
    // it. For a new note the stored id is empty, so the first state that carries an id takes the
    // values afresh.
    kept_ = noteEditorValues(state.titleController, state.bodyController, state.color);
    keptFor_ = state.noteId;
  }
  switch (state.status) {
    case NoteCreateStatus::open:
    case NoteCreateStatus::normal:
      build(state);
      break;
    case NoteCreateStatus::date: {
      // Date and time states leave the form standing and open a picker over it; the choice returns
      // to the bloc as an event.
      NoteCreateBloc* bloc = bloc_.get();
      FDatePicker([bloc](std::int64_t day) { bloc->add(NoteCreateDateSelectedEvent{day}); }, state.date,
                  PDatePickerMode::day, QStringLiteral("انتخاب تاریخ"))
          .show(this);
      break;
    }
    case NoteCreateStatus::time: {
      NoteCreateBloc* bloc = bloc_.get();
      // The state's date is in milliseconds since the epoch; the picker starts from its hour and
      // minute in local time.
      const QDateTime at = QDateTime::fromMSecsSinceEpoch(state.date);
      FTimePicker(at.time().hour(), at.time().minute(),
                  [bloc](int hour, int minute) { bloc->add(NoteCreateTimeSelectedEvent{hour, minute}); })
          .show(this);
      break;
    }
    case NoteCreateStatus::close:
      popNoteEditor(this);
      break;
  }
}

// Makes the whole form anew from the state. The texts survive because they live in the
// controllers, but focus and caret do not, so an event that leads here should not be sent while
// someone is typing.
void NoteCreatePage::build(const NoteCreateState& state) {
  const bool editing = state.noteId.has_value();
  frame_->setTitle(editing ? QStringLiteral("ویرایش یادداشت") : QStringLiteral("یادداشت جدید"),
                   editing ? QStringLiteral("notebook-edit") : QStringLiteral("notebook"));
  frame_->setPageColor(state.status == NoteCreateStatus::open ? QColor(Qt::white) : state.color);
  // Deleted later rather than now, because the state may come from a tap on a button of this very
  // form whose handler is still running.
  if (form_) form_->deleteLater();
  form_ = new QWidget;
  form_->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(form_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  // The lambdas below hold this plain pointer. Their widgets belong to the form, and the form to
  // the page that holds the bloc.
  NoteCreateBloc* bloc = bloc_.get();
  if (state.changedElsewhere)
    column->addWidget(editorChangedNotice(NoteCreateBloc::changedElsewhereMessage(), changedName, state.color, form_));

  auto* topics = new QGridLayout;
  topics->setSpacing(8);
  for (int i = 0; i < int(noteTopics().size()); ++i) {
    const QString label = QString::fromUtf8(noteTopics()[i].label);
    const bool chosen = state.topic == i;
    auto* button = new FButton(label, form_);
    button->setObjectName(QStringLiteral("noteTopic%1").arg(i));
    button->setBoxSize(0, 50);
    // The chosen topic gets factor 0.7 and the others 0.9 of the note's own colour, so the buttons
    // follow whatever colour is picked.
    const QColor back = Utility::manipulateColor2(state.color, chosen ? 0.7 : 0.9);
    button->setBackgroundColor(back);
    // Lighter or darker where the note's colour would leave the usual text hard to read.
    button->setTextColor(Utility::readableOn(chosen ? QColor(Qt::white) : FColors::secondaryTextColor, back));
    button->setTapAction([bloc, i, label] { bloc->add(NoteCreateTopicSelectEvent{i, label}); });
    // Three to a row: topic 4 goes to row 1, column 1.
    topics->addWidget(button, i / 3, i % 3);
  }
  column->addLayout(topics);

  auto* title = NoteEditorFrame::titleField(QStringLiteral("عنوان یادداشت"), form_);
  title->setObjectName(QLatin1String(titleName));
  // Filled before the signal is connected, so showing the stored title does not count as an edit.
  if (state.titleController) title->setText(state.titleController->text);
  const auto titleText = state.titleController;
  // Writes to the controller without sending an event, so typing causes no rebuild that would take
  // the field away under the user's hands.
  connect(title, &QLineEdit::textChanged, title, [titleText](const QString& text) {
    if (titleText) titleText->text = text;
  });
  column->addWidget(title);

  auto* body = NoteEditorFrame::bodyField(QStringLiteral("متن یادداشت"), form_);
  body->setObjectName(QLatin1String(bodyName));
  // Must stay ahead of followText; otherwise loading the text would run the enter rule on it.
  if (state.bodyController) NoteEditorFrame::showText(body, state.bodyController->text);
  NoteEditorFrame::followText(body, state.bodyController);
  column->addWidget(body);

  column->addWidget(NoteEditorFrame::colorRow(
      state.color, [bloc](const QColor& color) { bloc->add(NoteCreateColorChangedEvent{color}); }, form_));

  auto* explanation = textLabel(
      QStringLiteral("تاریخ روز و ساعتی که میخواهید فولوان این یادداشت را به شما یادآوری کند را تعیین نمایید"), 16,
      Utility::readableOn(FColors::secondaryTextColor, state.color), form_);
  explanation->setAlignment(Qt::AlignCenter);
  explanation->setWordWrap(true);
  column->addWidget(explanation);

  auto* moments = new QWidget(form_);
  // Fixed left to right inside a right-to-left page, which keeps the date button left of the time
  // button.
  moments->setLayoutDirection(Qt::LeftToRight);
  auto* row = new QHBoxLayout(moments);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  row->addWidget(noteEditorButton(calendar::DateUtil::getDate(state.date), dateName,
                              [bloc] { bloc->add(NoteCreateDateSelectEvent{}); }, moments),
                 1);
  row->addWidget(noteEditorButton(calendar::DateUtil::getTime(state.date), timeName,
                              [bloc] { bloc->add(NoteCreateTimeSelectEvent{}); }, moments),
                 1);
  column->addWidget(moments);

  FButton* submit = noteEditorButton(QStringLiteral("ثبت"), submitName, [bloc] { bloc->add(NoteCreateSubmitEvent{}); },
                                     form_);
  // Disabled while a save runs, so a second tap cannot submit the same note twice.
  submit->setEnabled(!state.saving);
  column->addWidget(submit);
  frame_->column()->addWidget(form_);
}

// ---- Task editor ----

TaskCreatePage::TaskCreatePage(repository::ApplicationRepository& repository, const QString& query, QWidget* parent)
    : QWidget(parent), bloc_(makeBloc<TaskCreateBloc>(repository)) {
  setObjectName(QStringLiteral("page_task_create"));
  setLayoutDirection(Qt::RightToLeft);
  // Unlike the note page, the title starts as that of a new task and is corrected by build once a
  // state has an id; the icon is the same in both cases.
  frame_ = new NoteEditorFrame(QStringLiteral("وظیفه جدید"), QStringLiteral("notebook-check-outline"), this);
  bloc_->subscribe(this, [this](const TaskCreateState& state) { render(state); });
  frame_->guardLeaving(this, [this] { return typed(); });
  bloc_->add(TaskCreateInitialEvent{query});
}

bool TaskCreatePage::typed() const {
  const TaskCreateState& s = bloc_->state();
  // A task the user may not edit has no submit button, so leaving it never raises the question.
  if (s.status == TaskCreateStatus::close || s.status == TaskCreateStatus::open || !s.canEdit()) return false;
  return kept_ && *kept_ != noteEditorValues(s.titleController, s.bodyController, s.color);
}

void TaskCreatePage::resizeEvent(QResizeEvent*) { frame_->setGeometry(rect()); }

void TaskCreatePage::render(const TaskCreateState& state) {
  // Takes the snapshot by the same rule as the note page, keyed on the task's id.
  if (state.status != TaskCreateStatus::open && (!kept_ || keptFor_ != state.taskId)) {
    kept_ = noteEditorValues(state.titleController, state.bodyController, state.color);
    keptFor_ = state.taskId;
  }
  switch (state.status) {
    case TaskCreateStatus::open:
    case TaskCreateStatus::normal:
      build(state);
      break;
    case TaskCreateStatus::assign:
      chooseAgents(state);
      break;
    case TaskCreateStatus::close:
      popNoteEditor(this);
      break;
  }
}

void TaskCreatePage::chooseAgents(const TaskCreateState& state) {
  CheckListItems items;
  for (const auto& agent : state.agents) {
    // Matched by id, since the agent and the assigned user are separate copies of a record.
    const bool ticked = std::any_of(state.assignedTo.begin(), state.assignedTo.end(),
                                    [&](const localdb::User& user) { return user.id == agent.id; });
    // Each entry carries its own copy of the user, so the dialog does not depend on the state that
    // was current when it opened.
    items.append(std::make_shared<CheckListItem>(QString::fromStdString(agent.fullName.value_or("")), ticked,
                                                 std::make_shared<localdb::User>(agent)));
  }
  // The dialog can be answered after the page has gone; the guarded pointer then turns the answer
  // into nothing.
  QPointer<TaskCreateBloc> bloc = bloc_.get();
  auto dialog = std::make_shared<std::optional<CheckListDialog>>();
  // The list is captured by value but holds shared pointers, so the ticks set in the dialog are
  // visible here. Unticking everyone sends an empty list.
  dialog->emplace(items, QStringLiteral("انتخاب مشاور"), QStringLiteral("account-group"), true, false, [bloc, items] {
    std::vector<localdb::User> chosen;
    for (const auto& item : items) {
      if (!item->isChecked) continue;
      // The cast must name the exact type stored above. In its pointer form it gives null on a
      // mismatch instead of throwing, and such an entry is skipped.
      if (const auto* user = std::any_cast<std::shared_ptr<localdb::User>>(&item->data)) chosen.push_back(**user);
    }
    if (bloc) bloc->add(TaskCreateAssignSelectedEvent{chosen});
  });
  (*dialog)->show(this);
}

QString TaskCreatePage::createdText(std::int64_t at) {
  return QStringLiteral("تاریخ ثبت: ") + calendar::DateUtil::getDate(at, true);
}

QString TaskCreatePage::doneText(std::int64_t at) {
  return QStringLiteral("تاریخ انجام: ") + calendar::DateUtil::getDate(at, true);
}

namespace {

// One of the task's dates under its icon, as the task's card shows it, read on the page's colour.
QWidget* taskDateLine(const QString& icon, const QString& text, const char* name, const QColor& ground,
                      QWidget* parent) {
  auto* line = new QWidget(parent);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  // One ink for icon and text, so both stay readable on the same ground.
  const QColor ink = Utility::readableOn(FColors::secondaryTextColor, ground);
  row->addStretch(1);
  auto* glyph = new QLabel(line);
  glyph->setPixmap(FIcons::pixmap(icon, ink, 18));
  row->addWidget(glyph);
  auto* label = textLabel(text, 16, ink, line);
  label->setObjectName(QLatin1String(name));
  row->addWidget(label);
  row->addStretch(1);
  return line;
}

}  // namespace

// Rebuilds the form as the note page does, with the same care for the old form and the order of
// filling and connecting. In place of topics and a reminder it shows the task's dates and the
// people it is assigned to.
void TaskCreatePage::build(const TaskCreateState& state) {
  const bool editing = state.taskId.has_value();
  frame_->setTitle(editing ? QStringLiteral("ویرایش وظیفه") : QStringLiteral("وظیفه جدید"),
                   QStringLiteral("notebook-check-outline"));
  frame_->setPageColor(state.status == TaskCreateStatus::open ? QColor(Qt::white) : state.color);
  if (form_) form_->deleteLater();
  form_ = new QWidget;
  form_->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(form_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  TaskCreateBloc* bloc = bloc_.get();
  if (state.changedElsewhere)
    column->addWidget(editorChangedNotice(TaskCreateBloc::changedElsewhereMessage(), changedName, state.color, form_));

  // Each date line appears just when the state has that date, so a task with neither shows none.
  if (state.created)
    column->addWidget(taskDateLine(QStringLiteral("clock-outline"), createdText(*state.created), dateName, state.color,
                                   form_));
  if (state.doneAt)
    column->addWidget(taskDateLine(QStringLiteral("check-all"), doneText(*state.doneAt), doneDateName, state.color,
                                   form_));

  auto* title = NoteEditorFrame::titleField(QStringLiteral("عنوان وظیفه"), form_);
  title->setObjectName(QLatin1String(titleName));
  if (state.titleController) title->setText(state.titleController->text);
  const auto titleText = state.titleController;
  connect(title, &QLineEdit::textChanged, title, [titleText](const QString& text) {
    if (titleText) titleText->text = text;
  });
  column->addWidget(title);

  auto* body = NoteEditorFrame::bodyField(QStringLiteral("متن وظیفه"), form_);
  body->setObjectName(QLatin1String(bodyName));
  if (state.bodyController) NoteEditorFrame::showText(body, state.bodyController->text);
  NoteEditorFrame::followText(body, state.bodyController);
  column->addWidget(body);

  column->addWidget(NoteEditorFrame::colorRow(
      state.color, [bloc](const QColor& color) { bloc->add(TaskCreateColorChangedEvent{color}); }, form_));

  auto* assignLabel =
      textLabel(QStringLiteral("اختصاص به"), 20, Utility::readableOn(FColors::secondaryTextColor, state.color), form_);
  assignLabel->setAlignment(Qt::AlignCenter);
  column->addWidget(assignLabel);

  // The chips' colour follows the title rule of the task colour.
  const QColor contrast = getTitleColor(HexColor::toHex(state.color, false).toLower());
  // A strip of fixed height that scrolls sideways when there are more chips than fit.
  auto* chipScroll = new QScrollArea(form_);
  chipScroll->setFixedHeight(120);
  chipScroll->setFrameShape(QFrame::NoFrame);
  chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipScroll->viewport()->setAutoFillBackground(false);
  auto* chips = new QWidget;
  chips->setAutoFillBackground(false);
  auto* grid = new ColumnChipGridLayout(3, 3, chips);
  for (const auto& user : state.assignedTo) {
    auto* chip = new QWidget(chips);
    chip->setObjectName(QLatin1String(chipName));
    // Without this attribute a plain widget would not paint the background its style sheet asks
    // for.
    chip->setAttribute(Qt::WA_StyledBackground);
    // Selected by object name, so the background and the round corners do not spread to the label
    // and button inside the chip.
    chip->setStyleSheet(QStringLiteral("#%1{background:%2;border-radius:15px}")
                            .arg(QLatin1String(chipName), Utility::manipulateColor2(state.color, 0.9).name()));
    auto* line = new QHBoxLayout(chip);
    line->setContentsMargins(4, 2, 10, 2);
    line->setSpacing(6);
    auto* remove = new CircleIcon(QStringLiteral("close"), 15, chip);
    remove->setObjectName(QStringLiteral("taskCreateChipRemove"));
    remove->setColor(contrast);
    remove->setIconSize(18);
    remove->setIconColor(Qt::white);
    // Copied out, because the user belongs to the state, which may be replaced before the button
    // is tapped.
    const std::int64_t id = user.id;
    remove->setTapAction([bloc, id] { bloc->add(TaskCreateAssignRemoveEvent{id}); });
    line->addWidget(remove);
    line->addWidget(textLabel(QString::fromStdString(user.fullName.value_or("")), 20, contrast, chip));
    grid->addWidget(chip);
  }
  chipScroll->setWidget(chips);
  // The scroll area makes its widget paint a background; the page's colour shows through.
  chips->setAutoFillBackground(false);
  // This scroll area is not set to resize its content, so the chips take the grid's full size
  // here, after the last one was added.
  chips->resize(grid->sizeHint());
  column->addWidget(chipScroll);

  // Without the right to edit, neither the choice of agents nor the submit button is offered, in
  // line with typed().
  if (state.canEdit()) {
    column->addWidget(noteEditorButton(QStringLiteral("انتخاب مشاور"), assignName,
                                   [bloc] { bloc->add(TaskCreateAssignEvent{}); }, form_));
    FButton* submit =
        noteEditorButton(QStringLiteral("ثبت"), submitName, [bloc] { bloc->add(TaskCreateSubmitEvent{}); }, form_);
    submit->setEnabled(!state.saving);
    column->addWidget(submit);
  }
  frame_->column()->addWidget(form_);
}

}  // namespace app

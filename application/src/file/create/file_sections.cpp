/*
 * Builds the entries of an editor for one file, from tag choosers and a description field to
 * options, media and a map. The trade type decides which kinds appear and in what order, and a
 * factory turns a kind into its widget. State flows in through applyState, and user input flows
 * back as events added to the shared FileBloc. The description is an exception: its text goes
 * straight into the controller object carried by the state. Dialog callbacks hold guarded pointers
 * to the bloc, because they may run after it is gone.
 */
#include "app/file/create/file_sections.h"
#include "app/map/map_open_model.h"

#include <QDateTime>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextCursor>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "app/common/dialog/common_dialogs.h"
#include "app/common/dialog/f_date_picker.h"
#include "app/common/dialog/tag_dialogs.h"
#include "app/common/dialog/visit_dialog.h"
#include "app/common/util/file_util.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/color_circle.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_check_box.h"
#include "app/common/widget/f_input_view.h"
#include "app/file/create/file_bloc.h"
#include "app/file/create/file_media_view.h"
#include "platform/file_picker.h"
#include "calendar/date_util.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"

namespace app {

namespace {

const QString kChoose = QStringLiteral("انتخاب کنید");
constexpr int kCardPadding = 12;

// The limit is inclusive: 4 is an offer and gets the map entries, 5 is not and gets the districts
// entry. Zero and negative values also count as offers.
bool isOffer(std::int64_t tradeType) { return tradeType <= 4; }

std::string optionalText(const std::optional<std::string>& value) { return value.value_or(std::string()); }

// A missing model, a missing id and an empty id all give false, so callers need no checks of their
// own.
bool hasServerId(const FileState& state) {
  return state.fileModel && !optionalText(state.fileModel->file()->serverId).empty();
}

QLabel* titleLabel(const QString& title, QWidget* parent) {
  auto* label = new QLabel(title, parent);
  label->setFont(appFont(20, QFont::Bold));
  label->setStyleSheet(QStringLiteral("color: %1;").arg(FColors::cardTitle.name()));
  return label;
}

// A chip of a chosen district or hashtag: a small round cross, then the title.
QWidget* chip(const QString& title, std::function<void()> onRemove, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("fileTagChip"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  auto* cross = new CircleIcon(QStringLiteral("close"), 12, box);
  cross->setObjectName(QStringLiteral("fileTagChipRemove"));
  cross->setColor(FColors::secondaryBackground);
  cross->setIconColor(FColors::primaryIconColor);
  cross->setIconSize(14);
  cross->setTapAction(std::move(onRemove));
  auto* label = new QLabel(title, box);
  label->setFont(appFont(20));
  label->setStyleSheet(QStringLiteral("color: %1;").arg(FColors::primaryTextColor.name()));
  row->addWidget(cross);
  row->addWidget(label);
  return box;
}

}  // namespace

// --- the frame of every entry ---

FileSection::FileSection(FileBloc& bloc, FileSectionKind kind, QWidget* parent)
    : QWidget(parent), _bloc(bloc), _kind(kind) {
  setLayoutDirection(Qt::RightToLeft);
}

// The order of the returned list is part of the result. Both lists share the same nine entries
// from hashtags to media; offers add the map button and mini map at the end, other trade types put
// districts in front.
std::vector<FileSectionKind> FileSection::kindsFor(std::int64_t tradeType) {
  using K = FileSectionKind;
  if (isOffer(tradeType))
    return {K::hashtags, K::description, K::date,  K::visit,     K::assign,  K::label,
            K::options,  K::mediaButton, K::media, K::mapButton, K::miniMap};
  return {K::districts, K::hashtags, K::description, K::date,        K::visit,
          K::assign,    K::label,    K::options,     K::mediaButton, K::media};
}

// Classes that serve several kinds get the kind passed on and branch on it themselves; the others
// fix their kind in the constructor. The parent owns the returned widget in the usual Qt way.
FileSection* FileSection::make(FileBloc& bloc, FileSectionKind kind, QWidget* parent) {
  using K = FileSectionKind;
  switch (kind) {
    case K::districts:
    case K::hashtags: return new FileTagSection(bloc, kind, parent);
    case K::description: return new FileDescriptionSection(bloc, parent);
    case K::date:
    case K::visit:
    case K::assign: return new FileValueSection(bloc, kind, parent);
    case K::label: return new FileLabelSection(bloc, parent);
    case K::options: return new FileOptionsSection(bloc, parent);
    case K::mediaButton: return new FileMediaButton(bloc, parent);
    case K::media: return new FileMediaView(bloc, parent);
    case K::mapButton:
    case K::miniMap: return new FileLocationSection(bloc, kind, parent);
  }
  // Reached when the value matches none of the cases above, so a kind added to the enum needs a
  // case here or its entry comes back null.
  return nullptr;
}

void FileSectionCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Settings that are not loaded yet count as not flat, which gives the corner radius of 10
  // instead of 1.
  const bool flat = Statics::currentSettings && Statics::currentSettings->largeFileItems;
  p.setPen(Qt::NoPen);
  p.setBrush(FColors::cardBg);
  // The half pixel inset keeps the antialiased edge inside the widget, where it would otherwise be
  // cut off.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), flat ? 1 : 10, flat ? 1 : 10);
}

// --- requested districts and hashtags ---

FileTagSection::FileTagSection(FileBloc& bloc, FileSectionKind kind, QWidget* parent)
    : FileSectionCard(bloc, kind, parent) {
  const bool districts = kind == FileSectionKind::districts;
  setObjectName(districts ? QStringLiteral("fileDistricts") : QStringLiteral("fileHashtags"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kCardPadding, 8, kCardPadding, 8);
  _title = titleLabel(districts ? QStringLiteral("محلات درخواستی") : QStringLiteral("برچسب"), this);
  column->addWidget(_title);
  // Three rows of chips that scroll sideways.
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  // Created without a parent on purpose: setWidget below hands it to the scroll area, which then
  // owns it.
  _chips = new QWidget;
  _grid = new QGridLayout(_chips);
  _grid->setContentsMargins(0, 0, 0, 0);
  _grid->setSpacing(3);
  scroll->setWidget(_chips);
  // Has to follow setWidget, because QScrollArea switches the background fill on for the widget it
  // receives.
  _chips->setAutoFillBackground(false);
  scroll->setObjectName(QStringLiteral("fileTagChips"));
  column->addWidget(scroll, 1);
  _select = new FButton(districts ? QStringLiteral("انتخاب محله") : QStringLiteral("انتخاب برچسب"), this);
  _select->setObjectName(districts ? QStringLiteral("fileSelectDistrict") : QStringLiteral("fileSelectHashtag"));
  _select->setBoxSize(0, 45);
  _select->setTapAction([this] { openChooser(); });
  column->addWidget(_select);
  scroll->hide();
  // Height of the entry while it has no chips and the scroll area is hidden; showChips switches
  // between this and 250.
  setFixedHeight(130);
}

// The local lists are copies that each state overwrites, so a change shown early by remove or the
// chooser lasts only as long as the bloc's state agrees with it.
void FileTagSection::applyState(const FileState& state, int, int) {
  _districts = state.selectedDistricts;
  _hashtags = state.selectedHashtags;
  showChips();
}

QStringList FileTagSection::chipTitles() const {
  QStringList titles;
  if (kind() == FileSectionKind::districts)
    for (const auto& d : _districts) titles << QString::fromStdString(optionalText(d.title));
  else
    for (const auto& h : _hashtags) titles << QString::fromStdString(optionalText(h.title));
  return titles;
}

// Rebuilds the chips from scratch instead of patching them, because each chip's remove action
// captures its index in the list.
void FileTagSection::showChips() {
  // takeAt hands over the layout item, so it must be deleted here. The chip itself is deleted
  // later, since this can run from the tap on its own cross, whose handler has not returned yet.
  while (QLayoutItem* item = _grid->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const QStringList titles = chipTitles();
  for (int i = 0; i < titles.size(); ++i) {
    QPointer<FileTagSection> self = this;
    QWidget* c = chip(titles[i], [self, i] {
      if (self) self->remove(i);
    }, _chips);
    // Column by column, three rows high.
    _grid->addWidget(c, i % 3, i / 3, Qt::AlignRight);
  }
  const bool any = !titles.isEmpty();
  // The first parent is the scroll area's viewport and the second is the scroll area itself.
  // Wrapping the chips in another widget would make this hide the wrong one.
  _chips->parentWidget()->parentWidget()->setVisible(any);
  setFixedHeight(any ? 250 : 130);
}

// Updates the local list and the chips first, so the tap shows at once, and then tells the bloc.
// An index outside the list is dropped without an event.
void FileTagSection::remove(int index) {
  if (kind() == FileSectionKind::districts) {
    if (index < 0 || index >= int(_districts.size())) return;
    // Copied before the erase, because a reference would then point at the next element or past
    // the end, and the event still needs the removed one.
    const localdb::District district = _districts[std::size_t(index)];
    _districts.erase(_districts.begin() + index);
    showChips();
    _bloc.add(FileDistrictRemovedEvent{district});
  } else {
    if (index < 0 || index >= int(_hashtags.size())) return;
    const localdb::Hashtag hashtag = _hashtags[std::size_t(index)];
    _hashtags.erase(_hashtags.begin() + index);
    showChips();
    _bloc.add(FileHashtagRemovedEvent{hashtag});
  }
}

void FileTagSection::openChooser() {
  const FileState& state = _bloc.state();
  // Without a user nothing can be created; the chooser still opens for choosing.
  const bool canCreate = state.user && state.user->isManagerLevel();
  QPointer<FileTagSection> self = this;
  // The chooser may outlive the editor (its window closed while it was open): what it hands back
  // then goes nowhere.
  QPointer<FileBloc> bloc = &_bloc;
  if (kind() == FileSectionKind::districts) {
    DistrictDialog dialog(
        state.districts, true,
        [self, bloc](const localdb::District& made) {
          if (!bloc) return;
          // Made and chosen at once; the holder adds it to the offered ones.
          std::vector<localdb::District> next = bloc->state().selectedDistricts;
          // The event carries the whole selection, not just the addition. With two districts
          // selected in the bloc's state, making a third sends all three.
          next.push_back(made);
          // Keeps the local list in step, without redrawing; the chips are rebuilt by the next
          // applyState or by the final choice.
          if (self) self->_districts.push_back(made);
          bloc->add(FileDistrictsSelectedEvent{next});
        },
        [self, bloc](const std::vector<localdb::District>& chosen) {
          if (self) {
            // Shown even when the choice is empty, in which case the chips vanish until a state
            // brings the bloc's selection back.
            self->_districts = chosen;
            self->showChips();
          }
          // An empty choice keeps the holder's; the next state shows it again.
          if (bloc && !chosen.empty()) bloc->add(FileDistrictsSelectedEvent{chosen});
        },
        _districts, canCreate);
    dialog.show(this);
  } else {
    // Same flow as for districts, but the arguments are ordered differently: the right to create
    // comes first here and last in DistrictDialog.
    HashtagDialog dialog(
        canCreate, state.hashtags,
        [self, bloc](const localdb::Hashtag& made) {
          if (!bloc) return;
          std::vector<localdb::Hashtag> next = bloc->state().selectedHashtags;
          next.push_back(made);
          if (self) self->_hashtags.push_back(made);
          bloc->add(FileHashtagsSelectedEvent{next});
        },
        [self, bloc](const std::vector<localdb::Hashtag>& chosen) {
          if (self) {
            self->_hashtags = chosen;
            self->showChips();
          }
          if (bloc && !chosen.empty()) bloc->add(FileHashtagsSelectedEvent{chosen});
        },
        _hashtags);
    dialog.show(this);
  }
}

// --- description ---

FileDescriptionSection::FileDescriptionSection(FileBloc& bloc, QWidget* parent)
    : FileSectionCard(bloc, FileSectionKind::description, parent) {
  setObjectName(QStringLiteral("fileDescription"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kCardPadding, 10, kCardPadding, 10);
  _field = new FInputView(QStringLiteral("توضیحات"), 4, 0, this);
  _field->setObjectName(QStringLiteral("fileDescriptionField"));
  _field->setTextDirection(Qt::RightToLeft);
  _field->setChangeAction([this](const QString& t) { onChanged(t); });
  column->addWidget(_field);
}

// The controllers are compared by identity, not by text. States that keep the same controller
// leave the field alone, so typing does not lose the caret.
void FileDescriptionSection::applyState(const FileState& state, int, int) {
  // A new file after a save brings a new, empty optionalText.
  if (state.descriptionController == _controller) return;
  _controller = state.descriptionController;
  // Marks the change as the program's own, so that onChanged ignores it if the field reports it. A
  // null controller clears the field.
  _writing = true;
  _field->setText(_controller ? _controller->text : QString());
  _writing = false;
}

// Reacts only when the character just before the caret is a line feed. Returns the text with bare
// line feeds turned into carriage return plus line feed and a space put into an empty line,
// together with the new caret position. Nothing is returned when there is nothing to change, which
// lets the caller skip the rewrite.
std::optional<std::pair<QString, int>> FileDescriptionSection::handleEnter(const QString& input, int caret) {
  // The range checks come before the access to caret - 1, so an empty text or a caret of 0 never
  // indexes outside the string.
  if (input.isEmpty() || caret <= 0 || caret > input.size() || input.at(caret - 1) != QLatin1Char('\n'))
    return std::nullopt;
  QString out;
  // Twice the length covers the loop's worst case, a text of nothing but line feeds.
  out.reserve(input.size() * 2);
  for (int i = 0; i < input.size(); ++i) {
    // A line feed that already follows a carriage return is left as it is, so text converted
    // earlier does not gain a second one.
    if (input.at(i) == QLatin1Char('\n') && (i == 0 || input.at(i - 1) != QLatin1Char('\r')))
      out += QLatin1Char('\r');
    out += input.at(i);
  }
  // For example, "a", line feed, line feed has become "a" and two line breaks by now; this puts a
  // space between the two, giving six characters.
  out.replace(QStringLiteral("\r\n\r\n"), QStringLiteral("\r\n \r\n"));
  if (out == input) return std::nullopt;
  // The caret moves by the total growth: "a" plus a line feed with the caret at 2 grows from 2 to
  // 3 characters, so the caret becomes 3.
  return std::pair{out, caret + int(out.size() - input.size())};
}

// Stores the typed text first, then lets handleEnter rewrite it. Most keystrokes end at the check
// for an empty result, with the edit untouched.
void FileDescriptionSection::onChanged(const QString& value) {
  // Setting the text below triggers this method again; without the flag that inner call would run
  // the whole rewrite a second time.
  if (_writing) return;
  if (_controller) _controller->text = value;
  QPlainTextEdit* edit = _field->textEdit();
  if (!edit) return;
  const auto next = handleEnter(value, edit->textCursor().position());
  if (!next) return;
  _writing = true;
  edit->setPlainText(next->first);
  QTextCursor cursor = edit->textCursor();
  // The edit turns each carriage return and line feed pair into a single break, so its text can be
  // shorter than the string. For "a" plus a break the caret of 3 is cut to 2, as setPosition needs
  // a position inside the document.
  cursor.setPosition(std::min<int>(next->second, int(edit->toPlainText().size())));
  edit->setTextCursor(cursor);
  _writing = false;
  // Stored explicitly, because the change signal caused by setPlainText was ignored and the
  // controller still holds the text as typed.
  if (_controller) _controller->text = next->first;
}

// --- date, visiting hours, agent ---

FileValueSection::FileValueSection(FileBloc& bloc, FileSectionKind kind, QWidget* parent)
    : FileSectionCard(bloc, kind, parent) {
  static const char* names[] = {"fileDate", "fileVisit", "fileAssign"};
  // The position must match the order of the names above; a kind other than date and visit is
  // treated as the agent entry.
  const int at = kind == FileSectionKind::date ? 0 : kind == FileSectionKind::visit ? 1 : 2;
  setObjectName(QString::fromLatin1(names[at]));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kCardPadding, 8, 8, 8);
  _title = titleLabel(QString(), this);
  _title->setFont(appFont(20));
  _value = new FButton(QString(), this);
  // Derived from the name set above, so fileDate gives fileDateValue. The entry's own name has to
  // be set first.
  _value->setObjectName(objectName() + QStringLiteral("Value"));
  _value->setBoxSize(0, 55);
  _value->setBackgroundColor(FColors::colorPrimaryDark);
  _value->setTextColor(Qt::white);
  _value->setTapAction([this] { tap(); });
  row->addWidget(_title, 1);
  row->addWidget(_value, 1);
}

// Needs both a role, manager level or secretary, and at least a positive hasAgent answer. No user
// means no.
bool FileValueSection::canAssign(const FileState& state) {
  return state.user && (state.user->isManagerLevel() || state.user->isSecretary()) && state.user->hasAgent();
}

void FileValueSection::applyState(const FileState& state, int, int) {
  // Null when there is no model; each case below then falls back to its empty display.
  const localdb::File* file = state.fileModel ? state.fileModel->file().get() : nullptr;
  switch (kind()) {
    case FileSectionKind::date: {
      // The archive title starts at trade type 9; 8 and below, and a missing file, show the
      // registration title.
      _title->setText(file && file->tradeType > 8 ? QStringLiteral("تاریخ بایگانی") : QStringLiteral("تاریخ ثبت"));
      const std::int64_t date = file ? file->date : 0;
      // Zero and negative dates count as not set and show the prompt, the same limit selectDate
      // uses.
      _value->setText(date >= 1 ? calendar::DateUtil::getDate(date) : kChoose);
      break;
    }
    case FileSectionKind::visit:
      _title->setText(QStringLiteral("ساعت بازدید"));
      _value->setText(file && file->visit.target() ? QStringLiteral("مشخص شده") : kChoose);
      break;
    default: {
      _title->setText(QStringLiteral("اختصاص به"));
      const auto agent = file ? file->agent.target() : nullptr;
      // No agent means the file belongs to the manager, matching the first row of the menu in
      // assignTo.
      _value->setText(agent ? QString::fromStdString(optionalText(agent->fullName)) : QStringLiteral("مدیر"));
      // Users who may not assign see nothing here; the entry keeps its place.
      setVisible(canAssign(state));
      break;
    }
  }
}

QString FileValueSection::title() const { return _title->text(); }
QString FileValueSection::value() const { return _value->text(); }

void FileValueSection::tap() {
  if (kind() == FileSectionKind::date) selectDate();
  else if (kind() == FileSectionKind::visit) selectVisit();
  else assignTo();
}

// Opens at the stored date, or at the current time in milliseconds when none is set. The entry's
// text is not touched here; it follows from the next state.
void FileValueSection::selectDate() {
  const auto& model = _bloc.state().fileModel;
  const std::int64_t date = model ? model->file()->date : 0;
  QPointer<FileBloc> bloc = &_bloc;
  FDatePicker picker([bloc](std::int64_t chosen) {
                       if (bloc) bloc->add(FileDateSelectedEvent{chosen});
                     },
                     date >= 1 ? date : QDateTime::currentMSecsSinceEpoch());
  picker.show(this);
}

void FileValueSection::selectVisit() {
  const auto& model = _bloc.state().fileModel;
  std::optional<localdb::Visit> visit;
  // Copies the visit out of the model, so the dialog starts from its values without holding the
  // stored object.
  if (model)
    if (const auto stored = model->file()->visit.target()) visit = *stored;
  QPointer<FileBloc> bloc = &_bloc;
  VisitDialog dialog;
  dialog.visitInfo = std::make_shared<VisitInfo>(VisitInfo::fromVisit(visit));
  dialog.onSubmitted = [bloc](const localdb::Visit& chosen) {
    if (bloc) bloc->add(FileVisitSelectedEvent{chosen});
  };
  dialog.show(this);
}

// Reads the agents anew at each tap and offers them below a fixed manager row, which shifts every
// agent's menu index up by one.
void FileValueSection::assignTo() {
  const FileState& state = _bloc.state();
  if (!state.user) return;
  const std::vector<localdb::User> agents =
      _bloc.repository().accountRepository().getUserAgents(state.user->manager());
  // Checked after the lookup and before the menu is built, so no menu opens on an entry that has
  // left the screen.
  if (!Utility::isMounted(this)) return;
  MenuDialog menu;
  menu.title = QStringLiteral("اختصاص به");
  menu.icon = QStringLiteral("account-arrow-left");
  menu.items << MenuModel(QStringLiteral("مدیر"));
  for (const localdb::User& agent : agents) menu.items << MenuModel(QString::fromStdString(optionalText(agent.fullName)));
  QPointer<FileBloc> bloc = &_bloc;
  // The list is captured by value, so the indexes still match the rows shown even if the stored
  // agents change while the menu is open.
  menu.onSelected = [bloc, agents](int index) {
    if (!bloc) return;
    // Index 0 clears the agent by sending an empty value. Index 1 is agents[0], and index
    // agents.size() is the last valid one.
    if (index == 0) bloc->add(FileAssignedEvent{std::nullopt});
    else if (index > 0 && index <= int(agents.size())) bloc->add(FileAssignedEvent{agents[std::size_t(index - 1)]});
  };
  menu.show(this);
}

// --- label ---

FileLabelSection::FileLabelSection(FileBloc& bloc, QWidget* parent)
    : FileSectionCard(bloc, FileSectionKind::label, parent) {
  setObjectName(QStringLiteral("fileLabel"));
  setFixedHeight(60);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // Built from 6 down to 1, so _circles[0] is label 6. choose relies on this order, and applyState
  // relies on the object names given here.
  for (int label = 6; label >= 1; --label) {
    auto* circle = new ColorCircle(this);
    circle->setObjectName(QStringLiteral("fileLabel_%1").arg(label));
    circle->setColorBuilder([](int l) { return std::optional<QColor>(Utility::getLabelColor(l)); });
    circle->setLabel(label);
    circle->setDiameter(34);
    circle->setCheckSize(22);
    circle->setTapAction([this, label] { choose(label); });
    row->addWidget(circle, 1, Qt::AlignCenter);
    _circles << circle;
  }
}

void FileLabelSection::applyState(const FileState& state, int, int) {
  // Only the first state counts: later ones do not carry the label the user tapped.
  if (_taken) return;
  // Set even when the state has no model; no circle is selected then until the user taps one.
  _taken = true;
  _label = state.fileModel ? std::optional<std::int64_t>(state.fileModel->file()->label) : std::nullopt;
  for (ColorCircle* circle : _circles)
    circle->setSelected(_label && circle->objectName() == QStringLiteral("fileLabel_%1").arg(*_label));
}

// Moves the selection itself, because applyState ignores all states after the first and would not
// do it.
void FileLabelSection::choose(std::int64_t label) {
  _label = label;
  // Position i holds label 6 - i: choosing 2 selects position 4 and clears the other five.
  for (int i = 0; i < _circles.size(); ++i) _circles[i]->setSelected(6 - i == label);
  _bloc.add(FileLabelChangedEvent{label});
}

// --- options ---

FileOptionsSection::FileOptionsSection(FileBloc& bloc, QWidget* parent)
    : FileSectionCard(bloc, FileSectionKind::options, parent) {
  setObjectName(QStringLiteral("fileOptions"));
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(8, 6, 8, 6);
  _column->setSpacing(0);
}

QString FileOptionsSection::titleOf(Row row) {
  switch (row) {
    case telegram: return QStringLiteral("ارسال مستقیم فایل و تصاویر به کانال تلگرام");
    case isPrivate: return QStringLiteral("فایل شخصی و غیر قابل مشاهده برای دیگران");
    case archive: return QStringLiteral("این فایل مستقیما به فولوان بایگانی منتقل شود.");
    case sms: return QStringLiteral("پیامک اطلاع رسانی به مشتری ارسال شود.");
  }
  return {};
}

// Decides which checkboxes the user gets; the order of the checks is the order on screen. Without
// a user there are none, and the entry hides itself.
std::vector<FileOptionsSection::Row> FileOptionsSection::rowsFor(const FileState& state) {
  std::vector<Row> rows;
  if (!state.user) return rows;
  const localdb::UserModel& user = *state.user;
  // The telegram row depends on the manager's account, not on the current user's, and needs a
  // channel value that is not empty.
  const auto info = user.manager().info.target();
  if (info && !optionalText(info->telegram).empty()) rows.push_back(telegram);
  if (user.hasAgent()) rows.push_back(isPrivate);
  // True on any page but the edit page, and on the edit page as long as the file has no server id.
  // The archive and SMS rows are offered only then.
  const bool notStored = !isEditPage(state.pageType) || !hasServerId(state);
  if (notStored) rows.push_back(archive);
  bool smsActive = false;
  // A manager's own SMS flag counts; other users take it from their parent account, and without a
  // parent it stays off.
  if (user.isManager()) {
    smsActive = user.user.sms_active;
  } else if (const auto parent = user.user.parent.target()) {
    smsActive = parent->sms_active;
  }
  if (smsActive && notStored) rows.push_back(sms);
  return rows;
}

// _rows and _boxes run in parallel, so the position of a row is also that of its box. Gives null
// for a row that is not shown.
ListCheckBox* FileOptionsSection::row(Row which) const {
  for (std::size_t i = 0; i < _rows.size(); ++i)
    if (_rows[i] == which) return _boxes[i];
  return nullptr;
}

void FileOptionsSection::applyState(const FileState& state, int, int) {
  const bool isPrivateNow = state.fileModel && state.fileModel->file()->isPrivate;
  const auto valueOf = [&](Row r) {
    switch (r) {
      case telegram: return state.toTelegram;
      case isPrivate: return isPrivateNow;
      case archive: return state.toArchive;
      case sms: return state.sendSMS;
    }
    return false;
  };
  const std::vector<Row> rows = rowsFor(state);
  // The boxes are rebuilt only when the set of rows changes. Otherwise their values are updated in
  // place, which keeps the widgets alive.
  if (rows != _rows) {
    // Deferred deletion lets a box finish its own tap handler if that tap is what led here.
    for (ListCheckBox* box : _boxes) box->deleteLater();
    _boxes.clear();
    _rows = rows;
    for (Row r : _rows) {
      auto* box = new ListCheckBox(titleOf(r), valueOf(r), [this, r](bool v) { changed(r, v); }, 16, this);
      box->setObjectName(QStringLiteral("fileOption_%1").arg(int(r)));
      _column->addWidget(box);
      _boxes.push_back(box);
    }
  } else {
    for (std::size_t i = 0; i < _rows.size(); ++i) _boxes[i]->setValue(valueOf(_rows[i]));
  }
  setVisible(!_rows.empty());
}

// The event always carries all four flags, so the untouched ones are filled in from the current
// state. Ticking SMS while the archive flag is on sends both as true; leaving one out would reset
// it.
void FileOptionsSection::changed(Row which, bool value) {
  const FileState& state = _bloc.state();
  FileCheckboxChangedEvent event;
  event.toTelegram = which == telegram ? value : state.toTelegram;
  event.toArchive = which == archive ? value : state.toArchive;
  event.isPrivate = which == isPrivate ? value : (state.fileModel && state.fileModel->file()->isPrivate);
  event.sendSMS = which == sms ? value : state.sendSMS;
  _bloc.add(event);
}

// --- media button ---

FileMediaButton::FileMediaButton(FileBloc& bloc, QWidget* parent)
    : FileSection(bloc, FileSectionKind::mediaButton, parent) {
  setObjectName(QStringLiteral("fileMediaButtonEntry"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  _button = new FButton(QStringLiteral("انتخاب تصویر و ویدئو"), this);
  _button->setObjectName(QStringLiteral("fileMediaButton"));
  _button->setBoxSize(0, 55);
  _button->setTapAction([this] { pick(); });
  column->addWidget(_button);
}

QFileDialog* FileMediaButton::picker() const { return _picker.data(); }

const QString& FileMediaButton::offlineText() {
  static const QString optionalText = QStringLiteral("مثل اینکه اینترنت قطعه!");
  return optionalText;
}

// Builds one Qt name filter: a description, then all patterns in parentheses, separated by spaces.
// Video extensions are listed here, the others come from FileUtil.
QString FileMediaButton::nameFilter() {
  QStringList patterns;
  for (const QString& e : FileUtil::imageExtensions()) patterns << QStringLiteral("*.") + e;
  for (const char* e : {"mp4", "mov", "mkv", "avi", "wmv", "flv", "webm", "m4v"})
    patterns << QStringLiteral("*.") + QLatin1String(e);
  for (const QString& e : FileUtil::audioExtensions()) patterns << QStringLiteral("*.") + e;
  for (const QString& e : FileUtil::documentExtensions()) patterns << QStringLiteral("*.") + e;
  return QStringLiteral("تصویر، ویدئو، صدا و سند (%1)").arg(patterns.join(QLatin1Char(' ')));
}

void FileMediaButton::applyState(const FileState& state, int, int) {
  // Only offers block the button while the state is loading; for other trade types it stays
  // usable.
  const bool waiting = isOffer(state.tradeType) && state.loading;
  _button->setText(waiting ? QStringLiteral("لطفا منتظر بمانید ...") : QStringLiteral("انتخاب تصویر و ویدئو"));
  _button->setEnabled(!waiting);
}

void FileMediaButton::pick() {
  if (!_bloc.repository().isOnline()) {
    Utility::showSnack(offlineText());
    return;
  }
  // A second tap while the picker is open is ignored, so there is one picker at a time.
  if (_picker) return;
  // Opened without waiting: the page may close while it is open, and takes it along.
  _picker = platform::FilePicker::openDialog(this, QStringLiteral("انتخاب تصویر و ویدئو"), nameFilter(), true);
  _picker->setObjectName(QStringLiteral("fileMediaPicker"));
  // The dialog frees itself when it closes, so this class never deletes it.
  _picker->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<FileBloc> bloc = &_bloc;
  // Passing this as the context ends the connection with the widget; the guarded pointer covers
  // the bloc separately.
  connect(_picker, &QFileDialog::filesSelected, this, [bloc](const QStringList& files) {
    if (!bloc) return;
    QStringList paths;
    for (const QString& f : files)
      if (!f.isEmpty()) paths << f;
    // A selection with nothing but empty names sends no event.
    if (!paths.isEmpty()) bloc->add(FileMediaSelectedEvent{paths});
  });
  _picker->open();
}

// --- location ---

FileLocationSection::FileLocationSection(FileBloc& bloc, FileSectionKind kind, QWidget* parent)
    : FileSection(bloc, kind, parent) {
  auto* column = new QVBoxLayout(this);
  if (kind == FileSectionKind::mapButton) {
    setObjectName(QStringLiteral("fileMapButtonEntry"));
    column->setContentsMargins(0, 0, 0, 0);
    _button = new FButton(QStringLiteral("انتخاب از نقشه"), this);
    _button->setObjectName(QStringLiteral("fileMapButton"));
    _button->setBoxSize(0, 55);
    _button->setTapAction([this] { selectLocation(); });
    column->addWidget(_button);
  } else {
    setObjectName(QStringLiteral("fileMiniMap"));
    column->setContentsMargins(0, 10, 0, 10);
    setFixedHeight(300);
    // Exists only for the mini map, just as _button exists only for the map button. applyState
    // leaves early for the button, before it reaches the controller.
    _controller = new MiniMapController(this);
  }
}

// One coordinate is enough. The test is whether a value is present, so a stored 0.0 counts as a
// location.
bool FileLocationSection::hasLocation(const FileState& state) {
  if (!state.fileModel) return false;
  const auto location = state.fileModel->file()->location.target();
  return location && (location->lat || location->lng);
}

// Each coordinate is looked up on its own: first in the file, then in the user's account, then the
// fixed fallback. A file with only latitude 36.0 and a user at 35.0, 50.0 give 36.0, 50.0.
LatLng FileLocationSection::centerOf(const FileState& state) {
  std::shared_ptr<localdb::Location> file;
  std::shared_ptr<localdb::Location> user;
  if (state.fileModel) file = state.fileModel->file()->location.target();
  if (state.user) user = state.user->user.location.target();
  const auto pick = [&](std::optional<double> localdb::Location::*field, double fallback) {
    if (file && (file.get()->*field)) return *(file.get()->*field);
    if (user && (user.get()->*field)) return *(user.get()->*field);
    return fallback;
  };
  return LatLng{pick(&localdb::Location::lat, 35.7219), pick(&localdb::Location::lng, 51.3347)};
}

// Accepts either a LatLng or a map with latitude and longitude entries. A missing or non-numeric
// entry fails the conversion and gives no point, so a map with latitude alone is rejected.
std::optional<LatLng> FileLocationSection::pointOf(const QVariant& result) {
  if (result.metaType() == QMetaType::fromType<LatLng>()) return result.value<LatLng>();
  const QVariantMap map = result.toMap();
  bool okLat = false;
  bool okLng = false;
  const double lat = map.value(QStringLiteral("latitude")).toDouble(&okLat);
  const double lng = map.value(QStringLiteral("longitude")).toDouble(&okLng);
  if (!okLat || !okLng) return std::nullopt;
  return LatLng{lat, lng};
}

void FileLocationSection::selectLocation() {
  const LatLng center = centerOf(_bloc.state());
  QPointer<FileBloc> alive = &_bloc;
  // Registered before the page is pushed, so it is in place whenever the page hands back a result.
  // A result that holds no point adds no event.
  pageResultCallback() = [alive](const QVariant& result) {
    if (alive)
      if (const auto point = pointOf(result)) alive->add(FileLocationSelectedEvent{point->latitude, point->longitude});
    pageResultCallback() = nullptr;
  };
  const MapOpenModel query{true, center};
  Utility::pushPage(this, QStringLiteral("map"), {{QStringLiteral("query"), query.toJsonText()}});
}

void FileLocationSection::applyState(const FileState& state, int, int) {
  // Applies to both the button and the mini map; everything after the next line concerns the mini
  // map alone.
  setVisible(!_bloc.isLocationHidden());
  if (_bloc.isLocationHidden() || kind() != FileSectionKind::miniMap) return;
  // Rebinding only on a new controller avoids a second connection, which would apply each move
  // twice. The old controller is disconnected first, so it can no longer move this map.
  if (state.mapController != _boundTo) {
    if (_boundTo) disconnect(_boundTo.get(), nullptr, _controller, nullptr);
    _boundTo = state.mapController;
    if (_boundTo) {
      // The page's controller moves the map shown here.
      connect(_boundTo.get(), &MapController::moved, _controller, &MapController::move);
    }
  }
  const std::pair<LatLng, bool> shown{centerOf(state), hasLocation(state)};
  // The map is recreated only when its centre or the presence of a location changes. Without this,
  // a state caused by another entry, such as a ticked option, would replace the map the user is
  // looking at.
  if (_shown == shown) return;
  _shown = shown;
  // Deleting null is harmless on the first pass. Later, the old map leaves the layout as it is
  // destroyed, so the new one does not end up below it.
  delete _map;
  _map = new MiniMap(shown.first, {}, MapType::normal, shown.second, _controller, this);
  _map->setObjectName(QStringLiteral("fileMiniMapView"));
  layout()->addWidget(_map);
}

}  // namespace app

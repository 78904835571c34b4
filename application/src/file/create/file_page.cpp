#include "app/file/create/file_page.h"

#include <QApplication>

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/navigation/page_guards.h"
#include "app/navigation/router.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/f_action_bar.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_scaffold.h"
#include "app/file/create/file_media_view.h"
#include "app/file/create/file_sections.h"
#include "app/file/create/form_card_view.h"
#include "app/file/create/form_input_view.h"
#include "common/widget/kit_paint.h"

namespace app {

namespace {

constexpr int kButtonHeight = 55;
constexpr int kListBottomSpace = 70;
const QString kWait = QStringLiteral("لطفا منتظر بمانید ...");

QString pageIcon(FilePageType type) {
  return type == FilePageType::requestCreate || type == FilePageType::requestEdit ? QStringLiteral("account-plus")
                                                                                  : QStringLiteral("note-plus");
}

}  // namespace

FilePage::FilePage(repository::ApplicationRepository& repository, const QString& query, QWidget* parent)
    : QWidget(parent), _bloc(makeBloc<FileBloc>(repository)) {
  setObjectName(QStringLiteral("page_file"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* frame = new QWidget;
  auto* frameColumn = new QVBoxLayout(frame);
  frameColumn->setContentsMargins(0, 0, 0, 0);
  frameColumn->setSpacing(0);
  FActionBar::Options bar;
  bar.title = titleOf(FilePageType::fileCreate);
  bar.pageIcon = pageIcon(FilePageType::fileCreate);
  bar.barColor = FColors::colorPrimaryDark;
  bar.foregroundColor = Qt::white;
  bar.backAction = [this] {
    if (!systemBack()) leave();
  };
  auto* actionBar = new FActionBar(bar);
  actionBar->setObjectName(QStringLiteral("fileActionBar"));
  frameColumn->addWidget(actionBar);

  auto* content = new QWidget;
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  _scroll = new QScrollArea;
  _scroll->setObjectName(QStringLiteral("fileBody"));
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  kit::styleNeutralScrollBar(_scroll->verticalScrollBar());
  _list = new QWidget;
  _list->setAutoFillBackground(false);
  _column = new QVBoxLayout(_list);
  _column->setSpacing(5);
  _column->setContentsMargins(0, 5, 0, 0);
  _column->addStretch(1);
  _scroll->setWidget(_list);
  // setWidget turns the filling on; the frame's colour shows through instead (day and night).
  _list->setAutoFillBackground(false);
  _scroll->viewport()->setAutoFillBackground(false);
  stack->addWidget(_scroll, 1);

  _actions = new QWidget;
  _actions->setObjectName(QStringLiteral("fileBottomActions"));
  auto* row = new QHBoxLayout(_actions);
  row->setSpacing(8);
  _draft = new FButton(QStringLiteral("ذخیره در پیش نویس"));
  _draft->setObjectName(QStringLiteral("fileDraft"));
  _draft->setBackgroundColor(materialColor(MaterialSwatch::green, 800));  // white reads on it at 4.5:1, not on 600
  _draft->setBoxSize(0, kButtonHeight);
  _draft->setTapAction([this] { save(true); });
  _submit = new FButton(QStringLiteral("ثبت"));
  _submit->setObjectName(QStringLiteral("fileSubmit"));
  _submit->setBoxSize(0, kButtonHeight);
  _submit->setTapAction([this] { save(false); });
  row->addWidget(_draft, 1);
  row->addWidget(_submit, 1);
  _actions->hide();
  stack->addWidget(_actions);
  frameColumn->addWidget(content, 1);

  FScaffold::Options options;
  options.backgroundColor = FColors::secondaryBackground;
  _scaffold = new FScaffold(frame, options);
  layout->addWidget(_scaffold);

  setBackGuard(this, [this] { return systemBack(); });
  setCloseGuard(this, [this](std::function<void()> close) { return holdClose(close); });
  setUnsavedWork(this, UnsavedWork{[this] { return unsaved(); }, [this] { return canKeepDraft(); },
                                   [this](bool ending) { return keepDraft(ending); },
                                   [this] { return _bloc->isSaving(); }});
  _bloc->subscribe(this, [this, actionBar](const FileState& state) {
    actionBar->setTitle(titleOf(state.pageType));
    render(state);
    onStatus(state);
  });
  _bloc->add(FileInitialEvent{query});
}

FilePage::~FilePage() = default;

QString FilePage::titleOf(FilePageType type) {
  switch (type) {
    case FilePageType::requestCreate: return QStringLiteral("ثبت فایل متقاضــی");
    case FilePageType::fileEdit: return QStringLiteral("ویرایش فایل ملــکی");
    case FilePageType::requestEdit: return QStringLiteral("ویرایش فایل متقاضــی");
    default: return QStringLiteral("ثبت فایل ملــکی");
  }
}

QString FilePage::insertedMessage(FilePageType type, std::optional<std::int64_t> autoCode) {
  const bool request = type == FilePageType::requestCreate;
  if (autoCode == -1)
    return request ? QStringLiteral("متقاضی با موفقیت پیش نویس شد.") : QStringLiteral("فایل با موفقیت پیش نویس شد.");
  const QString code = autoCode ? QString::number(*autoCode) : QString();
  return (request ? QStringLiteral("متقاضی با کد %1 با موفقیت ثبت شد.") : QStringLiteral("فایل با کد %1 با موفقیت ثبت شد."))
      .arg(code);
}

void FilePage::render(const FileState& state) {
  if (state.status == FileStatus::open) return;
  std::vector<std::int64_t> ids;
  for (const auto& card : state.cards) ids.push_back(card.id);
  if (ids != _cardIds || state.tradeType != _builtTrade || state.propertyType != _builtProperty) {
    QWidget* had = QApplication::focusWidget();
    const QString refocus = had && _list->isAncestorOf(had) ? had->objectName() : QString();
    rebuildCards(state);
    orderTabs();
    // The control the keyboard was on (the chip that chose the kind) is made anew: the keyboard
    // stays on it, once the new cards are shown.
    if (!refocus.isEmpty()) {
      QMetaObject::invokeMethod(
          this,
          [this, refocus] {
            for (QWidget* w : _list->findChildren<QWidget*>(refocus))
              if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) return w->setFocus(Qt::TabFocusReason);
          },
          Qt::QueuedConnection);
    }
  } else {
    for (FormCardView* card : _cards) card->applyState();
  }
  for (FileSection* section : _sections) section->applyState(state, contentMargin(width()), width());
  const bool chosen = typesChosen(state);
  _actions->setVisible(chosen);
  const bool isNew = !state.fileModel || state.fileModel->file()->serverId.value_or(std::string()).empty();
  _draft->setVisible(isNew);
  _draft->setEnabled(!state.loading);
  _submit->setEnabled(!state.loading);
  _submit->setText(state.loading ? kWait : QStringLiteral("ثبت"));
  layoutActions();
}

void FilePage::rebuildCards(const FileState& state) {
  _cardIds.clear();
  for (const auto& card : state.cards) _cardIds.push_back(card.id);
  _builtTrade = state.tradeType;
  _builtProperty = state.propertyType;
  // Typing still in its pause goes to the file before its field goes with the old cards.
  for (FormCardView* card : _cards)
    for (FormInputView* input : card->findChildren<FormInputView*>()) input->flush();
  // Deleted later: the tap that chose a type may still run inside one of these cards.
  for (QWidget* w : _cards) {
    w->hide();
    w->deleteLater();
  }
  _cards.clear();
  int at = 0;
  for (const auto& card : state.cards) {
    auto* view = new FormCardView(*_bloc, card, _list);
    _column->insertWidget(at++, view);
    _cards.push_back(view);
  }
  // The sections stay while the kind of file stays, so that running uploads and typed text
  // survive another trade or property choice.
  const std::int64_t kind = !typesChosen(state) ? 0 : state.tradeType <= 4 ? 1 : 2;
  if (kind == _sectionsFor) return;
  _sectionsFor = kind;
  for (QWidget* w : _sections) {
    w->hide();
    w->deleteLater();
  }
  _sections.clear();
  if (kind == 0) return;
  for (FileSectionKind sectionKind : FileSection::kindsFor(state.tradeType)) {
    FileSection* section = FileSection::make(*_bloc, sectionKind, _list);
    _column->insertWidget(at++, section);
    _sections.push_back(section);
  }
}

void FilePage::orderTabs() {
  // Cards made after the buttons would join the Tab chain after them: Tab goes down the form, in
  // the order it shows, and then to the buttons.
  QWidget* last = _scroll;
  const auto follow = [&last](QWidget* w) {
    if (!(w->focusPolicy() & Qt::TabFocus)) return;
    QWidget::setTabOrder(last, w);
    last = w;
  };
  for (int i = 0; i < _column->count(); ++i) {
    QWidget* part = _column->itemAt(i)->widget();
    if (!part) continue;
    follow(part);
    // Its own controls keep the order they have among themselves.
    QList<QWidget*> inside;
    for (QWidget* w = part->nextInFocusChain(); w && w != part; w = w->nextInFocusChain())
      if (part->isAncestorOf(w)) inside << w;
    for (QWidget* w : inside) follow(w);
  }
  follow(_draft);
  follow(_submit);
}

void FilePage::layoutActions() {
  _margin = contentMargin(width());
  _column->setContentsMargins(_margin, 5, _margin, _actions->isVisible() ? kListBottomSpace : 0);
  const int inset = _margin > 0 ? _margin : 5;
  _actions->layout()->setContentsMargins(inset, 5, inset, 8);
}

void FilePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutActions();
  // The media grids take their tile size from the page's width.
  for (FileSection* section : _sections)
    if (section->kind() == FileSectionKind::media) section->applyState(_bloc->state(), _margin, width());
}

bool FilePage::systemBack() {
  QPointer<FilePage> self = this;
  return askLeave([self] {
    if (self) self->leave();
  });
}

bool FilePage::holdClose(const std::function<void()>& close) { return askLeave(close); }

void FilePage::flushTyping() {
  for (FormInputView* input : findChildren<FormInputView*>()) input->flush();
}

bool FilePage::unsaved() {
  // Typing still in its pause counts as entered.
  flushTyping();
  const FileState& state = _bloc->state();
  // A new form with its types chosen is asked about as the back action asks; a stored one only
  // once something was changed.
  const bool stored = state.fileModel && state.fileModel->file()->id != 0;
  return _bloc->hasChanges() || (typesChosen(state) && !stored);
}

bool FilePage::canKeepDraft() const {
  // As the draft button: a file with its types, not yet on the server.
  const FileState& state = _bloc->state();
  // Not while the server is making it: a draft beside it would be a second file.
  return !_bloc->isSaving() && typesChosen(state) && state.fileModel &&
         state.fileModel->file()->serverId.value_or(std::string()).empty();
}

bool FilePage::keepDraft(bool ending) {
  flushTyping();
  return _bloc->keepDraft(ending);
}

bool FilePage::askLeave(std::function<void()> onConfirm) {
  // Nothing entered is lost without the question (typing still in its pause counts), and a form
  // nothing was changed in is left without one.
  if (!unsaved()) return false;
  if (_leaveSheet) return true;
  ConfirmBottomSheet sheet;
  sheet.title = QStringLiteral("بازگشت به صفحه قبل");
  // While the save is on its way the file is the server's to make: the sheet says so, and
  // offers no draft.
  sheet.message = _bloc->isSaving() ? FileBloc::kSaveOnItsWay + QLatin1Char('\n') + QStringLiteral("آیا مطمئن هستید؟")
                                    : QStringLiteral("آیا مطمئن هستید؟");
  sheet.confirmText = QStringLiteral("بله مطمئنم");
  sheet.cancelText = QStringLiteral("منصـــرف شدم");
  if (canKeepDraft()) {
    // Leaving with the file kept: the draft button's answer on the way out.
    sheet.showThird = true;
    sheet.thirdText = QStringLiteral("ذخیره در پیش نویس");
    sheet.thirdIcon = QStringLiteral("notebook-edit");
    sheet.thirdSwatch = MaterialSwatch::green;
    // Room for the three answers whole.
    sheet.maxWidth = 640;
    QPointer<FilePage> self = this;
    sheet.onThird = [self, onConfirm] {
      if (self && self->keepDraft(false)) onConfirm();
    };
  }
  sheet.onConfirm = std::move(onConfirm);
  _leaveSheet = sheet.show(this);
  return true;
}

QString FilePage::failedUploadsMessage(int failed) {
  if (failed <= 0) return {};
  return QStringLiteral("%1 فایل ارسال نشد و همراه فایل ذخیره نمی شود. آیا ذخیره شود؟").arg(failed);
}

void FilePage::save(bool draft) {
  // The press that brought the tap took the focus from a field still in its pause of typing:
  // what it holds goes with the file.
  flushTyping();
  const auto add = [bloc = _bloc.get(), draft] {
    if (draft) bloc->add(FileDraftEvent{});
    else bloc->add(FileSubmitEvent{});
  };
  const int failed = FileMediaView::failedCount(*_bloc->state().media);
  if (failed == 0) {
    add();
    return;
  }
  QPointer<FilePage> self = this;
  ConfirmBottomSheet sheet;
  sheet.title = QStringLiteral("ارسال ناموفق فایل ها");
  sheet.message = failedUploadsMessage(failed);
  sheet.confirmText = QStringLiteral("بله، ذخیره شود");
  sheet.cancelText = QStringLiteral("منصـــرف شدم");
  sheet.onConfirm = [self, add] {
    if (self) add();
  };
  sheet.show(this);
}

void FilePage::leave() {
  Router* router = Router::of(this);
  if (router && router->canPop()) {
    router->pop();
    return;
  }
  // The editor is its window's first page: leaving it closes the window.
  if (WindowEntry* window = WindowScope::of(this); window && window->id != QLatin1String("desktop"))
    WindowManagerTaskbar::instance().closeWindow(window->id);
}

void FilePage::onStatus(const FileState& state) {
  askQuestion(state);
  if (state.status != FileStatus::inserted && state.status != FileStatus::close) return;
  QPointer<FilePage> self = this;
  const FileState copy = state;
  // After the frame in which the state arrived.
  QTimer::singleShot(0, this, [self, copy] {
    if (!self) return;
    if (copy.status == FileStatus::close) self->leave();
    else self->showInserted(copy);
  });
}

QString FilePage::binnedMessage() {
  return QStringLiteral("این فایل در این میان به سطل زباله منتقل شده است. تغییرات شما ذخیره شود؟");
}

QString FilePage::conflictMessage(const QStringList& fields) {
  return QStringLiteral("کاربر دیگری در این میان این موارد را هم تغییر داده است: %1. مقدار شما ذخیره شود یا مقدار او؟")
      .arg(fields.join(QStringLiteral("، ")));
}

void FilePage::askQuestion(const FileState& state) {
  // Each question once; a sheet closed without an answer leaves the form as it was, and the
  // next press of the save button asks again.
  if (!state.question || state.question->serial == _questionAsked) return;
  _questionAsked = state.question->serial;
  using Answer = FileQuestionAnsweredEvent::Answer;
  QPointer<FilePage> self = this;
  const auto answer = [self](Answer a) {
    return [self, a] {
      if (self) self->_bloc->add(FileQuestionAnsweredEvent{a});
    };
  };
  ConfirmBottomSheet sheet;
  if (state.question->binned) {
    sheet.title = QStringLiteral("فایل در سطل زباله");
    sheet.message = binnedMessage();
    sheet.confirmText = QStringLiteral("بله، ذخیره شود");
    sheet.cancelText = QStringLiteral("منصـــرف شدم");
  } else {
    sheet.title = QStringLiteral("تغییر همزمان فایل");
    sheet.message = conflictMessage(state.question->fields);
    sheet.confirmText = QStringLiteral("مقدار من");
    sheet.thirdText = QStringLiteral("مقدار او");
    sheet.cancelText = QStringLiteral("انصراف");
    sheet.showThird = true;
    sheet.confirmIcon = QStringLiteral("account-check");
    sheet.thirdIcon = QStringLiteral("account-group");
    sheet.onThird = answer(Answer::theirs);
  }
  sheet.onConfirm = answer(Answer::mine);
  sheet.onCancel = answer(Answer::cancel);
  // After the frame in which the state arrived, as the other sheets of the page.
  QTimer::singleShot(0, this, [self, sheet] {
    if (self) sheet.show(self);
  });
}

void FilePage::showInserted(const FileState& state) {
  // Once per saved file, not again for each later state that still says so.
  if (!state.insertedFileId || _sheetShownFor == state.insertedFileId) return;
  _sheetShownFor = state.insertedFileId;
  const std::int64_t fileId = *state.insertedFileId;
  using Json = nlohmann::ordered_json;
  QPointer<FilePage> self = this;
  ConfirmBottomSheet sheet;
  sheet.title = QStringLiteral("ثبت فایل");
  sheet.message = insertedMessage(state.pageType, state.insertedAutoCode);
  sheet.confirmText = QStringLiteral("نمایش");
  sheet.cancelText = QStringLiteral("مرتبط");
  sheet.thirdText = QStringLiteral("خُب!");
  sheet.showThird = true;
  // None of the three says no or names a person: show the file, its matches (the file menu's
  // mark for them), done.
  sheet.confirmIcon = QStringLiteral("eye");
  sheet.cancelIcon = QStringLiteral("attachment");
  sheet.cancelSwatch = MaterialSwatch::blue;
  sheet.thirdIcon = QStringLiteral("check");
  sheet.thirdSwatch = MaterialSwatch::green;
  sheet.onConfirm = [self, fileId] {
    if (!self) return;
    const Json params{{"channel_page", false}, {"current_id", -1}, {"filters", Json::array()},
                      {"page", 1},             {"requires_access_check", true}, {"file_id", fileId}};
    Utility::pushPage(self, QStringLiteral("file_details"), {{QStringLiteral("params"), QString::fromStdString(params.dump())}});
  };
  sheet.onCancel = [self, fileId] {
    if (!self) return;
    const Json query{{"filters", Json::array()},     {"channel_page", false},        {"page_title", "فایل های مرتبط"},
                     {"remove_when_delete", true},   {"is_search", false},           {"is_filtered", false},
                     {"can_set_archive_date", false}, {"lottie_animation", ""},      {"requires_access_check", true},
                     {"match_file_id", fileId}};
    Utility::pushPage(self, QStringLiteral("file_list"), {{QStringLiteral("query"), QString::fromStdString(query.dump())}});
  };
  sheet.onThird = [self] {
    if (self) self->_bloc->add(FileInsertedInteractedEvent{});
  };
  sheet.show(this);
}

}  // namespace app

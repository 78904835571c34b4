#pragma once

// The steps of an agent's working day in the demo world, each a function that answers whether it
// got through (a failure is reported where it happened), so that a road is a list of them:
// a binder opened from its shelf, its files paged in details with every card drawn, the
// advertisement menu of the shown file, its printed sheet saved as a PDF (and where, said), the
// files workbook exported from the settings, a conversation of two people with each on its side,
// the channel's title edited from its page, a new file
// typed and kept from Escape; a file edited from its details, its pictures rearranged in the
// edit form.

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QSet>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include <qcoro/qcorotask.h>

#include "app/app/bootstrap.h"
#include "app/navigation/router.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/channel/view/channel_page.h"
#include "app/chat/chat_list_page.h"
#include "app/chat/message_list_page.h"
#include "app/common/chat/chat_bubble_factory.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/widget/simple_menu_widget.h"
#include "app/common/util/file_util.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_text_field.h"
#include "app/common/widget/upload_image_view.h"
#include "app/file/create/file_media_view.h"
#include "app/file/create/file_page.h"
#include "app/file/create/file_sections.h"
#include "app/file/create/form_input_view.h"
#include "app/file/details/file_details_form.h"
#include "app/file/details/file_details_page.h"
#include "app/file/list/model/file_list_open_model.h"
#include "app/file/list/widget/file_widget.h"
#include "app/file/print/print_page.h"
#include "app/folvan/folvan_item.h"
#include "app/folvan/folvan_page.h"
#include "app/main/main_view.h"
#include "app/media/media_full_screen_page.h"
#include "app/settings/main/settings_page.h"
#include "e2e_harness.h"
#include "file_values_road.h"
#include "folvan_road.h"
#include "new_file_road.h"
#include "testsupport/pointer_click.h"
#include "local_database/models/filter/filter_model.h"
#include "repository/application_repository.h"
#include "repository/channel_repository.h"

#include <gtest/gtest.h>

namespace e2e {

// Whether a card of the pager shows its file: its header and form shown and sized, the form's
// rows shown and as wide as the card, and, in the picture of the card below its header, more
// than the few colours of an empty card's ground (the text of the rows brings many).
inline bool cardDrawn(app::FileDetailsCard* card, QString* why) {
  const auto fail = [why](const QString& what) {
    if (why) *why = what;
    return false;
  };
  if (!card->isVisible()) return fail(QStringLiteral("the card is hidden"));
  if (!card->header() || !card->header()->isVisible() || card->header()->height() < 40)
    return fail(QStringLiteral("no header"));
  app::FileDetailsForm* form = card->form();
  if (!form || !form->isVisible() || form->height() < 100) return fail(QStringLiteral("no form"));
  const QList<QWidget*> rows = form->rows();
  if (rows.size() < 2) return fail(QStringLiteral("%1 rows").arg(rows.size()));
  for (QWidget* row : rows)
    if (!row->isVisible() || row->width() < card->width() / 2 || row->height() < 20)
      return fail(QStringLiteral("row %1 hidden or unsized").arg(row->objectName()));
  const QImage picture = card->grab().toImage();
  QSet<QRgb> colours;
  for (int y = card->header()->height() + 4; y < picture.height() - 20; y += 2)
    for (int x = 20; x < picture.width() - 20; x += 2) colours.insert(picture.pixel(x, y));
  if (colours.size() < 12) return fail(QStringLiteral("a blank picture (%1 colours)").arg(colours.size()));
  return true;
}

// From the demo manager's main screen: the shelf titled `shelf`, then its binder of that trade
// and property type (with 0 and 0, the binder of a trade that holds the most files); the
// binder's file list once it shows a file.
inline bool openBinder(E2eApp& app, const QString& shelf, std::int64_t trade = 0, std::int64_t property = 0) {
  app::FolvanPage* binders = openShelf(app, shelf);
  if (!binders) {
    ADD_FAILURE() << "the shelf " << shelf.toStdString() << " did not open";
    return false;
  }
  app::FolvanItem* tile = nullptr;
  for (app::FolvanItem* t : binders->tiles()) {
    const localdb::Folvan& f = t->model().folvan;
    if (!t->isVisible() || f.tradeType <= 0) continue;
    if (trade || property) {
      if (f.tradeType == trade && f.propertyType == property) tile = t;
    } else if (!tile || f.count > tile->model().folvan.count) {
      tile = t;
    }
  }
  if (!tile) {
    ADD_FAILURE() << "no binder " << trade << "/" << property << " on the shelf";
    return false;
  }
  QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
  const bool listed = app.waitFor(
      [&] {
        for (auto* w : app.window().findChildren<app::FileWidget*>())
          if (w->isVisible()) return true;
        return false;
      },
      15000);
  if (!listed) ADD_FAILURE() << "the binder's list showed no file";
  return listed;
}

// The shown details page once its files are read and its cards made.
inline app::FileDetailsPage* shownDetails(E2eApp& app) {
  app::FileDetailsPage* page = nullptr;
  app.waitFor(
      [&] {
        page = app.find<app::FileDetailsPage>(QStringLiteral("page_file_details"));
        return page && page->bloc().state().status == app::FileDetailsStatus::normal &&
               !page->pager()->cards().isEmpty();
      },
      15000);
  return page;
}

// A click on the first file of the shown list; its details page.
inline app::FileDetailsPage* openFirstFile(E2eApp& app) {
  app::FileWidget* first = nullptr;
  for (auto* w : app.window().findChildren<app::FileWidget*>())
    if (w->isVisible() && !first) first = w;
  if (!first) {
    ADD_FAILURE() << "no file shown";
    return nullptr;
  }
  QTest::mouseClick(first, Qt::LeftButton);
  app::FileDetailsPage* page = shownDetails(app);
  if (!page) ADD_FAILURE() << "the file's details did not open";
  return page;
}

// Every card the pager holds now is drawn (see cardDrawn).
inline bool everyCardDrawn(E2eApp& app, app::FileDetailsPager* pager) {
  QString why;
  app::FileDetailsCard* blank = nullptr;
  const bool drawn = app.waitFor([&] {
    QApplication::processEvents();
    for (app::FileDetailsCard* card : pager->cards())
      if (!cardDrawn(card, &why)) {
        blank = card;
        return false;
      }
    return true;
  });
  if (!drawn)
    ADD_FAILURE() << "the card of file " << (blank ? blank->file().file()->autoCode : 0) << " at "
                  << (blank ? blank->index() : -1) << ": " << why.toStdString();
  return drawn;
}

// `count` files onwards with the Left key, every card drawn at every rest, the first one too.
inline bool pageThroughDrawn(E2eApp& app, app::FileDetailsPage* page, int count) {
  app::FileDetailsPager* pager = page->pager();
  if (!everyCardDrawn(app, pager)) return false;
  const int files = int(page->bloc().state().files.size());
  const int first = page->bloc().state().currentIndex;
  if (first + count >= files) {
    ADD_FAILURE() << "only " << files << " files to page through from " << first;
    return false;
  }
  for (int step = 1; step <= count; ++step) {
    QTest::keyClick(pager, Qt::Key_Left);
    if (!app.waitFor([&] { return !pager->moving() && page->bloc().state().currentIndex == first + step; })) {
      ADD_FAILURE() << "Left did not bring file " << first + step;
      return false;
    }
    if (!everyCardDrawn(app, pager)) {
      ADD_FAILURE() << "after " << step << " presses of Left";
      return false;
    }
  }
  return true;
}

// The shown card's megaphone clicked as a mouse clicks it; the advertisement menu with its two
// entries ("آگهی عمومی", "آگهی خصوصی") open, then closed again.
inline bool advertisementMenuOpens(E2eApp& app, app::FileDetailsPage* page) {
  app::FileDetailsCard* card = page->pager()->cardAt(page->bloc().state().currentIndex);
  QWidget* icon = card ? card->findChild<QWidget*>(QStringLiteral("detailsAdIcon")) : nullptr;
  if (!icon || !icon->isVisible()) {
    ADD_FAILURE() << "the shown card has no megaphone";
    return false;
  }
  QTest::mouseClick(icon, Qt::LeftButton, {}, icon->rect().center());
  QStringList titles;
  const bool opened = app.waitFor([&] {
    app::ModalRoute* route = app::ModalRoute::top();
    titles.clear();
    if (route)
      for (auto* row : route->findChildren<app::SimpleMenuWidget*>()) titles << row->model().title;
    return titles == QStringList{QStringLiteral("آگهی عمومی"), QStringLiteral("آگهی خصوصی")};
  });
  if (!opened) {
    ADD_FAILURE() << "the megaphone opened no advertisement menu (" << titles.join(',').toStdString() << ")";
    return false;
  }
  app.shot(QStringLiteral("working_day_advertisement"));
  app::ModalRoute::top()->pop();
  return app.waitFor([] { return app::ModalRoute::top() == nullptr; });
}

// The shown file's printed sheet, saved as a user saves it: the print button of the details'
// bottom bar, then the print page's "ذخیره PDF", whose save dialog is expected to propose
// "file_<code>.pdf" in `documents` and is answered with its "ذخیره". The path of the saved
// sheet, back on the details page; empty after a test failure.
inline QString saveShownFilesSheet(E2eApp& app, app::FileDetailsPage* details, const QString& documents) {
  const auto& state = details->bloc().state();
  const QString proposed = QStringLiteral("file_%1.pdf").arg(state.files.at(std::size_t(state.currentIndex)).file()->autoCode);
  if (!app.click(QStringLiteral("detailsBottom5"))) {
    ADD_FAILURE() << "the details show no print button";
    return {};
  }
  app::PrintPage* page = nullptr;
  if (!app.waitFor(
          [&] {
            page = app.find<app::PrintPage>(QStringLiteral("page_print"));
            return page && page->bloc().state().status == app::PrintStatus::normal;
          },
          15000)) {
    ADD_FAILURE() << "the print page did not show the file";
    return {};
  }
  EXPECT_TRUE(page->bloc().state().price) << "amounts are printed unless switched off";
  app.shot(QStringLiteral("working_day_print"));

  // The save dialog runs its own loop inside the click: a watcher answers it from there.
  bool seen = false;
  QString folder;
  QString name;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || seen) return;
    seen = true;
    folder = dialog->directory().absolutePath();
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name = edit->text();
    QAbstractButton* save = nullptr;
    if (auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
      for (QAbstractButton* b : buttons->buttons())
        if (b->text() == QStringLiteral("ذخیره")) save = b;
    if (save && save->isEnabled()) {
      QTest::mouseClick(save, Qt::LeftButton);
    } else {
      ADD_FAILURE() << "the save dialog has no \"ذخیره\" to press";
      dialog->reject();
    }
  });
  watch.start(10);
  const bool clicked = app.click(QStringLiteral("printShare"));
  watch.stop();
  // The dialog was a window of its own: with no window manager to hand the activation back, the
  // program's window gets it as a user's click into it would give it.
  app.window().activateWindow();
  if (!QTest::qWaitForWindowActive(&app.window())) ADD_FAILURE() << "the program's window did not come back to the front";
  if (!clicked || !seen) {
    ADD_FAILURE() << "the print page's save button opened no save dialog";
    return {};
  }
  EXPECT_EQ(name, proposed) << "the sheet is offered under its file's code";
  EXPECT_EQ(QDir(folder).canonicalPath(), QDir(documents).canonicalPath()) << "the dialog starts in the user's documents";
  const QString path = QDir(documents).filePath(proposed);
  if (!QFileInfo::exists(path)) {
    ADD_FAILURE() << "nothing saved at " << path.toStdString();
    return {};
  }
  // The user is told where it went, as the exports tell.
  const bool told = app.waitFor([&] {
    for (QWidget* toast : app.window().findChildren<QWidget*>(QStringLiteral("toast")))
      if (toast->accessibleName() == app::FileUtil::savedAtText(path)) return true;
    return false;
  }, 5000);
  if (!told) {
    ADD_FAILURE() << "no message says where the sheet was saved";
    return {};
  }
  app.shot(QStringLiteral("working_day_print_saved"));
  app::Router::of(page)->pop();
  if (!app.waitFor([&] { return app.find<app::FileDetailsPage>(QStringLiteral("page_file_details")) == details; })) {
    ADD_FAILURE() << "the print page did not go back to the details";
    return {};
  }
  return path;
}

// The files workbook exported as a user exports it: back on the main screen, the avatar opens the
// drawer, its "تنظیمات" the settings, whose "خروجی اکسل" row opens the spreadsheet dialog, and
// its files export runs (see exportFilesWorkbook). The workbook's path, the dialog and the
// settings closed again; empty after a test failure.
inline QString exportWorkbookFromTheSettings(E2eApp& app, const QString& documents) {
  app::Router* desktop = app::WindowManagerTaskbar::instance().desktop()->router();
  while (desktop->depth() > 1) desktop->pop();
  app::Main* main = nullptr;
  if (!app.waitFor([&] { return (main = app.find<app::Main>(QStringLiteral("page_main"))) != nullptr && main->isVisible(); })) {
    ADD_FAILURE() << "the main screen did not come back";
    return {};
  }
  if (!app.click(QStringLiteral("mainAvatar")) ||
      !app.waitFor([&] { return app.find(QStringLiteral("mainDrawerItem_8")) != nullptr; }) ||
      !app.click(QStringLiteral("mainDrawerItem_8"))) {
    ADD_FAILURE() << "the drawer offers no settings";
    return {};
  }
  const QString row = app::SettingsView::rowName(7);
  if (!app.waitFor([&] { return app.find(row) != nullptr; }, 10000) || !app.click(row)) {
    ADD_FAILURE() << "the settings show no spreadsheet export";
    return {};
  }
  const QString book = exportFilesWorkbook(app, documents);
  app.shot(QStringLiteral("working_day_export"));
  if (app::ModalRoute* route = app::ModalRoute::top()) route->pop();
  app.waitFor([] { return app::ModalRoute::top() == nullptr; });
  while (desktop->depth() > 1) desktop->pop();
  return book;
}

// A conversation of the demo opened as a user opens it: back on the main screen, the bar's
// "پیام ها" lists the conversations, and the one named `name` opens. Its messages come from two
// people at least: the user's own stand on the right, each other writer's on the left under
// their name with their picture beside the run. The conversations page is closed again; false
// after a test failure.
inline bool conversationOnTwoSides(E2eApp& app, const QString& name) {
  app::Router* desktop = app::WindowManagerTaskbar::instance().desktop()->router();
  while (desktop->depth() > 1) desktop->pop();
  if (!app.waitFor([&] { return app.find(QStringLiteral("mainBarSlot_0")) != nullptr; }) ||
      !app.click(QStringLiteral("mainBarSlot_0"))) {
    ADD_FAILURE() << "the main screen offers no conversations";
    return false;
  }
  app::ChatListItem* entry = nullptr;
  const bool listed = app.waitFor(
      [&] {
        for (auto* item : app.window().findChildren<app::ChatListItem*>())
          if (item->isVisible() && QString::fromStdString(item->chat().name.value_or(std::string())) == name) entry = item;
        return entry != nullptr;
      },
      10000);
  if (!listed) {
    ADD_FAILURE() << "no conversation " << name.toStdString() << " listed";
    return false;
  }
  QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
  app::MessageListPage* page = nullptr;
  if (!app.waitFor([&] {
        page = app.find<app::MessageListPage>(QStringLiteral("page_message_list"));
        return page && page->bloc().runningHandlers() == 0 && !page->bloc().state().messages.empty();
      }, 10000)) {
    ADD_FAILURE() << "the conversation showed no message";
    return false;
  }
  const auto& messages = page->bloc().state().messages;
  const std::string me = page->bloc().state().chatUser ? page->bloc().state().chatUser->id : std::string();
  QSet<QString> writers;
  for (const app::ChatMessage& m : messages) writers << QString::fromStdString(m.author.id);
  if (writers.size() < 2 || !writers.contains(QString::fromStdString(me))) {
    ADD_FAILURE() << "the road needs a conversation with the user's messages and another's";
    return false;
  }
  std::vector<app::ChatBubbleRow*> rows;
  app.waitFor([&] {
    rows.clear();
    for (auto* row : page->findChildren<app::ChatBubbleRow*>())
      if (row->isVisible() && row->card()->width() > 0) rows.push_back(row);
    return rows.size() >= messages.size();
  });
  app.shot(QStringLiteral("working_day_conversation"));
  bool ours = false, theirs = false, good = true;
  const int middle = page->width() / 2;
  for (app::ChatBubbleRow* row : rows) {
    const int centre = row->card()->mapTo(page, row->card()->rect().center()).x();
    const bool mine = row->message().author.id == me;
    if (mine != (centre > middle)) {
      ADD_FAILURE() << "message " << row->message().id << (mine ? " of ours" : " of another") << " stands on the wrong side";
      good = false;
    }
    if (!mine && row->message().author.firstName.empty()) {
      ADD_FAILURE() << "message " << row->message().id << " has no writer's name";
      good = false;
    }
    (mine ? ours : theirs) = true;
  }
  bool pictured = false;
  for (app::ChatBubbleRow* row : rows)
    if (row->message().author.id != me && row->avatar() && row->avatar()->isVisible())
      pictured |= row->avatar()->mapTo(page, row->avatar()->rect().center()).x() < middle;
  if (!ours || !theirs || !pictured) {
    ADD_FAILURE() << "ours " << ours << ", another's " << theirs << ", its writer's picture " << pictured;
    good = false;
  }
  while (desktop->depth() > 1) desktop->pop();
  return good;
}

// The manager's channel page, opened as the drawer's "کانال من" opens it once the channel is
// made: its pencil opens the channel's own page, where the title is typed anew and "ویرایش"
// pressed; back on the channel page its bar shows the new title at once. Whether it did.
inline bool channelEditedFromItsPage(E2eApp& app, const QString& title) {
  repository::ApplicationRepository* root = app::rootRepository();
  if (!root) return false;
  if (!root->channelModel() &&
      !QCoro::waitFor(root->channelRepository().saveChannel("", std::nullopt, "", "kiani_estate", "املاک کیانی"))) {
    ADD_FAILURE() << "the manager's channel was not made";
    return false;
  }
  // On the desktop, in front of the windows the day opened before.
  app::WindowManagerTaskbar::instance().activateWindow(QStringLiteral("desktop"));
  app::Router* desktop = app::WindowManagerTaskbar::instance().desktop()->router();
  while (desktop->depth() > 1) desktop->pop();
  app::FileListOpenModel model;
  model.filters = {localdb::FilterModel("channel", localdb::FilterValueModel("true"))};
  model.channelPage = true;
  model.pageTitle = "آگهی های کانال";
  model.removeWhenDelete = true;
  desktop->pushNamed(QStringLiteral("file_list"), {{QStringLiteral("query"), model.toJsonText()}});
  QLabel* shown = nullptr;
  if (!app.waitFor([&] { return (shown = app.find<QLabel>(QStringLiteral("fileListChannelTitle"))) && shown->isVisible(); }, 10000) ||
      !app.click(QStringLiteral("fileListChannelEdit"))) {
    ADD_FAILURE() << "the channel page offers no edit";
    return false;
  }
  app::ChannelPage* page = nullptr;
  auto* field = static_cast<app::FTextField*>(nullptr);
  if (!app.waitFor([&] {
        page = app.find<app::ChannelPage>(QStringLiteral("page_channel"));
        field = page && page->bloc().state().status == app::ChannelStatus::normal
                    ? app.find<app::FTextField>(QLatin1String(app::ChannelPage::titleName))
                    : nullptr;
        return field && field->isVisible();
      }, 10000)) {
    ADD_FAILURE() << "the channel's own page did not open";
    return false;
  }
  field->editor()->setFocus();
  QTest::keyClick(field->editor(), Qt::Key_A, Qt::ControlModifier);
  for (const QChar c : title) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field->editor(), &press);
  }
  if (!app.click(QLatin1String(app::ChannelPage::editName)) ||
      !app.waitFor([&] { return app.find(QStringLiteral("page_channel")) == nullptr; }, 10000)) {
    ADD_FAILURE() << "the edit did not go through";
    return false;
  }
  if (!app.waitFor([&] { return shown && shown->isVisible() && shown->text() == title; }, 5000)) {
    ADD_FAILURE() << "the channel page shows \"" << (shown ? shown->text() : QString()).toStdString() << "\", not the new title";
    return false;
  }
  // The picture once the edit's notice has slid away from over the bar.
  app.waitFor([&] {
    for (QWidget* toast : app.window().findChildren<QWidget*>(QStringLiteral("toast")))
      if (toast->isVisible()) return false;
    return true;
  }, 8000);
  app.shot(QStringLiteral("working_day_channel"));
  while (desktop->depth() > 1) desktop->pop();
  return true;
}

// Escape pressed as a user presses it: on the focused control, from where the program's key
// handler takes an unused Escape.
inline void pressEscape() {
  QWidget* target = QApplication::focusWidget();
  if (!target) target = QApplication::activeWindow();
  if (target) QTest::keyClick(target, Qt::Key_Escape);
}

// The shown card of the details page.
inline app::FileDetailsCard* shownCard(app::FileDetailsPage* page) {
  return page->pager()->cardAt(page->bloc().state().currentIndex);
}

// Whether the shown card's rows read `value` under `title`.
inline bool cardReads(app::FileDetailsPage* page, const QString& title, const QString& value) {
  app::FileDetailsCard* card = shownCard(page);
  if (!card || !card->form()) return false;
  for (QWidget* row : card->form()->rows())
    if (row->objectName() == QLatin1String("detailsInputRow") &&
        row->accessibleName().split(QLatin1Char('\n')).contains(title + QStringLiteral(": ") + value))
      return true;
  return false;
}

// Left pressed on the details until the shown file is one `wanted` takes (neither a draft nor
// binned); whether one came.
inline bool pageToAFile(E2eApp& app, app::FileDetailsPage* page, const std::function<bool(const localdb::File&)>& wanted) {
  app::FileDetailsPager* pager = page->pager();
  for (int step = 0; step < 40; ++step) {
    const auto& s = page->bloc().state();
    const localdb::File& f = *s.files.at(std::size_t(s.currentIndex)).file();
    if (wanted(f) && !f.draft && !f.recycleBin) return true;
    const int before = s.currentIndex;
    QTest::keyClick(pager, Qt::Key_Left);
    if (!app.waitFor([&] { return !pager->moving() && page->bloc().state().currentIndex == before + 1; })) break;
  }
  return false;
}

// Left pressed on the details until the shown file has a picture; whether one came.
inline bool pageToAFileWithAPicture(E2eApp& app, app::FileDetailsPage* page) {
  if (pageToAFile(app, page, [](const localdb::File& f) { return f.documents && !f.documents->empty(); })) return true;
  const auto& s = page->bloc().state();
  int withPictures = 0;
  for (const auto& f : s.files) withPictures += f.file()->documents && !f.file()->documents->empty();
  ADD_FAILURE() << "no file with a picture among the binder's files (" << s.files.size() << " files, " << withPictures
                << " with pictures, at " << s.currentIndex << ", of type " << s.files.front().file()->propertyType << ")";
  return false;
}

// The edit form of the shown file, opened by the bottom bar's pencil.
inline app::FilePage* openEditFromDetails(E2eApp& app, app::FileDetailsPage* page) {
  QWidget* pencil = page->findChild<QWidget*>(QStringLiteral("detailsBottom0"));
  if (!pencil || !pencil->isVisible()) {
    ADD_FAILURE() << "the details show no pencil";
    return nullptr;
  }
  testsupport::clickThroughTheWindow(pencil);
  app::FilePage* editor = nullptr;
  if (!app.waitFor([&] {
        editor = app.find<app::FilePage>(QStringLiteral("page_file"));
        return editor && editor->bloc().state().status != app::FileStatus::open && !editor->cards().isEmpty();
      }, 10000)) {
    ADD_FAILURE() << "the pencil opened no edit form";
    return nullptr;
  }
  return editor;
}

// `value` chosen for the editor's input of group.key as a user chooses it: a click on the input
// opens its list of options, a click on the option's row.
inline bool chooseOption(E2eApp& app, const QString& group, const QString& key, const QString& value) {
  app::FormInputView* input = nullptr;
  const QString name = QStringLiteral("formInput_%1_%2").arg(group, key);
  if (!app.waitFor([&] { return (input = app.find<app::FormInputView>(name)) != nullptr; })) {
    ADD_FAILURE() << "the form has no " << name.toStdString();
    return false;
  }
  testsupport::clickThroughTheWindow(input->field()->lineEdit());
  QListWidget* options = nullptr;
  if (!app.waitFor([&] { return (options = app.find<QListWidget>(QStringLiteral("formOptions"))) != nullptr; })) {
    ADD_FAILURE() << "a click on " << name.toStdString() << " opened no options";
    return false;
  }
  QListWidgetItem* row = nullptr;
  for (int i = 0; i < options->count(); ++i)
    if (options->item(i)->data(Qt::UserRole).toString() == value) row = options->item(i);
  if (!row) {
    ADD_FAILURE() << name.toStdString() << " offers no " << value.toStdString();
    return false;
  }
  options->scrollToItem(row);
  QApplication::processEvents();
  QTest::mouseClick(options->viewport(), Qt::LeftButton, {}, options->visualItemRect(row).center());
  if (!app.waitFor([&] { return app.find<QListWidget>(QStringLiteral("formOptions")) == nullptr; })) {
    ADD_FAILURE() << "the options of " << name.toStdString() << " stayed open";
    return false;
  }
  return true;
}

// The pictures of the file in the edit form: one more picked through the form's own picker and
// uploaded to the server, then made the cover through the menu a click on its tile opens, and
// the picture it had removed through the menu a right click opens. The new picture's address;
// empty after a test failure.
inline QString rearrangePictures(E2eApp& app, app::FilePage* editor) {
  const auto media = editor->bloc().state().media;
  if (!media || media->empty()) {
    ADD_FAILURE() << "the edit form shows none of the file's pictures";
    return {};
  }
  const std::shared_ptr<app::MediaModel> old = media->front();
  QTemporaryDir dir;
  QImage picture(320, 240, QImage::Format_RGB32);
  picture.fill(Qt::darkMagenta);
  if (!picture.save(dir.filePath(QStringLiteral("hall.png")))) {
    ADD_FAILURE() << "no picture to pick";
    return {};
  }
  auto* pick = app.find<app::FButton>(QStringLiteral("fileMediaButton"));
  auto* button = pick ? dynamic_cast<app::FileMediaButton*>(pick->parentWidget()) : nullptr;
  if (!button) {
    ADD_FAILURE() << "the edit form has no media button";
    return {};
  }
  QTest::mouseClick(button->button(), Qt::LeftButton);
  if (!app.waitFor([&] { return button->picker() != nullptr; })) {
    ADD_FAILURE() << "the media button opened no picker";
    return {};
  }
  button->picker()->setDirectory(dir.path());
  button->picker()->selectFile(QStringLiteral("hall.png"));
  static_cast<QDialog*>(button->picker())->accept();
  if (media->size() != 2) {
    ADD_FAILURE() << "the picked picture was not added";
    return {};
  }
  const std::shared_ptr<app::MediaModel> added = media->back();
  if (!app.waitFor([&] { return !editor->bloc().state().loading && added->url.has_value(); }, 20000)) {
    ADD_FAILURE() << "the picked picture was not uploaded";
    return {};
  }
  app::FileMediaView* view = app.find<app::FileMediaView>(QStringLiteral("fileMedia"));
  const auto menuEntry = [&](const QString& entry) -> QWidget* {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String("fileMediaMenu") && w->isVisible())
        return w->findChild<QWidget*>(QStringLiteral("fileMediaMenu_") + entry);
    return nullptr;
  };
  QWidget* entry = nullptr;
  testsupport::clickThroughTheWindow(view->tileOf(added.get()));
  if (!app.waitFor([&] { return (entry = menuEntry(QStringLiteral("cover"))) != nullptr; })) {
    ADD_FAILURE() << "a click on the new picture opened no menu";
    return {};
  }
  app.shot(QStringLiteral("working_day_picture_menu"));
  QTest::mouseClick(entry, Qt::LeftButton);
  if (editor->bloc().state().fileModel->file()->cover != added->url->toStdString()) {
    ADD_FAILURE() << "\"کاور\" did not make the new picture the cover";
    return {};
  }
  testsupport::clickThroughTheWindow(view->tileOf(old.get()), Qt::RightButton);
  if (!app.waitFor([&] { return (entry = menuEntry(QStringLiteral("remove"))) != nullptr; })) {
    ADD_FAILURE() << "a right click on the old picture opened no menu";
    return {};
  }
  QTest::mouseClick(entry, Qt::LeftButton);
  if (!app.waitFor([&] { return app.find(app::ConfirmBottomSheet::sheetName) != nullptr; }) ||
      !app.click(app::ConfirmBottomSheet::confirmName)) {
    ADD_FAILURE() << "\"حذف\" asked nothing";
    return {};
  }
  if (media->size() != 1 || media->front() != added) {
    ADD_FAILURE() << "the old picture was not removed";
    return {};
  }
  return *added->url;
}

// The edit form saved with "ثبت"; back on `details` once the server took it.
inline bool saveEditBackToDetails(E2eApp& app, app::FilePage* editor, app::FileDetailsPage* details) {
  QPointer<app::FilePage> alive = editor;
  if (!app.click(QStringLiteral("fileSubmit"))) {
    ADD_FAILURE() << "the edit form has no \"ثبت\"";
    return false;
  }
  if (!app.waitFor([&] { return (!alive || !alive->isVisible()) && details->isVisible(); }, 15000)) {
    ADD_FAILURE() << "the saved edit did not go back to the details";
    return false;
  }
  return true;
}

}  // namespace e2e

#pragma once

// The steps of an agent's working day in the demo world, each a function that answers whether it
// got through (a failure is reported where it happened), so that a road is a list of them:
// a binder opened from its shelf, its files paged in details with every card drawn, the
// advertisement menu of the shown file, a new file typed and kept from Escape.

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSet>
#include <QTest>

#include "app/navigation/router.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/widget/simple_menu_widget.h"
#include "app/file/create/file_page.h"
#include "app/file/create/form_input_view.h"
#include "app/file/details/file_details_form.h"
#include "app/file/details/file_details_page.h"
#include "app/file/list/widget/file_widget.h"
#include "app/folvan/folvan_item.h"
#include "app/folvan/folvan_page.h"
#include "e2e_harness.h"
#include "folvan_road.h"
#include "new_file_road.h"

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

// Escape pressed as a user presses it: on the focused control, from where the program's key
// handler takes an unused Escape.
inline void pressEscape() {
  QWidget* target = QApplication::focusWidget();
  if (!target) target = QApplication::activeWindow();
  if (target) QTest::keyClick(target, Qt::Key_Escape);
}

}  // namespace e2e

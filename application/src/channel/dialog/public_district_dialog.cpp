/*
 * Lets the user pick a public district of a city, narrow the list by typing, or add a district
 * under the typed title. The list comes from the caller or, if that is empty, from one request
 * started by the first build. A tap on a row closes the dialog and reports the district through
 * onPicked; a newly created one is reported through onCreated. The builder lambda draws the body
 * from the shared State, and a rebuild redraws it after a change of mode or loading, while typing
 * refills only the rows.
 */
#include "app/channel/dialog/public_district_dialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include "app/common/dialog/base_dialog.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/circular_loading.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_search_bar.h"
#include "app/common/widget/simple_menu_widget.h"
#include "local_database/util/util.h"
#include "repository/application_repository.h"
#include "repository/public_district_repository.h"

namespace app {

struct PublicDistrictDialog::State {
  repository::ApplicationRepository* repository = nullptr;
  // The whole list, which each search starts from; `showDistricts` is the part now drawn.
  std::vector<api::PublicDistrict> districts;
  Callback onPicked;
  Callback onCreated;
  std::vector<api::PublicDistrict> showDistricts;
  QString cityId;
  // In this mode the search text doubles as the title of the new district and the plus button
  // becomes a check mark.
  bool adding = false;
  // Covers both requests, the list and the creation. While it is set the spinner replaces the rows
  // and createDistrict() refuses to start.
  bool loading = false;
  // Set when loading is first attempted, not when it succeeds, so the rebuilds that follow do not
  // ask again for a list that came back empty.
  bool loadedOnce = false;
  QString search;
  bool searchFocused = false;
  // The rows' container of the body on screen, refilled at each change of the search text so
  // that the search field keeps its focus.
  QPointer<QWidget> rows;
};

// The callbacks come in the order created, picked, and both have the same type, so a swap at the
// call would go unnoticed by the compiler.
PublicDistrictDialog::PublicDistrictDialog(repository::ApplicationRepository& repository, QString cityId,
                                           std::vector<api::PublicDistrict> districts, Callback onCreated,
                                           Callback onPicked)
    : state_(std::make_shared<State>()) {
  state_->repository = &repository;
  // The copy has to come before the move on the next line, which leaves the parameter without its
  // contents.
  state_->showDistricts = districts;
  state_->districts = std::move(districts);
  state_->cityId = std::move(cityId);
  state_->onCreated = std::move(onCreated);
  state_->onPicked = std::move(onPicked);
}

// Matches anywhere in the title, ignoring case, and keeps the order of the list. A wanted text of
// "par" keeps "Central Park" and drops "North End"; an empty one keeps the whole list, as each
// title contains it.
std::vector<api::PublicDistrict> PublicDistrictDialog::narrow(const std::vector<api::PublicDistrict>& districts,
                                                              const QString& text) {
  const QString wanted = QString::fromStdString(localdb::Util::fixNumbers(text.toStdString())).toLower();
  std::vector<api::PublicDistrict> kept;
  for (const api::PublicDistrict& d : districts)
    if (QString::fromStdString(d.title).toLower().contains(wanted)) kept.push_back(d);
  return kept;
}

namespace {

using DistrictState = PublicDistrictDialog::State;

// Empties the rows' container and fills it from `showDistricts`. It does nothing while no
// container is set, which is the case during loading.
void fillDistrictRows(const std::shared_ptr<DistrictState>& state) {
  QWidget* rows = state->rows;
  if (!rows) return;
  QLayout* column = rows->layout();
  // takeAt() hands the item over to the caller, so it must be deleted here, and its widget apart
  // from it. The closing stretch is an item without a widget and goes the same way.
  while (QLayoutItem* item = column->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // The widget is deleted later by the event loop; hiding it first keeps the old row from
      // showing beside the new ones until then.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  // The builder gives the container a QVBoxLayout, which this cast relies on; addStretch() is not
  // part of QLayout.
  auto* box = static_cast<QVBoxLayout*>(column);
  for (const api::PublicDistrict& district : state->showDistricts) {
    MenuModel model(QString::fromStdString(district.title));
    auto* row = new SimpleMenuWidget(model, rows);
    row->setObjectName(QLatin1String(PublicDistrictDialog::rowName));
    // The district is captured by value, because a later search replaces the vector it came from.
    row->setTapAction([state, district, row] {
      BaseDialog::close(row);
      if (state->onPicked) state->onPicked(district);
    });
    box->addWidget(row);
    row->show();
  }
  // Takes up the height left over, so a few rows stay together at the top.
  box->addStretch(1);
}

// `host` outlives the bodies it holds; the dialog may not be on screen yet when this starts.
void loadDistricts(const std::shared_ptr<DistrictState>& state, const QPointer<QWidget>& host,
                   const std::function<void()>& rebuild) {
  state->loadedOnce = true;
  // Without a city there is no list to ask for.
  if (state->cityId.isEmpty()) return;
  // Set while the first build is still running, before it chooses between spinner and rows, so
  // that first body already shows the spinner.
  state->loading = true;
  auto task = state->repository->publicDistrictRepository().getDistricts(state->cityId.toStdString());
  QCoro::connect(std::move(task), QCoreApplication::instance(),
                 [state, host, rebuild](const std::vector<api::PublicDistrict>& received) {
                   // Loading starts only with an empty list, and narrowing an empty list yields
                   // nothing, so both vectors are empty here. After 12 districts arrive each holds
                   // the same 12.
                   state->districts.insert(state->districts.end(), received.begin(), received.end());
                   state->showDistricts.insert(state->showDistricts.end(), state->districts.begin(),
                                               state->districts.end());
                   state->loading = false;
                   state->adding = false;
                   // The route is looked up when the answer arrives and not when the request
                   // starts, since at the start the host may not belong to a route yet.
                   const ModalRoute* route = host ? ModalRoute::of(host) : nullptr;
                   if (route && !route->isClosing()) rebuild();
                 });
}

// Sends the typed title as a new district of the city. The dialog closes on success; on failure it
// returns to the adding mode with the text kept, ready for another try.
void createDistrict(const std::shared_ptr<DistrictState>& state, QWidget* anchor, const std::function<void()>& rebuild) {
  const QString title = state->search.trimmed();
  // Nothing to add: no title, or no city to add it to.
  if (title.isEmpty() || state->cityId.isEmpty() || state->loading) return;
  // Taken before the rebuild below, which replaces the body that holds the anchor button.
  const QPointer<ModalRoute> route = ModalRoute::of(anchor);
  state->loading = true;
  rebuild();
  auto task = state->repository->publicDistrictRepository().createDistrict(state->cityId.toStdString(),
                                                                           title.toStdString());
  QCoro::connect(std::move(task), QCoreApplication::instance(),
                 [state, route, rebuild](const std::optional<api::PublicDistrict>& created) {
                   state->loading = false;
                   const bool open = route && !route->isClosing();
                   // The dialog is closed before the callback runs, and the callback is skipped if
                   // the user has closed the dialog in the meantime.
                   if (created && open) {
                     route->pop();
                     if (state->onCreated) state->onCreated(*created);
                     return;
                   }
                   if (open) rebuild();
                 });
}

CircleIcon* squareButton(const QString& icon, const QColor& color, const char* name, QWidget* parent) {
  auto* button = new CircleIcon(icon, 4, parent);
  button->setObjectName(QLatin1String(name));
  button->setColor(color);
  button->setIconColor(Qt::white);
  button->setIconSize(22);
  button->setCardSize(40, 40);
  return button;
}

}  // namespace

QPointer<ModalRoute> PublicDistrictDialog::show(QWidget* context) const {
  const std::shared_ptr<State> state = state_;
  DialogInfo info;
  info.width = 550;
  info.title = QStringLiteral("انتخاب محله");
  info.icon = QStringLiteral("map-marker");
  info.builder = [state](QWidget* parent, const std::function<void()>& rebuild) -> QWidget* {
    // A list given by the caller suppresses the request. `parent` is passed as the host because it
    // stays while the bodies inside it are replaced.
    if (!state->loadedOnce && state->districts.empty()) loadDistricts(state, parent, rebuild);
    auto* body = new QWidget(parent);
    // The fixed height keeps the dialog from jumping between the spinner and lists of different
    // lengths.
    body->setFixedHeight(500);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* header = new QWidget(body);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* search = new FSearchBar(QStringLiteral("جستجو"), header);
    search->setObjectName(QLatin1String(searchName));
    search->setFontSize(18);
    // The text is put back before the change action is attached, so restoring it after a rebuild
    // does not run the filter.
    search->setText(state->search);
    search->setChangeAction([state](const QString& text) {
      state->search = text;
      // Narrows the full list and not the rows on screen, so deleting a letter brings rows back.
      state->showDistricts = narrow(state->districts, text);
      fillDistrictRows(state);
    });
    row->addWidget(search, 1);
    row->addSpacing(10);
    if (state->adding) {
      CircleIcon* cancel = squareButton(QStringLiteral("close"), materialColor(MaterialSwatch::red, 500), cancelName, header);
      cancel->setTapAction([state, rebuild] {
        // Only the mode is left; the typed text stays and goes on serving as the search.
        state->adding = false;
        rebuild();
      });
      row->addWidget(cancel);
      row->addSpacing(10);
    }
    CircleIcon* add = squareButton(state->adding ? QStringLiteral("check") : QStringLiteral("plus"),
                                   materialColor(MaterialSwatch::blue, 900), addName, header);
    // The same button does two things: the first tap enters the adding mode, the next one sends
    // the title.
    add->setTapAction([state, rebuild, add] {
      if (!state->adding) {
        state->adding = true;
        rebuild();
        return;
      }
      createDistrict(state, add, rebuild);
    });
    row->addWidget(add);
    column->addWidget(header);

    if (state->loading) {
      auto* spinner = new CircularLoading(IndicatorSize::humongous, {}, 4, body);
      spinner->setObjectName(QLatin1String(loadingName));
      column->addStretch(1);
      column->addWidget(spinner, 0, Qt::AlignCenter);
      column->addStretch(1);
      // The field above stays usable during loading. With no container set, typing updates the
      // State but draws no rows.
      state->rows = nullptr;
    } else {
      auto* scroll = new QScrollArea(body);
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setWidgetResizable(true);
      scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      auto* rows = new QWidget;
      rows->setAutoFillBackground(false);
      auto* rowColumn = new QVBoxLayout(rows);
      rowColumn->setContentsMargins(0, 0, 0, 0);
      rowColumn->setSpacing(0);
      scroll->setWidget(rows);
      rows->setAutoFillBackground(false);
      scroll->viewport()->setAutoFillBackground(false);
      // Has to be set before the call below, which finds the container through the State.
      state->rows = rows;
      fillDistrictRows(state);
      column->addWidget(scroll, 1);
    }
    // In adding mode the search text is the new title: the field takes the typing.
    if (state->adding) QMetaObject::invokeMethod(search, [search] { search->setFocus(); }, Qt::QueuedConnection);
    return body;
  };
  return BaseDialog(info).show(context);
}

}  // namespace app

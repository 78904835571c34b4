/*
 * Turns the map screen's events into states: where the map centres, which files are marked around
 * a chosen point, which filters apply and what a place search found. Handlers copy the current
 * state, change the copy and emit it, while the map itself is moved directly through its
 * controller. The trade type, property type, remaining filters and last chosen point live in the
 * state, so that a change to one of them can repeat the file search with the others. Lookups over
 * the network are coroutines; numbered requests let a late city or search answer be dropped once a
 * newer one has begun.
 */
#include "app/map/map_bloc.h"

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <cmath>
#include <map>

#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/map/map_open_model.h"
#include "local_database/entities/file.h"
#include "local_database/entities/form_card.h"
#include "local_database/entities/form_input.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/file_repository.h"
#include "repository/form_repository.h"
#include "repository/map_repository.h"

namespace app {

namespace {
constexpr double kEarthRadius = 6371009;

// Gives 0 for a missing, empty or unreadable text. The whole text has to be used up: "12" gives
// 12, but "12a" stops after two of its three characters and gives 0. Numbers too large for the
// type make stoll throw and also end as 0.
std::optional<std::int64_t> codeOf(const localdb::FilterModel& filter) {
  const auto& text = filter.value().value1();
  if (!text || text->empty()) return 0;
  try {
    std::size_t used = 0;
    const long long value = std::stoll(*text, &used);
    return used == text->size() ? std::int64_t(value) : 0;
  } catch (...) {
    return 0;
  }
}

// A geocoder's coordinate text as a number; a text that is no number counts as 0.
double coordinate(const std::string& text) {
  bool ok = false;
  const double value = QString::fromStdString(text).trimmed().toDouble(&ok);
  return ok ? value : 0;
}
}  // namespace

MapBloc::MapBloc(repository::ApplicationRepository& repository) : Bloc<MapState>(MapState{}), _repository(repository) {
  // Handlers that wait return their task and take the event by value, since a reference might not
  // last until they resume. The others finish within the call and can take a reference.
  on<MapInitialEvent>([this](MapInitialEvent e) { return onInitial(std::move(e)); });
  on<MapSelectEvent>([this](const MapSelectEvent& e) { onSelected(e); });
  on<MapSelectCityEvent>([this](const MapSelectCityEvent&) { onSelectCity(); });
  on<MapCitySelectedEvent>([this](MapCitySelectedEvent e) { return onCitySelected(std::move(e)); });
  on<MapSearchEvent>([this](const MapSearchEvent&) { return onSearch(); });
  on<MapPlaceSelectedEvent>([this](const MapPlaceSelectedEvent& e) { onPlaceSelected(e); });
  on<MapFiltersChangedEvent>([this](const MapFiltersChangedEvent& e) { onFiltersChanged(e); });
  on<MapFilterRemoveEvent>([this](const MapFilterRemoveEvent& e) { onFilterRemoved(e); });
  on<MapTypeEvent>([this](const MapTypeEvent& e) { onTypeChanged(e); });
}

// Finds the point reached by going a distance in metres along a great circle at a bearing
// clockwise from north. From 0, 0 a distance of about 111,195 at bearing 90 is an angle of one
// degree, so the latitude stays 0 and the longitude becomes 1.
LatLng MapBloc::computeOffset(const LatLng& from, double distance, double bearingDegrees) {
  const double delta = distance / kEarthRadius;
  const double theta = bearingDegrees * M_PI / 180.0;
  const double phi1 = from.latitude * M_PI / 180.0;
  const double lambda1 = from.longitude * M_PI / 180.0;
  const double phi2 = std::asin(std::sin(phi1) * std::cos(delta) + std::cos(phi1) * std::sin(delta) * std::cos(theta));
  const double lambda2 =
      lambda1 + std::atan2(std::sin(theta) * std::sin(delta) * std::cos(phi1),
                           std::cos(delta) - std::sin(phi1) * std::sin(phi2));
  return {phi2 * 180.0 / M_PI, lambda2 * 180.0 / M_PI};
}

// Takes the latitudes from the points due south and north and the longitudes from those due west
// and east, so the box reaches kSearchDistance from the point on each side.
MapBloc::Box MapBloc::searchBox(const LatLng& point) {
  return {computeOffset(point, kSearchDistance, 180).latitude, computeOffset(point, kSearchDistance, 0).latitude,
          computeOffset(point, kSearchDistance, 270).longitude, computeOffset(point, kSearchDistance, 90).longitude};
}

std::vector<MapMarkerModel> MapBloc::searchFiles(const std::vector<localdb::FilterModel>& filters,
                                                 const std::optional<LatLng>& point,
                                                 std::optional<std::int64_t> propertyType,
                                                 std::optional<std::int64_t> tradeType) const {
  std::vector<MapMarkerModel> markers;
  // Before a point has been chosen there is nothing to search around, so a filter change leaves
  // the map without markers.
  if (!point) return markers;
  const Box box = searchBox(*point);
  const std::vector<localdb::File> files = _repository.fileRepository().getFilesByCoordinate(
      filters, propertyType, tradeType, box.north, box.east, box.south, box.west);
  markers.reserve(files.size());
  // A partnership's amount goes by the title its form gives it, as the details show it; one form
  // read per kind of file.
  std::map<std::pair<std::int64_t, std::int64_t>, QString> partnershipTitles;
  const auto partnershipTitle = [&](const localdb::File& file) {
    const auto kind = std::make_pair(file.tradeType, file.propertyType);
    if (const auto known = partnershipTitles.find(kind); known != partnershipTitles.end()) return known->second;
    QString title;
    for (const localdb::FormCard& card :
         repository::FormRepository(_repository.folvanDatabase()).findCards(file.tradeType, file.propertyType))
      for (const localdb::FormInput& input : card.inputs)
        if (title.isEmpty() && input.key == MapMarkerModel::partnershipAmountKey)
          title = QString::fromStdString(input.getTitle(file.tradeType));
    // An empty title is remembered too, so a form without this amount is not read again for the
    // next file of the same kind.
    return partnershipTitles[kind] = title;
  };
  for (const localdb::File& file : files) {
    // The address is shown only if there is a user and that user may see it for this very file.
    MapMarkerModel marker = MapMarkerModel::fromFile(file, state().user && state().user->canSeeFileAddress(file));
    if (MapMarkerModel::isPartnershipTrade(file.tradeType))
      if (const QString title = partnershipTitle(file); !title.isEmpty()) marker.totalTitle = title;
    markers.push_back(std::move(marker));
  }
  return markers;
}

// Sets failed only when the lookup itself gave no answer. An empty name, no hits or unusable
// coordinates also return nothing, but with failed left false. The flag is written after a wait,
// so the caller's variable has to live until the task is done.
OwnedTask<std::optional<LatLng>> MapBloc::cityLocation(std::optional<QString> name, bool* failed) {
  *failed = false;
  if (!name || name->isEmpty()) co_return std::nullopt;
  const auto answer = co_await _repository.mapRepository().searchPlaces(name->toStdString());
  if (!answer) {
    *failed = true;
    co_return std::nullopt;
  }
  if (answer->empty()) co_return std::nullopt;
  const double lat = coordinate(answer->front().lat);
  const double lng = coordinate(answer->front().lng);
  // Unreadable coordinates come back as 0, so 0, 0 is taken as no place and not as a point on the
  // map.
  if (lat == 0 && lng == 0) co_return std::nullopt;
  co_return LatLng{lat, lng};
}

OwnedTask<> MapBloc::onInitial(MapInitialEvent event) {
  const MapOpenModel model = MapOpenModel::fromJsonText(event.json);
  auto user = std::make_shared<const localdb::UserModel>(_repository.accountRepository().getCurrentUserModel());
  std::optional<QString> cityName;
  if (const auto city = user->user.city.target(); city && city->title) cityName = QString::fromStdString(*city->title);

  std::optional<LatLng> centre;
  // The centre is the first of these that exists: the place passed in, the user's stored location,
  // the user's city looked up by name, the fixed fallback. Both coordinates have to be 0 for a
  // place to count as unset.
  if (model.place && !(model.place->latitude == 0 && model.place->longitude == 0)) centre = model.place;
  if (!centre) {
    if (const auto location = user->user.location.target()) {
      const LatLng stored{location->lat.value_or(0), location->lng.value_or(0)};
      if (stored.latitude != 0 || stored.longitude != 0) centre = stored;
    }
  }
  if (!centre) {
    bool failed = false;
    centre = co_await cityLocation(cityName, &failed);
  }
  // A failed or empty lookup falls back to the fixed point, so the map always shows.
  if (!centre) centre = kFallbackCentre;

  // Read only after the lookup, so that changes made to the state meanwhile are kept.
  MapState next = state();
  next.mapController = std::make_shared<MapController>();
  next.searchController = std::make_shared<TextController>();
  next.cityName = cityName;
  next.selectable = model.selectable;
  next.place = centre;
  next.user = user;
  next.resetController = std::make_shared<MapResetSignal>();
  emitState(std::move(next));

  // The screen draws the map at zoom 14 first; it then settles one step further out.
  co_await QCoro::sleepFor(std::chrono::milliseconds(200));
  // Uses the controller from the state as it is after the pause, and checks it again for that
  // reason.
  if (state().mapController) state().mapController->move(*centre, 13);
}

void MapBloc::onSelected(const MapSelectEvent& event) {
  // When the map was opened to pick a point, the tap is handed to the opener as the result and no
  // files are searched.
  if (state().selectable) {
    MapState next = state();
    next.status = MapStatus::select;
    emitState(std::move(next));
    // The opener's routine empties the slot itself.
    if (const auto callback = pageResultCallback()) {
      // Called through a local copy, so the function survives if its slot is emptied during the
      // call.
      const auto copy = callback;
      copy(QVariant::fromValue(event.point));
    }
    return;
  }
  MapState next = state();
  next.markers = searchFiles(state().filters, event.point, state().propertyType, state().tradeType);
  next.status = MapStatus::normal;
  next.selectedLocation = event.point;
  emitState(std::move(next));
}

void MapBloc::onSelectCity() {
  MapState next = state();
  // The cities are read on first use and then kept in the state; an empty list is asked for again.
  if (next.cities.empty()) next.cities = _repository.accountRepository().getCities();
  next.status = MapStatus::selectCity;
  emitState(std::move(next));
}

OwnedTask<> MapBloc::onCitySelected(MapCitySelectedEvent event) {
  {
    MapState next = state();
    next.status = MapStatus::normal;
    next.cityName = event.name;
    emitState(std::move(next));
  }
  // If a second city is picked while the first is looked up, the number goes from 1 to 2; the
  // first answer still holds 1 and is dropped, so the map cannot jump back to it.
  const std::uint64_t seq = ++_citySeq;
  bool failed = false;
  const std::optional<LatLng> point = co_await cityLocation(event.name, &failed);
  if (seq != _citySeq) co_return;
  // A failed or empty lookup leaves the map where it is, though the new city name is already
  // shown.
  if (point && state().mapController) state().mapController->move(*point, 12);
}

OwnedTask<> MapBloc::onSearch() {
  {
    MapState next = state();
    next.status = MapStatus::searchLoading;
    emitState(std::move(next));
  }
  const QString text = state().searchController ? state().searchController->text : QString();
  const QString query = state().cityName.value_or(QString()) + QLatin1Char(' ') + text;
  const std::uint64_t seq = ++_searchSeq;
  const auto answer = co_await _repository.mapRepository().searchPlaces(query.toStdString());
  if (seq != _searchSeq) co_return;
  MapState next = state();
  next.status = MapStatus::searchResult;
  // A failed search ends as an empty result, so the screen leaves its loading status, and the
  // message below tells the two cases apart.
  next.searchResult = answer.value_or(std::vector<api::AddressModel>{});
  emitState(std::move(next));
  if (!answer) Utility::showSnack(kSearchFailed, true);
}

void MapBloc::onPlaceSelected(const MapPlaceSelectedEvent& event) {
  // A search still running is not waited for.
  ++_searchSeq;
  MapState next = state();
  next.status = MapStatus::normal;
  next.searchResult.reset();
  emitState(std::move(next));
  // An event without a point just closes the results.
  if (event.point && state().mapController) state().mapController->move(*event.point, 14);
}

void MapBloc::onFiltersChanged(const MapFiltersChangedEvent& event) {
  // The first two filters are told by their place, not by a key: first the trade type, then the
  // property type, and the rest are ordinary filters. Values "1", "3" and an area give trade type
  // 1, property type 3 and a rest holding only the area.
  std::vector<localdb::FilterModel> rest = event.filters;
  std::optional<std::int64_t> tradeType = 0;
  std::optional<std::int64_t> propertyType = 0;
  if (!rest.empty()) {
    tradeType = codeOf(rest.front());
    rest.erase(rest.begin());
  }
  if (!rest.empty()) {
    propertyType = codeOf(rest.front());
    rest.erase(rest.begin());
  }
  MapState next = state();
  next.markers = searchFiles(rest, state().selectedLocation, propertyType, tradeType);
  next.status = MapStatus::normal;
  next.tradeType = tradeType;
  next.propertyType = propertyType;
  next.filters = std::move(rest);
  emitState(std::move(next));
}

void MapBloc::onFilterRemoved(const MapFilterRemoveEvent& event) {
  MapState next = state();
  // The index counts the trade type as 0, the property type as 1 and the filters from 2 on, so
  // index 3 removes the second filter. Removing one of the first two also clears what comes after
  // it.
  if (event.index == 0) {
    next.tradeType.reset();
    next.propertyType.reset();
    next.filters.clear();
  } else if (event.index == 1) {
    next.propertyType.reset();
    next.filters.clear();
  } else if (event.index - 2 < int(next.filters.size())) {
    next.filters.erase(next.filters.begin() + (event.index - 2));
  }
  // Searches with the values in next, as state() still holds the removed filter until the emit.
  next.markers = searchFiles(next.filters, next.selectedLocation, next.propertyType, next.tradeType);
  next.status = MapStatus::normal;
  emitState(std::move(next));
}

void MapBloc::onTypeChanged(const MapTypeEvent& event) {
  MapState next = state();
  next.status = MapStatus::normal;
  next.mapType = event.type;
  emitState(std::move(next));
}

}  // namespace app

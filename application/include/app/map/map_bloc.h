#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "api/models/map.h"
#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/common/util/text_controller.h"
#include "app/map/map_controller.h"
#include "app/map/map_marker_model.h"
#include "app/map/map_types.h"
#include "local_database/entities/city.h"
#include "local_database/models/filter/filter_model.h"
#include "local_database/models/user_model.h"

namespace repository {
class ApplicationRepository;
}

namespace app {

enum class MapStatus { open, normal, select, selectCity, searchLoading, searchResult };

// The map page's state. Every emission reaches the view, also one whose fields did not change.
struct FOLVAN_APP_EXPORT MapState {
  MapStatus status = MapStatus::open;
  MapType mapType = MapType::normal;
  std::shared_ptr<MapController> mapController;
  std::shared_ptr<TextController> searchController;
  bool selectable = false;
  std::optional<QString> cityName;
  std::vector<localdb::City> cities;
  std::optional<std::vector<api::AddressModel>> searchResult;
  std::optional<LatLng> place;
  std::shared_ptr<const localdb::UserModel> user;
  std::vector<MapMarkerModel> markers;
  std::optional<std::int64_t> tradeType;
  std::optional<std::int64_t> propertyType;
  std::vector<localdb::FilterModel> filters;
  std::optional<LatLng> selectedLocation;
  std::shared_ptr<MapResetSignal> resetController;
};

struct MapInitialEvent {
  QString json;
};
struct MapSelectEvent {
  LatLng point;
};
struct MapSelectCityEvent {};
struct MapCitySelectedEvent {
  QString name;
};
struct MapSearchEvent {};
struct MapPlaceSelectedEvent {
  std::optional<LatLng> point;
};
struct MapFiltersChangedEvent {
  std::vector<localdb::FilterModel> filters;
};
struct MapFilterRemoveEvent {
  int index = 0;
};
struct MapTypeEvent {
  MapType type = MapType::normal;
};

// The map page's state holder: the centre at opening, the files around a tapped point narrowed
// by the filter page's choices, place and city lookups through the geocoder, and, in selection
// mode, the tapped point handed to the page-result callback.
class FOLVAN_APP_EXPORT MapBloc : public Bloc<MapState> {
  Q_OBJECT
 public:
  explicit MapBloc(repository::ApplicationRepository& repository);

  // The files are looked for this far from the tapped point to each side.
  static constexpr double kSearchDistance = 2000;
  // The great-circle destination on a sphere of radius 6371009 m.
  static LatLng computeOffset(const LatLng& from, double distance, double bearingDegrees);
  struct Box {
    double south = 0;
    double north = 0;
    double west = 0;
    double east = 0;
  };
  static Box searchBox(const LatLng& point);
  static constexpr LatLng kFallbackCentre{35.7219, 51.3347};
  static inline const QString kSearchFailed = QStringLiteral("جستجو انجام نشد");

  repository::ApplicationRepository& repository() const { return _repository; }

 private:
  OwnedTask<> onInitial(MapInitialEvent event);
  void onSelected(const MapSelectEvent& event);
  void onSelectCity();
  OwnedTask<> onCitySelected(MapCitySelectedEvent event);
  OwnedTask<> onSearch();
  void onPlaceSelected(const MapPlaceSelectedEvent& event);
  void onFiltersChanged(const MapFiltersChangedEvent& event);
  void onFilterRemoved(const MapFilterRemoveEvent& event);
  void onTypeChanged(const MapTypeEvent& event);

  // The city's point through the geocoder: nothing for no name or no hit; `failed` tells a
  // failed lookup from an empty one.
  OwnedTask<std::optional<LatLng>> cityLocation(std::optional<QString> name, bool* failed);
  std::vector<MapMarkerModel> searchFiles(const std::vector<localdb::FilterModel>& filters,
                                          const std::optional<LatLng>& point, std::optional<std::int64_t> propertyType,
                                          std::optional<std::int64_t> tradeType) const;

  repository::ApplicationRepository& _repository;
  // Newer asks win: an answer older than the last one asked is dropped.
  std::uint64_t _searchSeq = 0;
  std::uint64_t _citySeq = 0;
};

}  // namespace app

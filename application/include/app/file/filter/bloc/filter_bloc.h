#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/file/filter/bloc/filter_state.h"
#include "repository/form_repository.h"

namespace repository {
class ApplicationRepository;
}

namespace app {

// The filter editor's state holder: loads the form cards of the chosen trade and property
// types, the user's districts and tags, and turns every choice on the page into the list of
// conditions that saving hands on. It never reports to the user and keeps its state when a
// query cannot be read.
class FOLVAN_APP_EXPORT FilterBloc : public Bloc<FilterState> {
 public:
  explicit FilterBloc(repository::ApplicationRepository& repository);

  repository::ApplicationRepository& repository() const { return repository_; }

  // The name of a property type code; empty for any other code.
  static QString propertyName(std::int64_t code);
  // The value of a district condition: each district's server id, or its local id when it has
  // none, joined by "#,#,#,#"; districts with neither are left out.
  static std::string districtIds(const std::vector<localdb::District>& districts);
  // The non-empty titles joined by " , ".
  static std::string districtTitles(const std::vector<localdb::District>& districts);

  static constexpr const char* kDistrictSeparator = "#,#,#,#";
  static const QString kChooseTrade;

 private:
  void onInitial(const FilterInitialEvent& event);
  void onSelectTrade();
  void onTradeSelected(const FilterTradeTypeChangedEvent& event);
  void onSelectProperty();
  void onPropertySelected(const FilterPropertyTypeChangedEvent& event);
  void onInputChanged(const FilterInputChangedEvent& event);
  void onToggleChanged(const FilterToggleChangeEvent& event);
  void onFiltersChanged(const FiltersChangedEvent& event);
  void onLabelChanged(const FilterLabelChangedEvent& event);
  void onDistrictsSelected(const FilterDistrictsSelectedEvent& event);
  void onRemove();
  void onRangeValidationVisibilityChanged(const FilterRangeValidationVisibilityChangedEvent& event);

  FilterState next(FilterStatus status = FilterStatus::normal) const;
  void setTitle(localdb::FilterModel& filter, std::int64_t tradeType) const;

  repository::ApplicationRepository& repository_;
  repository::FormRepository form_;
};

}  // namespace app

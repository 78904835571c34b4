#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "local_database/entities/district.h"
#include "local_database/entities/form_card.h"
#include "local_database/entities/form_input.h"
#include "local_database/entities/form_toggle.h"
#include "local_database/models/file_model.h"
#include "local_database/models/filter/filter_model.h"

namespace repository {
class ApplicationRepository;
}

namespace app {

enum class MatchFilterStatus { open, normal };

// The conditions the page works on. Rows, toggles and the result all reach them through the
// state, by key, so they always see one list.
using MatchFilterList = std::vector<localdb::FilterModel>;

struct MatchFilterState {
  MatchFilterStatus status = MatchFilterStatus::open;
  std::optional<localdb::FileModel> file;
  std::vector<localdb::FormCard> cards;  // card 0 holds the inputs, the later ones option groups
  // Shared by every state emitted after loading: handlers change it in place.
  std::shared_ptr<MatchFilterList> filters = std::make_shared<MatchFilterList>();
  std::vector<localdb::District> districts;  // the file's districts the store knows, in its order
};

struct MatchFilterInitialEvent {
  QString query;  // the open model as JSON text
};
// A row's bounds changed.
struct MatchFilterInputEvent {
  localdb::FormInput input;
  std::string min;
  std::string max;
};
// A row was ticked or unticked; its current bounds come along for a row without a condition.
struct MatchFilterInputEnableEvent {
  localdb::FormInput input;
  bool enabled = false;
  std::string min;
  std::string max;
};
struct MatchFilterToggleEvent {
  localdb::FormToggle toggle;
  bool checked = false;
};

// One tolerance row as the page lays it out: the input, the file's value and the row's
// condition when the list holds one.
struct MatchFilterRow {
  localdb::FormInput input;
  std::string value;
  std::optional<localdb::FilterModel> condition;
};

// One group of option toggles under its title.
struct MatchFilterToggleGroup {
  std::string title;
  std::vector<localdb::FormToggle> toggles;
};

// The state holder of the match filter page: turns one file into the rows and toggles that
// reshape its counterpart conditions, applies the user's changes to the conditions, and gives
// the enabled ones back. Nothing is stored or sent.
class FOLVAN_APP_EXPORT MatchFilterBloc : public Bloc<MatchFilterState> {
 public:
  static constexpr const char* kListSeparator = "#,#,#,#";
  static constexpr const char* kDistrictKey = "district_array";

  explicit MatchFilterBloc(repository::ApplicationRepository& repository);

  // The file's trade, an archived one as its live trade; 0 without a file.
  static std::int64_t tradeOf(const MatchFilterState& state);
  // The rows of card 0 (and the total rent of a rent file), in order.
  static std::vector<MatchFilterRow> rows(const MatchFilterState& state);
  // The districts, then the option groups of the later cards.
  static std::vector<MatchFilterToggleGroup> toggleGroups(const MatchFilterState& state);
  // Whether the conditions select the toggle.
  static bool isChecked(const MatchFilterState& state, const localdb::FormToggle& toggle);
  // The enabled conditions in list order: what saving hands back.
  static std::vector<localdb::FilterModel> result(const MatchFilterState& state);
  // "parentKey.key" of an input, a missing part counting as empty.
  static std::string keyOf(const localdb::FormInput& input);

 private:
  OwnedTask<> onInitial(MatchFilterInitialEvent event);
  void onInput(const MatchFilterInputEvent& event);
  void onInputEnable(const MatchFilterInputEnableEvent& event);
  void onToggle(const MatchFilterToggleEvent& event);

  repository::ApplicationRepository& repository_;
};

}  // namespace app

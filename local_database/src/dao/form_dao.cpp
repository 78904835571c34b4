/*
 * Loads the form document into cards, inputs and toggles and answers queries on them. FormDocument
 * reads the whole text into memory first, linking by input id and toggle position; initFormDb then
 * replaces the stored form in one transaction, storing inputs and toggles ahead of the cards that
 * point at them. Reading back, findCards leaves out the toggles the user has hidden, while
 * getSettingsCards keeps them and marks them. The remaining look-ups serve filter titles and
 * single cards.
 */
#include "local_database/dao/form_dao.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <utility>

#include "local_database/dao/user_dao.h"
#include "local_database/folvan_database.h"
#include "local_database/model/query_handles.h"
#include "local_database/util/get_members.h"

namespace localdb {

namespace {

using Json = nlohmann::ordered_json;
using GM = GetMembers;

const Json& requireObject(const Json& value, const char* what) {
  if (!value.is_object()) throw JsonTypeError(std::string(what) + " is not an object");
  return value;
}

// The form document read into memory: every input and toggle once, in the order of their
// first occurrence, and the cards pointing at them by position. Nothing touches the store
// until the whole document has been read.
struct ParsedToggle {
  // Inputs bring their id from the document, but toggles are linked by position until they have
  // been stored. Positions also stay right when the vector grows.
  FormToggle toggle;
  std::vector<int64_t> attachedInputs;   // input ids
  std::vector<std::size_t> attachedToggles;  // positions in toggles
};

struct ParsedCard {
  FormCard card;
  std::vector<int64_t> inputs;
  std::vector<std::size_t> toggles;
  std::optional<int64_t> stepper;
};

class FormDocument {
 public:
  std::vector<FormInput> inputs;
  std::vector<ParsedToggle> toggles;
  std::vector<ParsedCard> cards;

  void read(const Json& array) {
    if (!array.is_array()) throw JsonTypeError("the form document is not an array");
    for (const auto& element : array) addCard(requireObject(element, "a form card"));
  }

 private:
  // These maps find an input or toggle already read, so one that recurs in many cards is kept
  // once. Their values are positions in the public vectors, which therefore must not be reordered
  // or shortened.
  std::map<int64_t, std::size_t> inputsById_;
  std::map<std::string, std::size_t> togglesByIdentity_;

  void addCard(const Json& object) {
    ParsedCard parsed;
    parsed.card.tradeType = GM::getInt(object, "trade_type");
    parsed.card.propertyType = GM::getInt(object, "property_type");
    parsed.card.title = GM::getString(object, "title");
    parsed.card.singleSelect = GM::getInt(object, "single_select") == 1;
    for (const auto& element : GM::getList(object, "inputs")) {
      parsed.inputs.push_back(input(requireObject(element, "a form input")));
    }
    for (const auto& element : GM::getList(object, "toggles")) {
      const Json& toggleObject = requireObject(element, "a form toggle");
      // An index is kept, not a reference: reading attached toggles below may grow the vector and
      // move its elements.
      const std::size_t index = toggle(toggleObject);
      // The attached lists are taken from the first occurrence that has any; a repeat in a later
      // card finds them filled and does not double them. Just the toggles standing directly in a
      // card are treated so; an attached toggle's own lists are not followed.
      if (const Json* attached = GM::getListNullable(toggleObject, "attachedInputs");
          attached && toggles[index].attachedInputs.empty()) {
        for (const auto& a : *attached) {
          const int64_t id = input(requireObject(a, "a form input"));
          toggles[index].attachedInputs.push_back(id);
        }
      }
      if (const Json* attached = GM::getListNullable(toggleObject, "attachedToggles");
          attached && toggles[index].attachedToggles.empty()) {
        for (const auto& a : *attached) {
          // The position goes into a local first, since toggle() can enlarge toggles and the
          // element must be looked up after that.
          const std::size_t attachedIndex = toggle(requireObject(a, "a form toggle"));
          toggles[index].attachedToggles.push_back(attachedIndex);
        }
      }
      parsed.toggles.push_back(index);
    }
    if (const Json* stepper = GM::getMapNullable(object, "stepper")) {
      parsed.stepper = input(*stepper);
    }
    cards.push_back(std::move(parsed));
  }

  // The id of the input; the first occurrence of an id defines it, later ones are ignored.
  int64_t input(const Json& object) {
    const int64_t id = GM::getInt(object, "id");
    if (inputsById_.count(id)) return id;
    FormInput in;
    in.id = id;
    in.key = GM::getString(object, "key");
    in.parentKey = GM::getString(object, "parent_key");
    in.title = GM::getString(object, "title");
    in.requestTitle = GM::getString(object, "request_title");
    in.inputType = GM::getIntNullable(object, "input_type");
    in.filterType = GM::getIntNullable(object, "filter_type");
    in.maxLength = GM::getInt(object, "max_length");
    // Comparing the optional with 1 makes an absent value read as false, as does any number but 1.
    in.currency = GM::getIntNullable(object, "currency") == 1;
    in.singleLine = GM::getIntNullable(object, "single_line") == 1;
    in.filter = GM::getInt(object, "filter") == 1;
    inputsById_.emplace(id, inputs.size());
    inputs.push_back(std::move(in));
    return id;
  }

  // The position of the toggle "parent_key.key"; its first occurrence defines it.
  std::size_t toggle(const Json& object) {
    const int64_t key = GM::getInt(object, "key");
    const std::string parentKey = GM::getString(object, "parent_key");
    // Key 3 under "property" gives "property.3". The key alone would not do, since it repeats
    // under different parents.
    const std::string identity = parentKey + "." + std::to_string(key);
    if (auto it = togglesByIdentity_.find(identity); it != togglesByIdentity_.end()) {
      return it->second;
    }
    ParsedToggle parsed;
    parsed.toggle.key = key;
    parsed.toggle.parentKey = parentKey;
    parsed.toggle.title = GM::getString(object, "title");
    parsed.toggle.requestTitle = GM::getString(object, "request_title");
    togglesByIdentity_.emplace(identity, toggles.size());
    toggles.push_back(std::move(parsed));
    return toggles.size() - 1;
  }
};

// A copy of the record's own values, without relation holders, for adding to a relation.
std::shared_ptr<FormToggle> plainToggle(const FormToggle& t) {
  // The id is copied as well, so the relation points at the stored toggle. It has to be put before
  // it is copied here, or the id would still be unset.
  auto copy = std::make_shared<FormToggle>();
  copy->id = t.id;
  copy->key = t.key;
  copy->parentKey = t.parentKey;
  copy->title = t.title;
  copy->requestTitle = t.requestTitle;
  return copy;
}

bool holdsEqual(const std::vector<FormToggle>& list, const FormToggle& toggle) {
  for (const auto& t : list)
    if (t == toggle) return true;
  return false;
}

// Marks the toggle hidden when the working list holds an equal one, and takes that one out,
// so that only the first occurrence of a hidden toggle is marked.
void markHidden(FormToggle& toggle, std::vector<FormToggle>& invisible) {
  // Cleared first, so a mark left from earlier does not survive when the list holds no equal
  // toggle.
  toggle.hidden = false;
  for (auto it = invisible.begin(); it != invisible.end(); ++it) {
    if (*it == toggle) {
      toggle.hidden = true;
      invisible.erase(it);
      return;
    }
  }
}

}  // namespace

FormDao::FormDao(FolvanDatabase& db) : BaseDao(db) {}

void FormDao::initFormDb(const std::string& document) {
  FormDocument form;
  // Parsing and reading happen before the transaction, so a malformed document throws while the
  // old form is still in place.
  form.read(Json::parse(document));

  runInTransaction([&] {
    removeAll();
    auto inputBox = getBox<FormInput>();
    for (auto& input : form.inputs) inputBox.put(input);  // under the id the form gives

    auto toggleBox = getBox<FormToggle>();
    // This first pass gives every toggle its id. The links are added in a second pass, as a toggle
    // may point at one that comes later in the list. Toggles without links are not written again.
    for (auto& parsed : form.toggles) toggleBox.put(parsed.toggle);
    std::map<int64_t, const FormInput*> inputsById;
    for (const auto& input : form.inputs) inputsById.emplace(input.id, &input);
    for (auto& parsed : form.toggles) {
      if (parsed.attachedInputs.empty() && parsed.attachedToggles.empty()) continue;
      for (int64_t id : parsed.attachedInputs) {
        // at() finds the input, because every id kept in the parsed lists came from input(), which
        // had registered it.
        parsed.toggle.attachedInputs.add(std::make_shared<FormInput>(*inputsById.at(id)));
      }
      for (std::size_t index : parsed.attachedToggles) {
        parsed.toggle.attachedToggles.add(plainToggle(form.toggles[index].toggle));
      }
      toggleBox.put(parsed.toggle);
    }

    std::vector<FormCard> cards;
    cards.reserve(form.cards.size());
    for (auto& parsed : form.cards) {
      FormCard& card = cards.emplace_back(std::move(parsed.card));
      for (int64_t id : parsed.inputs) card.inputs.add(std::make_shared<FormInput>(*inputsById.at(id)));
      for (std::size_t index : parsed.toggles) card.toggles.add(plainToggle(form.toggles[index].toggle));
      if (parsed.stepper) card.stepper.setTargetId(*parsed.stepper);
    }
    putMany(cards);
  });
}

void FormDao::removeAll() {
  // Cards, inputs and toggles go together, as cards without the records they point at would be of
  // no use.
  runInTransaction([&] {
    getBox<FormCard>().removeAll();
    getBox<FormInput>().removeAll();
    getBox<FormToggle>().removeAll();
  });
}

uint64_t FormDao::cardSize() const { return getBox<FormCard>().count(); }

// Returns the cards of one trade and property type without the toggles hidden by the current user.
// With no user nothing is hidden.
std::vector<FormCard> FormDao::findCards(int64_t tradeType, int64_t propertyType) const {
  const auto stored = getQuery<FormCard>(FormCard_.tradeType.equals(tradeType) &
                                         FormCard_.propertyType.equals(propertyType))
                          .build()
                          .find();
  std::vector<FormToggle> invisible;
  if (const auto& user = database().currentUser()) invisible = user->invisibleToggles.toVector();

  std::vector<FormCard> result;
  for (const auto& card : stored) {
    std::vector<FormToggle> visible;
    for (const auto& toggle : card.toggles) {
      if (!holdsEqual(invisible, toggle)) visible.push_back(toggle);
    }
    // A card without a title stays even when nothing in it is visible; the test below drops titled
    // cards alone.
    const bool untitled = !card.title || card.title->empty();
    // A titled card goes only when hiding left it nothing to fill: its inputs keep it.
    if (visible.empty() && !untitled && !card.stepper.hasTarget() && card.inputs.empty()) continue;

    // A new card is built in place of editing the stored one, so the hidden toggles are missing
    // from the result but not from the store.
    FormCard& copy = result.emplace_back();
    copy.id = card.id;
    copy.title = card.title;
    copy.tradeType = card.tradeType;
    copy.propertyType = card.propertyType;
    copy.singleSelect = card.singleSelect;
    if (auto stepper = card.stepper.target()) {
      copy.stepper.setTarget(stepper);
    } else {
      // When the target cannot be loaded, the bare id is passed on, so the copy still names its
      // stepper.
      copy.stepper.setTargetId(card.stepper.targetId());
    }
    for (const auto& toggle : visible) copy.toggles.add(toggle);
    for (const auto& input : card.inputs) copy.inputs.add(input);
  }
  return result;
}

// Builds the cards for choosing hidden toggles: one for the property kinds, then one for each
// title found in the form. Hidden toggles stay in and are marked. Without a user the result is
// empty.
std::vector<FormCard> FormDao::getSettingsCards() const {
  const auto user = database().getDao<UserDao>().getCurrentUser();
  if (!user) return {};
  // This is a working copy that markHidden uses up: each match is taken out. The property card is
  // filled first and so has the first claim on the marks.
  std::vector<FormToggle> invisible = user->invisibleToggles.toVector();

  std::vector<FormCard> result;
  FormCard& property = result.emplace_back();
  property.title = "نوع ملک";
  for (auto& toggle : findTogglesByParentKey("property")) {
    markHidden(toggle, invisible);
    property.toggles.add(std::move(toggle));
  }

  auto stored = getQuery<FormCard>(FormCard_.tradeType.greaterThan(0) &
                                   FormCard_.propertyType.greaterThan(0))
                    .build()
                    .find();
  std::map<std::string, std::size_t> byTitle;  // title -> position in result
  for (auto& card : stored) {
    if (!card.title || card.title->empty()) continue;
    auto it = byTitle.find(*card.title);
    if (it == byTitle.end()) {
      // The first card with a title is taken over whole, after its toggles have been marked in
      // place.
      for (std::size_t i = 0; i < card.toggles.size(); ++i) markHidden(card.toggles[i], invisible);
      // The size before push_back is the position the card is about to get.
      byTitle.emplace(*card.title, result.size());
      result.push_back(std::move(card));
      continue;
    }
    // Later cards with the same title add just the toggles not yet held: {1, 2} followed by {2, 3}
    // gives one card with 1, 2, 3. The reference stays valid because result does not grow in this
    // branch.
    FormCard& first = result[it->second];
    for (const auto& toggle : card.toggles) {
      bool held = false;
      for (const auto& t : first.toggles) {
        if (t == toggle) {
          held = true;
          break;
        }
      }
      if (held) continue;
      FormToggle copy = toggle;
      markHidden(copy, invisible);
      first.toggles.add(std::move(copy));
    }
  }
  return result;
}

std::vector<FormCard> FormDao::getInputCards(int64_t propertyType) const {
  // Matches cards whose title is an empty text, whatever their trade type.
  return getQuery<FormCard>(FormCard_.propertyType.equals(propertyType) & FormCard_.title.equals(""))
      .build()
      .find();
}

// Takes the first match as stored, without leaving out hidden toggles as findCards does.
std::optional<FormCard> FormDao::getFirstFormCard(int64_t tradeType, int64_t propertyType) const {
  return getQuery<FormCard>(FormCard_.tradeType.equals(tradeType) &
                            FormCard_.propertyType.equals(propertyType))
      .build()
      .findFirst();
}

std::optional<FormInput> FormDao::findInputByKeys(const std::string& key, const std::string& parentKey) const {
  return getQuery<FormInput>(FormInput_.key.equals(key) & FormInput_.parentKey.equals(parentKey))
      .build()
      .findFirst();
}

// Both values are needed, as the number alone does not name a toggle. For filter titles the parent
// key is the whole filter key.
std::optional<FormToggle> FormDao::findToggleByKeys(int64_t key, const std::string& parentKey) const {
  return getQuery<FormToggle>(FormToggle_.key.equals(key) & FormToggle_.parentKey.equals(parentKey))
      .build()
      .findFirst();
}

std::vector<FormToggle> FormDao::findTogglesByParentKey(const std::string& parentKey) const {
  return getQuery<FormToggle>(FormToggle_.parentKey.equals(parentKey)).build().find();
}

std::string FormDao::getInputTitle(const FormInput& input, int64_t tradeType) {
  // Types above 8 are read as the type 8 below them: 10 is treated as 2 and 14 as 6, while 8
  // itself stays 8.
  const int64_t trade = tradeType > 8 ? tradeType - 8 : tradeType;
  const std::string key = input.key.value_or("");
  const bool price = input.parentKey && *input.parentKey == "price";
  if (trade == 2 && price) {
    if (key == "price_1") return "مبلغ رهن";
    if (key == "price_2") return "مبلغ اجاره";
  }
  if (trade == 6 && price) {
    if (key == "price_1") return "سقف مبلغ رهن";
    if (key == "price_2") return "سقف مبلغ اجاره";
  }
  // The parent key is not looked at here, unlike in the two cases above.
  if (trade == 7 && key == "price_2") return "سقف مبلغ مشارکت";
  // After the reduction, types 5 and up use the request wording and lower ones the plain title: 13
  // becomes 5 and takes requestTitle, 12 becomes 4 and takes title. A missing title gives an empty
  // text.
  return (trade > 4 ? input.requestTitle : input.title).value_or("");
}

}  // namespace localdb

/*
 * Builds the plain text advert that is shared for a property file, and works out how many file
 * items fit across a page. The advert grows in one string from top to bottom: hashtags and codes,
 * the form's cards, the description and prices, then the names and contact lines. The trade value
 * read from the file picks both the set of cards and the wording of their titles. The layout part
 * reads the width of the current page and the row setting from shared application state, so its
 * answer changes with the window and the settings.
 */
#include "app/common/util/db_file_util.h"

#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "app/navigation/router.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/util/statics.h"
#include "calendar/date_util.h"
#include "local_database/folvan_database.h"
#include "local_database/util/util.h"
#include "repository/application_repository.h"
#include "repository/form_repository.h"

namespace app {

namespace {

// An absent value and an empty one become the same empty string, so callers need a single
// emptiness test.
std::string text(const std::optional<std::string>& value) { return value.value_or(std::string()); }

// The words of a name joined by "_", empty words dropped.
std::string hashtagWords(const std::string& name) {
  std::string out;
  std::istringstream words(name);
  std::string word;
  // Extraction skips runs of whitespace, so "two  bed flat " becomes "two_bed_flat" and a blank
  // name gives an empty string. A space left in place would end the hashtag early.
  while (words >> word) {
    if (!out.empty()) out += '_';
    out += word;
  }
  return out;
}

// Trades 1 to 4 take a toggle's title; other values take its requestTitle.
bool isOffer(std::int64_t foldedTrade) { return foldedTrade >= 1 && foldedTrade <= 4; }

std::string toggleTitle(const localdb::FormToggle& toggle, std::int64_t foldedTrade) {
  return text(isOffer(foldedTrade) ? toggle.title : toggle.requestTitle);
}

// The value of a main-card input as the advert writes it; empty to leave the input out.
std::string inputValue(const localdb::FileModel& file, const localdb::FormInput& input) {
  std::string value = file.get(&input);
  if (value.empty()) return {};
  const std::int64_t type = input.inputType.value_or(0);
  // Type 2 is cut at the point, so "120.75" becomes "120". Without a point, find returns npos and
  // substr keeps the whole value.
  if (type == 2) value = value.substr(0, value.find('.'));
  if (type > 1) {
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    // When strtod reads nothing, end stays at the start and the value counts as zero. Zero leaves
    // the input out, so both "abc" and "0" vanish from the advert, while types 0 and 1 skip this
    // step and are written as stored.
    const double read = (end == value.c_str()) ? 0.0 : number;
    if (read == 0.0) return {};
    value = localdb::doubleUtils::toStringPretty(read);
  }
  return value;
}

void writeMainCard(std::string& out, const localdb::FileModel& file, const localdb::FormCard& card,
                   std::int64_t foldedTrade) {
  for (const auto& input : card.inputs) {
    const std::string group = text(input.parentKey);
    // fileShareText writes the district, codes and prices on lines of their own, so they are
    // passed over here. The customer and guard groups and the address key are left out of the
    // card's lines as well.
    if (group == "customer" || group == "guard" || group == "code" || group == "price" || group == "district" ||
        text(input.key) == "address") {
      continue;
    }
    const std::string value = inputValue(file, input);
    if (value.empty()) continue;
    out += input.getTitle(foldedTrade) + " " + value + "\n";
  }
}

void writeToggleCard(std::string& out, const localdb::FileModel& file, const localdb::FormCard& card,
                     std::int64_t foldedTrade) {
  std::string line;
  // The comma goes in only between pieces, so a skipped or empty piece never leaves a stray one.
  const auto append = [&line](const std::string& piece) {
    if (piece.empty()) return;
    if (!line.empty()) line += ",";
    line += piece;
  };
  for (const auto& toggle : card.toggles) {
    if (file.get(nullptr, &toggle) != "true") continue;
    append(toggleTitle(toggle, foldedTrade));
    // Attached toggles are looked at only when their parent toggle is on, and those under "tenant"
    // are left out even when set.
    for (const auto& attached : toggle.attachedToggles) {
      if (text(attached.parentKey) == "tenant") continue;
      if (file.get(nullptr, &attached) != "true") continue;
      append(toggleTitle(attached, foldedTrade));
    }
  }
  // The stepper joins the same line after the toggles; a value of "0" is treated like no value.
  if (const auto stepper = card.stepper.target()) {
    const std::string value = file.get(stepper.get());
    if (!value.empty() && value != "0") append(stepper->getTitle(foldedTrade) + " " + value);
  }
  // The line break comes first here, so consecutive cards stay on separate lines, and the caller
  // closes the last one. A card with nothing chosen writes not even its title.
  if (!line.empty()) out += "\n" + text(card.title) + " : " + line;
}

}  // namespace

QString DbFileUtil::codeText(const localdb::FileModel& file) {
  // A draft shows the word for draft in place of its code. The model must hold a record, since
  // file() is dereferenced directly.
  if (file.file()->draft) return QStringLiteral("پیش نویس");
  return QString::fromStdString(file.getAutoFileCode());
}

// The file and user are taken by value so the coroutine owns its copies. The repository is held by
// reference and must outlive the call.
QCoro::Task<QString> DbFileUtil::getFileShareText(localdb::FileModel file, localdb::UserModel user,
                                                 repository::ApplicationRepository& repository) {
  co_return fileShareText(file, user, repository.folvanDatabase());
}

QString DbFileUtil::fileShareText(const localdb::FileModel& file, const localdb::UserModel& user,
                                  localdb::FolvanDatabase& database) {
  const localdb::User manager = user.manager();
  const localdb::File& record = *file.file();
  const std::int64_t foldedTrade = file.tradeType();
  std::string out;

  // Location hashtag.
  out += "#";
  if (const auto managerCity = manager.city.target()) {
    const std::string fileCity = file.getCityName();
    // The file's own city name comes before the title of the manager's city.
    out += (fileCity.empty() ? text(managerCity->title) : fileCity) + "_";
  }
  out += file.getDistrict();
  out += "\n\n";

  out += "#کد_فایل_" + file.getAutoFileCode() + "\n";
  if (const std::string code = file.getCode(); !code.empty()) out += "#شناسه_فایل_" + code + "\n";
  out += "تاریخ:" + calendar::DateUtil::getDate(record.date).toStdString() + "\n";
  out += "#" + hashtagWords(file.getTradeName()) + "_" + hashtagWords(file.getPropertyName()) + "\n";

  const auto cards = repository::FormRepository(database).findCards(foldedTrade, record.propertyType);
  if (!cards.empty()) {
    // The order returned by findCards matters: the first card is written as one title and value
    // per line, the others as one comma-joined line each.
    writeMainCard(out, file, cards.front(), foldedTrade);
    for (std::size_t i = 1; i < cards.size(); ++i) writeToggleCard(out, file, cards[i], foldedTrade);
    out += "\n";
  }

  // Only an absent or empty description is left out; a text that happens to hold "null" is the
  // user's own words.
  out += file.getDescription();
  if (const std::string loan = file.getAttribute("loan", "price"); !loan.empty()) {
    out += "مبلغ وام : " + localdb::Util::putComma(std::nullopt, loan);
  }
  out += "\n\n";
  out += "مبلغ " + file.getPartPriceText() + " :" + localdb::Util::putComma(std::nullopt, file.getPartPrice()) +
         " تومان\n";
  out += "مبلغ " + file.getWholePriceText() + " :" + localdb::Util::putComma(std::nullopt, file.getWholePrice()) +
         " تومان\n\n";
  out += "\n\n";

  if (manager.businessName) out += "\n" + *manager.businessName;

  const localdb::User& me = user.user;
  const auto agent = record.agent.target();
  if (const std::string name = text(me.fullName); !name.empty()) {
    const std::string agentName = agent ? text(agent->fullName) : std::string();
    // The user's name decides whether the line appears at all; the agent's name, when there is
    // one, then takes its place.
    out += "\nکارشناس : " + (agentName.empty() ? name : agentName);
  }

  if (const auto mine = me.info.target()) {
    const auto agentInfo = agent ? agent->info.target() : nullptr;
    // The agent's value where the file has one; where the agent lacks it, the user's own.
    const auto agentOr = [&](std::optional<std::string> localdb::PersonalInfo::*field) {
      const std::string agentValue = agentInfo ? text((*agentInfo).*field) : std::string();
      return agentValue.empty() ? text((*mine).*field) : agentValue;
    };
    const auto own = [&](std::optional<std::string> localdb::PersonalInfo::*field) { return text((*mine).*field); };
    struct Line {
      std::optional<std::string> localdb::PersonalInfo::*field;
      const char* label;
      bool agentsValue;
    };
    // The order of this table is the order of the lines in the advert. The member pointers let one
    // loop read each field from either the agent's or the user's record.
    static const Line lines[] = {
        {&localdb::PersonalInfo::mobile1, "تلفن همراه : ", true},
        {&localdb::PersonalInfo::mobile2, "تلفن همراه : ", true},
        {&localdb::PersonalInfo::phone1, "تلفن ثابت : ", true},
        {&localdb::PersonalInfo::phone2, "تلفن ثابت : ", false},
        {&localdb::PersonalInfo::email, "آدرس ایمیل : ", false},
        {&localdb::PersonalInfo::site, "آدرس وبسایت : ", false},
        {&localdb::PersonalInfo::telegram, "تلگرام : ", false},
        {&localdb::PersonalInfo::instagram, "اینستاگرام : ", false},
    };
    for (const Line& line : lines) {
      // A line needs the user's own value first. A user without phone1 gets no phone1 line, even
      // if the agent has a number there.
      if (own(line.field).empty()) continue;
      out += "\n" + std::string(line.label) + (line.agentsValue ? agentOr(line.field) : own(line.field));
    }
  }

  if (const auto managerInfo = manager.info.target(); managerInfo && !text(managerInfo->address).empty()) {
    out += "\nآدرس دفتر : " + *managerInfo->address;
  }
  if (me.description) out += "\n" + *me.description;
  out += "\n";
  return QString::fromStdString(out);
}

FileItemInfo DbFileUtil::fileItemInfo(double width, bool rowTemplate) {
  // A row takes the full width at a height of 64; the last value is the width divided by the
  // height.
  if (rowTemplate) return FileItemInfo{1, width, 64, width / 64};
  int count = 8;
  // Below 200 a row still holds one item rather than none.
  if (width / 8 < 200) count = std::max(1, static_cast<int>(width / 200));
  const double itemWidth = width / count;
  return FileItemInfo{count, itemWidth, 372, itemWidth / 372};
}

FileItemInfo DbFileUtil::getFileItemInfo(const QWidget*) {
  QWidget* page = nullptr;
  if (Statics::multiWindowsMode) {
    if (WindowEntry* window = currentWindow()) page = window->router();
  } else {
    page = Statics::routerKey.data();
  }
  // With no page to measure, a default FileItemInfo is returned, so callers must cope with that
  // before any window is up.
  if (!page) return {};
  return fileItemInfo(page->width(), rowTemplate());
}

bool DbFileUtil::rowTemplate() {
  // Settings that are not loaded, or that have no template, mean the grid layout.
  if (!Statics::currentSettings) return false;
  const auto itemTemplate = Statics::currentSettings->fileItemTemplate.target();
  return itemTemplate && itemTemplate->isRow;
}

std::vector<localdb::FilterModel> DbFileUtil::checkMatchFilters(const std::vector<localdb::FilterModel>& filters) {
  std::vector<localdb::FilterModel> out = filters;
  for (auto& filter : out) {
    if (filter.key() == "district_array") {
      // The new filter is built from the old value before the assignment replaces it. Only the
      // first "district_array" entry is changed, and the caller's list stays as it was.
      filter = localdb::FilterModel("district_match", filter.value(), std::nullopt, std::nullopt, true);
      break;
    }
  }
  return out;
}

}  // namespace app

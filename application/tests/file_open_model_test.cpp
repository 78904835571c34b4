// The file editor's argument: its JSON form both ways, the page types and what every opener
// of a new file writes.

#include <gtest/gtest.h>

#include "app/file/create/file_open_model.h"

namespace {

using app::FileOpenModel;
using app::FilePageType;

// Exact text, so page_type has to come first and an unset id must leave no file_id key. Reading
// the text back must give an equal model, also for unknown, which is written as -1.
TEST(FileOpenModelTest, WritesThePageTypeFirstAndTheFileIdOnlyWhenSet) {
  struct Case {
    FileOpenModel model;
    const char* json;
  };
  const std::vector<Case> cases = {
      {{FilePageType::fileCreate, std::nullopt}, R"({"page_type":0})"},
      {{FilePageType::requestCreate, std::nullopt}, R"({"page_type":1})"},
      {{FilePageType::fileEdit, 42}, R"({"page_type":2,"file_id":42})"},
      {{FilePageType::requestEdit, 7}, R"({"page_type":3,"file_id":7})"},
      {{FilePageType::unknown, std::nullopt}, R"({"page_type":-1})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.model.toJson(), QString::fromLatin1(c.json));
    EXPECT_EQ(FileOpenModel::fromJson(c.model.toJson()), c.model) << c.json;
  }
}

// An integer outside 0 to 3 still gives a model, of type unknown and with its file id kept: -3
// with file_id 5 reads as unknown and 5. A page type that is missing or not an integer refuses the
// whole argument.
TEST(FileOpenModelTest, ReadsOtherCodesAsUnknownAndRefusesWhatIsNoArgument) {
  struct Case {
    const char* json;
    // Empty when the text must be refused.
    std::optional<FileOpenModel> model;
  };
  // A null file_id counts as unset, while a string such as "5" refuses the argument even though
  // the page type is good.
  const std::vector<Case> cases = {
      {R"({"page_type":4})", FileOpenModel{FilePageType::unknown, std::nullopt}},
      {R"({"page_type":-3,"file_id":5})", FileOpenModel{FilePageType::unknown, 5}},
      {R"({"file_id":null,"page_type":2})", FileOpenModel{FilePageType::fileEdit, std::nullopt}},
      {R"({"page_type":1,"other":"x"})", FileOpenModel{FilePageType::requestCreate, std::nullopt}},
      {R"({})", std::nullopt},
      {R"({"page_type":"1"})", std::nullopt},
      {R"({"page_type":1.5})", std::nullopt},
      {R"({"page_type":null})", std::nullopt},
      {R"({"page_type":2,"file_id":"5"})", std::nullopt},
      {R"([0])", std::nullopt},
      {"", std::nullopt},
      {"page_type", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(FileOpenModel::fromJson(QString::fromUtf8(c.json)), c.model) << c.json;
}

// The start value follows the kind of file, not whether it is edited: -1 for the two file types,
// -2 for the two request types. Unknown takes the values of fileCreate except for its title.
TEST(FileOpenModelTest, PageTypesCarryTheirStartValueTitleAndIcon) {
  struct Case {
    FilePageType type;
    std::int64_t start;
    bool edit;
    const char* title;
    const char* icon;
  };
  const std::vector<Case> cases = {
      {FilePageType::fileCreate, -1, false, "ثبت فایل ملــکی", "notePlus"},
      {FilePageType::requestCreate, -2, false, "ثبت فایل متقاضــی", "accountPlus"},
      {FilePageType::fileEdit, -1, true, "ویرایش فایل ملــکی", "edit"},
      {FilePageType::requestEdit, -2, true, "ویرایش فایل متقاضــی", "edit"},
      {FilePageType::unknown, -1, false, "فایل ملــکی", "notePlus"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::cardStartValue(c.type), c.start) << c.title;
    EXPECT_EQ(app::isEditPage(c.type), c.edit) << c.title;
    EXPECT_EQ(app::filePageTitle(c.type), QString::fromUtf8(c.title));
    EXPECT_EQ(app::filePageIcon(c.type), QString::fromLatin1(c.icon));
  }
}

// Goes through the JSON text, so it checks what the editor would read: false opens a file, true a
// request.
TEST(FileOpenModelTest, ANewFileArgumentReadsAsTheKindItOpens) {
  EXPECT_EQ(FileOpenModel::fromJson(FileOpenModel::newFile(false).toJson())->pageType, FilePageType::fileCreate);
  EXPECT_EQ(FileOpenModel::fromJson(FileOpenModel::newFile(true).toJson())->pageType, FilePageType::requestCreate);
}

}  // namespace

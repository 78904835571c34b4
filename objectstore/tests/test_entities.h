#pragma once

// Small entities declared for the tests: an author with books (backlink), a
// book with a to-one author and a standalone to-many of tags, a tag, and a
// setting whose id the caller assigns.

#include <objectstore/objectstore.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace testentities {

using objectstore::PropertyType;

struct Book;

struct Author {
  int64_t id = 0;
  std::optional<std::string> serverId;
  std::string name;
  objectstore::ToMany<Book> books;  // backlink of Book.author
};

struct Tag {
  int64_t id = 0;
  std::string label;
  int64_t weight = 0;
};

enum class Genre { novel, poetry, unknown };

struct Book {
  int64_t id = 0;
  std::optional<std::string> serverId;
  std::string title = "untitled";  // a constructor default that a record overrides
  int64_t year = 0;
  std::optional<int64_t> pages;
  bool available = false;
  std::optional<bool> signedCopy;
  double price = 0;
  std::optional<double> rating;
  std::vector<std::string> keywords;
  std::optional<std::vector<std::string>> aliases;
  objectstore::ToOne<Author> author;
  int edition = 0;
  Genre genre = Genre::unknown;  // stored as its code through dbGenre
  objectstore::ToMany<Tag> tags;

  std::optional<int64_t> dbGenre() const {
    if (genre == Genre::unknown) return std::nullopt;
    return genre == Genre::novel ? 10 : 20;
  }
  void setDbGenre(std::optional<int64_t> code) {
    genre = !code ? Genre::unknown : *code == 10 ? Genre::novel : *code == 20 ? Genre::poetry
                                                                              : Genre::unknown;
  }
};

struct Setting {
  int64_t id = 0;
  std::string value;
};

struct BookHandles {
  objectstore::IntegerProperty<Book> id{1};
  objectstore::StringProperty<Book> serverId{2};
  objectstore::StringProperty<Book> title{3};
  objectstore::IntegerProperty<Book> year{4};
  objectstore::IntegerProperty<Book> pages{5};
  objectstore::BoolProperty<Book> available{6};
  objectstore::BoolProperty<Book> signedCopy{7};
  objectstore::DoubleProperty<Book> price{8};
  objectstore::DoubleProperty<Book> rating{9};
  objectstore::StringListProperty<Book> keywords{10};
  objectstore::StringListProperty<Book> aliases{11};
  objectstore::ToOneProperty<Book, Author> author{12};
  objectstore::IntegerProperty<Book> edition{13};
  objectstore::IntegerProperty<Book> dbGenre{14};
  objectstore::ToManyProperty<Book, Tag> tags{3};
};
inline constexpr BookHandles Book_{};

struct AuthorHandles {
  objectstore::IntegerProperty<Author> id{1};
  objectstore::StringProperty<Author> serverId{2};
  objectstore::StringProperty<Author> name{3};
};
inline constexpr AuthorHandles Author_{};

struct TagHandles {
  objectstore::StringProperty<Tag> label{2};
  objectstore::IntegerProperty<Tag> weight{3};
};
inline constexpr TagHandles Tag_{};

inline objectstore::EntityDef<Author> authorDef(bool withBooks = true) {
  objectstore::EntityDef<Author> d("Author", {1, 1001}, {3, 1103});
  d.property({1, 1101}, "id", PropertyType::Long, 1, &Author::id)
      .property({2, 1102}, "serverId", PropertyType::String, 2080, &Author::serverId, {1, 5001})
      .property({3, 1103}, "name", PropertyType::String, 0, &Author::name);
  if (withBooks) d.backlink("books", "Book", "author", 12, &Author::books, &Book::author);
  return d;
}

inline objectstore::EntityDef<Tag> tagDef() {
  objectstore::EntityDef<Tag> d("Tag", {2, 1002}, {3, 1203});
  d.property({1, 1201}, "id", PropertyType::Long, 1, &Tag::id)
      .property({2, 1202}, "label", PropertyType::String, 0, &Tag::label)
      .property({3, 1203}, "weight", PropertyType::Long, 0, &Tag::weight);
  return d;
}

// The full Book, or (fullBook false) the Book of an earlier build that had
// only its first four properties.
inline objectstore::EntityDef<Book> bookDef(bool fullBook = true) {
  objectstore::EntityDef<Book> d("Book", {3, 1003}, fullBook ? objectstore::IdUid{14, 1314} : objectstore::IdUid{4, 1304});
  d.property({1, 1301}, "id", PropertyType::Long, 1, &Book::id)
      .property({2, 1302}, "serverId", PropertyType::String, 2080, &Book::serverId, {2, 5002})
      .property({3, 1303}, "title", PropertyType::String, 0, &Book::title)
      .property({4, 1304}, "year", PropertyType::Long, 8, &Book::year, {3, 5003});
  if (!fullBook) return d;
  d.property({5, 1305}, "pages", PropertyType::Long, 0, &Book::pages)
      .property({6, 1306}, "available", PropertyType::Bool, 0, &Book::available)
      .property({7, 1307}, "signedCopy", PropertyType::Bool, 0, &Book::signedCopy)
      .property({8, 1308}, "price", PropertyType::Double, 0, &Book::price)
      .property({9, 1309}, "rating", PropertyType::Double, 0, &Book::rating)
      .property({10, 1310}, "keywords", PropertyType::StringVector, 0, &Book::keywords)
      .property({11, 1311}, "aliases", PropertyType::StringVector, 0, &Book::aliases)
      .toOne({12, 1312}, "authorId", "Author", 520, &Book::author, {4, 5004})
      .property({13, 1313}, "edition", PropertyType::Long, 0, &Book::edition)
      .property({14, 1314}, "dbGenre", PropertyType::Long, 0, &Book::dbGenre, &Book::setDbGenre)
      .toMany({3, 7003}, "tags", {2, 1002}, &Book::tags);
  return d;
}

inline objectstore::EntityDef<Setting> settingDef() {
  objectstore::EntityDef<Setting> d("Setting", {4, 1004}, {2, 1402});
  d.property({1, 1401}, "id", PropertyType::Long, 129, &Setting::id)
      .property({2, 1402}, "value", PropertyType::String, 0, &Setting::value);
  return d;
}

inline objectstore::ModelDefinition testModel(bool fullBook = true) {
  objectstore::ModelDefinition m;
  m.add(authorDef(fullBook)).add(tagDef()).add(bookDef(fullBook)).add(settingDef());
  m.lastEntityId({4, 1004}).lastIndexId({4, 5004}).lastRelationId({3, 7003});
  return m;
}

// A fresh directory, removed with everything in it at the end of the test.
// The seed of a randomized test: FOLVAN_TEST_SEED when it is set (to run a failing seed
// again), else a fresh one. Every such test names its seed in its trace; it is printed here
// too, for a run that a crash ends before any trace is shown.
inline unsigned testSeed() {
  const char* given = std::getenv("FOLVAN_TEST_SEED");
  const unsigned seed = given && *given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                                        : static_cast<unsigned>(std::random_device{}());
  std::fprintf(stderr, "test seed %u\n", seed);
  return seed;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "objectstore-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path() const { return path_; }
  std::string sub(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace testentities

// Several logins on one store: each sees only its own data. Two logins of one agency share the
// agency's records, so the second one's first download replaces the first one's part and the
// first downloads again when it comes back; another agency's data stays beside them.

#include <algorithm>
#include <string>
#include <vector>

#include "local_database/dao/user_dao.h"
#include "local_database/entities/file.h"
#include "local_database/entities/folvan.h"
#include "local_database/entities/user.h"
#include "local_database/folvan_database.h"
#include "objectstore/store.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/initial_repository.h"
#include "repository_test_bed.h"

using namespace repotest;

namespace {

using Ids = std::vector<std::string>;

class AccountData : public RepositoryWorld {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RepositoryWorld::SetUp());
    ASSERT_NO_FATAL_FAILURE(initApp());
  }

  localdb::FolvanDatabase& db() const { return app->folvanDatabase(); }
  bool downloaded() const { return app->accountRepository().isDownloaded(); }

  void download() const {
    const repository::Generic result = await(app->initialRepository().runFirstDownload());
    ASSERT_TRUE(result.succeeded()) << result.error.value_or("");
  }

  // What the double serves the signed-in user on a first-download path, over every page.
  Ids served(const QString& path) const {
    const auto bearer = QByteArray::fromStdString(db().currentUser()->accessToken.value_or(std::string()));
    Ids ids;
    for (int page = 1;; ++page) {
      const Json answer = toJson(world.call("GET", QStringLiteral("v1/initial/%1?page=%2").arg(path).arg(page), {}, bearer).json());
      const Json& data = answer.at("data");
      for (const Json& record : data) ids.push_back(record.at("_id").get<std::string>());
      if (data.size() < 500) break;
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  // The server ids of the stored records of a kind that belong to the signed-in user's account.
  template <class T>
  Ids stored() const {
    const auto account = db().getDao<localdb::UserDao>().user();
    Ids ids;
    for (const T& record : db().obxStore().box<T>().getAll())
      if (account && record.user.targetId() == account->id) ids.push_back(record.serverId.value_or(""));
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  // The signed-in login's store holds exactly what the double serves it.
  void expectOwnData(const char* who) const {
    SCOPED_TRACE(who);
    EXPECT_EQ(stored<localdb::File>(), served(QStringLiteral("property")));
    EXPECT_EQ(stored<localdb::Folvan>(), served(QStringLiteral("folvan")));
  }
};

TEST_F(AccountData, ASecondLoginOfTheAgencyDownloadsItsOwnPartAndTheFirstGetsItsOwnBack) {
  ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("manager")));
  EXPECT_FALSE(downloaded());
  ASSERT_NO_FATAL_FAILURE(download());
  EXPECT_TRUE(downloaded());
  ASSERT_NO_FATAL_FAILURE(expectOwnData("the manager"));
  const Ids managerFiles = stored<localdb::File>();

  // The agent works in the manager's account, but the manager's part is not the agent's.
  ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("agent-no-rights")));
  EXPECT_FALSE(downloaded()) << "the manager's download was taken for the agent's";
  ASSERT_NO_FATAL_FAILURE(download());
  EXPECT_TRUE(downloaded());
  ASSERT_NO_FATAL_FAILURE(expectOwnData("the agent"));
  EXPECT_NE(stored<localdb::File>(), managerFiles) << "the fixture gives the agent a smaller part";

  // Back to the manager: the store holds the agent's part now, so the manager downloads again.
  ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("manager")));
  EXPECT_FALSE(downloaded());
  ASSERT_NO_FATAL_FAILURE(download());
  ASSERT_NO_FATAL_FAILURE(expectOwnData("the manager again"));
  EXPECT_EQ(stored<localdb::File>(), managerFiles);

  // And the agent, coming back, is not taken for downloaded either.
  ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("agent-no-rights")));
  EXPECT_FALSE(downloaded());
}

TEST_F(AccountData, AnotherAgencysDataStaysBesideTheFirstAndNeitherSeesTheOther) {
  ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("manager")));
  ASSERT_NO_FATAL_FAILURE(download());
  const Ids managerFiles = stored<localdb::File>();

  ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("other-manager")));
  EXPECT_FALSE(downloaded());
  ASSERT_NO_FATAL_FAILURE(download());
  ASSERT_NO_FATAL_FAILURE(expectOwnData("the other agency's manager"));
  for (const std::string& id : stored<localdb::File>())
    EXPECT_EQ(std::count(managerFiles.begin(), managerFiles.end(), id), 0) << id;

  // Coming back needs no download: the first agency's data was left as it was.
  ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("manager")));
  EXPECT_TRUE(downloaded());
  ASSERT_NO_FATAL_FAILURE(expectOwnData("the manager back"));
}

}  // namespace

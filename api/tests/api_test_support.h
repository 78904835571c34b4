/*
 * Gives the API tests a fixture that joins a real FolvanApi to a server double and records what
 * its callbacks report. SetUp() checks the double, then builds the facade on the double's
 * endpoint. A test sends through the facade or its connection, then reads the double's record with
 * requests() and the fixture's own lists and counters. The helpers convert between Qt's JSON and
 * the program's by way of text.
 */
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QCoroTask>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/connection.h"
#include "api/folvan_api.h"
#include "testsupport/dev_server_world.h"

namespace apitest {

// Runs a task to its end in a local event loop.
template <typename T>
T await(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

// Meant for objects, arrays and missing values: undefined and null both become a JSON null.
inline api::Json toJson(const QJsonValue& value) {
  if (value.isUndefined() || value.isNull()) return nullptr;
  const QJsonDocument doc = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
  return api::Json::parse(doc.toJson(QJsonDocument::Compact).toStdString());
}

inline QJsonObject toQt(const api::Json& value) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(value.dump())).object();
}

// A facade over a fresh world of the server double, with every callback recorded.
class ApiWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    // The assertion leaves SetUp() at once, so no facade is built on a double that did not start.
    ASSERT_TRUE(world.ok()) << world.error().toStdString();
    api = std::make_unique<api::FolvanApi>(
        [this] { ++addAccounts; }, [this] { ++logouts; }, [this] { ++refreshes; }, [this] { ++resets; },
        [this](const std::string& a, const std::string& r) { onTokens(a, r); }, [this] { return joined; },
        [this](std::optional<std::int64_t> t) { onUpdateUser(t); }, world.endpoint());
    api->setOnError([this](const std::string& message) { errors.push_back(message); });
  }

  api::Connection& connection() { return *api->connection(); }

  std::optional<api::Json> send(api::Path path, api::Request request = {}) {
    return await(connection().send(std::move(path), std::move(request)));
  }

  // Signs a fixture user in and answers its access and refresh tokens.
  std::pair<std::string, std::string> login(const QString& role = QStringLiteral("manager")) {
    // The sign-in goes straight to the double and not through the facade, so the tokens have to be
    // passed to the calls by hand.
    const QJsonObject data = world.login(role);
    return {data.value("access_token").toString().toStdString(),
            data.value("refresh_token").toString().toStdString()};
  }

  // The requests of one path ("note" or "/v1/note") as the double recorded them.
  std::vector<api::Json> requests(const QString& path) {
    std::vector<api::Json> out;
    for (const QJsonValue& entry : world.requests(0, path)) out.push_back(toJson(entry));
    return out;
  }

  // Tells the double to spoil matching requests, for example with a delay or a status of its own.
  void fault(const QJsonObject& f) { world.post(QStringLiteral("faults"), f); }

  // Virtual so that a derived fixture can react to new tokens; an override that does not call this
  // one leaves `tokens` unfilled.
  virtual void onTokens(const std::string& a, const std::string& r) { tokens.emplace_back(a, r); }
  virtual void onUpdateUser(std::optional<std::int64_t> t) { stamps.push_back(t); }

  testsupport::DevServerWorld world;
  // Read anew whenever the facade asks, so a test can change it midway.
  bool joined = true;
  int addAccounts = 0, logouts = 0, refreshes = 0, resets = 0;
  std::vector<std::string> errors;
  std::vector<std::pair<std::string, std::string>> tokens;
  std::vector<std::optional<std::int64_t>> stamps;
  // Declared last and so destroyed first: the callbacks hold `this` and write to the members
  // above, which must outlive the facade.
  std::unique_ptr<api::FolvanApi> api;
};

}  // namespace apitest

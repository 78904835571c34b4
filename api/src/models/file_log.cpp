/*
 * Converts file log entries and their response between JSON and structs; a missing required member
 * ends the read with an exception, so no partly filled model is returned.
 */
#include "api/models/file_log.h"

#include "models/json_fields.h"

namespace api {

using fields::Field;

namespace {

constexpr std::tuple kFileLog{
    Field{"_id", &FileLogModel::serverId},      Field{"file_ref", &FileLogModel::fileRef},
    Field{"user_ref", &FileLogModel::userRef},  Field{"type", &FileLogModel::type},
    Field{"platform", &FileLogModel::platform}, Field{"desc", &FileLogModel::desc},
};

constexpr std::tuple kFileLogList{Field{"data", &FileLogListResponse::data}};

}  // namespace

API_JSON_MODEL(FileLogModel, kFileLog)
API_JSON_MODEL(FileLogListResponse, kFileLogList)

}  // namespace api

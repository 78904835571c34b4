/*
 * Reads and writes a response whose single mapped value sits under "data".
 */
#include "api/models/base_boolean.h"

#include "models/json_fields.h"

namespace api {

namespace {
constexpr std::tuple kBaseBoolean{fields::Field{"data", &BaseBooleanModel::data}};
}  // namespace

API_JSON_MODEL(BaseBooleanModel, kBaseBoolean)

}  // namespace api

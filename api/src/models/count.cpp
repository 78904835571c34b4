/*
 * Reads and writes two values of one JSON object; input that is not an object fails before either
 * is looked up.
 */
#include "api/models/count.h"

#include "models/json_fields.h"

namespace api {

namespace {
constexpr std::tuple kCount{fields::Field{"task", &CountModel::task},
                            fields::Field{"conversation", &CountModel::conversation}};
}  // namespace

API_JSON_MODEL(CountModel, kCount)

}  // namespace api

/*
 * Binds the JSON of the version answer to its fields. The answer holds separate entries for
 * structure, assets, wallpapers and app. VersionInfo pairs `update` with `data`, and VersionModel
 * carries the url, the version and the walls.
 */
#include "api/models/version.h"

#include "models/json_fields.h"

namespace api {

using fields::Field;

namespace {

constexpr std::tuple kWalls{
    Field{"name", &Walls::name},     Field{"type", &Walls::type},     Field{"width", &Walls::width},
    Field{"height", &Walls::height}, Field{"active", &Walls::active},
};

constexpr std::tuple kVersionModel{
    Field{"_id", &VersionModel::serverId},
    Field{"url", &VersionModel::url},
    Field{"version", &VersionModel::version},
    Field{"walls", &VersionModel::walls},
};

constexpr std::tuple kVersionInfo{Field{"update", &VersionInfo::update}, Field{"data", &VersionInfo::data}};

// The keys end in `_version` while the members do not, so renaming a member leaves the wire format
// alone.
constexpr std::tuple kVersionResponse{
    Field{"structure_version", &VersionResponse::structure},
    Field{"assets_version", &VersionResponse::assets},
    Field{"wallpapers_version", &VersionResponse::wallpapers},
    Field{"app_version", &VersionResponse::app},
};

}  // namespace

API_JSON_MODEL(Walls, kWalls)
API_JSON_MODEL(VersionModel, kVersionModel)
API_JSON_MODEL(VersionInfo, kVersionInfo)
API_JSON_MODEL(VersionResponse, kVersionResponse)

}  // namespace api

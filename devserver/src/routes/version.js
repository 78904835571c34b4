'use strict';
// The version check made at start: for the form structure, the assets, the wallpapers and the
// application, whether the server holds a newer version than the client reported, and where to
// fetch it. The structure and assets point at the world's password archives.

const { obj, int } = require('../core/body');
const { bad } = require('../core/envelope');

const LATEST_BUILD = 233;
const PLATFORMS = [64, 128, 256];

function state(world) {
  if (!world.state.version) {
    world.state.version = {
      structure: { _id: '5e0000000000000000005001', version: 3 },
      assets: { _id: '5e0000000000000000005002', version: 4 },
      wallpapers: { _id: '5e0000000000000000005003', version: 2 },
      app: { _id: '5e0000000000000000005004', version: LATEST_BUILD },
    };
  }
  return world.state.version;
}

const WALLS = [
  { name: 'wallpaper_1.png', type: 1, width: 320, height: 180, active: true },
  { name: 'wallpaper_2.png', type: 1, width: 320, height: 180, active: true },
];

function part(world, key, clientVersion) {
  const v = state(world)[key];
  if (!(clientVersion < v.version)) return { update: false, data: null };
  const data = { _id: v._id, url: null, version: v.version, walls: null };
  if (key === 'structure' || key === 'assets') data.url = `${world.base}files/archives/${key}.zip`;
  if (key === 'wallpapers') data.walls = WALLS.map((w) => ({ ...w }));
  if (key === 'app') data.url = `${world.base}download/folvan`;
  return { update: true, data };
}

function register(router, world) {
  // Public: asked before anyone signs in.
  router.post('/version/check', (req, res) => {
    const body = obj(req);
    const app = int(body, 'application_version', { required: true });
    const assets = int(body, 'assets_version', { required: true });
    const structure = int(body, 'structure_version', { required: true });
    const wallpapers = int(body, 'wallpapers_version', { required: true });
    const platform = int(body, 'platform', { required: true });
    if (!PLATFORMS.includes(platform)) throw bad();
    res.ok({
      structure_version: part(world, 'structure', structure),
      assets_version: part(world, 'assets', assets),
      wallpapers_version: part(world, 'wallpapers', wallpapers),
      app_version: part(world, 'app', app),
    });
  });
}

// POST /__test/versions {structure?, assets?, wallpapers?, app?}: the versions the server holds.
function registerTest(router, world) {
  router.post('/versions', (req, res) => {
    const body = obj(req);
    for (const key of ['structure', 'assets', 'wallpapers', 'app']) {
      const v = int(body, key);
      if (v !== undefined) state(world)[key].version = v;
    }
    res.json(Object.fromEntries(Object.entries(state(world)).map(([k, v]) => [k, v.version])));
  });
}

module.exports = { register, registerTest, LATEST_BUILD };

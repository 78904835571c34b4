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

// The stand-in wallpapers of the assets archive (image/wallpaper/<name>.webp, 200 by 200); every
// third one takes a label colour. The client stores them in reverse order.
const WALLS = Array.from({ length: 20 }, (_, i) => ({
  name: `img_wall_${String(i + 1).padStart(2, '0')}`,
  type: (i + 1) % 3 === 0 ? 2 : 1,
  width: 200,
  height: 200,
  active: i === 0,
}));

function part(world, key, clientVersion) {
  const v = state(world)[key];
  if (!(clientVersion < v.version)) return { update: false, data: null };
  const data = { _id: v._id, url: null, version: v.version, walls: null };
  if (key === 'structure' || key === 'assets') data.url = `${world.base}files/archives/${key}.zip`;
  if (key === 'wallpapers') data.walls = (world.state.versionWalls || WALLS).map((w) => ({ ...w }));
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
// POST /__test/archives/<structure|assets> {base64}: those bytes are served in place of the built
// archive (a damaged or hostile one), until the world is reset.
// POST /__test/version-walls {walls}: the wallpaper entries the next replies carry, as given.
function registerTest(router, world) {
  router.post('/archives/:kind', (req, res) => {
    const kind = req.params.kind;
    if (kind !== 'structure' && kind !== 'assets') throw bad();
    const b64 = obj(req).base64;
    if (typeof b64 !== 'string') throw bad();
    const bytes = Buffer.from(b64, 'base64');
    world.files.put(`archives/${kind}.zip`, bytes);
    res.json({ size: bytes.length });
  });
  router.post('/version-walls', (req, res) => {
    const walls = obj(req).walls;
    if (!Array.isArray(walls)) throw bad();
    world.state.versionWalls = walls;
    res.json({ count: walls.length });
  });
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

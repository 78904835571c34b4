'use strict';
// The provinces and their cities: places without "province_ref" are provinces.

const fixtures = require('../core/fixtures');

function register(router, world) {
  router.get('/province', (req, res) => res.ok(world.store.all('place')));
}

function seed(world) {
  const data = fixtures.load('province', 'common');
  for (const p of data.places) world.store.insert('place', null, { ...p });
}

module.exports = { register, seed, seedOrder: 5 };

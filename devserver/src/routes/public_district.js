'use strict';
// The districts the server keeps per city for public listings, shared by every agency. They are
// not part of an agency's data: no sync, no live event.

const { obj, str } = require('../core/body');
const { bad } = require('../core/envelope');
const { requireUser } = require('../core/sessions');
const { isId } = require('../core/ids');
const fixtures = require('../core/fixtures');

function register(router, world) {
  const user = requireUser(world);

  router.get('/public_district/:cityId', user, (req, res) => {
    if (!isId(req.params.cityId)) throw bad();
    res.ok(world.store.all('public_district').filter((d) => d.city_ref === req.params.cityId));
  });

  router.post('/public_district', user, (req, res) => {
    const body = obj(req);
    const title = str(body, 'title', { required: true, allowEmpty: false });
    const cityRef = str(body, 'city_ref', { required: true });
    if (!isId(cityRef)) throw bad();
    const now = world.clock.now();
    const d = world.store.insert('public_district', null, {
      _id: world.ids.next(), city_ref: cityRef, title, status: 1, created_at: now, updated_at: now,
    });
    res.ok(d);
  });
}

// fixtures/<fixture>/public_district.json: a list of records (both fixtures share the small one).
function seed(world) {
  for (const d of fixtures.load('public_district', 'small') || []) world.store.insert('public_district', null, { ...d });
}

module.exports = { register, seed, seedOrder: 30 };

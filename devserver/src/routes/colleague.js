'use strict';
// Colleagues nearby: the other agencies whose office position lies within reach of a point,
// nearest first, a page of 20 at a time, each with its public channel when that channel has
// chosen to show itself to colleagues (permission bit 2).

const { bad } = require('../core/envelope');
const { requireUser } = require('../core/sessions');
const { refId } = require('../core/rights');
const fixtures = require('../core/fixtures');
const { channelOf, addChannel } = require('./channel');
const { expand } = require('./conversation');

const PAGE = 20;
const REACH_M = 100000;
const SHOW_TO_COLLEAGUES = 2;

function queryNumber(req, key) {
  const v = req.query[key];
  if (typeof v !== 'string' || !/^-?\d+(\.\d+)?$/.test(v)) throw bad();
  return Number(v);
}

function metres(a, b) {
  const rad = Math.PI / 180;
  const dLat = (b.lat - a.lat) * rad;
  const dLng = (b.lng - a.lng) * rad;
  const h = Math.sin(dLat / 2) ** 2 + Math.cos(a.lat * rad) * Math.cos(b.lat * rad) * Math.sin(dLng / 2) ** 2;
  return 2 * 6371000 * Math.asin(Math.sqrt(h));
}

// Accounts that run an agency: every account that is not a member of another agency.
function agencies(world) {
  const members = new Set(world.store.all('agent').map((m) => refId(m.agent_ref)));
  return world.store.all('account').filter((a) => !members.has(a._id));
}

function register(router, world) {
  router.get('/colleague', requireUser(world), (req, res) => {
    const here = { lat: queryNumber(req, 'lat'), lng: queryNumber(req, 'lng') };
    const page = req.query.page === undefined ? 1 : queryNumber(req, 'page');
    if (Math.abs(here.lat) > 90 || Math.abs(here.lng) > 180 || !Number.isInteger(page) || page < 1) throw bad();
    const found = agencies(world)
      .filter((a) => a._id !== req.me.ownerId && a.map && typeof a.map.lat === 'number' && typeof a.map.lng === 'number')
      .map((a) => ({ a, distance: metres(here, a.map) }))
      .filter((x) => x.distance <= REACH_M)
      .sort((x, y) => x.distance - y.distance)
      .slice((page - 1) * PAGE, page * PAGE);
    res.ok(found.map(({ a, distance }) => {
      const c = channelOf(world, a._id);
      const shown = c && (c.permission & SHOW_TO_COLLEAGUES) === SHOW_TO_COLLEAGUES;
      return {
        _id: a._id, name_family: a.name_family ?? null, business_name: a.business_name ?? null,
        profile_image: a.profile_image ?? null, address: (a.info && a.info.address) || null, distance,
        channel: shown ? {
          _id: c._id, user_ref: c.user_ref, title: c.title, image: expand(world, c.image), link: c.link, description: c.description,
        } : null,
      };
    }));
  });
}

const FIRST = ['املاک', 'مشاور املاک', 'خانه', 'آژانس'];
const SECOND = ['آفتاب', 'پارس', 'البرز', 'مهر', 'نگین', 'آرمان', 'سپهر', 'کوثر', 'ستاره', 'بهار'];
const PEOPLE = ['حسن', 'فاطمه', 'محمد', 'زینب', 'حمید', 'الهام', 'کاوه', 'شیرین', 'پیمان', 'مینا'];
const FAMILIES = ['اکبری', 'رحیمی', 'قاسمی', 'یوسفی', 'صالحی', 'باقری', 'نادری', 'عباسی'];
const STREETS = ['ونک', 'ولیعصر', 'میرداماد', 'ظفر', 'جردن', 'شریعتی', 'پاسداران', 'سعادت آباد'];

// Agencies of one person each around a point, from a fixed seed: {count, around: {lat, lng},
// spread (degrees), channelEvery (every n-th shows its channel to colleagues)}.
function seedAgencies(world, layout) {
  const random = fixtures.rng(layout.seed ?? 1181).next;
  for (let i = 1; i <= layout.count; i++) {
    const id = fixtures.fixedId(0x70, i);
    if (world.store.get('account', id)) continue;
    const pick = (list) => list[Math.floor(random() * list.length)];
    const business = `${pick(FIRST)} ${pick(SECOND)} ${i}`;
    world.store.insert('account', null, {
      _id: id, mobile: '0935' + String(i).padStart(7, '0'), name_family: `${pick(PEOPLE)} ${pick(FAMILIES)}`,
      business_name: business, profile_image: null, city_ref: null, province_ref: null, union_code: null,
      map: { lat: layout.around.lat + (random() - 0.5) * layout.spread, lng: layout.around.lng + (random() - 0.5) * layout.spread },
      info: { address: `تهران، خیابان ${pick(STREETS)}، پلاک ${1 + Math.floor(random() * 200)}` }, desc: null,
      status: { type: 1, text: 'فعال' }, setting: null, national_code: '', email_verified: 0, sms_active: false, reset: [],
    });
    if (layout.channelEvery && i % layout.channelEvery === 0) {
      addChannel(world, {
        _id: fixtures.fixedId(0x71, i), user_ref: id, title: business, description: 'فایل های منتخب',
        link: `agency_${i}`, permission: SHOW_TO_COLLEAGUES,
      });
    }
  }
}

// Seeds: fixtures/<fixture>/colleague.json ({"positions": {"<account id>": {"lat", "lng"}},
// "agencies": {...}}): office positions of agencies that have none, and generated agencies.
function seed(world, fixtureName) {
  const data = fixtures.load('colleague', fixtureName);
  if (!data) return;
  for (const [id, map] of Object.entries(data.positions || {})) {
    const acc = world.store.get('account', id);
    if (acc && !acc.map) acc.map = { lat: map.lat, lng: map.lng };
  }
  if (data.agencies) seedAgencies(world, data.agencies);
}

module.exports = { register, seed, seedOrder: 75 };

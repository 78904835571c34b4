'use strict';
// The outside geocoder's place search (<endpoint>geocoder/search.php), answered from a small
// gazetteer the way the public service answers: a plain JSON list of places, each with "lat"
// and "lon" as texts, its "type", "addresstype" and own "name", "display_name", the data's
// "licence" and, when asked for, the parts of its "address" (only those the place has: a
// suburb's hit may name no road, neighbourhood or city). Not under /vN and not in
// the server's envelope. Every search is remembered with its raw query and headers for tests.

const fixtures = require('../core/fixtures');

const DEFAULT_LIMIT = 10;
const MAX_LIMIT = 40;

function state(world) {
  if (!world.state.geocoder) world.state.geocoder = { places: [], asked: [] };
  return world.state.geocoder;
}

// Lower case, Arabic letters to their Persian forms, Persian and Arabic-Indic digits to ASCII.
function fold(text) {
  return String(text)
    .replace(/[\u06F0-\u06F9]/g, (d) => String(d.charCodeAt(0) - 0x06F0))
    .replace(/[\u0660-\u0669]/g, (d) => String(d.charCodeAt(0) - 0x0660))
    .replace(/\u064A/g, '\u06CC').replace(/\u0643/g, '\u06A9')
    .toLowerCase();
}

// The public service names its data's licence in every place, and the place's own name beside
// its full one (the first of the full name's parts).
const LICENCE = 'Data \u00A9 OpenStreetMap contributors, ODbL 1.0. http://osm.org/copyright';

function firstPart(displayName) {
  return String(displayName).split(/[,\u060C]/)[0].trim();
}

function words(text) {
  return fold(text).split(/[\s,،]+/).filter(Boolean);
}

function registerRoot(router, world) {
  router.get('/geocoder/search.php', (req, res) => {
    const raw = req.originalUrl.includes('?') ? req.originalUrl.slice(req.originalUrl.indexOf('?') + 1) : '';
    state(world).asked.push({ query: raw, userAgent: req.headers['user-agent'] || null, accept: req.headers.accept || null });
    const q = typeof req.query.q === 'string' ? req.query.q : '';
    if (req.query.format !== undefined && req.query.format !== 'json') {
      return res.status(400).json({ error: { code: 400, message: 'Parameter \'format\' must be json' } });
    }
    let limit = DEFAULT_LIMIT;
    if (typeof req.query.limit === 'string' && /^\d+$/.test(req.query.limit)) limit = Math.min(Number(req.query.limit), MAX_LIMIT);
    const countries = typeof req.query.countrycodes === 'string'
      ? req.query.countrycodes.split(',').map((c) => c.trim().toLowerCase()).filter(Boolean) : [];
    const wanted = words(q);
    const withAddress = req.query.addressdetails === '1';
    const hits = wanted.length === 0 ? [] : state(world).places
      .filter((p) => !countries.length || countries.includes(p.address.country_code))
      .filter((p) => {
        const haystack = words([p.display_name, ...Object.values(p.address)].join(' '));
        return wanted.every((w) => haystack.some((h) => h.includes(w)));
      })
      .slice(0, limit)
      .map((p) => {
        const out = {
          place_id: p.place_id, licence: LICENCE, lat: p.lat, lon: p.lon, type: p.type, addresstype: p.type,
          name: p.name || firstPart(p.display_name), display_name: p.display_name,
        };
        if (withAddress) out.address = { ...p.address };
        return out;
      });
    res.json(hits);
  });
}

// GET /__test/geocoder/asked: the searches made, oldest first ({query, userAgent, accept}).
function registerTest(router, world) {
  router.get('/geocoder/asked', (req, res) => res.json(state(world).asked));
}

// The gazetteer: fixtures/common/geocoder.json, for every fixture.
function seed(world) {
  const data = fixtures.load('geocoder', 'common');
  state(world).places = data ? data.places : [];
}

module.exports = { registerRoot, registerTest, seed };

'use strict';
// Fixtures: "small" (a handful of records per kind, fixed ids, for tests) and "demo" (an agency
// built from a fixed seed for scripts/run). The core seeds the accounts and the agency
// memberships; each route module seeds its own kinds in its `seed(world, fixtureName)`, reading
// fixtures/<fixtureName>/<module>.json through `load` or generating records with `rng`.

const fs = require('fs');
const path = require('path');

const DIR = path.resolve(__dirname, '..', '..', 'fixtures');
const NAMES = ['small', 'demo'];

function exists(name) {
  return NAMES.includes(name);
}

// fixtures/<fixtureName>/<module>.json, or null when the module has none for that fixture.
function load(moduleName, fixtureName) {
  const p = path.join(DIR, fixtureName, moduleName + '.json');
  if (!fs.existsSync(p)) return null;
  return JSON.parse(fs.readFileSync(p, 'utf8'));
}

// A small deterministic generator (mulberry32): the same seed gives the same demo every run.
function rng(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    next,
    int: (lo, hi) => lo + Math.floor(next() * (hi - lo + 1)), // inclusive
    pick: (list) => list[Math.floor(next() * list.length)],
    chance: (p) => next() < p,
  };
}

// The secrets a world of the fixture keeps unless it is given others: the demo's are fixed, so
// that scripts/run can print them and a saved demo world opens with the same ones (none for the
// small fixture: its worlds draw their own).
function secrets(fixtureName) {
  return fixtureName === 'demo' ? { smsCode: '246810', archivePassword: 'DM246810fv' } : {};
}

// Fixed ids for generated records: "5d" + kind code (2 hex) + 20 hex of the index.
function fixedId(kindCode, index) {
  return '5d' + kindCode.toString(16).padStart(2, '0') + index.toString(16).padStart(20, '0');
}

function account(a) {
  return {
    _id: a._id,
    mobile: a.mobile,
    name_family: a.name_family ?? null,
    business_name: a.business_name ?? null,
    profile_image: a.profile_image ?? null,
    city_ref: a.city_ref ?? null,
    province_ref: a.province_ref ?? null,
    union_code: a.union_code ?? null,
    map: a.map ?? null,
    info: a.info ?? null,
    desc: a.desc ?? null,
    status: a.status ?? { type: 1, text: 'فعال' },
    setting: a.setting ?? null,
    national_code: a.national_code ?? '',
    email_verified: a.email_verified ?? 0,
    sms_active: a.sms_active ?? false,
    reset: a.reset ?? [],
  };
}

// Seeds accounts and memberships (kind "agent", owned by the manager's account id).
function seedCore(world, fixtureName) {
  const data = fixtureName === 'demo' ? demoCore() : JSON.parse(fs.readFileSync(path.join(DIR, 'small.json'), 'utf8'));
  for (const a of data.accounts) world.store.insert('account', null, account(a));
  for (const m of data.agents) {
    world.store.insert('agent', m.user_ref, {
      _id: m._id,
      user_ref: m.user_ref,
      agent_ref: m.agent_ref,
      access: m.access ?? 0,
      type: m.type ?? 0,
      status: m.status ?? { type: 1, text: 'فعال' },
      reset: m.reset ?? [],
      date: m.date ?? { create: 1700000000000, edit: null, colleague: null },
    });
  }
  world.fixture = { name: fixtureName, logins: data.logins || [] };
}

// The demo agency: a manager, a vice-manager, a secretary and five agents, and two accounts of
// no agency that the manager may add.
function demoCore() {
  const names = [
    ['09121000000', 'بهرام کیانی', 'املاک کیانی'],
    ['09121000001', 'سارا محمدی'],
    ['09121000002', 'مریم احمدی'],
    ['09121000003', 'علی رضایی'],
    ['09121000004', 'رضا کریمی'],
    ['09121000005', 'نرگس حسینی'],
    ['09121000006', 'مهدی موسوی'],
    ['09121000007', 'زهرا جعفری'],
  ];
  const free = [
    ['09121000008', 'امیر صادقی'],
    ['09121000009', 'لیلا نوری'],
  ];
  const accounts = names.concat(free).map(([mobile, name, business], i) => ({
    _id: fixedId(1, i + 1), mobile, name_family: name, business_name: business ?? null,
    // Reached on their own mobile, as their profiles say: the printed sheet and the share text
    // name the agent's number.
    info: { mobile_1: mobile },
  }));
  // The agency's address, printed at the foot of its sheets.
  Object.assign(accounts[0].info, { address: 'تهران، خیابان ولیعصر، پلاک 1200', phone_1: '02188001200' });
  // The manager's profile is complete (a name and a city, Tehran), so that signing in takes him
  // straight to his shelves; a test about a manager without a city seeds a world of its own.
  Object.assign(accounts[0], { city_ref: '5d0600000000000000000001', province_ref: '5d0500000000000000000001' });
  // The vice-manager's identity is verified (a national code), and she has no channel yet.
  Object.assign(accounts[1], { national_code: '0012345670' });
  const manager = accounts[0]._id;
  const fileRights = 2 + 4 + 8 + 16 + 32 + 64 + 2048;
  const types = [2, 1, 0, 0, 0, 0, 0];
  const access = [fileRights, 2 + 16 + 32 + 64, fileRights, 2 + 64, 64 + 2, 2 + 4 + 64, 64];
  const agents = accounts.slice(1, names.length).map((a, i) => ({
    _id: fixedId(2, i + 1), user_ref: manager, agent_ref: a._id, type: types[i], access: access[i],
  }));
  const logins = [{ mobile: accounts[0].mobile, role: 'manager', user_id: manager }].concat(
    agents.map((m, i) => ({ mobile: accounts[i + 1].mobile, role: { 2: 'vice-manager', 1: 'secretary' }[m.type] || 'agent', user_id: manager, agent_id: m.agent_ref })),
  );
  return { accounts, agents, logins };
}

module.exports = { exists, load, rng, fixedId, seedCore, secrets, DIR };

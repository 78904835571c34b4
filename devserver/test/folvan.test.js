'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { World } = require('../src/core/world');

// The names of the property kinds as the program and the form show them.
const KIND_NAMES = {
  50: 'آپارتمان', 51: 'ویلا', 52: 'حیاط دار', 53: 'زمین', 54: 'دفترکار', 55: 'مغازه', 56: 'مستغلات',
  57: 'کلنگی', 58: 'انبار', 59: 'هتل', 60: 'باغ', 61: 'دامداری', 62: 'مرغداری', 63: 'کارخانه',
  64: 'کارگاه', 65: 'سوله', 66: 'زیر زمین', 67: 'سالن', 68: 'سوئیت',
};

test('every demo binder is named after the kind and trade it holds, and holds files', () => {
  const w = new World({ fixture: 'demo' });
  const owner = w.fixture.logins[0].user_id;
  const binders = w.store.list('folvan', owner);
  const files = w.store.list('property', owner);
  const shelves = w.store.list('shelf', owner);
  assert.equal(binders.length, 20);
  for (const b of binders) {
    const shelf = shelves.find((s) => s.folvan.includes(b._id));
    assert.ok(shelf, b.name);
    assert.equal(b.name, `${KIND_NAMES[b.property_ref]} ${shelf.name}`, `binder ${b._id}`);
    const held = files.filter((f) => f.type === b.property_ref && f.trade_ref === b.trade_ref);
    assert.ok(held.length > 0, `${b.name} holds no file`);
  }
  const names = binders.map((b) => b.name);
  for (const name of ['زمین فروش', 'مغازه فروش', 'مغازه اجاره']) assert.ok(names.includes(name), name);
});

'use strict';
// The file form the double serves: written from its tables, and shaped as the editor, the details
// page, the print sheet and the workbook read it.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const { buildForm, formText, OUT } = require('../fixtures/form_structure');

test('form: the served file is the one its tables write', () => {
  assert.equal(fs.readFileSync(OUT, 'utf8'), formText(), 'run `node fixtures/form_structure.js`');
});

test('form: one head card a side, a property card a trade, and a main input card first for every pair', () => {
  const cards = buildForm();
  const of = (t, p) => cards.filter((c) => c.trade_type === t && c.property_type === p);
  for (const side of [-1, -2]) {
    const head = of(side, side);
    assert.equal(head.length, 1, 'the editor keeps only the first card when a trade is chosen');
    assert.ok(head[0].toggles.every((t) => t.parent_key === 'trade'));
  }
  for (let trade = 1; trade <= 8; trade += 1) {
    const side = trade <= 4 ? -1 : -2;
    assert.equal(of(trade, side).length, 1);
    assert.equal(of(trade, side)[0].toggles.length, 19);
    for (let property = 50; property <= 68; property += 1) {
      const pair = of(trade, property);
      const [main, ...rest] = pair;
      assert.equal(main.title, '', `${trade}/${property}: the main card has no title`);
      assert.equal(main.toggles.length, 0);
      // Each value is asked once in the pair's cards, and never the description (its own section).
      const asked = pair.flatMap((c) => [...c.inputs, ...(c.stepper ? [c.stepper] : [])]).map((i) => `${i.parent_key}.${i.key}`);
      assert.equal(new Set(asked).size, asked.length, `${trade}/${property}: ${asked}`);
      assert.ok(!asked.includes('info.desc'));
      for (const card of rest) {
        assert.notEqual(card.title, '');
        assert.equal(card.inputs.length, 0, 'a titled card shows its options, not inputs');
      }
      const keys = main.inputs.map((i) => `${i.parent_key}.${i.key}`);
      assert.ok(keys.includes('customer.name_family'));
      // Flats, offices and suites are measured by what is built, land by its ground, the rest by both.
      const units = [50, 54, 68].includes(property);
      assert.equal(keys.includes('meter.area'), !units, `${trade}/${property} metres`);
      assert.equal(keys.includes('meter.home'), property !== 53, `${trade}/${property} metres`);
      // An offer is placed by its district, city and address; a request names its districts elsewhere.
      for (const key of ['district.title', 'info.city', 'info.address']) assert.equal(keys.includes(key), trade <= 4, `${trade}/${property} ${key}`);
      const amounts = trade % 4 === 3 ? ['info.grant_amount', 'info.amount_of_interest'] : ['price.price_1', 'price.price_2'];
      for (const key of amounts) assert.ok(keys.includes(key), `${trade}/${property} asks ${key}`);
    }
  }
});

test('form: the amounts carry their meaning in their titles, a rent its deposit and rent', () => {
  const cards = buildForm();
  const main = (t) => cards.find((c) => c.trade_type === t && c.property_type === 50);
  const titles = (t) => Object.fromEntries(main(t).inputs.filter((i) => i.currency).map((i) => [i.key, [i.title, i.request_title]]));
  const cases = [
    [1, { price_1: ['قیمت هر متر', 'سقف قیمت هر متر'], price_2: ['قیمت کل', 'سقف قیمت کل'] }],
    [4, { price_1: ['قیمت هر متر', 'سقف قیمت هر متر'], price_2: ['قیمت کل', 'سقف قیمت کل'] }],
    [2, { price_1: ['مبلغ رهن', 'سقف مبلغ رهن'], price_2: ['مبلغ اجاره', 'سقف مبلغ اجاره'] }],
    [6, { price_1: ['مبلغ رهن', 'سقف مبلغ رهن'], price_2: ['مبلغ اجاره', 'سقف مبلغ اجاره'] }],
    [3, { grant_amount: ['مبلغ بلاعوض', 'مبلغ بلاعوض'], amount_of_interest: ['مبلغ مشارکت', 'سقف مبلغ مشارکت'] }],
  ];
  for (const [trade, expected] of cases) assert.deepEqual(titles(trade), expected, `trade ${trade}`);
  // An input is one record wherever its id occurs: one id, one meaning.
  const byId = new Map();
  for (const card of cards) {
    for (const input of [...card.inputs, ...(card.stepper ? [card.stepper] : [])]) {
      if (byId.has(input.id)) assert.deepEqual(byId.get(input.id), input);
      byId.set(input.id, input);
    }
  }
});

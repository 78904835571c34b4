'use strict';
// The filter conditions of the file lists, in their request form ({key, value: {value_1, value_2}}),
// matched against stored files the way the program's own store reads them, so that what the
// server does to "the files of these filters" is what the member's list showed. Keys naming the
// program's local ids mean nothing here: a list of filters holding one is refused.

const { bad } = require('./core/envelope');
const { refId } = require('./core/rights');

const LOCAL_KEYS = new Set(['user_id', 'customer_id', 'guard_id', 'district_id', 'hashtag_id', 'agent_id']);
const SEPARATOR = '#,#,#,#';

function text(v) {
  if (v === undefined || v === null) return '';
  return String(v);
}

function toNumber(t) {
  const n = Number(t);
  return t !== '' && Number.isFinite(n) ? n : 0;
}

function between(v, low, high) {
  return typeof v === 'number' && v >= low && v <= high;
}

function ids(list) {
  return Array.isArray(list) ? list.map(refId) : [];
}

function titles(list) {
  return Array.isArray(list) ? list.map((x) => (x && typeof x === 'object' ? text(x.title) : '')).join(' ') : '';
}

function quickSearch(f, t) {
  const info = f.info || {};
  const owner = f.customer_ref && typeof f.customer_ref === 'object' ? f.customer_ref : {};
  const hay = [info.address, info.desc, owner.name_family, owner.mobile_1, titles(f.district), titles(f.hashtag)];
  if (hay.some((h) => text(h).includes(t))) return true;
  return /^\d+$/.test(t.trim()) && f.code && f.code.auto === Number(t.trim());
}

// Checks the list and answers a matcher of files for the asker `me` ({accountId}); `notSeen(f)`
// answers the account ids that have not seen the file.
function fileMatcher(filters, me, notSeen = () => []) {
  if (!Array.isArray(filters)) throw bad();
  const checks = [];
  const prices = {};
  for (const filter of filters) {
    if (!filter || typeof filter !== 'object' || typeof filter.key !== 'string') throw bad();
    const key = filter.key;
    if (LOCAL_KEYS.has(key)) throw bad('این فیلتر برای سرور قابل فهم نیست.');
    const value = filter.value && typeof filter.value === 'object' ? filter.value : {};
    let first = text(value.value_1);
    let second = text(value.value_2);
    const dotted = key.includes('.');
    if (dotted && first === '' && second !== '') first = '0';
    if (dotted && second === '' && first !== '') second = key.includes('price') ? '999999999999' : (key === 'date.register' ? String(Number.MAX_SAFE_INTEGER) : '99999999');
    if (key === 'date') {
      if (first === '') first = '0';
      if (second === '') second = String(Date.now());
    }
    if (first === '') continue;
    const low = toNumber(first);
    const high = toNumber(second);
    const [group, field] = key.split('.');
    if (key === 'user_ref') checks.push((f) => refId(f.user_ref) === first);
    else if (key === 'customer_ref') checks.push((f) => refId(f.customer_ref) === first);
    else if (key === 'city_ref') checks.push((f) => refId(f.city_ref) === first);
    else if (key === 'district_ref') checks.push((f) => ids(f.district).includes(first));
    else if (key === 'district_array' || key === 'district_match') {
      const wanted = first.split(SEPARATOR).filter(Boolean);
      if (wanted.length) {
        checks.push((f) => ids(f.district).some((d) => wanted.includes(d))
          || (key === 'district_match' && !(Array.isArray(f.district) && f.district.length)));
      }
    } else if (key === 'hashtag_ref') checks.push((f) => ids(f.hashtag).includes(first));
    else if (key === 'agent_ref') checks.push((f) => (first === '-1' ? !f.agent_ref : refId(f.agent_ref) === first));
    else if (key === 'date' || key === 'date.register') checks.push((f) => between(f.dates && f.dates.register, low, high));
    else if (key === 'trade_ref') checks.push((f) => (second === '' ? f.trade_ref === low : between(f.trade_ref, low, high)));
    else if (key === 'unseen') checks.push((f) => notSeen(f).includes(me.accountId));
    else if (key === 'label') checks.push((f) => (low === 3 ? [3, 0, null, undefined].includes(f.label) : f.label === low));
    else if (key === 'ignore_delete') continue;
    else if (key === 'quick_search') checks.push((f) => quickSearch(f, first));
    else if (key === 'channel') checks.push((f) => !!f.status && f.status.ad === 1);
    else if (key === 'draft') checks.push(() => false); // drafts never reach a server
    else if (key === 'np' || key === 'info.num_parking') checks.push((f) => !!f.info && f.info.num_parking === low);
    else if (!dotted) checks.push((f) => Array.isArray(f[key]) && f[key].some((x) => text(x) === first));
    else if (group === 'status') {
      if (field === 'pin') checks.push((f) => Array.isArray(f.pins) && f.pins.includes(me.accountId));
      else if (field === 'delete') checks.push((f) => !!f.status && f.status.delete === true);
      else if (field === 'is_private') checks.push((f) => !!f.status && f.status.is_private === true);
    } else if (group === 'code') {
      if (field === 'auto') checks.push((f) => !!f.code && f.code.auto === low);
      else if (field === 'manual') checks.push((f) => !!f.code && text(f.code.manual).includes(first.trim()));
    } else if (group === 'meter' && (field === 'area' || field === 'home')) {
      checks.push((f) => between(f.meter && f.meter[field], low, high));
    } else if (group === 'price' && ['price_1', 'price_2', 'total_price'].includes(field)) {
      // From 0 a range admits a file without that amount.
      const range = (f) => {
        const v = f.price && f.price[field];
        return between(v, low, high) || (low === 0 && (v === undefined || v === null));
      };
      const before = prices[field];
      prices[field] = before ? (f) => before(f) && range(f) : range;
    } else if (group === 'info' && ['room', 'floor_one', 'unit_one', 'build_year', 'floor_space'].includes(field)) {
      checks.push((f) => between(f.info && f.info[field], low, high));
    }
  }
  // Both amounts of a pair fit, or the total does.
  const { price_1: p1, price_2: p2, total_price: total } = prices;
  if (p1 && p2) checks.push(total ? (f) => (p1(f) && p2(f)) || total(f) : (f) => p1(f) && p2(f));
  else if (p1 || p2 || total) checks.push(p1 || p2 || total);
  return (f) => checks.every((c) => c(f));
}

module.exports = { fileMatcher };

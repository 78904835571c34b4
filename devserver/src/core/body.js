'use strict';
// Request bodies. The client sends JSON on every method (GET included); part uploads send raw
// bytes; the relay gets a form. A body that does not parse is a 400 envelope.

const express = require('express');
const { sendFail } = require('./envelope');

const LIMIT = '64mb';

function bodyParsers() {
  return [
    express.json({ limit: LIMIT, type: ['application/json', 'application/*+json'] }),
    express.urlencoded({ limit: LIMIT, extended: true }),
    express.raw({ limit: LIMIT, type: 'application/octet-stream' }),
    express.text({ limit: LIMIT, type: 'text/*' }),
    (err, req, res, next) => {
      if (err && (err.type === 'entity.parse.failed' || err.status === 400)) return sendFail(res, 400);
      if (err && err.type === 'entity.too.large') return sendFail(res, 413, 'حجم درخواست بیش از حد مجاز است.');
      next(err);
    },
  ];
}

// The JSON object of a request body; anything else (no body, a list, a text) reads as {}.
function obj(req) {
  const b = req.body;
  return b && typeof b === 'object' && !Array.isArray(b) && !Buffer.isBuffer(b) ? b : {};
}

// Typed readers for handlers. `required` ones throw a 400 envelope through the router guard.
const { bad } = require('./envelope');

function str(body, key, { required = false, allowEmpty = true } = {}) {
  const v = body[key];
  if (v === undefined || v === null) {
    if (required) throw bad();
    return undefined;
  }
  if (typeof v !== 'string' || (!allowEmpty && v.trim() === '')) throw bad();
  return v;
}

function int(body, key, { required = false } = {}) {
  const v = body[key];
  if (v === undefined || v === null) {
    if (required) throw bad();
    return undefined;
  }
  if (typeof v !== 'number' || !Number.isFinite(v)) throw bad();
  return Math.trunc(v);
}

function num(body, key, { required = false } = {}) {
  const v = body[key];
  if (v === undefined || v === null) {
    if (required) throw bad();
    return undefined;
  }
  if (typeof v !== 'number' || !Number.isFinite(v)) throw bad();
  return v;
}

function bool(body, key, { required = false } = {}) {
  const v = body[key];
  if (v === undefined || v === null) {
    if (required) throw bad();
    return undefined;
  }
  if (typeof v !== 'boolean') throw bad();
  return v;
}

function list(body, key, { required = false, of } = {}) {
  const v = body[key];
  if (v === undefined || v === null) {
    if (required) throw bad();
    return undefined;
  }
  if (!Array.isArray(v)) throw bad();
  if (of === 'string' && !v.every((x) => typeof x === 'string')) throw bad();
  if (of === 'number' && !v.every((x) => typeof x === 'number' && Number.isFinite(x))) throw bad();
  if (of === 'object' && !v.every((x) => x && typeof x === 'object' && !Array.isArray(x))) throw bad();
  return v;
}

function object(body, key, { required = false } = {}) {
  const v = body[key];
  if (v === undefined || v === null) {
    if (required) throw bad();
    return undefined;
  }
  if (typeof v !== 'object' || Array.isArray(v)) throw bad();
  return v;
}

// A query parameter as a non-negative integer (pages, timestamps); `fallback` when absent.
function queryInt(req, key, fallback) {
  const v = req.query[key];
  if (v === undefined || v === '') return fallback;
  if (typeof v !== 'string' || !/^-?\d+$/.test(v)) throw bad();
  return Number(v);
}

module.exports = { bodyParsers, obj, str, int, num, bool, list, object, queryInt };

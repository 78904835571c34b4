'use strict';
// The server's answer envelope and the router that route modules register on.
//
// Success: {"statusCode":200,"data":...,"timestamp":T}. Errors keep the HTTP status in the
// body too: {"statusCode":4xx,"message":"<Persian text>"}. Every handler registered through
// `makeRouter` is guarded: a thrown error or a rejected promise becomes a 500 envelope, a
// `HttpError` becomes its own status, so bad input never takes the double down.

const express = require('express');

const messages = {
  400: 'اطلاعات ارسال شده معتبر نیست.',
  401: 'نشست شما منقضی شده است. لطفا دوباره وارد شوید.',
  403: 'دسترسی شما به این بخش توسط مدیریت محدود شده است.',
  404: 'موردی یافت نشد.',
  409: 'این مورد قبلا ثبت شده است.',
  500: 'خطایی در سرور رخ داد.',
};

class HttpError extends Error {
  constructor(status, message) {
    super(message || messages[status] || messages[500]);
    this.status = status;
  }
}

// Throwing helpers for handlers: `throw bad()`, `throw notFound()`, ...
const bad = (m) => new HttpError(400, m);
const unauthorized = (m) => new HttpError(401, m);
const forbidden = (m) => new HttpError(403, m);
const notFound = (m) => new HttpError(404, m);
const conflict = (m) => new HttpError(409, m);

function sendOk(res, world, data, status = 200) {
  res.status(status).json({ statusCode: status, data: data === undefined ? null : data, timestamp: world.clock.now() });
}

function sendFail(res, status, message) {
  if (res.headersSent) return;
  res.status(status).json({ statusCode: status, message: message || messages[status] || messages[500] });
}

// Adds res.ok(data) and res.fail(status, message) to every response of a world.
function envelopeMiddleware(world) {
  return (req, res, next) => {
    res.ok = (data, status) => sendOk(res, world, data, status);
    res.fail = (status, message) => sendFail(res, status, message);
    next();
  };
}

function guard(fn) {
  if (typeof fn !== 'function') return fn;
  // Express tells error handlers by their four parameters; keep those as they are.
  if (fn.length === 4) return fn;
  return (req, res, next) => {
    try {
      const result = fn(req, res, next);
      if (result && typeof result.then === 'function') result.catch((e) => handleError(e, req, res));
    } catch (e) {
      handleError(e, req, res);
    }
  };
}

function handleError(e, req, res) {
  if (e instanceof HttpError) return sendFail(res, e.status, e.message);
  // Diagnostics name the route only: bodies and headers may hold tokens.
  console.error(`devserver: ${req.method} ${req.path} failed: ${e && e.stack ? e.stack : e}`);
  sendFail(res, 500);
}

// An express router whose handlers are all guarded.
function makeRouter() {
  const router = express.Router({ mergeParams: true });
  for (const method of ['get', 'post', 'put', 'delete', 'patch', 'all', 'use']) {
    const original = router[method].bind(router);
    router[method] = (...args) => original(...args.map(guard));
  }
  return router;
}

module.exports = {
  HttpError, bad, unauthorized, forbidden, notFound, conflict,
  sendOk, sendFail, envelopeMiddleware, makeRouter, guard, handleError, messages,
};

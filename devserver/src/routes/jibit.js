'use strict';
// Identity verification: the national code of the signed-in account.

const { obj, str } = require('../core/body');
const { bad } = require('../core/envelope');
const { requireUser } = require('../core/sessions');
const { notifyAccount } = require('./account');

// Ten ASCII digits; the identity service's own checks are not imitated.
function validNationalCode(code) {
  return /^\d{10}$/.test(code);
}

function register(router, world) {
  // The answer speaks for the token's account whatever mobile is sent: a ten-digit code no other
  // account holds matches, any other ten digits do not; a code that is not ten digits is refused.
  router.put('/jibit/set_national_code', requireUser(world), (req, res) => {
    const body = obj(req);
    const code = str(body, 'national_code', { required: true });
    str(body, 'mobile', { required: true });
    const acc = req.me.account;
    if (!validNationalCode(code)) throw bad('کد ملی وارد شده معتبر نیست.');
    const taken = world.store.all('account').some((a) => a._id !== acc._id && a.national_code === code);
    if (taken) return res.ok({ match: false });
    acc.national_code = code;
    world.store.save('account', null, acc);
    notifyAccount(world, acc._id, 'edit', acc);
    res.ok({ match: true });
  });
}

module.exports = { register, validNationalCode };

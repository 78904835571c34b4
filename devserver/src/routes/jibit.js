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
  router.put('/jibit/set_national_code', requireUser(world), (req, res) => {
    const body = obj(req);
    const code = str(body, 'national_code', { required: true });
    const mobile = str(body, 'mobile', { required: true });
    const acc = req.me.account;
    if (!validNationalCode(code)) throw bad('کد ملی وارد شده معتبر نیست.');
    if (mobile !== acc.mobile) throw bad('کد ملی با شماره همراه مطابقت ندارد.');
    acc.national_code = code;
    world.store.save('account', null, acc);
    notifyAccount(world, acc._id, 'edit', acc);
    res.ok(true);
  });
}

module.exports = { register, validNationalCode };

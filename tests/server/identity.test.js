// Links with a sign-in provider's identity token: only the provider's signed
// word for an address reaches the account of that address, and only the
// provider's own user of that account opens it.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { startTestServer, call, claimsOf, connect, deviceUser, requireServer } = require('./helpers');

const jwt = requireServer('jsonwebtoken');
const KEY = crypto.randomBytes(32).toString('hex');
const NO_USER = 'Basic Og==';
const FACEBOOK_MAIL = '@fb.example';

// A provider's token, used once: Google's carries the address, Facebook's only the numeric id.
const googleToken = (email, { key = KEY, expiresIn = 600, sub = `g-${email}`, jti = crypto.randomUUID() } = {}) =>
  jwt.sign({ iss: 'google.com', sub, ...(email && { email }) }, key, { algorithm: 'HS256', expiresIn, ...(jti && { jwtid: jti }) });
const facebookToken = (id) => jwt.sign({ iss: 'facebook.com', sub: id }, KEY, { algorithm: 'HS256', expiresIn: 600, jwtid: crypto.randomUUID() });

function startIdentityServer() {
  return startTestServer({ identityKey: KEY, facebookMailSuffix: FACEBOOK_MAIL });
}

test('identity links', async (t) => {
  const server = await startIdentityServer();
  t.after(() => server.close());
  const { url } = server;
  const link = (guest, email, password, name = 'Di') => call(url, 'POST', '/users/updateemailidbydeviceid', {
    token: guest.token, body: { name, email, password, Vars: {} },
  });
  const login = (email, password, create = false) => call(url, 'POST', `/users/login?create=${create}&`, {
    body: { email, password, Vars: {} }, authorization: NO_USER,
  });
  const coins = async (user) => (await call(url, 'GET', '/users/getusermetadata?create=true&', { token: user.token })).body.meta_data?.coin;
  const secrets = [];  // every token, password and address sent: none may reach the log

  await t.test('a provider link, and the same identity on a new device gets the account back', async () => {
    for (const [email, token] of [['di@example.com', () => googleToken('di@example.com')],
      [`1234${FACEBOOK_MAIL}`, () => facebookToken('1234')]]) {
      const first = await deviceUser(url, `device-a-${email}`);
      const linked = await link(first, email, token());
      assert.equal(linked.body.status, 1, linked.body.message);
      assert.equal(claimsOf(linked.body.token).token, first.uid);

      const second = await deviceUser(url, `device-b-${email}`);
      const back = await link(second, email, token());
      assert.equal(back.body.status, 1, back.body.message);
      assert.equal(claimsOf(back.body.token).token, first.uid, 'the same player gets the same account');
    }
  });

  await t.test('knowing only the address or the id reaches nothing', async () => {
    const owners = [await deviceUser(url, 'device-owner-1'), await deviceUser(url, 'device-owner-2')];
    assert.equal((await link(owners[0], 'el@example.com', googleToken('el@example.com'))).body.status, 1);
    assert.equal((await link(owners[1], `777${FACEBOOK_MAIL}`, facebookToken('777'))).body.status, 1);

    const thief = await deviceUser(url, 'device-thief');
    const attempts = [
      ['el@example.com', 'el@example.com'],  // the address as the password
      ['el@example.com', 'a-guess'],
      ['el@example.com', 'identity$google.com'],  // the mark once stored in place of a hash
      ['el@example.com', googleToken('el@example.com', { key: crypto.randomBytes(32).toString('hex') })],  // forged
      ['el@example.com', googleToken('el@example.com', { expiresIn: -10 })],  // expired
      ['el@example.com', googleToken('el@example.com', { expiresIn: 3 * 24 * 3600 })],  // valid for days: not a sign-in
      ['el@example.com', googleToken('thief@example.com')],  // another address
      ['el@example.com', googleToken('el@example.com', { sub: 'g-thief' })],  // the address, another provider user
      ['el@example.com', googleToken(undefined, { sub: 'el' })],  // no address, the id as its local part
      ['el@example.com', facebookToken('el')],  // another provider, the id as the local part
      [`777${FACEBOOK_MAIL}`, `777${FACEBOOK_MAIL}`],
      [`777${FACEBOOK_MAIL}`, facebookToken('778')],
      [`777${FACEBOOK_MAIL}`, googleToken(undefined, { sub: '777' })],  // another provider without an address
      ['777@other.example', facebookToken('777')],  // an id vouches only for its own address
    ];
    for (const [email, password] of attempts) {
      secrets.push(email, password);
      const taken = await link(thief, email, password);
      assert.equal(taken.body.status, 0, `${email} / ${password}`);
      assert.equal(taken.body.token, undefined);
      const byLogin = await login(email, password);
      assert.equal(byLogin.body.status, 0, `login ${email} / ${password}`);
    }
  });

  await t.test('an identity token opens an account once', async () => {
    const withId = googleToken('once@example.com');
    const withoutId = googleToken('twice@example.com', { jti: null });  // told apart by its issue time
    for (const [email, token] of [['once@example.com', withId], ['twice@example.com', withoutId]]) {
      secrets.push(token);
      assert.equal((await link(await deviceUser(url, `device-first-${email}`), email, token)).body.status, 1, email);
      const replay = await link(await deviceUser(url, `device-replay-${email}`), email, token);
      assert.deepEqual([replay.body.status, replay.body.token], [0, undefined], email);
    }
  });

  await t.test('an address claimed by password gives way to the provider that vouches for it', async () => {
    const squatted = await login('sq@example.com', 'squat-pw', true);
    assert.deepEqual([squatted.body.status, squatted.body.created], [1, true]);
    const squatter = { token: squatted.body.token, uid: claimsOf(squatted.body.token).token };
    const pwLinker = await deviceUser(url, 'device-pw-link');
    assert.equal((await link(pwLinker, 'pw@example.com', 'pw-chosen')).body.status, 1);

    for (const [email, holder] of [['sq@example.com', squatter], ['pw@example.com', pwLinker]]) {
      const owner = await deviceUser(url, `device-true-owner-${email}`);
      const linked = await link(owner, email, googleToken(email));
      assert.equal(linked.body.status, 1, linked.body.message);
      assert.equal(claimsOf(linked.body.token).token, owner.uid, 'the provider\'s link owns the address');
      assert.equal(await coins(holder), '500', 'the password account keeps its id and coins');
      assert.equal((await login(email, email.startsWith('sq') ? 'squat-pw' : 'pw-chosen')).body.status, 0);
      const again = await link(await deviceUser(url, `device-owner-again-${email}`), email, googleToken(email));
      assert.equal(claimsOf(again.body.token).token, owner.uid);
    }
    // The provider's address is no longer open to a password claim.
    assert.equal((await login('sq@example.com', 'squat-pw', true)).body.status, 0);
    secrets.push('sq@example.com', 'squat-pw', 'pw@example.com', 'pw-chosen');
  });

  await t.test('a provider account moves to another address only with its own provider user', async () => {
    const device = 'device-mover';
    const mover = await deviceUser(url, device);
    const linked = await link(mover, 'mo@example.com', googleToken('mo@example.com', { sub: 'g-mo' }));
    assert.equal(linked.body.status, 1);
    const before = await deviceUser(url, device);  // the device id alone opens the account
    assert.equal(before.uid, mover.uid);
    const socket = await server.connect(linked.body.token);
    socket.disconnect();

    for (const password of ['a-new-password', googleToken('mo2@example.com', { sub: 'g-other' }), facebookToken('42')]) {
      const moved = await link(before, 'mo2@example.com', password);
      assert.equal(moved.body.status, 0, password);
    }
    const moved = await link(before, 'mo2@example.com', googleToken('mo2@example.com', { sub: 'g-mo' }));
    assert.equal(moved.body.status, 1, moved.body.message);
    assert.equal(claimsOf(moved.body.token).token, mover.uid);

    // Sessions issued before the move are over, over HTTP and on the socket; the new one works.
    for (const old of [mover, before, { token: linked.body.token }]) {
      assert.equal((await call(url, 'GET', '/users/getusermetadata?create=true&', { token: old.token })).status, 401);
      await assert.rejects(connect(server.url, old.token));
    }
    assert.equal(await coins({ token: moved.body.token }), '500');
    (await server.connect(moved.body.token)).disconnect();
    const freed = await deviceUser(url, 'device-takes-freed');
    assert.equal((await link(freed, 'mo@example.com', 'mo-pw')).body.status, 1, 'the old address is free');
  });

  await t.test('every refusal is logged with its reason, and no credential or address is', () => {
    assert.ok(server.logs.some((l) => /refused POST \/users\/updateemailidbydeviceid .*: \S/.test(l)), server.logs.join('\n'));
    for (const secret of secrets.filter((s) => s.length > 6)) {
      const leak = server.logs.find((l) => l.includes(secret));
      assert.equal(leak, undefined, `${secret} is in the log`);
    }
  });
});

test('without the providers\' key a provider link is refused', async (t) => {
  const server = await startTestServer();
  t.after(() => server.close());
  const guest = await deviceUser(server.url, 'device-1');
  const reply = await call(server.url, 'POST', '/users/updateemailidbydeviceid', {
    token: guest.token, body: { name: 'Di', email: 'di@example.com', password: googleToken('di@example.com'), Vars: {} },
  });
  assert.equal(reply.body.status, 0);
  assert.match(reply.body.message, /provider/);
});

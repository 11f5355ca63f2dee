// Links with a sign-in provider's identity token: only the provider's signed
// word for an address reaches the account of that address.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { startTestServer, call, claimsOf, deviceUser, requireServer } = require('./helpers');

const jwt = requireServer('jsonwebtoken');
const KEY = crypto.randomBytes(32).toString('hex');
const NO_USER = 'Basic Og==';

// A provider's token: Google's carries the address, Facebook's only the numeric id.
const googleToken = (email, key = KEY, expiresIn = 600) =>
  jwt.sign({ iss: 'google.com', sub: `g-${email}`, email }, key, { algorithm: 'HS256', expiresIn });
const facebookToken = (id, key = KEY) => jwt.sign({ iss: 'facebook.com', sub: id }, key, { algorithm: 'HS256', expiresIn: 600 });

test('identity links', async (t) => {
  const server = await startTestServer({ identityKey: KEY });
  t.after(() => server.close());
  const { url } = server;
  const link = (guest, email, password, name = 'Di') => call(url, 'POST', '/users/updateemailidbydeviceid', {
    token: guest.token, body: { name, email, password, Vars: {} },
  });
  const login = (email, password) => call(url, 'POST', '/users/login?create=false&', {
    body: { email, password, Vars: {} }, authorization: NO_USER,
  });

  await t.test('a provider link, and the same identity on a new device gets the account back', async () => {
    for (const [email, token] of [['di@example.com', googleToken('di@example.com')],
      ['1234@fb.example', facebookToken('1234')]]) {
      const first = await deviceUser(url, `device-a-${email}`);
      const linked = await link(first, email, token);
      assert.equal(linked.body.status, 1, linked.body.message);
      assert.equal(claimsOf(linked.body.token).token, first.uid);

      const second = await deviceUser(url, `device-b-${email}`);
      const back = await link(second, email, email.startsWith('di') ? googleToken(email) : facebookToken('1234'));
      assert.equal(back.body.status, 1, back.body.message);
      assert.equal(claimsOf(back.body.token).token, first.uid, 'the same player gets the same account');
    }
  });

  await t.test('knowing only the address or the id reaches nothing', async () => {
    const owners = [await deviceUser(url, 'device-owner-1'), await deviceUser(url, 'device-owner-2')];
    assert.equal((await link(owners[0], 'el@example.com', googleToken('el@example.com'))).body.status, 1);
    assert.equal((await link(owners[1], '777@fb.example', facebookToken('777'))).body.status, 1);

    const thief = await deviceUser(url, 'device-thief');
    const attempts = [
      ['el@example.com', 'el@example.com'],  // the address as the password
      ['el@example.com', 'password'],
      ['el@example.com', 'identity$google.com'],  // the stored mark in place of a hash
      ['el@example.com', googleToken('el@example.com', crypto.randomBytes(32).toString('hex'))],  // forged
      ['el@example.com', googleToken('el@example.com', KEY, -10)],  // expired
      ['el@example.com', googleToken('thief@example.com')],  // another address
      ['777@fb.example', '777@fb.example'],
      ['777@fb.example', facebookToken('778')],
    ];
    for (const [email, password] of attempts) {
      const taken = await link(thief, email, password);
      assert.equal(taken.body.status, 0, `${email} / ${password}`);
      assert.equal(taken.body.token, undefined);
      const byLogin = await login(email, password);
      assert.equal(byLogin.body.status, 0, `login ${email} / ${password}`);
    }
    // Nor does an address taken by a password link open for a provider's word.
    assert.equal((await link(thief, 'pw@example.com', 'pw-chosen')).body.status, 1);
    const other = await deviceUser(url, 'device-other');
    assert.equal((await link(other, 'pw@example.com', googleToken('pw@example.com'))).body.status, 0);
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

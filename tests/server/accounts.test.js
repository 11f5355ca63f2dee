'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { startTestServer, call, claimsOf, connect, deviceUser, nextEvent, requireServer, storedRow, tempDir, SCALED } = require('./helpers');

const jwt = requireServer('jsonwebtoken');
const { MAX_METADATA_KEYS } = require('../../server/src/store');
const NO_USER = 'Basic Og==';

test('accounts and metadata', async (t) => {
  const server = await startTestServer();
  t.after(() => server.close());
  const { url } = server;
  const login = (route, body) => call(url, 'POST', route, { body, authorization: NO_USER });

  await t.test('device login makes the account once, and refuses a new device without create', async () => {
    const first = await login('/users/loginbydeviceid?create=true&', { deviceid: 'device-1' });
    assert.equal(first.status, 200);
    assert.deepEqual([first.body.status, first.body.created], [1, true]);
    const claims = claimsOf(first.body.token);
    assert.equal(first.body.token.split('.').length, 3);
    assert.match(claims.uname, /^Guest-\d{4}$/);
    assert.equal(typeof claims.token, 'string');
    assert.ok(claims.exp > Date.now() / 1000 + 3600);
    assert.equal(claims.vrs, undefined);

    const again = await login('/users/loginbydeviceid?create=true&', { deviceid: 'device-1' });
    assert.deepEqual([again.body.status, again.body.created], [1, false]);
    assert.equal(claimsOf(again.body.token).token, claims.token);

    const unknown = await login('/users/loginbydeviceid?create=false&', { deviceid: 'device-2' });
    assert.equal(unknown.status, 200);
    assert.equal(unknown.body.status, 0);
    assert.equal(unknown.body.token, undefined);
  });

  await t.test('mail login makes an account, checks its password and carries the variables', async () => {
    const made = await login('/users/login?create=true&username=Ann%20Lee&', {
      email: 'Ann@Example.com', password: 'pw-1', Vars: { lang: 'de' }, vars: { lang: 'de' },
    });
    assert.deepEqual([made.body.status, made.body.created], [1, true]);
    assert.equal(claimsOf(made.body.token).uname, 'Ann Lee');
    assert.deepEqual(claimsOf(made.body.token).vrs, { lang: 'de' });

    const again = await login('/users/login?create=true&', { email: 'ann@example.com', password: 'pw-1', Vars: {} });
    assert.deepEqual([again.body.status, again.body.created], [1, false]);
    assert.equal(claimsOf(again.body.token).token, claimsOf(made.body.token).token);

    for (const body of [
      { email: 'ann@example.com', password: 'wrong', Vars: {} },
      { email: 'nobody@example.com', password: 'pw-1', Vars: {} },
    ]) {
      const refused = await login('/users/login?create=false&', body);
      assert.deepEqual([refused.status, refused.body.status, refused.body.token], [200, 0, undefined]);
    }

    const { password_hash: hash } = await storedRow(server, 'SELECT password_hash FROM users WHERE email = ?', 'ann@example.com');
    assert.match(hash, /^scrypt\$/);
    assert.ok(!hash.includes('pw-1'));
  });

  await t.test('link attaches a mail identity and name to the token\'s account', async () => {
    const guest = await deviceUser(url, 'device-link');
    const link = await call(url, 'POST', '/users/updateemailidbydeviceid', {
      token: guest.token, body: { name: 'Bo', email: 'bo@example.com', password: 'bo-secret', Vars: {} },
    });
    assert.equal(link.body.status, 1);
    assert.deepEqual([claimsOf(link.body.token).token, claimsOf(link.body.token).uname], [guest.uid, 'Bo']);

    const byMail = await login('/users/login?create=false&', { email: 'bo@example.com', password: 'bo-secret', Vars: {} });
    assert.equal(claimsOf(byMail.body.token).token, guest.uid);

    // The address is taken: another device signs in to that account only with its password.
    const other = await deviceUser(url, 'device-other');
    const linkTo = (password) => call(url, 'POST', '/users/updateemailidbydeviceid', {
      token: other.token, body: { name: 'Bo2', email: 'bo@example.com', password, Vars: {} },
    });
    assert.equal((await linkTo('guess')).body.status, 0);
    const joined = await linkTo('bo-secret');
    assert.equal(joined.body.status, 1);
    assert.equal(claimsOf(joined.body.token).token, guest.uid);
  });

  await t.test('a linked account changes its address or password only with its current password', async () => {
    const device = 'device-relink';
    const owner = await deviceUser(url, device);
    const relink = (user, email, password) => call(url, 'POST', '/users/updateemailidbydeviceid', {
      token: user.token, body: { name: 'Flo', email, password, Vars: {} },
    });
    const linked = await relink(owner, 'flo@example.com', 'flo-secret');
    assert.equal(linked.body.status, 1);
    const byDevice = await deviceUser(url, device);  // the device id alone opens the account
    assert.equal(byDevice.uid, owner.uid);

    for (const [email, password] of [['flo2@example.com', 'new-secret'], ['flo@example.com', 'new-secret']]) {
      const changed = await relink(byDevice, email, password);
      assert.deepEqual([changed.body.status, changed.body.token], [0, undefined], `${email} / ${password}`);
    }
    assert.equal((await login('/users/login?create=false&', { email: 'flo@example.com', password: 'new-secret', Vars: {} })).body.status, 0);
    const live = await server.connect(byDevice.token);
    const ended = nextEvent(live, 'disconnect');
    const moved = await relink(byDevice, 'flo2@example.com', 'flo-secret');
    assert.equal(moved.body.status, 1, moved.body.message);
    assert.equal(claimsOf(moved.body.token).token, owner.uid);

    // The sessions issued before the move are over, over HTTP and on the socket.
    await ended;
    for (const old of [owner.token, byDevice.token, linked.body.token]) {
      assert.equal((await call(url, 'GET', '/users/getusermetadata?create=true&', { token: old })).status, 401);
      await assert.rejects(connect(url, old));
    }
    const byMail = await login('/users/login?create=false&', { email: 'flo2@example.com', password: 'flo-secret', Vars: {} });
    assert.equal(claimsOf(byMail.body.token).token, owner.uid);
    assert.equal((await call(url, 'GET', '/users/getusermetadata?create=true&', { token: byMail.body.token })).status, 200);
    (await connect(url, moved.body.token)).disconnect();
    assert.equal((await login('/users/login?create=false&', { email: 'flo@example.com', password: 'flo-secret', Vars: {} })).body.status, 0);
    assert.ok(server.logs.some((l) => l.startsWith(`info: refused POST /users/updateemailidbydeviceid of ${owner.uid}: `)));
    assert.ok(!server.logs.some((l) => /flo-secret|new-secret|flo2?@example\.com/.test(l)), 'no password or address in the log');
  });

  await t.test('the mail address is no password: such a link and such a login are refused', async () => {
    const guest = await deviceUser(url, 'device-own-mail');
    for (const password of ['cy@example.com', ' CY@example.com ', '  ']) {
      const link = await call(url, 'POST', '/users/updateemailidbydeviceid', {
        token: guest.token, body: { name: 'Cy', email: 'cy@example.com', password, Vars: {} },
      });
      assert.deepEqual([link.body.status, link.body.token], [0, undefined], password);
    }
    const made = await login('/users/login?create=true&', { email: 'cy@example.com', password: 'cy@example.com', Vars: {} });
    assert.deepEqual([made.body.status, made.body.token], [0, undefined]);
    assert.equal(await storedRow(server, 'SELECT id FROM users WHERE email = ?', 'cy@example.com'), undefined);
  });

  await t.test('metadata starts with the start balance, and the counts round-trip', async () => {
    const user = await deviceUser(url, 'device-meta');
    const read = () => call(url, 'GET', '/users/getusermetadata?create=true&', { token: user.token });
    const first = (await read()).body;
    assert.deepEqual(first, { status: 1, message: 'ok', meta_data: { coin: '500', WinCount: '0', LooseCount: '0', WinCont: '0' } });

    const write = await call(url, 'POST', '/users/updatemetadata?create=true&', {
      token: user.token, body: { status: 0, meta_data: { coin: '500', WinCount: '3', LooseCount: '1' } },
    });
    assert.equal(write.body.status, 1);
    assert.deepEqual((await read()).body.meta_data, { coin: '500', WinCount: '3', LooseCount: '1', WinCont: '3' });

    const partial = await call(url, 'POST', '/users/updatemetadata?create=true&', {
      token: user.token, body: { status: 0, meta_data: { WinCount: '4' } },
    });
    assert.deepEqual(partial.body.meta_data, { coin: '500', WinCount: '4', LooseCount: '1' });
  });

  await t.test('a user keeps a bounded number of metadata keys', async () => {
    const user = await deviceUser(url, 'device-many-keys');
    const write = (from) => call(url, 'POST', '/users/updatemetadata?create=true&', {
      token: user.token,
      body: { status: 0, meta_data: Object.fromEntries(Array.from({ length: 32 }, (_, i) => [`k${from + i}`, 'v'])) },
    });
    let stored = 3;  // coin, WinCount, LooseCount
    while (stored + 32 <= MAX_METADATA_KEYS) {
      assert.equal((await write(stored)).status, 200);
      stored += 32;
    }
    assert.equal((await write(stored)).status, 400);
    const read = await call(url, 'GET', '/users/getusermetadata?create=true&', { token: user.token });
    assert.equal(Object.keys(read.body.meta_data).length, stored + 1);  // and the WinCont alias
  });

  await t.test('bad requests get an error reply and change nothing', async () => {
    const user = await deviceUser(url, 'device-bad');
    const cases = [
      ['POST', '/users/loginbydeviceid?create=true&', '{"deviceid":', 400],
      ['POST', '/users/loginbydeviceid?create=true&', { deviceid: 7 }, 400],
      ['POST', '/users/login?create=true&', { email: 'not-a-mail', password: 'x' }, 400],
      ['POST', '/users/login?create=true&username=%20&', { email: 'new@example.com', password: 'x' }, 400],
      ['POST', '/users/updateemailidbydeviceid', { name: ' ', email: 'b@example.com', password: 'x' }, 400],
      ['POST', '/users/updatemetadata?create=true&', { status: 0, meta_data: { coin: 900 } }, 400],
      ['POST', '/users/updatemetadata?create=true&', { status: 0, meta_data: ['900'] }, 400],
      ['POST', '/users/updatemetadata?create=true&', 'x'.repeat(20000), 413],
      ['GET', '/users/nothing', undefined, 404],
    ];
    for (const [method, route, body, status] of cases) {
      const reply = await call(url, method, route, { body, token: user.token });
      assert.equal(reply.status, status, `${method} ${route}`);
      assert.equal(typeof reply.body.message, 'string');
      assert.equal(typeof reply.body.code, 'number');
      assert.equal(typeof reply.body.error, 'string');
    }
    const meta = await call(url, 'GET', '/users/getusermetadata?create=true&', { token: user.token });
    assert.equal(meta.body.meta_data.coin, '500');
  });

  await t.test('user endpoints refuse a missing, forged or expired token with 401', async () => {
    const user = await deviceUser(url, 'device-tokens');
    const key = fs.readFileSync(path.join(server.dataDir, 'signing.key'), 'utf8');
    const claims = claimsOf(user.token);
    const [head, , sig] = user.token.split('.');
    const forgedPayload = Buffer.from(JSON.stringify({ ...claims, uname: 'Mallory' })).toString('base64url');
    const cases = {
      'no header': undefined,
      'empty Basic': 'Basic ',
      'Bearer scheme': `Bearer ${user.token}`,
      'changed payload': `Basic ${head}.${forgedPayload}.${sig}`,
      'other key': `Basic ${jwt.sign({ token: user.uid, uname: 'x' }, 'k'.repeat(64), { expiresIn: 60 })}`,
      'alg none': `Basic ${jwt.sign({ token: user.uid, uname: 'x' }, null, { algorithm: 'none' })}`,
      expired: `Basic ${jwt.sign({ token: user.uid, uname: 'x', exp: Math.floor(Date.now() / 1000) - 10 }, key)}`,
      'unknown user': `Basic ${jwt.sign({ token: 'no-such-user', uname: 'x' }, key, { expiresIn: 60 })}`,
    };
    for (const [name, authorization] of Object.entries(cases)) {
      for (const [method, route, body] of [
        ['GET', '/users/getusermetadata?create=true&'],
        ['POST', '/users/updatemetadata?create=true&', { status: 0, meta_data: { coin: '9999' } }],
        ['POST', '/users/updateemailidbydeviceid', { name: 'M', email: 'm@example.com', password: 'm', Vars: {} }],
      ]) {
        const reply = await call(url, method, route, { body, authorization: authorization ?? undefined });
        assert.equal(reply.status, 401, `${name}: ${route}`);
        assert.equal(reply.body.code, 16);
        assert.equal(typeof reply.body.message, 'string');
        assert.equal(reply.body.error, 'unauthenticated');
      }
    }
    const meta = await call(url, 'GET', '/users/getusermetadata?create=true&', { token: user.token });
    assert.equal(meta.body.meta_data.coin, '500');
  });

  await t.test('gettime answers a bare UTC date-time', async () => {
    const { status, body } = await call(url, 'GET', '/gettime');
    assert.equal(status, 200);
    assert.match(body, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
    assert.ok(Math.abs(Date.parse(body) - Date.now()) < 5000);
  });
});

test('the signing key is made once with mode 0600 and outlives a restart', async () => {
  const first = await startTestServer();
  const keyFile = path.join(first.dataDir, 'signing.key');
  assert.equal(fs.statSync(keyFile).mode & 0o777, 0o600);
  const user = await deviceUser(first.url, 'device-restart');
  await first.close({ keepData: true });

  const second = await startTestServer({ dataDir: first.dataDir, ...first.shared });
  try {
    const meta = await call(second.url, 'GET', '/users/getusermetadata?create=true&', { token: user.token });
    assert.equal(meta.status, 200);
  } finally {
    await second.close();
  }
});

test('an operator key is used as given and no key file is made', async () => {
  const server = await startTestServer({ signingKey: 'operator-key-'.repeat(4) });
  try {
    assert.ok(!fs.existsSync(path.join(server.dataDir, 'signing.key')));
    const user = await deviceUser(server.url, 'device-op');
    assert.doesNotThrow(() => jwt.verify(user.token, 'operator-key-'.repeat(4), { algorithms: ['HS256'] }));
  } finally {
    await server.close();
  }
  await assert.rejects(startTestServer({ signingKey: 'short' }), /at least 32/);
});

test('a database made before the schema steps existed is upgraded in place', { skip: SCALED && 'the embedded default only' }, async () => {
  const dataDir = tempDir();
  const Database = requireServer('better-sqlite3');
  const db = new Database(path.join(dataDir, 'sorvo.db'));
  db.exec(`
    CREATE TABLE users (id TEXT PRIMARY KEY, device_id TEXT UNIQUE, email TEXT UNIQUE, password_hash TEXT,
                        name TEXT NOT NULL, created_at INTEGER NOT NULL);
    CREATE TABLE metadata (user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE, key TEXT NOT NULL,
                           value TEXT NOT NULL, PRIMARY KEY (user_id, key));
    INSERT INTO users VALUES ('old-user', 'old-device', NULL, NULL, 'Guest-1234', 1),
                             ('old-linked', 'old-device-2', 'old@example.com', 'identity$google.com', 'Old', 1);
    INSERT INTO metadata VALUES ('old-user', 'coin', '777'), ('old-user', 'WinCount', '4'), ('old-user', 'LooseCount', '2');`);
  db.close();
  const identityKey = 'i'.repeat(32);
  const server = await startTestServer({ dataDir, identityKey });
  try {
    const user = await deviceUser(server.url, 'old-device');
    assert.equal(user.uid, 'old-user');
    const meta = await call(server.url, 'GET', '/users/getusermetadata?create=true&', { token: user.token });
    assert.deepEqual(meta.body.meta_data, { coin: '777', WinCount: '4', LooseCount: '2', WinCont: '4' });
    assert.deepEqual(await storedRow(server, 'SELECT count(*) AS steps FROM schema_version WHERE version > ?', 0), { steps: 6 });

    // A provider link of before binds the provider's user at its next sign-in; another user opens nothing then.
    const signIn = async (sub) => {
      const password = jwt.sign({ iss: 'google.com', sub, email: 'old@example.com' }, identityKey,
        { expiresIn: 60, jwtid: crypto.randomUUID() });
      const { token } = await deviceUser(server.url, `device-${sub}`);
      const reply = await call(server.url, 'POST', '/users/updateemailidbydeviceid', {
        token, body: { name: 'Old', email: 'old@example.com', password },
      });
      return reply.body;
    };
    assert.equal(claimsOf((await signIn('g-old')).token).token, 'old-linked');
    assert.equal((await signIn('g-other')).status, 0);
    assert.equal(claimsOf((await signIn('g-old')).token).token, 'old-linked');
  } finally {
    await server.close();
  }
});

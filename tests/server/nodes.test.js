'use strict';

// Several nodes as separate processes: behind HAProxy (one address per client
// kept on one node) and as cluster workers behind one port. Runs only with
// PostgreSQL and Redis (tools/services.sh).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const https = require('node:https');
const crypto = require('node:crypto');
const { spawn, execFileSync } = require('node:child_process');
const {
  SERVER_DIR, SCALED, freshDatabase, tempDir, freePort, startMain, stop, makeCert, call, claimsOf, deviceUser, connect, emitJson,
  nextEvent, record, sleep, until, matchSockets, points, relayNumbered,
} = require('./helpers');

const haproxyMissing = () => {
  try {
    execFileSync('haproxy', ['-v'], { stdio: 'ignore' });
    return false;
  } catch {
    return true;
  }
};
const skip = !SCALED ? 'needs PostgreSQL and Redis: run under tools/services.sh' : false;

// A deployment: a fresh database and Redis namespace, and the node arguments.
async function deployment(t, rejoinMs) {
  const database = await freshDatabase();
  const dataDir = tempDir();
  t.after(async () => {
    await database.drop();
    fs.rmSync(dataDir, { recursive: true, force: true });
  });
  return [
    '--http', '--data-dir', dataDir, '--database-url', database.url, '--redis-url', process.env.SORVO_REDIS_URL,
    '--redis-prefix', `test-${crypto.randomBytes(6).toString('hex')}:`, '--rejoin-ms', String(rejoinMs),
    '--ping-interval', '500', '--ping-timeout', '1500',
  ];
}

async function startNodes(t, count, args) {
  const nodes = [];
  for (let i = 0; i < count; i++) nodes.push(await startMain(args));
  t.after(() => Promise.all(nodes.map((n) => stop(n.child))));
  return nodes;
}

// HAProxy with the documented configuration, TLS on a free loopback port.
async function startHaproxy(t, nodes) {
  const dir = tempDir();
  const { cert, key } = makeCert(dir);
  const pem = path.join(dir, 'haproxy.pem');
  fs.writeFileSync(pem, fs.readFileSync(cert, 'utf8') + fs.readFileSync(key, 'utf8'), { mode: 0o600 });
  const port = await freePort();
  const env = {
    ...process.env,
    SORVO_BIND: `127.0.0.1:${port}`,
    SORVO_TLS_PEM: pem,
    ...Object.fromEntries(nodes.map((n, i) => [`SORVO_NODE${i + 1}`, new URL(n.url).host])),
  };
  const child = spawn('haproxy', ['-db', '-f', path.join(SERVER_DIR, 'deploy', 'haproxy.cfg')], { env, stdio: 'ignore' });
  t.after(async () => {
    await stop(child);
    fs.rmSync(dir, { recursive: true, force: true });
  });
  const ca = fs.readFileSync(cert);
  const url = `https://127.0.0.1:${port}`;
  for (const end = Date.now() + 5000; (await nodeOf(url, ca, '127.0.0.1').catch(() => null)) === null;) {
    if (Date.now() > end) throw new Error('HAProxy did not answer');
    await sleep(50);
  }
  return { url, ca };
}

// The node HAProxy sends a client address to.
function nodeOf(url, ca, localAddress) {
  return new Promise((resolve, reject) => {
    https.get(`${url}/gettime`, { ca, localAddress, agent: false }, (res) => {
      res.resume();
      res.on('end', () => resolve(res.headers['x-sorvo-node'] ?? null));
    }).on('error', reject);
  });
}

// Loopback source addresses that HAProxy keeps on node1 and on node2.
async function addressesForEachNode(url, ca) {
  const found = {};
  for (let i = 2; i < 60 && Object.keys(found).length < 2; i++) {
    const address = `127.0.0.${i}`;
    found[await nodeOf(url, ca, address)] ??= address;
  }
  return [found.node1, found.node2];
}

// An HTTP call through HAProxy; resolves to the parsed reply body.
function callThrough(front, method, route, { body, token, authorization = `Basic ${token}`, agent }) {
  return new Promise((resolve, reject) => {
    const req = https.request(`${front.url}${route}`, { method, agent, ca: front.ca, headers: { Authorization: authorization } }, (res) => {
      let text = '';
      res.on('data', (chunk) => (text += chunk));
      res.on('end', () => resolve(JSON.parse(text)));
    });
    req.on('error', reject);
    req.end(body === undefined ? undefined : JSON.stringify(body));
  });
}

async function loginThrough(front, deviceId, agent) {
  const body = await callThrough(front, 'POST', '/users/loginbydeviceid?create=true&', {
    body: { deviceid: deviceId }, authorization: 'Basic Og==', agent,
  });
  return { token: body.token, uid: claimsOf(body.token).token };
}

test('a node killed mid-match: its player comes back through HAProxy on the other node and the match goes on', {
  skip: skip || (haproxyMissing() && 'haproxy is not installed (run tools/setup.sh)'),
}, async (t) => {
  const args = await deployment(t, 10000);
  const nodes = await startNodes(t, 2, args);
  const front = await startHaproxy(t, nodes);
  const [addressA, addressB] = await addressesForEachNode(front.url, front.ca);
  assert.ok(addressA && addressB, 'HAProxy spreads the client addresses over both nodes');

  const users = [];
  const sockets = [];
  for (const [i, localAddress] of [addressA, addressB].entries()) {
    const agent = new https.Agent({ ca: front.ca, localAddress });
    const login = await loginThrough(front, `device-${i}`, agent);
    users.push(login);
    sockets.push(await connect(front.url, login.token, {
      agent, ca: front.ca, reconnection: true, reconnectionDelay: 100, reconnectionDelayMax: 200,
    }));
  }
  t.after(() => sockets.forEach((s) => s.disconnect()));
  const { socketA, socketB, room } = await matchSockets(...sockets);
  const [seenA, seenB] = [record(socketA, '/game/singlegamestart/singlematch'), record(socketB, '/game/singlegamestart/singlematch')];
  const drops = record(socketB, '/game/singlegamestart/disconnecting');

  relayNumbered(socketA, room, 1);
  await until(() => seenA.length === 1 && seenB.length === 1);
  const gone = nextEvent(socketA, 'disconnect', 5000);
  const back = nextEvent(socketA, 'connect', 10000);
  await stop(nodes[0].child, 'SIGKILL');
  await gone;
  // B plays on while A is away: A gets those relays when its session recovers on node2.
  for (const i of [2, 3]) relayNumbered(socketB, room, i);
  await until(() => seenB.length === 3, 5000);
  await back;
  assert.equal(socketA.recovered, true);
  assert.equal(await nodeOf(front.url, front.ca, addressA), 'node2');
  relayNumbered(socketA, room, 4);
  await until(() => seenA.length >= 4 && seenB.length >= 4, 5000);
  for (const seen of [seenA, seenB]) assert.deepEqual(points(seen), ['1', '2', '3', '4']);
  assert.ok(drops.every((d) => d.data.leavingsecond !== undefined), 'no gone-for-good notice');

  const finish = nextEvent(socketB, '/game/singlegamefinish');
  const decided = nextEvent(socketB, '/game/matchresult');
  emitJson(socketA, '/game/singlegamefinish', { socketRoom: room, meta_data: { PlayerID: users[0].uid } });
  assert.deepEqual((await finish).data, { PlayerID: users[0].uid });
  await decided;
  // The one who finished left the match: the fee is lost, the other wins the prize.
  const coins = [];
  for (const user of users) {
    coins.push((await callThrough(front, 'GET', '/users/getusermetadata?create=true&', { token: user.token, agent: false })).meta_data.coin);
  }
  assert.deepEqual(coins, ['400', '600']);
});

test('a player whose node died and who does not come back is gone for good when the rejoin window ends', { skip }, async (t) => {
  const rejoinMs = 600;
  const args = await deployment(t, rejoinMs);
  const nodes = await startNodes(t, 2, args);
  const users = [await deviceUser(nodes[0].url, 'device-0'), await deviceUser(nodes[1].url, 'device-1')];
  const { socketA, socketB } = await matchSockets(await connect(nodes[0].url, users[0].token), await connect(nodes[1].url, users[1].token));
  t.after(() => [socketA, socketB].forEach((s) => s.disconnect()));

  const drops = record(socketB, '/game/singlegamestart/disconnecting');
  const results = record(socketB, '/game/matchresult');
  await stop(nodes[0].child, 'SIGKILL');
  await until(() => drops.length === 2 && results.length === 1, 10000);
  assert.deepEqual(drops.map((d) => d.data), [
    { leavinguid: users[0].uid, leavingsecond: String(rejoinMs) },
    { leavinguid: users[0].uid },
  ]);
  const coins = [];
  for (const user of users) coins.push((await call(nodes[1].url, 'GET', '/users/getusermetadata?create=true&', { token: user.token })).body.meta_data.coin);
  assert.deepEqual(coins, ['400', '600']);
});

test('cluster workers behind one port, on a data folder not made yet, keep each long-polling session on its worker', { skip }, async (t) => {
  const args = await deployment(t, 1000);
  const dataDir = path.join(args[args.indexOf('--data-dir') + 1], 'new');
  const primary = await startMain([...args, '--data-dir', dataDir, '--workers', '2']);
  t.after(() => stop(primary.child));
  const users = [await deviceUser(primary.url, 'device-0'), await deviceUser(primary.url, 'device-1')];
  const { socketA, socketB, room } = await matchSockets(await connect(primary.url, users[0].token), await connect(primary.url, users[1].token));
  t.after(() => [socketA, socketB].forEach((s) => s.disconnect()));
  const seenB = record(socketB, '/game/singlegamestart/singlematch');
  for (let i = 0; i < 20; i++) {
    relayNumbered(socketA, room, i);
  }
  await until(() => seenB.length === 20, 5000);
  assert.deepEqual(seenB.map((m) => Number(m.metaData.PointIndex)), [...Array(20).keys()]);
  assert.doesNotMatch(primary.output(), /Session ID unknown|failed/);
});

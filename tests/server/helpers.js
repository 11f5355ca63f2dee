// Test helpers: a server on a free port with a fresh data folder, HTTP calls,
// and socket.io-client peers that emit JSON text as the game does.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const crypto = require('node:crypto');
const os = require('node:os');
const path = require('node:path');
const { createRequire } = require('node:module');
const { spawn, execFileSync } = require('node:child_process');

const SERVER_DIR = path.join(__dirname, '..', '..', 'server');
const requireServer = createRequire(path.join(SERVER_DIR, 'package.json'));
const { io } = requireServer('socket.io-client');
const { startServer } = require(path.join(SERVER_DIR, 'src', 'server.js'));

const tempDir = () => fs.mkdtempSync(path.join(os.tmpdir(), 'sorvo-test-'));

// With PostgreSQL and Redis given (tools/services.sh gives them), every test
// server is two nodes sharing a fresh database and a fresh Redis namespace.
const SCALED = Boolean(process.env.SORVO_DATABASE_URL && process.env.SORVO_REDIS_URL);

// A fresh database on the server of SORVO_DATABASE_URL: { url, drop() }.
async function freshDatabase() {
  const { Client } = requireServer('pg');
  const name = `sorvo_${crypto.randomBytes(6).toString('hex')}`;
  const admin = async (sql) => {
    const client = new Client({ connectionString: process.env.SORVO_DATABASE_URL });
    await client.connect();
    try {
      await client.query(sql);
    } finally {
      await client.end();
    }
  };
  await admin(`CREATE DATABASE ${name}`);
  const url = new URL(process.env.SORVO_DATABASE_URL);
  url.pathname = `/${name}`;
  return { url: url.href, drop: () => admin(`DROP DATABASE ${name} WITH (FORCE)`) };
}

// Options of the shared services for one test server, and their clean-up.
async function sharedServices(options) {
  if (!SCALED || options.databaseUrl) return { options: {}, drop: async () => {} };
  const database = await freshDatabase();
  const redisPrefix = `test-${crypto.randomBytes(6).toString('hex')}:`;
  return { options: { databaseUrl: database.url, redisUrl: process.env.SORVO_REDIS_URL, redisPrefix }, drop: database.drop };
}

// Starts a quiet server (a short heartbeat, yet long enough for a busy machine,
// and a short rejoin window); logs go to .logs.
// Scaled, it is two nodes: peers connect to them in turn, HTTP goes to the first.
async function startTestServer(options = {}) {
  const dataDir = options.dataDir ?? tempDir();
  const logs = [];
  const log = { info: (line) => logs.push(`info: ${line}`), error: (line) => logs.push(`error: ${line}`) };
  const services = await sharedServices(options);
  const nodeOptions = {
    port: 0, dataDir, log, rejoinMs: 400, pingIntervalMs: 200, pingTimeoutMs: 400, ...services.options, ...options,
  };
  const nodes = [];
  try {
    for (let i = 0; i < (SCALED ? 2 : 1); i++) nodes.push(await startServer(nodeOptions));
  } catch (err) {
    await Promise.all(nodes.map((n) => n.close()));
    await services.drop();
    if (!options.dataDir) fs.rmSync(dataDir, { recursive: true, force: true });
    throw err;
  }
  const sockets = [];
  return {
    ...nodes[0],
    nodes,
    dataDir,
    databaseUrl: nodeOptions.databaseUrl,
    // What a server restarted on the same data needs besides the data folder.
    shared: { databaseUrl: nodeOptions.databaseUrl, redisUrl: nodeOptions.redisUrl, redisPrefix: nodeOptions.redisPrefix },
    logs,
    // A connected peer, closed with the server; `node` picks the node.
    async connect(token, clientOptions = {}, node = sockets.length % nodes.length) {
      const socket = await connect(nodes[node].url, token, clientOptions);
      sockets.push(socket);
      return socket;
    },
    async close({ keepData = false } = {}) {
      sockets.forEach((s) => s.disconnect());
      await Promise.all(nodes.map((n) => n.close()));
      if (!keepData) {
        await services.drop();
        fs.rmSync(dataDir, { recursive: true, force: true });
      }
    },
  };
}

// One row of the server's store: sql with "?" for the one parameter.
async function storedRow(server, sql, param) {
  if (!server.databaseUrl) {
    const Database = requireServer('better-sqlite3');
    const db = new Database(path.join(server.dataDir, 'sorvo.db'), { readonly: true });
    try {
      return db.prepare(sql).get(param);
    } finally {
      db.close();
    }
  }
  const { Client } = requireServer('pg');
  const client = new Client({ connectionString: server.databaseUrl });
  await client.connect();
  try {
    return (await client.query(sql.replace('?', '$1'), [param])).rows[0];
  } finally {
    await client.end();
  }
}

// Runs the command-line server (by default the embedded default, whatever
// services the suite runs with); resolves to { child, url } on its health line.
function startMain(args, env = embeddedEnv()) {
  const main = path.join(SERVER_DIR, 'src', 'main.js');
  const child = spawn(process.execPath, [main, '--port', '0', ...args], { stdio: ['ignore', 'pipe', 'pipe'], env });
  let output = '';
  return new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => {
      output += chunk;
      const health = output.match(/^sorvo dev server listening on (\S+)$/m);
      if (health) resolve({ child, url: health[1], output: () => output });
    });
    child.stderr.on('data', (chunk) => (output += chunk));
    child.on('exit', (code) => reject(Object.assign(new Error(`exited ${code}: ${output}`), { code, output })));
  });
}

function embeddedEnv() {
  const env = { ...process.env };
  delete env.SORVO_DATABASE_URL;
  delete env.SORVO_REDIS_URL;
  return env;
}

// Ends a command-line server (SIGTERM: a clean stop, killed after 10 s);
// resolves to its exit code.
const stop = (child, signal = 'SIGTERM') => new Promise((resolve) => {
  if (child.exitCode !== null || child.signalCode !== null) resolve(child.exitCode);
  const kill = setTimeout(() => child.kill('SIGKILL'), 10000);
  child.on('exit', (code) => {
    clearTimeout(kill);
    resolve(code);
  });
  child.kill(signal);
});

// The development certificate for localhost and 127.0.0.1, made in dir: { cert, key } paths.
function makeCert(dir) {
  execFileSync('bash', [path.join(SERVER_DIR, 'tools', 'make-cert.sh'), dir], { stdio: 'ignore' });
  return { cert: path.join(dir, 'cert.pem'), key: path.join(dir, 'key.pem') };
}

// A loopback port free at the moment, for a process that must keep its port.
const freePort = () => new Promise((resolve) => {
  const probe = net.createServer().listen(0, '127.0.0.1', () => {
    const { port } = probe.address();
    probe.close(() => resolve(port));
  });
});

// One HTTP call; resolves to { status, body } with body parsed when it is JSON.
async function call(url, method, route, { body, token, authorization } = {}) {
  const headers = { Accept: 'application/json' };
  if (authorization !== undefined) headers.Authorization = authorization;
  else if (token !== undefined) headers.Authorization = `Basic ${token}`;
  const res = await fetch(url + route, {
    method,
    headers,
    body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body),
  });
  const textBody = await res.text();
  let parsed = textBody;
  try {
    parsed = JSON.parse(textBody);
  } catch {
    // not JSON: the text as it came
  }
  return { status: res.status, body: parsed };
}

const claimsOf = (token) => JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString('utf8'));

// Logs a device in (making the account); resolves to { token, uid, name }.
async function deviceUser(url, deviceId) {
  const { body } = await call(url, 'POST', '/users/loginbydeviceid?create=true&', {
    body: { deviceid: deviceId },
    authorization: 'Basic Og==',
  });
  const claims = claimsOf(body.token);
  return { token: body.token, uid: claims.token, name: claims.uname };
}

// Resolves with the connected socket or rejects with the connect error.
function connect(url, token, clientOptions = {}) {
  const socket = io(url, {
    auth: token === undefined ? {} : { token },
    query: { token: 'placeholder' },
    transports: ['polling'],
    forceNew: true,
    reconnection: false,
    ...clientOptions,
  });
  return new Promise((resolve, reject) => {
    const refused = (err) => {
      socket.close();
      reject(err);
    };
    socket.once('connect', () => {
      socket.off('connect_error', refused); // later reconnections are the socket's own
      resolve(socket);
    });
    socket.once('connect_error', refused);
  });
}

// The official client with its default options (reconnection and connection
// state recovery included) and the token alone as its auth payload; resolves
// once it is connected. The payloads of `events` are recorded from the start
// in socket.seen[event] (a connection gets some before its "connect").
function officialClient(url, token, clientOptions = {}, events = []) {
  const socket = io(url, { auth: { token }, ...clientOptions });
  socket.seen = Object.fromEntries(events.map((event) => [event, record(socket, event)]));
  return new Promise((resolve, reject) => {
    socket.once('connect', () => resolve(socket));
    socket.once('connect_error', reject);
  });
}

// The relayed point indices a socket has seen (record()ed relays).
const points = (seen) => seen.map((m) => m.metaData.PointIndex);

// Sends one live-match message numbered `index` (its PointIndex) that the
// referee lets pass from either player in any order: a "98" moves no stone.
const relayNumbered = (socket, room, index) =>
  emitJson(socket, '/game/singlegamestart', { socketRoom: room, meta_data: { OpCode: '98', PointIndex: String(index) } });

// Sets of a legal match, red (the room's second player) first: each side's points in order.
const SETTINGS = {
  // Eighteen stones and no mill.
  withoutMills: { red: [1, 6, 10, 11, 15, 17, 19, 21, 22], blue: [0, 5, 7, 8, 9, 13, 14, 20, 23] },
  // Blue's ninth stone leaves red no move: blue wins.
  blockade: { red: [1, 2, 3, 6, 7, 8, 9, 15, 16], blue: [0, 4, 5, 10, 11, 14, 17, 19, 23] },
};

// The first `turns` turns of a setting, each a set and its hand-over:
// [[colour, metaData]]. ids: { red, blue }, the players' uids.
function settingTurns(ids, setting, turns = 18) {
  return Array.from({ length: turns }, (_, i) => (i % 2 ? 'blue' : 'red')).flatMap((colour, i) => [
    [colour, { OpCode: colour === 'red' ? '104' : '103', PointIndex: String(setting[colour][Math.floor(i / 2)]) }],
    [colour, { OpCode: '102', PlayerID: ids[colour] }],
  ]);
}

// Sends [colour, metaData] steps from sockets { red, blue }, each once both
// have the one before, and checks that both got every step as sent.
async function playSteps(sockets, room, steps) {
  const seen = Object.values(sockets).map((socket) => [socket, []]);
  const listeners = seen.map(([socket, got]) => [socket, (relay) => got.push(relay.metaData)]);
  for (const [socket, listener] of listeners) socket.on('/game/singlegamestart/singlematch', listener);
  try {
    for (const [i, [colour, metaData]] of steps.entries()) {
      emitJson(sockets[colour], '/game/singlegamestart', { socketRoom: room, meta_data: metaData });
      await until(() => seen.every(([, got]) => got.length > i));
    }
  } finally {
    for (const [socket, listener] of listeners) socket.off('/game/singlegamestart/singlematch', listener);
  }
  for (const [, got] of seen) assert.deepEqual(got, steps.map(([, metaData]) => metaData));
}

// A match of matchTwo played to its rules end, the blockade: blue (the
// room's first player, `blue`) wins by "no moves" and its device claims it.
// Resolves to the "/game/matchresult" blue hears.
async function winAsBlue(match, blue, red) {
  const result = nextEvent(match.socketA, '/game/matchresult');
  const steps = settingTurns({ red: red.uid, blue: blue.uid }, SETTINGS.blockade).slice(0, -1);
  await playSteps({ red: match.socketB, blue: match.socketA }, match.room, steps);
  emitJson(match.socketA, '/game/singlegamestart', { socketRoom: match.room, meta_data: { OpCode: '107', PlayerID: blue.uid } });
  return result;
}

// A clock for the server's deadlines that moves only when told: { now(), advance(ms) }.
function manualClock(start = Date.now()) {
  let t = start;
  return { now: () => t, advance: (ms) => void (t += ms) };
}

// Emits one event whose single argument is the payload's JSON text.
const emitJson = (socket, event, payload) => socket.emit(event, JSON.stringify(payload));

function nextEvent(socket, event, ms = 3000) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      socket.off(event, onEvent);
      reject(new Error(`no "${event}" within ${ms} ms`));
    }, ms);
    function onEvent(arg) {
      clearTimeout(timer);
      resolve(arg);
    }
    socket.once(event, onEvent);
  });
}

// Every payload of the event, in arrival order.
function record(socket, event) {
  const seen = [];
  socket.on(event, (arg) => seen.push(arg));
  return seen;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Resolves once cond() holds, failing after ms.
async function until(cond, ms = 3000) {
  const end = Date.now() + ms;
  while (!cond()) {
    if (Date.now() > end) throw new Error('condition not met in time');
    await sleep(10);
  }
}

// A public two-player search.
const SEARCH = { min_player: '2', max_player: '2', private_match: '0', meta_data: { xtradata: 'anything' } };

// Two players matched by a public search; resolves to their sockets and the room.
async function matchTwo(server, a, b) {
  return matchSockets(await server.connect(a.token), await server.connect(b.token));
}

// Two connected sockets matched by a public search, A first.
async function matchSockets(socketA, socketB) {
  const firstA = nextEvent(socketA, '/game/findsinglematch/newuser');
  emitJson(socketA, '/game/findsinglematch', SEARCH);
  await firstA;
  const fullA = nextEvent(socketA, '/game/findsinglematch/newuser');
  const fullB = nextEvent(socketB, '/game/findsinglematch/newuser');
  emitJson(socketB, '/game/findsinglematch', SEARCH);
  const [recordA, recordB] = await Promise.all([fullA, fullB]);
  return { socketA, socketB, recordA, recordB, room: recordA.roomid };
}

module.exports = {
  SERVER_DIR,
  requireServer,
  tempDir,
  SCALED,
  freshDatabase,
  startTestServer,
  storedRow,
  freePort,
  startMain,
  stop,
  makeCert,
  call,
  claimsOf,
  deviceUser,
  connect,
  officialClient,
  points,
  relayNumbered,
  SETTINGS,
  settingTurns,
  playSteps,
  winAsBlue,
  manualClock,
  emitJson,
  nextEvent,
  record,
  sleep,
  until,
  SEARCH,
  matchTwo,
  matchSockets,
};

// Load on loopback with the official socket.io-client. Each client does what
// the game does: one keep-alive HTTPS connection for its calls (the login),
// left open, and the socket opened straight over a WebSocket on a connection
// of its own that resumes the login's TLS session; it is matched with another
// client, on any node, and relays one message a second from the moment it is
// matched. Reports connects (and why the others failed), the time to
// connect, sockets dropped, relay latency during the connect phase and after
// it (the sender's own echo is not counted), lost relays, each node's and
// HAProxy's processor time, memory and descriptors, and the loaders'
// processor time. Bounded: every phase has a time limit.
//
//   node bench/server/load.js --clients 1000 [--nodes 1] [--tls node|haproxy]
//        [--connect burst|ramp] [--ramp-s 20] [--relay-s 60] [--loaders 4]
//        [--addresses 200] [--keep-alive-s 5] [--workers 4]
//
// --tls node: every node serves HTTPS and a client goes to the node its
// source address picks; --tls haproxy: server/deploy/haproxy.cfg ends TLS in
// front of plain nodes and balances by source address (several HAProxy
// processes on one port when the descriptor limit asks for it). Clients use
// --addresses loopback source addresses (127.0.0.2 on). --relay-s 0: no
// relays, the connect alone. --keep-alive-s overrides HAProxy's idle
// keep-alive time-out, to measure it. --workers N: each node is N cluster
// workers behind one port (--workers 0: one process), their match state in
// Redis; a node's processor time is then its workers' too. More than one node,
// or --workers, needs PostgreSQL and Redis: run under `bash tools/services.sh`
// (bench/server/run.sh does, and raises the descriptor limit).
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const https = require('node:https');
const crypto = require('node:crypto');
const { fork, spawn, execFileSync } = require('node:child_process');
const { parseArgs } = require('node:util');
const { createRequire } = require('node:module');

const SERVER_DIR = path.join(__dirname, '..', '..', 'server');
const requireServer = createRequire(path.join(SERVER_DIR, 'package.json'));

const CONNECT_TIMEOUT_MS = 20000; // the game's own connection time-out
const LOGIN_TIMEOUT_MS = 15000; // the game's HTTP time-out
const DRAIN_MS = 3000;
const GROUPS = 'X25519:P-256'; // the key exchanges the game offers, X25519 first
const HAPROXY_THREADS = 4; // each process's, on cores the loaders and nodes share
const DESCRIPTORS_PER_PROXIED_CLIENT = 6; // at the peak of a burst: WebSocket and HTTP connections, both sides of HAProxy
const now = () => performance.timeOrigin + performance.now();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---- loader: one process driving its share of the clients ------------------

async function runLoader({ urls, ca, first, count, addresses, connectMode, rampMs, relayMs }) {
  const { io } = requireServer('socket.io-client');
  const stats = { connected: 0, errors: {}, dropped: {}, matched: 0, sent: 0, received: 0, connectTimes: [], relays: [] };
  const send = (type, data) => process.send({ type, ...data });
  const sockets = [];
  let relayEnd = Infinity; // set once every loader has connected
  let stopped = false;
  const relayEndKnown = new Promise((resolve) => process.on('message', (m) => {
    relayEnd = m.relayEnd;
    resolve();
  }));

  // The session token and the connection's TLS session.
  function login(id, agent, url) {
    const body = JSON.stringify({ deviceid: `load-${id}` });
    return new Promise((resolve, reject) => {
      const req = https.request(`${url}/users/loginbydeviceid?create=true&`, {
        method: 'POST', agent, headers: { Authorization: 'Basic Og==', 'Content-Type': 'application/json' },
      }, (res) => {
        const session = res.socket.getSession(); // the connection goes back to the agent at the end
        let text = '';
        res.on('data', (c) => (text += c));
        res.on('end', () => (res.statusCode === 200 ? resolve({ token: JSON.parse(text).token, session }) : reject(new Error(text))));
      });
      req.setTimeout(LOGIN_TIMEOUT_MS, () => req.destroy(new Error('login timed out')));
      req.on('error', reject);
      req.end(body);
    });
  }

  async function relay(socket, room, id) {
    await sleep(Math.random() * 1000); // spread the sends over each second
    for (let seq = 0; !stopped && now() < relayEnd; seq++) {
      // "98" (the turn timers start) is relayed as it comes; a set would be judged and most refused.
      const meta = { OpCode: '98', PointIndex: String(seq % 24), t: String(now()), from: id };
      socket.emit('/game/singlegamestart', JSON.stringify({ socketRoom: room, meta_data: meta }));
      stats.sent++;
      await sleep(1000);
    }
  }

  async function startClient(index) {
    const id = String(first + index);
    const address = (first + index) % addresses;
    const url = urls[address % urls.length];
    const started = now();
    const tls = { ca, localAddress: `127.0.0.${2 + address}`, ecdhCurve: GROUPS };
    const { token, session } = await login(id, new https.Agent({ ...tls, keepAlive: true }), url);
    const socket = io(url, {
      auth: { token }, query: { token: 'placeholder' }, agent: new https.Agent({ ...tls, session }), ca,
      transports: ['websocket'], forceNew: true, reconnection: false, timeout: CONNECT_TIMEOUT_MS,
    });
    sockets.push(socket);
    await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('connect timed out')), CONNECT_TIMEOUT_MS - (now() - started));
      socket.once('connect', () => {
        clearTimeout(timer);
        resolve();
      });
      socket.once('connect_error', reject);
      socket.once('disconnect', reject);
    });
    stats.connected++;
    stats.connectTimes.push(now() - started);
    socket.on('disconnect', (why) => !stopped && (stats.dropped[why] = (stats.dropped[why] ?? 0) + 1));
    socket.on('/game/singlegamestart/singlematch', ({ metaData }) => {
      // The sender's own echo, or the server's "107" of a match whose turn ran out.
      if (metaData.from === id || metaData.from === undefined) return;
      stats.received++;
      stats.relays.push(Number(metaData.t), now() - Number(metaData.t));
    });
    let matched = false;
    socket.on('/game/findsinglematch/newuser', (r) => {
      if (!r.startgame || matched) return;
      matched = true;
      stats.matched++;
      if (relayMs > 0) relay(socket, r.roomid, id);
    });
    socket.emit('/game/findsinglematch', JSON.stringify({ min_player: '2', max_player: '2', private_match: '0', meta_data: {} }));
  }

  const started = [];
  const t0 = now();
  for (let i = 0; i < count; i++) {
    if (connectMode === 'ramp') {
      const wait = t0 + (rampMs * i) / count - now();
      if (wait > 0) await sleep(wait);
    }
    started.push(startClient(i).catch((err) => {
      const why = String(err.message ?? err).slice(0, 80);
      stats.errors[why] = (stats.errors[why] ?? 0) + 1;
    }));
  }
  await Promise.all(started);
  send('connected', { connected: stats.connected, errors: stats.errors, connectTimes: stats.connectTimes });

  await relayEndKnown;
  await sleep(Math.max(0, relayEnd - now()) + DRAIN_MS);
  stopped = true;
  sockets.forEach((s) => s.disconnect());
  send('done', { matched: stats.matched, dropped: stats.dropped, sent: stats.sent, received: stats.received, relays: stats.relays });
}

// ---- coordinator ------------------------------------------------------------

// User and system time of a process and its children, from /proc (clock ticks of 1/100 s).
function cpuSeconds(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  const children = fs.readdirSync(`/proc/${pid}/task`)
    .flatMap((task) => fs.readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').split(' ').filter(Boolean));
  return (Number(fields[11]) + Number(fields[12])) / 100 + sum(children, cpuSeconds);
}
const memoryMb = (pid, field) => Number(fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(new RegExp(`${field}:\\s+(\\d+)`))[1]) / 1024;
const descriptors = (pid) => fs.readdirSync(`/proc/${pid}/fd`).length;
const descriptorLimit = () => Number(fs.readFileSync('/proc/self/limits', 'utf8').match(/Max open files\s+(\d+)/)[1]);

function waitForLine(child, pattern) {
  let out = '';
  return new Promise((resolve, reject) => {
    child.stdout.on('data', (c) => {
      out += c;
      const m = out.match(pattern);
      if (m) {
        child.stdout.resume();
        resolve(m);
      }
    });
    child.on('exit', (code) => reject(new Error(`a node exited (${code})`)));
  });
}

async function startNode(args) {
  const child = spawn(process.execPath, [path.join(SERVER_DIR, 'src', 'main.js'), '--port', '0', ...args], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const [, url] = await waitForLine(child, /listening on (\S+)/);
  return { child, url };
}

const freePort = () => new Promise((resolve) => {
  const probe = require('node:net').createServer().listen(0, '127.0.0.1', () => {
    const { port } = probe.address();
    probe.close(() => resolve(port));
  });
});

// `count` HAProxy processes with the deployment's configuration on one port
// (the kernel spreads the connections), sharing their TLS ticket keys.
async function startHaproxy(dir, nodes, count, keepAliveS) {
  const pem = path.join(dir, 'haproxy.pem');
  fs.writeFileSync(pem, fs.readFileSync(path.join(dir, 'cert.pem'), 'utf8') + fs.readFileSync(path.join(dir, 'key.pem'), 'utf8'), { mode: 0o600 });
  const ticketKeys = path.join(dir, 'tickets.key');
  fs.writeFileSync(ticketKeys, [0, 1, 2].map(() => crypto.randomBytes(48).toString('base64')).join('\n') + '\n', { mode: 0o600 });
  let config = path.join(SERVER_DIR, 'deploy', 'haproxy.cfg');
  if (keepAliveS !== undefined) {
    const text = fs.readFileSync(config, 'utf8').replace(/timeout http-keep-alive \S+/, `timeout http-keep-alive ${keepAliveS}s`);
    config = path.join(dir, 'haproxy.cfg');
    fs.writeFileSync(config, text);
  }
  const port = await freePort();
  const env = {
    ...process.env, SORVO_BIND: `127.0.0.1:${port}`, SORVO_TLS_PEM: pem, SORVO_TLS_TICKET_KEYS: ticketKeys,
    SORVO_HAPROXY_THREADS: String(HAPROXY_THREADS),
  };
  nodes.forEach((n, i) => (env[`SORVO_NODE${i + 1}`] = new URL(n.url).host));
  const fronts = [];
  for (let i = 0; i < count; i++) fronts.push({ child: spawn('haproxy', ['-db', '-f', config], { env, stdio: ['ignore', 'ignore', 'inherit'] }) });
  const url = `https://localhost:${port}`;
  const ca = fs.readFileSync(path.join(dir, 'cert.pem'));
  // Ready once every node has answered through it for a while (its health checks passed).
  for (let end = now() + 20000, good = 0; good < 10; await sleep(200)) {
    if (now() > end) throw new Error('HAProxy did not answer');
    const up = await new Promise((resolve) => https.get(`${url}/gettime`, {
      ca, agent: false, localAddress: `127.0.0.${2 + (good % nodes.length)}`,
    }, (res) => {
      res.resume();
      resolve(res.statusCode === 200);
    }).on('error', () => resolve(false)));
    good = up ? good + 1 : 0;
  }
  return { fronts, url };
}

async function freshDatabase() {
  const { Client } = requireServer('pg');
  const name = `sorvo_bench_${crypto.randomBytes(4).toString('hex')}`;
  const client = new Client({ connectionString: process.env.SORVO_DATABASE_URL });
  await client.connect();
  await client.query(`CREATE DATABASE ${name}`);
  await client.end();
  const url = new URL(process.env.SORVO_DATABASE_URL);
  url.pathname = `/${name}`;
  return url.href;
}

const percentile = (sorted, p) => (sorted.length ? +sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))].toFixed(2) : null);
const sum = (list, f) => list.reduce((s, x) => s + f(x), 0);
const round = (x, digits = 1) => +x.toFixed(digits);
// The counts of several { reason: count } maps added up.
const tally = (maps) => maps.reduce((all, map) => {
  for (const [why, n] of Object.entries(map)) all[why] = (all[why] ?? 0) + n;
  return all;
}, {});

// Samples the processes' descriptors once a second; the peak of each.
function watchDescriptors(processes) {
  const peak = processes.map(() => 0);
  const timer = setInterval(() => processes.forEach(({ child }, i) => {
    try {
      peak[i] = Math.max(peak[i], descriptors(child.pid));
    } catch {
      // the process has ended
    }
  }), 1000);
  return { peak, stop: () => clearInterval(timer) };
}

async function main() {
  const { values: o } = parseArgs({
    options: {
      clients: { type: 'string', default: '1000' }, nodes: { type: 'string', default: '1' },
      tls: { type: 'string', default: 'node' }, connect: { type: 'string', default: 'burst' },
      'ramp-s': { type: 'string', default: '20' }, 'relay-s': { type: 'string', default: '60' },
      loaders: { type: 'string', default: '4' }, addresses: { type: 'string', default: '200' },
      'keep-alive-s': { type: 'string' }, workers: { type: 'string' },
    },
  });
  const [clients, nodeCount, loaders, addresses] = [Number(o.clients), Number(o.nodes), Number(o.loaders), Number(o.addresses)];
  if (!['node', 'haproxy'].includes(o.tls)) throw new Error('--tls is node or haproxy');
  if (nodeCount > 4 && o.tls === 'haproxy') throw new Error('server/deploy/haproxy.cfg names up to four nodes');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sorvo-bench-'));
  execFileSync('bash', [path.join(SERVER_DIR, 'tools', 'make-cert.sh'), dir], { stdio: 'ignore' });
  const args = ['--data-dir', path.join(dir, 'data'), '--host', '127.0.0.1'];
  args.push(...(o.tls === 'node' ? ['--cert', path.join(dir, 'cert.pem'), '--key', path.join(dir, 'key.pem')] : ['--http']));
  if (nodeCount > 1 || o.workers !== undefined) {
    if (!process.env.SORVO_DATABASE_URL) throw new Error('several nodes or workers need PostgreSQL and Redis: run under tools/services.sh');
    if (nodeCount > 1) args.push('--database-url', await freshDatabase());
    args.push('--redis-url', process.env.SORVO_REDIS_URL, '--redis-prefix', `bench-${crypto.randomBytes(4).toString('hex')}:`);
  }
  if (Number(o.workers) > 0) {
    if (o.tls === 'node') throw new Error('--workers serves plain HTTP: use --tls haproxy');
    args.push('--workers', o.workers);
  }
  const nodes = [];
  const fronts = [];
  const workers = [];
  // Bounded: whatever hangs, everything this script started ends.
  process.on('exit', () => [...nodes, ...fronts].forEach((p) => p.child.kill('SIGKILL')));
  process.on('exit', () => workers.forEach((w) => w.kill('SIGKILL')));
  for (const signal of ['SIGINT', 'SIGTERM']) process.once(signal, () => process.exit(1));
  const limitS = Number(o['relay-s']) + Number(o['ramp-s']) + 240;
  setTimeout(() => {
    console.error(`load: over the time limit of ${limitS} s`);
    process.exit(1);
  }, limitS * 1000).unref();
  for (let i = 0; i < nodeCount; i++) nodes.push(await startNode(args));
  let urls = nodes.map((n) => n.url);
  if (o.tls === 'haproxy') {
    const perFront = Math.floor((descriptorLimit() - 1000) / DESCRIPTORS_PER_PROXIED_CLIENT);
    const front = await startHaproxy(dir, nodes, Math.ceil(clients / perFront), o['keep-alive-s']);
    fronts.push(...front.fronts);
    urls = [front.url];
  }
  const ca = fs.readFileSync(path.join(dir, 'cert.pem'), 'utf8');

  const perLoader = Math.ceil(clients / loaders);
  for (let l = 0; l * perLoader < clients; l++) {
    workers.push(fork(__filename, ['--loader'], { serialization: 'advanced' }));
    workers[l].send({
      urls, ca, first: l * perLoader, count: Math.min(perLoader, clients - l * perLoader), addresses,
      connectMode: o.connect, rampMs: Number(o['ramp-s']) * 1000, relayMs: Number(o['relay-s']) * 1000,
    });
  }
  const collect = (type) => Promise.all(workers.map((w) => new Promise((resolve) => {
    const on = (m) => m.type === type && (w.off('message', on), resolve(m));
    w.on('message', on);
  })));
  const cpu = (processes) => processes.map((p) => cpuSeconds((p.child ?? p).pid));
  const fds = watchDescriptors([...nodes, ...fronts]);

  const start = now();
  const [nodeCpu0, frontCpu0, loaderCpu0] = [cpu(nodes), cpu(fronts), cpu(workers)];
  const connected = await collect('connected');
  const connectEnd = now();
  const connectCpu = cpu(nodes).map((c, i) => c - nodeCpu0[i]);
  const frontConnectCpu = sum(cpu(fronts), (c) => c) - sum(frontCpu0, (c) => c);
  const loaderConnectCpu = sum(cpu(workers), (c) => c) - sum(loaderCpu0, (c) => c);
  const relayEnd = now() + Number(o['relay-s']) * 1000;
  workers.forEach((w) => w.send({ relayEnd }));
  const [nodeCpu1, frontCpu1] = [cpu(nodes), cpu(fronts)];
  const done = await collect('done');
  const seconds = (now() - connectEnd) / 1000;
  const relayCpu = cpu(nodes).map((c, i) => (c - nodeCpu1[i]) / seconds);
  const frontRelayCpu = (sum(cpu(fronts), (c) => c) - sum(frontCpu1, (c) => c)) / seconds;
  const rss = nodes.map(({ child }) => `${memoryMb(child.pid, 'VmRSS').toFixed(0)}/${memoryMb(child.pid, 'VmHWM').toFixed(0)}`);
  fds.stop();

  const connectedCount = sum(connected, (c) => c.connected);
  const connectTimes = connected.flatMap((c) => c.connectTimes).sort((a, b) => a - b);
  const during = [];
  const after = [];
  for (const { relays } of done) {
    for (let i = 0; i < relays.length; i += 2) (relays[i] < connectEnd ? during : after).push(relays[i + 1]);
  }
  during.sort((a, b) => a - b);
  after.sort((a, b) => a - b);
  const sent = sum(done, (d) => d.sent);
  const report = {
    clients, nodes: nodeCount, ...(o.workers !== undefined && { workers: Number(o.workers) }), tls: o.tls, connect: o.connect,
    connected: connectedCount, connectSeconds: round((connectEnd - start) / 1000),
    connectP50Ms: percentile(connectTimes, 0.5), connectP99Ms: percentile(connectTimes, 0.99),
    failures: tally(connected.map((c) => c.errors)),
    dropped: tally(done.map((d) => d.dropped)),
    matched: sum(done, (d) => d.matched), sent, lost: sent - sum(done, (d) => d.received),
    duringConnect: { relays: during.length, p50Ms: percentile(during, 0.5), p99Ms: percentile(during, 0.99) },
    after: { relays: after.length, p50Ms: percentile(after, 0.5), p99Ms: percentile(after, 0.99) },
    connectCpuSeconds: connectCpu.map((c) => round(c)),
    cpuMsPerConnect: round((1000 * sum(connectCpu, (c) => c)) / Math.max(1, connectedCount), 2),
    relayCpuCores: relayCpu.map((c) => round(c, 2)),
    rssMb: rss, peakDescriptors: fds.peak.slice(0, nodes.length),
    ...(fronts.length && {
      haproxy: {
        processes: fronts.length, cpuMsPerConnect: round((1000 * frontConnectCpu) / Math.max(1, connectedCount), 2),
        relayCpuCores: round(frontRelayCpu, 2), peakDescriptors: fds.peak.slice(nodes.length),
      },
    }),
    loaderCpuSecondsInConnect: round(loaderConnectCpu),
    loadAverage: os.loadavg().map((l) => round(l)),
  };
  console.log(JSON.stringify(report));
  workers.forEach((w) => w.kill());
  fronts.forEach(({ child }) => child.kill('SIGTERM'));
  await Promise.all(nodes.map(({ child }) => new Promise((r) => (child.once('exit', r), child.kill('SIGTERM')))));
  fs.rmSync(dir, { recursive: true, force: true });
}

if (process.argv.includes('--loader')) {
  process.once('message', (config) => runLoader(config).catch((err) => {
    console.error(`loader: ${err.stack}`);
    process.exit(1);
  }));
} else {
  main().catch((err) => {
    console.error(`load: ${err.message}`);
    process.exit(1);
  });
}

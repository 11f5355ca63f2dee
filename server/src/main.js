// Command line entry: `npm start -- [options]`; `--help` lists the options.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { parseArgs } = require('node:util');
const { startServer, DEFAULTS } = require('./server');
const { loadIdentityKey } = require('./identity');
const { startPrimary, startWorker, isPrimary } = require('./cluster');

const SERVER_DIR = path.join(__dirname, '..');

// Option name -> [environment variable, default, help].
const OPTIONS = {
  host: ['SORVO_HOST', DEFAULTS.host, 'address to listen on'],
  port: ['SORVO_PORT', String(DEFAULTS.port), 'port to listen on (0: any free port)'],
  'data-dir': ['SORVO_DATA_DIR', path.join(SERVER_DIR, 'data'), 'folder of the database and the signing key'],
  cert: ['SORVO_TLS_CERT', path.join(SERVER_DIR, 'tls', 'cert.pem'), 'TLS certificate (PEM)'],
  key: ['SORVO_TLS_KEY', path.join(SERVER_DIR, 'tls', 'key.pem'), 'TLS private key (PEM)'],
  'signing-key-file': ['SORVO_SIGNING_KEY_FILE', undefined, 'file holding the token signing key (default: <data-dir>/signing.key, made on first start; SORVO_SIGNING_KEY gives the key itself)'],
  'identity-key-file': ['SORVO_IDENTITY_KEY_FILE', undefined, 'file holding the sign-in providers\' token key (default: none; provider links are refused)'],
  'facebook-suffix': ['SORVO_FACEBOOK_SUFFIX', DEFAULTS.facebookMailSuffix, 'mail-domain suffix of Facebook links (it follows the user id)'],
  'token-ttl': ['SORVO_TOKEN_TTL', String(DEFAULTS.tokenTtlSeconds), 'token lifetime in seconds'],
  'rejoin-ms': ['SORVO_REJOIN_MS', String(DEFAULTS.rejoinMs), 'how long a dropped player may rejoin (0: never)'],
  'turn-ms': ['SORVO_TURN_MS', String(DEFAULTS.turnMs), 'the turn time in ms, as the devices count it'],
  'turn-grace-ms': ['SORVO_TURN_GRACE_MS', String(DEFAULTS.turnGraceMs), 'the server\'s allowance on each turn for the stone\'s flight and the network'],
  'claim-ms': ['SORVO_CLAIM_MS', String(DEFAULTS.claimMs), 'how long the winner\'s device has to claim a rules end before the server announces it'],
  'ping-interval': ['SORVO_PING_INTERVAL', String(DEFAULTS.pingIntervalMs), 'Engine.IO ping interval in ms'],
  'ping-timeout': ['SORVO_PING_TIMEOUT', String(DEFAULTS.pingTimeoutMs), 'Engine.IO ping timeout in ms'],
  'start-coins': ['SORVO_START_COINS', String(DEFAULTS.startCoins), 'coin balance of a new account'],
  'daily-bonus': ['SORVO_DAILY_BONUS', DEFAULTS.dailyBonuses.join(','), 'the daily bonuses of the seven-day cycle, comma-separated'],
  'database-url': ['SORVO_DATABASE_URL', undefined, 'postgres://user:password@host:port/db: accounts in PostgreSQL (default: SQLite in the data folder)'],
  'redis-url': ['SORVO_REDIS_URL', undefined, 'redis://…: match state shared by several nodes (default: in the database of the data folder)'],
  'redis-prefix': ['SORVO_REDIS_PREFIX', DEFAULTS.redisPrefix, 'namespace of the Redis keys and channels'],
  workers: ['SORVO_WORKERS', '0', 'worker processes behind one port, with sticky sessions (needs --redis-url and --http)'],
};

function usage() {
  const lines = Object.entries(OPTIONS).map(([name, [env, def, help]]) =>
    `  --${name.padEnd(17)} ${help}\n  ${' '.repeat(20)}env ${env}${def === undefined ? '' : `, default ${def}`}`);
  return ['usage: npm start -- [options]', '  --http              serve plain HTTP (env SORVO_HTTP=1)', ...lines].join('\n');
}

function dailyBonuses(list) {
  const amounts = list.split(',').map(Number);
  if (amounts.length !== 7 || !amounts.every((n) => Number.isInteger(n) && n > 0)) {
    throw new Error('--daily-bonus must list seven whole amounts');
  }
  return amounts;
}

function readOptions(argv) {
  const textOptions = Object.fromEntries(Object.keys(OPTIONS).map((name) => [name, { type: 'string' }]));
  const { values } = parseArgs({ args: argv, options: { ...textOptions, http: { type: 'boolean' }, help: { type: 'boolean' } } });
  if (values.help) return null;
  const get = (name) => values[name] ?? process.env[OPTIONS[name][0]] ?? OPTIONS[name][1];
  const whole = (name) => {
    const n = Number(get(name));
    if (!Number.isInteger(n) || n < 0) throw new Error(`--${name} must be a whole number`);
    return n;
  };
  const plain = values.http || process.env.SORVO_HTTP === '1';
  const keyFile = get('signing-key-file');
  return {
    host: get('host'),
    port: whole('port'),
    dataDir: path.resolve(get('data-dir')),
    tlsFiles: plain ? null : { cert: get('cert'), key: get('key') },
    signingKey: keyFile ? fs.readFileSync(keyFile, 'utf8').trim() : process.env.SORVO_SIGNING_KEY,
    identityKey: loadIdentityKey(get('identity-key-file')),
    facebookMailSuffix: get('facebook-suffix'),
    tokenTtlSeconds: whole('token-ttl'),
    rejoinMs: whole('rejoin-ms'),
    turnMs: whole('turn-ms'),
    turnGraceMs: whole('turn-grace-ms'),
    claimMs: whole('claim-ms'),
    pingIntervalMs: whole('ping-interval'),
    pingTimeoutMs: whole('ping-timeout'),
    startCoins: whole('start-coins'),
    dailyBonuses: dailyBonuses(get('daily-bonus')),
    databaseUrl: get('database-url'),
    redisUrl: get('redis-url'),
    redisPrefix: get('redis-prefix'),
    workers: whole('workers'),
  };
}

function readTls({ cert: certFile, key: keyFile }) {
  if (!fs.existsSync(certFile) || !fs.existsSync(keyFile)) {
    throw new Error(`no certificate at ${certFile}: run "bash server/tools/make-cert.sh" or start with --http`);
  }
  return { cert: fs.readFileSync(certFile), key: fs.readFileSync(keyFile) };
}

async function main() {
  let options;
  try {
    options = readOptions(process.argv.slice(2));
  } catch (err) {
    console.error(`sorvo: ${err.message}\n${usage()}`);
    process.exit(2);
  }
  if (!options) {
    console.log(usage());
    return;
  }
  const { tlsFiles, workers, ...rest } = options;
  const serverOptions = { ...DEFAULTS, ...rest, tls: tlsFiles && readTls(tlsFiles) };
  if (workers > 0 && !isPrimary()) {
    await startWorker(serverOptions);
    return;
  }
  const server = workers > 0 ? await startPrimary(serverOptions, workers) : await startServer(serverOptions);
  console.log(`sorvo dev server listening on ${server.url}`);
  const stop = async () => {
    await server.close();
    process.exit(0);
  };
  process.once('SIGINT', stop);
  process.once('SIGTERM', stop);
}

main().catch((err) => {
  console.error(`sorvo: ${err.message}`);
  process.exit(1);
});

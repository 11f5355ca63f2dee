// The shared match state in Redis, for several nodes: each transaction reads
// its keys under WATCH and writes them in one MULTI/EXEC, and runs again when
// another node changed a key it read.
'use strict';

const Redis = require('ioredis');
const { makeTx, transactions } = require('./state');

// Transactions in flight per node; each holds its own connection for WATCH.
const CONNECTIONS = 32;

async function connectRedis(url, log) {
  const client = new Redis(url, { lazyConnect: true, maxRetriesPerRequest: 3 });
  const { host } = new URL(url); // the URL may hold a password: never logged
  client.on('error', (err) => log.error(`redis ${host}: ${err.message}`));
  await client.connect();
  return client;
}

// A WATCH and the read after it, sent in one write: the read's reply.
async function watched(pipeline) {
  const [[watchError], [readError, reply]] = await pipeline.exec();
  if (watchError || readError) throw watchError ?? readError;
  return reply;
}

async function attempt(conn, prefix, name, args) {
  const tx = makeTx();
  const body = transactions[name](tx, ...args);
  async function read({ key, prefix: scanned, log }) {
    if (scanned !== undefined) return scanKeys(conn, prefix, scanned);
    if (log !== undefined) {
      const values = await watched(conn.pipeline().watch(prefix + log).lrange(prefix + log, 0, -1));
      return tx.logged(log, values.map((value) => JSON.parse(value)));
    }
    if (tx.writes.has(key)) return tx.writes.get(key);
    const value = await watched(conn.pipeline().watch(prefix + key).get(prefix + key));
    return value === null ? null : JSON.parse(value);
  }
  let step;
  try {
    step = body.next();
    while (!step.done) step = body.next(await read(step.value));
  } catch (err) {
    await conn.unwatch();
    throw err;
  }
  const multi = conn.multi();
  for (const [key, value] of tx.writes) {
    if (value === null) multi.del(prefix + key);
    else multi.set(prefix + key, JSON.stringify(value));
  }
  for (const [key, values] of tx.appends) multi.rpush(prefix + key, ...values.map((value) => JSON.stringify(value)));
  return (await multi.exec()) === null ? { conflict: true } : { result: step.value };
}

async function scanKeys(conn, prefix, scanned) {
  const keys = [];
  let cursor = '0';
  do {
    const [next, batch] = await conn.scan(cursor, 'MATCH', `${prefix}${scanned}*`, 'COUNT', 1000);
    keys.push(...batch.map((k) => k.slice(prefix.length)));
    cursor = next;
  } while (cursor !== '0');
  return keys;
}

// prefix: the namespace of this deployment's keys (and of its adapter channels).
async function openRedisState(url, prefix, log) {
  const conns = await Promise.all(Array.from({ length: CONNECTIONS }, () => connectRedis(url, log)));
  const idle = [...conns];
  const waiting = []; // resolvers of the transactions waiting for a connection, in order
  const running = new Set();

  async function runOn(conn, name, args) {
    for (;;) {
      const outcome = await attempt(conn, prefix, name, args);
      if (!outcome.conflict) return outcome.result;
    }
  }

  // Each transaction takes the first idle connection, or waits its turn.
  async function run(name, args) {
    const conn = idle.pop() ?? (await new Promise((resolve) => waiting.push(resolve)));
    try {
      return await runOn(conn, name, args);
    } finally {
      const next = waiting.shift();
      if (next) next(conn);
      else idle.push(conn);
    }
  }

  return {
    run(name, ...args) {
      const done = run(name, args);
      running.add(done);
      done.finally(() => running.delete(done)).catch(() => {});
      return done;
    },
    async close() {
      while (running.size > 0) await Promise.allSettled([...running]);
      await Promise.all(conns.map((c) => c.quit()));
    },
  };
}

module.exports = { connectRedis, openRedisState };

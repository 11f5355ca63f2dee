// Accounts and user metadata in PostgreSQL, shared by every node. Writes that
// touch several rows run in one transaction; unique keys settle races.
'use strict';

const crypto = require('node:crypto');
const { Pool } = require('pg');
const { BadInput } = require('./check');
const { VERSION_TABLE, pendingSteps } = require('./migrations');
const { rowToUser, MAX_METADATA_KEYS } = require('./store');

const UNIQUE_VIOLATION = '23505';
// Held while a node applies the schema steps, so nodes starting together wait.
const MIGRATION_LOCK = 7031;

async function inTransaction(pool, work) {
  const client = await pool.connect();
  try {
    await client.query('BEGIN');
    const result = await work(client);
    await client.query('COMMIT');
    return result;
  } catch (err) {
    await client.query('ROLLBACK');
    throw err;
  } finally {
    client.release();
  }
}

async function migrate(pool) {
  await inTransaction(pool, async (client) => {
    await client.query('SELECT pg_advisory_xact_lock($1)', [MIGRATION_LOCK]);
    await client.query(VERSION_TABLE);
    const { rows } = await client.query('SELECT version FROM schema_version');
    for (const step of pendingSteps('pg', rows.map((r) => r.version))) {
      await client.query(step.sql);
      await client.query('INSERT INTO schema_version (version) VALUES ($1)', [step.version]);
    }
  });
}

async function openPgStore(url, { startMetadata }) {
  const pool = new Pool({ connectionString: url, max: 10 });
  pool.on('error', () => {}); // an idle client's loss; the next query reports it
  await migrate(pool);

  const one = async (sql, params) => rowToUser((await pool.query(sql, params)).rows[0]);
  const metadataOf = async (client, userId) => {
    const { rows } = await client.query('SELECT key, value FROM metadata WHERE user_id = $1 ORDER BY seq', [userId]);
    return rows;
  };
  const putAll = async (client, userId, entries) => {
    for (const [key, value] of Object.entries(entries)) {
      await client.query(`INSERT INTO metadata (user_id, key, value) VALUES ($1, $2, $3)
                          ON CONFLICT (user_id, key) DO UPDATE SET value = excluded.value`, [userId, key, value]);
    }
  };

  // Inserts a user with the start metadata; null when a unique field is taken.
  const createUser = (fields) => inTransaction(pool, async (client) => {
    const { rows } = await client.query(
      `INSERT INTO users (id, device_id, email, password_hash, name, created_at) VALUES ($1, $2, $3, $4, $5, $6)
       ON CONFLICT DO NOTHING RETURNING *`,
      [crypto.randomUUID(), fields.deviceId ?? null, fields.email ?? null, fields.passwordHash ?? null, fields.name,
        Math.floor(Date.now() / 1000)]);
    if (rows.length === 0) return null;
    await putAll(client, rows[0].id, startMetadata);
    return rowToUser(rows[0]);
  });

  const byDevice = (deviceId) => one('SELECT * FROM users WHERE device_id = $1', [deviceId]);

  return {
    userById: (id) => one('SELECT * FROM users WHERE id = $1', [id]),
    userByDevice: byDevice,
    userByEmail: (email) => one('SELECT * FROM users WHERE email = $1', [email]),

    async loginDevice(deviceId, create, name) {
      const user = await byDevice(deviceId);
      if (user) return { user, created: false };
      if (!create) return null;
      const made = await createUser({ deviceId, name });
      // Another node made it first.
      return made ? { user: made, created: true } : { user: await byDevice(deviceId), created: false };
    },

    createMailUser: (fields) => createUser(fields),

    async linkMail(userId, { email, passwordHash, name }) {
      try {
        await pool.query('UPDATE users SET email = $1, password_hash = $2, name = $3 WHERE id = $4', [email, passwordHash, name, userId]);
        return true;
      } catch (err) {
        if (err.code === UNIQUE_VIOLATION) return false;
        throw err;
      }
    },

    async metadata(userId) {
      return Object.fromEntries((await metadataOf(pool, userId)).map((r) => [r.key, r.value]));
    },

    updateMetadata: (userId, entries) => inTransaction(pool, async (client) => {
      await client.query('SELECT 1 FROM users WHERE id = $1 FOR UPDATE', [userId]);
      await putAll(client, userId, entries);
      const rows = await metadataOf(client, userId);
      if (rows.length > MAX_METADATA_KEYS) throw new BadInput(`a user keeps at most ${MAX_METADATA_KEYS} metadata keys`);
      return Object.fromEntries(rows.map((r) => [r.key, r.value]));
    }),

    async recordResult({ matchid, roomid, winner, loser, reason }) {
      await pool.query(`INSERT INTO match_results (match_id, room_id, winner, loser, reason, decided_at)
                        VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT DO NOTHING`, [matchid, roomid, winner, loser, reason, Date.now()]);
    },

    close: () => pool.end(),
  };
}

module.exports = { openPgStore };

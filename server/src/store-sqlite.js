// Accounts, user metadata and a single node's match state in SQLite. Every
// write runs in a transaction.
'use strict';

const path = require('node:path');
const crypto = require('node:crypto');
const Database = require('better-sqlite3');
const { BadInput } = require('./check');
const { VERSION_TABLE, pendingSteps } = require('./migrations');
const { rowToUser, MAX_METADATA_KEYS } = require('./store');
const { leaveCheckpoints, startCheckpoints } = require('./checkpoints');

function migrate(db) {
  db.exec(VERSION_TABLE);
  const applied = db.prepare('SELECT version FROM schema_version').pluck().all();
  for (const step of pendingSteps('sqlite', applied)) {
    db.transaction(() => {
      db.exec(step.sql);
      db.prepare('INSERT INTO schema_version (version) VALUES (?)').run(step.version);
    })();
  }
}

// Opens (and creates) the database "sorvo.db" in dataDir.
function openSqliteStore(dataDir, { startMetadata, log }) {
  const db = new Database(path.join(dataDir, 'sorvo.db'));
  db.pragma('journal_mode = WAL');
  db.pragma('foreign_keys = ON');
  leaveCheckpoints(db);
  migrate(db);
  const checkpoints = startCheckpoints(db.name, log);

  const q = {
    byId: db.prepare('SELECT * FROM users WHERE id = ?'),
    byDevice: db.prepare('SELECT * FROM users WHERE device_id = ?'),
    byEmail: db.prepare('SELECT * FROM users WHERE email = ?'),
    insertUser: db.prepare(`INSERT INTO users (id, device_id, email, password_hash, name, created_at)
                            VALUES (@id, @deviceId, @email, @passwordHash, @name, @createdAt)`),
    linkMail: db.prepare('UPDATE users SET email = ?, password_hash = ?, name = ? WHERE id = ?'),
    metadata: db.prepare('SELECT key, value FROM metadata WHERE user_id = ? ORDER BY rowid'),
    recordResult: db.prepare(`INSERT INTO match_results (match_id, room_id, winner, loser, reason, decided_at)
                              VALUES (@matchid, @roomid, @winner, @loser, @reason, @decidedAt) ON CONFLICT DO NOTHING`),
    putMetadata: db.prepare(`INSERT INTO metadata (user_id, key, value) VALUES (?, ?, ?)
                             ON CONFLICT (user_id, key) DO UPDATE SET value = excluded.value`),
  };

  function putAll(userId, entries) {
    for (const [key, value] of Object.entries(entries)) q.putMetadata.run(userId, key, value);
  }

  const createUser = db.transaction((fields) => {
    const id = crypto.randomUUID();
    q.insertUser.run({
      id,
      deviceId: fields.deviceId ?? null,
      email: fields.email ?? null,
      passwordHash: fields.passwordHash ?? null,
      name: fields.name,
      createdAt: Math.floor(Date.now() / 1000),
    });
    putAll(id, startMetadata);
    return rowToUser(q.byId.get(id));
  });

  const loginDevice = db.transaction((deviceId, create, name) => {
    const user = rowToUser(q.byDevice.get(deviceId));
    if (user) return { user, created: false };
    if (!create) return null;
    return { user: createUser({ deviceId, name }), created: true };
  });

  const createMailUser = db.transaction((fields) => {
    if (q.byEmail.get(fields.email)) return null;
    return createUser(fields);
  });

  const linkMail = db.transaction((userId, { email, passwordHash, name }) => {
    const owner = q.byEmail.get(email);
    if (owner && owner.id !== userId) return false;
    q.linkMail.run(email, passwordHash, name, userId);
    return true;
  });

  // A write that would hold more than MAX_METADATA_KEYS keys changes nothing.
  const updateMetadata = db.transaction((userId, entries) => {
    putAll(userId, entries);
    const rows = q.metadata.all(userId);
    if (rows.length > MAX_METADATA_KEYS) throw new BadInput(`a user keeps at most ${MAX_METADATA_KEYS} metadata keys`);
    return Object.fromEntries(rows.map((r) => [r.key, r.value]));
  });

  return {
    db,
    userById: async (id) => rowToUser(q.byId.get(id)),
    userByDevice: async (deviceId) => rowToUser(q.byDevice.get(deviceId)),
    userByEmail: async (email) => rowToUser(q.byEmail.get(email)),
    loginDevice: async (deviceId, create, name) => loginDevice(deviceId, create, name),
    createMailUser: async (fields) => createMailUser(fields),
    linkMail: async (userId, fields) => linkMail(userId, fields),
    metadata: async (userId) => Object.fromEntries(q.metadata.all(userId).map((r) => [r.key, r.value])),
    updateMetadata: async (userId, entries) => updateMetadata(userId, entries),
    recordResult: async (result) => void q.recordResult.run({ ...result, decidedAt: Date.now() }),
    async close() {
      await checkpoints.stop();
      db.close();
    },
  };
}

module.exports = { openSqliteStore };

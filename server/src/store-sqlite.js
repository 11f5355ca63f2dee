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
    byIdentity: db.prepare('SELECT * FROM users WHERE identity_provider = ? AND identity_subject = ?'),
    setMail: db.prepare(`UPDATE users SET email = @email, password_hash = @passwordHash, identity_provider = @provider,
                         identity_subject = @subject, name = @name, session_gen = session_gen + @raise WHERE id = @id`),
    dropMail: db.prepare('UPDATE users SET email = NULL WHERE id = ?'),
    forgetIdentityTokens: db.prepare('DELETE FROM used_identity_tokens WHERE expires_at < ?'),
    useIdentityToken: db.prepare('INSERT INTO used_identity_tokens (id, expires_at) VALUES (?, ?) ON CONFLICT DO NOTHING'),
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

  const setMail = db.transaction((userId, { email, passwordHash, provider, subject, name, endSessions }) => {
    const holder = rowToUser(q.byEmail.get(email));
    if (holder && holder.id !== userId) {
      if (holder.provider !== null || provider === null) return false;
      q.dropMail.run(holder.id);
    }
    q.setMail.run({ email, passwordHash, provider, subject, name, raise: endSessions ? 1 : 0, id: userId });
    return true;
  });

  const useIdentityToken = db.transaction((id, expiresAt) => {
    q.forgetIdentityTokens.run(Math.floor(Date.now() / 1000));
    return q.useIdentityToken.run(id, expiresAt).changes === 1;
  });

  // A write that would hold more than MAX_METADATA_KEYS keys changes nothing.
  const updateMetadata = db.transaction((userId, entries) => {
    putAll(userId, entries);
    const rows = q.metadata.all(userId);
    if (rows.length > MAX_METADATA_KEYS) throw new BadInput(`a user keeps at most ${MAX_METADATA_KEYS} metadata keys`);
    return Object.fromEntries(rows.map((r) => [r.key, r.value]));
  });

  // Runs a generator of queries ({ sql, params }) in one transaction, handing
  // each its rows.
  const statements = new Map();
  const prepared = (sql) => {
    if (!statements.has(sql)) statements.set(sql, db.prepare(sql));
    return statements.get(sql);
  };
  const transact = db.transaction((work) => {
    const steps = work();
    let step = steps.next();
    while (!step.done) {
      const statement = prepared(step.value.sql);
      const rows = statement.reader ? statement.all(step.value.params) : (statement.run(step.value.params), []);
      step = steps.next(rows);
    }
    return step.value;
  });

  return {
    db,
    transact: async (work) => transact(work),
    userById: async (id) => rowToUser(q.byId.get(id)),
    userByDevice: async (deviceId) => rowToUser(q.byDevice.get(deviceId)),
    userByEmail: async (email) => rowToUser(q.byEmail.get(email)),
    userByIdentity: async (provider, subject) => rowToUser(q.byIdentity.get(provider, subject)),
    loginDevice: async (deviceId, create, name) => loginDevice(deviceId, create, name),
    createMailUser: async (fields) => createMailUser(fields),
    async setMail(userId, fields) {
      try {
        return setMail(userId, fields);
      } catch (err) {
        if (err.code === 'SQLITE_CONSTRAINT_UNIQUE') return false;  // the provider's user is bound to another account
        throw err;
      }
    },
    useIdentityToken: async (id, expiresAt) => useIdentityToken(id, expiresAt),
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

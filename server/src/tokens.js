// Session tokens: JWT HS256 signed with a key the server keeps outside the code.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const crypto = require('node:crypto');
const jwt = require('jsonwebtoken');

const KEY_FILE = 'signing.key';
const MIN_KEY_LENGTH = 32;

// The operator's key (text), or the key in dataDir, made on first start (mode 0600).
function loadSigningKey(dataDir, operatorKey, log) {
  if (operatorKey !== undefined) {
    if (operatorKey.length < MIN_KEY_LENGTH) {
      throw new Error(`signing key must be at least ${MIN_KEY_LENGTH} characters`);
    }
    return operatorKey;
  }
  const file = path.join(dataDir, KEY_FILE);
  try {
    fs.writeFileSync(file, crypto.randomBytes(32).toString('hex'), { flag: 'wx', mode: 0o600 });
    log.info(`generated a signing key in ${file}`);
  } catch (err) {
    if (err.code !== 'EEXIST') throw err;
  }
  if ((fs.statSync(file).mode & 0o077) !== 0) {
    log.error(`signing key ${file} is readable by other users; chmod 600 it`);
  }
  const key = fs.readFileSync(file, 'utf8').trim();
  if (key.length < MIN_KEY_LENGTH) throw new Error(`signing key in ${file} is too short`);
  return key;
}

// Sessions of the store's accounts. A token opens its account while it
// carries the account's session generation (tokens of before it existed
// carry none: generation 0); moving the account to another address raises
// it, which ends every session issued before.
function makeSessions(key, ttlSeconds, store) {
  // Made once: given the text, jsonwebtoken would try it as a PEM key (and fail) at every sign and check.
  const secret = crypto.createSecretKey(Buffer.from(key, 'utf8'));
  return {
    // Token for a user: claims "token" (user id), "uname", "gen", "vrs" (the
    // session's variables, when there are any), "iat", "exp".
    sign(user, vars = {}) {
      const claims = { token: user.id, uname: user.name, gen: user.sessionGen };
      if (Object.keys(vars).length > 0) claims.vrs = vars;
      return jwt.sign(claims, secret, { algorithm: 'HS256', expiresIn: ttlSeconds });
    },

    // The account of a valid token of a current session; throws an Error whose message says why not.
    async userOf(token) {
      if (typeof token !== 'string' || token === '') throw new Error('Missing token');
      let claims;
      try {
        claims = jwt.verify(token, secret, { algorithms: ['HS256'] });
      } catch (err) {
        throw new Error(err.name === 'TokenExpiredError' ? 'Token expired' : 'Invalid token');
      }
      if (typeof claims.token !== 'string' || typeof claims.exp !== 'number') throw new Error('Invalid token');
      const user = await store.userById(claims.token);
      if (!user) throw new Error('Unknown user');
      if ((claims.gen ?? 0) !== user.sessionGen) throw new Error('Session ended');
      return user;
    },
  };
}

module.exports = { loadSigningKey, makeSessions };

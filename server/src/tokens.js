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

function makeTokens(key, ttlSeconds) {
  return {
    // Token for a user: claims "token" (user id), "uname", "vrs" (the session's
    // variables, when there are any), "iat", "exp".
    sign(user, vars = {}) {
      const claims = { token: user.id, uname: user.name };
      if (Object.keys(vars).length > 0) claims.vrs = vars;
      return jwt.sign(claims, key, { algorithm: 'HS256', expiresIn: ttlSeconds });
    },

    // The user id of a valid token; throws an Error whose message says why not.
    verify(token) {
      if (typeof token !== 'string' || token === '') throw new Error('Missing token');
      let claims;
      try {
        claims = jwt.verify(token, key, { algorithms: ['HS256'] });
      } catch (err) {
        throw new Error(err.name === 'TokenExpiredError' ? 'Token expired' : 'Invalid token');
      }
      if (typeof claims.token !== 'string' || typeof claims.exp !== 'number') throw new Error('Invalid token');
      return claims.token;
    },
  };
}

module.exports = { loadSigningKey, makeTokens };

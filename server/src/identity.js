// Identity tokens of the sign-in providers: JWT HS256 under the providers'
// key, claims "iss" (the provider), "sub" (its user id), "email" (when the
// provider gives one), "exp". They travel as the password of a link.
'use strict';

const fs = require('node:fs');
const jwt = require('jsonwebtoken');

const PROVIDERS = new Set(['google.com', 'facebook.com']);
const MIN_KEY_LENGTH = 32;

// The providers' key from a file, or none (identity links are then refused).
function loadIdentityKey(file) {
  if (!file) return undefined;
  const key = fs.readFileSync(file, 'utf8').trim();
  if (key.length < MIN_KEY_LENGTH) throw new Error(`identity key in ${file} is too short`);
  return key;
}

function makeIdentities(key) {
  return {
    // For a provider's token: { provider } when it is valid for `email` (its
    // "email" claim, or for a provider without one, its "sub" as the address's
    // local part), else { error }. None for any other text (a password).
    check(token, email) {
      const claimed = jwt.decode(token);
      if (!claimed || !PROVIDERS.has(claimed.iss)) return null;
      if (!key) return { error: 'No sign-in provider is configured' };
      let claims;
      try {
        claims = jwt.verify(token, key, { algorithms: ['HS256'] });
      } catch (err) {
        return { error: err.name === 'TokenExpiredError' ? 'The sign-in has expired' : 'The sign-in could not be verified' };
      }
      if (typeof claims.sub !== 'string' || typeof claims.exp !== 'number') return { error: 'The sign-in could not be verified' };
      const bound = typeof claims.email === 'string'
        ? claims.email.trim().toLowerCase() === email
        : email.split('@')[0] === claims.sub;
      return bound ? { provider: claims.iss } : { error: 'The sign-in is for another address' };
    },
  };
}

module.exports = { loadIdentityKey, makeIdentities };

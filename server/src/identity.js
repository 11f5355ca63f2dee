// Identity tokens of the sign-in providers: JWT HS256 under the providers'
// key, claims "iss" (the provider), "sub" (its user id), "email" (when the
// provider gives one), "iat", "exp" and "jti" (when the provider gives one).
// They travel as the password of a link.
'use strict';

const fs = require('node:fs');
const crypto = require('node:crypto');
const jwt = require('jsonwebtoken');

const PROVIDERS = new Set(['google.com', 'facebook.com']);
const MIN_KEY_LENGTH = 32;
// A sign-in is fresh: a token valid for longer is no provider's sign-in.
const MAX_LIFETIME_S = 24 * 3600;

// The providers' key from a file, or none (identity links are then refused).
function loadIdentityKey(file) {
  if (!file) return undefined;
  const key = fs.readFileSync(file, 'utf8').trim();
  if (key.length < MIN_KEY_LENGTH) throw new Error(`identity key in ${file} is too short`);
  return key;
}

// The address a provider vouches for: its "email" claim, or for a provider
// without one, its user id followed by that provider's mail suffix.
function vouchedAddress(claims, mailSuffixes) {
  if (typeof claims.email === 'string') return claims.email.trim().toLowerCase();
  const suffix = mailSuffixes[claims.iss];
  return suffix ? `${claims.sub}${suffix}`.toLowerCase() : null;
}

// What tells one sign-in from another, hashed: the provider's token id, or
// its user and the time of issue.
function tokenIdOf(claims) {
  const id = typeof claims.jti === 'string' && claims.jti !== '' ? `jti ${claims.jti}`
    : Number.isInteger(claims.iat) ? `sub ${claims.sub} ${claims.iat}` : null;
  return id && crypto.createHash('sha256').update(`${claims.iss} ${id}`).digest('hex');
}

const failed = (error) => ({ error });

// mailSuffixes: provider -> the suffix of the addresses it vouches for by user id.
function makeIdentities(key, mailSuffixes = {}) {
  function verified(token) {
    try {
      return jwt.verify(token, key, { algorithms: ['HS256'] });
    } catch (err) {
      return failed(err.name === 'TokenExpiredError' ? 'The sign-in has expired' : 'The sign-in could not be verified');
    }
  }

  return {
    // For a provider's token valid for `email`: { provider, subject, tokenId,
    // expiresAt }, else { error }. None for any other text (a password).
    check(token, email) {
      const claimed = jwt.decode(token);
      if (!claimed || !PROVIDERS.has(claimed.iss)) return null;
      if (!key) return failed('No sign-in provider is configured');
      const claims = verified(token);
      if (claims.error) return claims;
      const tokenId = tokenIdOf(claims);
      if (typeof claims.sub !== 'string' || claims.sub === '' || typeof claims.exp !== 'number' || !tokenId ||
          claims.exp > Date.now() / 1000 + MAX_LIFETIME_S) {
        return failed('The sign-in could not be verified');
      }
      const address = vouchedAddress(claims, mailSuffixes);
      if (address === null) return failed('The sign-in carries no mail address');
      if (address !== email) return failed('The sign-in is for another address');
      return { provider: claims.iss, subject: claims.sub, tokenId, expiresAt: claims.exp };
    },
  };
}

module.exports = { loadIdentityKey, makeIdentities };

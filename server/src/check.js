// Checks on values that come from outside: each throws BadInput with a clear message.
'use strict';

class BadInput extends Error {}

// eslint-disable-next-line no-control-regex -- the control characters are what it looks for
const CONTROL_CHARS = /[\u0000-\u001f\u007f]/;

function isPlainObject(value) {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// A text of 1..max characters without control characters.
function text(value, name, max = 256) {
  if (typeof value !== 'string' || value.length === 0 || value.length > max || CONTROL_CHARS.test(value)) {
    throw new BadInput(`"${name}" must be a text of 1 to ${max} characters`);
  }
  return value;
}

// An object of text values with at most maxEntries entries.
function textMap(value, name, { maxEntries = 32, maxKey = 64, maxValue = 1024 } = {}) {
  if (!isPlainObject(value)) throw new BadInput(`"${name}" must be an object of texts`);
  const entries = Object.entries(value);
  if (entries.length > maxEntries) throw new BadInput(`"${name}" has more than ${maxEntries} entries`);
  for (const [key, item] of entries) {
    if (key.length === 0 || key.length > maxKey || typeof item !== 'string' || item.length > maxValue) {
      throw new BadInput(`"${name}" must be an object of texts`);
    }
  }
  return value;
}

// A whole number given as a JSON number or as decimal text, within [min, max].
function count(value, name, min, max) {
  const n = typeof value === 'string' && /^\d{1,9}$/.test(value) ? Number(value) : value;
  if (!Number.isInteger(n) || n < min || n > max) {
    throw new BadInput(`"${name}" must be a whole number from ${min} to ${max}`);
  }
  return n;
}

// The argument of a socket event or an HTTP body: a JSON object, or its text.
function jsonObject(value, name) {
  let parsed = value;
  if (typeof value === 'string' || Buffer.isBuffer(value)) {
    try {
      parsed = JSON.parse(value);
    } catch {
      throw new BadInput(`${name} is not valid JSON`);
    }
  }
  if (!isPlainObject(parsed)) throw new BadInput(`${name} must be a JSON object`);
  return parsed;
}

module.exports = { BadInput, text, textMap, count, jsonObject };

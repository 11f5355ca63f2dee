// HTTP routes: accounts, user metadata and the server time.
'use strict';

const crypto = require('node:crypto');
const { BadInput, text, textMap, jsonObject } = require('./check');
const { hashPassword, verifyPassword } = require('./passwords');

const MAX_BODY = 16 * 1024;
const MAIL = /^[^\s@]+@[^\s@]+$/;

// An error reply {"message", "code", "error"}; code is the gRPC status code.
class HttpError extends Error {
  constructor(status, code, error, message) {
    super(message);
    Object.assign(this, { status, code, error });
  }
}

const badRequest = (message) => new HttpError(400, 3, 'invalid_argument', message);
const unauthenticated = (message) => new HttpError(401, 16, 'unauthenticated', message);

function sendJson(res, status, body) {
  const data = JSON.stringify(body);
  res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': Buffer.byteLength(data) });
  res.end(data);
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY) {
        reject(new HttpError(413, 3, 'invalid_argument', 'Request body too large'));
        req.resume();
      } else chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    // An aborted request or a malformed body is the client's fault.
    req.on('error', (err) => reject(badRequest(`Request body could not be read: ${err.message}`)));
  });
}

// Reads "Basic <token>" exactly as the client sends it.
function bearerOf(req) {
  const header = req.headers.authorization;
  if (typeof header !== 'string' || !header.startsWith('Basic ') || header.length === 'Basic '.length) {
    throw unauthenticated('Missing token');
  }
  return header.slice('Basic '.length);
}

function mailOf(body) {
  const email = text(body.email, 'email', 254).trim().toLowerCase();
  if (!MAIL.test(email)) throw new BadInput('"email" is not a mail address');
  return email;
}

function displayNameOf(value, field) {
  const name = text(value, field, 64).trim();
  if (name === '') throw new BadInput(`"${field}" must not be blank`);
  return name;
}

// The session variables: "vars" when given, else "Vars".
function varsOf(body) {
  const vars = body.vars ?? body.Vars ?? {};
  return textMap(vars, 'vars', { maxEntries: 16, maxValue: 256 });
}

const ISO_SECONDS = /\.\d{3}Z$/;

// A password its owner chose: not blank and not the mail address itself (the
// text anyone who knows the address could send).
const chosenPassword = (password, email) => password.trim() !== '' && password.trim().toLowerCase() !== email;

// Marks, in place of a password hash, an account whose mail identity a provider vouched for.
const identityMark = (provider) => `identity$${provider}`;

function makeHttpHandler({ store, tokens, identities, log }) {
  const session = (user, created, message, vars) => ({ status: 1, message, created, token: tokens.sign(user, vars) });
  const refused = (message) => ({ status: 0, message, created: false });

  async function loginByDevice({ body, query }) {
    const deviceId = text(body.deviceid, 'deviceid', 128);
    const guestName = `Guest-${crypto.randomInt(1000, 10000)}`;
    const found = await store.loginDevice(deviceId, query.get('create') === 'true', guestName);
    if (!found) return refused('No account for this device');
    return session(found.user, found.created, found.created ? 'Account created' : 'Logged in');
  }

  async function loginByMail({ body, query }) {
    const email = mailOf(body);
    const password = text(body.password, 'password', 1024);
    const vars = varsOf(body);
    if (!chosenPassword(password, email)) return refused('Invalid email or password');
    const user = await store.userByEmail(email);
    if (user) {
      if (!(await verifyPassword(password, user.passwordHash))) return refused('Invalid email or password');
      return session(user, false, 'Logged in', vars);
    }
    if (query.get('create') !== 'true') return refused('Invalid email or password');
    const name = query.has('username') ? displayNameOf(query.get('username'), 'username') : email.split('@')[0];
    const created = await store.createMailUser({ email, passwordHash: await hashPassword(password), name });
    if (!created) return refused('Invalid email or password');
    return session(created, true, 'Account created', vars);
  }

  // Attaches the mail identity to the token's account. The password is either
  // one the player chose or a provider's identity token for the address.
  async function linkMail({ user, body }) {
    const email = mailOf(body);
    const password = text(body.password, 'password', 4096);
    const name = displayNameOf(body.name, 'name');
    const vars = varsOf(body);
    const identity = identities.check(password, email);
    if (identity?.error) return refused(identity.error);
    if (identity) return linkIdentity(user, { email, name, provider: identity.provider }, vars);
    if (!chosenPassword(password, email)) return refused('Choose a password other than the mail address');
    const owner = await store.userByEmail(email);
    if (owner && owner.id !== user.id) {
      if (!(await verifyPassword(password, owner.passwordHash))) return refused('Email is linked to another account');
      return session(owner, false, 'Logged in to the linked account', vars);
    }
    if (!(await store.linkMail(user.id, { email, passwordHash: await hashPassword(password), name }))) {
      return refused('Email is linked to another account');
    }
    return session(await store.userById(user.id), false, 'Account linked', vars);
  }

  // A provider vouched for the address: the account it was linked to before
  // (the same player on another device), else the token's account.
  async function linkIdentity(user, { email, name, provider }, vars) {
    const owner = await store.userByEmail(email);
    if (owner && owner.id !== user.id) {
      if (owner.passwordHash !== identityMark(provider)) return refused('Email is linked to another account');
      return session(owner, false, 'Logged in to the linked account', vars);
    }
    if (!(await store.linkMail(user.id, { email, passwordHash: identityMark(provider), name }))) {
      return refused('Email is linked to another account');
    }
    return session(await store.userById(user.id), false, 'Account linked', vars);
  }

  // The game's client looks the win count up as "WinCont": the reply carries both names.
  async function getMetadata({ user }) {
    const metaData = await store.metadata(user.id);
    if (metaData.WinCount !== undefined) metaData.WinCont = metaData.WinCount;
    return { status: 1, message: 'ok', meta_data: metaData };
  }

  async function updateMetadata({ user, body }) {
    const entries = textMap(body.meta_data, 'meta_data', { maxValue: 256 });
    return { status: 1, message: 'Metadata updated', meta_data: await store.updateMetadata(user.id, entries) };
  }

  const routes = {
    'POST /users/loginbydeviceid': { handler: loginByDevice },
    'POST /users/login': { handler: loginByMail },
    'POST /users/updateemailidbydeviceid': { handler: linkMail, auth: true },
    'GET /users/getusermetadata': { handler: getMetadata, auth: true },
    'POST /users/updatemetadata': { handler: updateMetadata, auth: true },
  };

  async function authenticate(req) {
    let userId;
    try {
      userId = tokens.verify(bearerOf(req));
    } catch (err) {
      throw err instanceof HttpError ? err : unauthenticated(err.message);
    }
    const user = await store.userById(userId);
    if (!user) throw unauthenticated('Unknown user');
    return user;
  }

  async function serve(req, res) {
    let url;
    try {
      url = new URL(req.url, 'http://localhost');
    } catch {
      throw badRequest('Bad request address');
    }
    if (req.method === 'GET' && url.pathname === '/gettime') {
      res.writeHead(200, { 'Content-Type': 'text/plain; charset=utf-8' });
      res.end(new Date().toISOString().replace(ISO_SECONDS, 'Z'));
      return 200;
    }
    const route = routes[`${req.method} ${url.pathname}`];
    if (!route) throw new HttpError(404, 5, 'not_found', 'Not found');
    const user = route.auth ? await authenticate(req) : null;
    const raw = req.method === 'POST' ? await readBody(req) : null;
    const body = raw === null ? {} : jsonObject(raw.toString('utf8'), 'the request body');
    sendJson(res, 200, await route.handler({ user, body, query: url.searchParams }));
    return 200;
  }

  return async (req, res) => {
    const path = req.url.split('?')[0];
    let status;
    try {
      status = await serve(req, res);
    } catch (err) {
      const reply = err instanceof BadInput ? badRequest(err.message) : err;
      if (reply instanceof HttpError) {
        status = reply.status;
        sendJson(res, status, { message: reply.message, code: reply.code, error: reply.error });
      } else {
        status = 500;
        log.error(`${req.method} ${path} failed: ${err.stack}`);
        sendJson(res, 500, { message: 'Internal server error', code: 13, error: 'internal' });
      }
    }
    log.info(`${req.method} ${path} ${status}`);
  };
}

module.exports = { makeHttpHandler };

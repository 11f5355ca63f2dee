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

const refused = (message) => ({ status: 0, message, created: false });

// The reply of a login or link that succeeded: a fresh session token for user.
function session({ tokens }, user, created, message, vars) {
  return { status: 1, message, created, token: tokens.sign(user, vars) };
}

// Each route takes the handler's services ({ store, tokens, identities, log })
// and the request ({ user, body, query }), and resolves to the reply body.

async function loginByDevice(deps, { body, query }) {
  const deviceId = text(body.deviceid, 'deviceid', 128);
  const guestName = `Guest-${crypto.randomInt(1000, 10000)}`;
  const found = await deps.store.loginDevice(deviceId, query.get('create') === 'true', guestName);
  if (!found) return refused('No account for this device');
  return session(deps, found.user, found.created, found.created ? 'Account created' : 'Logged in');
}

async function loginByMail(deps, { body, query }) {
  const email = mailOf(body);
  const password = text(body.password, 'password', 1024);
  const vars = varsOf(body);
  if (!chosenPassword(password, email)) return refused('Invalid email or password');
  const user = await deps.store.userByEmail(email);
  if (user) {
    if (!(await verifyPassword(password, user.passwordHash))) return refused('Invalid email or password');
    return session(deps, user, false, 'Logged in', vars);
  }
  if (query.get('create') !== 'true') return refused('Invalid email or password');
  const name = query.has('username') ? displayNameOf(query.get('username'), 'username') : email.split('@')[0];
  const created = await deps.store.createMailUser({ email, passwordHash: await hashPassword(password), name });
  if (!created) return refused('Invalid email or password');
  return session(deps, created, true, 'Account created', vars);
}

// Attaches the mail identity to the token's account. The password is either
// one the player chose or a provider's identity token for the address.
async function linkMail(deps, { user, body }) {
  const email = mailOf(body);
  const password = text(body.password, 'password', 4096);
  const name = displayNameOf(body.name, 'name');
  const vars = varsOf(body);
  const identity = deps.identities.check(password, email);
  if (identity?.error) return refused(identity.error);
  if (identity) return linkIdentity(deps, user, { email, name, provider: identity.provider }, vars);
  if (!chosenPassword(password, email)) return refused('Choose a password other than the mail address');
  const owner = await deps.store.userByEmail(email);
  if (owner && owner.id !== user.id) {
    if (!(await verifyPassword(password, owner.passwordHash))) return refused('Email is linked to another account');
    return session(deps, owner, false, 'Logged in to the linked account', vars);
  }
  if (!(await deps.store.linkMail(user.id, { email, passwordHash: await hashPassword(password), name }))) {
    return refused('Email is linked to another account');
  }
  return session(deps, await deps.store.userById(user.id), false, 'Account linked', vars);
}

// A provider vouched for the address: the account it was linked to before
// (the same player on another device), else the token's account.
async function linkIdentity(deps, user, { email, name, provider }, vars) {
  const owner = await deps.store.userByEmail(email);
  if (owner && owner.id !== user.id) {
    if (owner.passwordHash !== identityMark(provider)) return refused('Email is linked to another account');
    return session(deps, owner, false, 'Logged in to the linked account', vars);
  }
  if (!(await deps.store.linkMail(user.id, { email, passwordHash: identityMark(provider), name }))) {
    return refused('Email is linked to another account');
  }
  return session(deps, await deps.store.userById(user.id), false, 'Account linked', vars);
}

// The game's client looks the win count up as "WinCont": the reply carries both names.
async function getMetadata(deps, { user }) {
  const metaData = await deps.store.metadata(user.id);
  if (metaData.WinCount !== undefined) metaData.WinCont = metaData.WinCount;
  return { status: 1, message: 'ok', meta_data: metaData };
}

async function updateMetadata(deps, { user, body }) {
  const entries = textMap(body.meta_data, 'meta_data', { maxValue: 256 });
  return { status: 1, message: 'Metadata updated', meta_data: await deps.store.updateMetadata(user.id, entries) };
}

const ROUTES = {
  'POST /users/loginbydeviceid': { handler: loginByDevice },
  'POST /users/login': { handler: loginByMail },
  'POST /users/updateemailidbydeviceid': { handler: linkMail, auth: true },
  'GET /users/getusermetadata': { handler: getMetadata, auth: true },
  'POST /users/updatemetadata': { handler: updateMetadata, auth: true },
};

// The account of the request's token.
async function authenticate({ store, tokens }, req) {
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

function requestUrl(req) {
  try {
    return new URL(req.url, 'http://localhost');
  } catch {
    throw badRequest('Bad request address');
  }
}

function sendTime(res) {
  res.writeHead(200, { 'Content-Type': 'text/plain; charset=utf-8' });
  res.end(new Date().toISOString().replace(ISO_SECONDS, 'Z'));
}

// Answers one request; resolves to the status sent.
async function serve(deps, req, res) {
  const url = requestUrl(req);
  if (req.method === 'GET' && url.pathname === '/gettime') {
    sendTime(res);
    return 200;
  }
  const route = ROUTES[`${req.method} ${url.pathname}`];
  if (!route) throw new HttpError(404, 5, 'not_found', 'Not found');
  const user = route.auth ? await authenticate(deps, req) : null;
  const raw = req.method === 'POST' ? await readBody(req) : null;
  const body = raw === null ? {} : jsonObject(raw.toString('utf8'), 'the request body');
  sendJson(res, 200, await route.handler(deps, { user, body, query: url.searchParams }));
  return 200;
}

// The error reply for what serve threw; resolves to the status sent.
function sendError({ log }, req, res, err) {
  const reply = err instanceof BadInput ? badRequest(err.message) : err;
  if (reply instanceof HttpError) {
    sendJson(res, reply.status, { message: reply.message, code: reply.code, error: reply.error });
    return reply.status;
  }
  log.error(`${req.method} ${req.url.split('?')[0]} failed: ${err.stack}`);
  sendJson(res, 500, { message: 'Internal server error', code: 13, error: 'internal' });
  return 500;
}

// deps: { store, tokens, identities, log }.
function makeHttpHandler(deps) {
  return async (req, res) => {
    const status = await serve(deps, req, res).catch((err) => sendError(deps, req, res, err));
    deps.log.info(`${req.method} ${req.url.split('?')[0]} ${status}`);
  };
}

module.exports = { makeHttpHandler };

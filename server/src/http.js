// HTTP routes: accounts, user metadata and the server time.
'use strict';

const { BadInput, textMap, count, jsonObject } = require('./check');
const { loginByDevice, loginByMail, linkMail } = require('./accounts');

const MAX_BODY = 16 * 1024;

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

const ISO_SECONDS = /\.\d{3}Z$/;

// Each route takes the handler's services ({ store, ledger, metrics, sessions, identities, endConnections, log })
// and the request ({ user, body, query, label }), and resolves to the reply body.

// The game's client looks the win count up as "WinCont": the reply carries both names.
async function getMetadata(deps, { user }) {
  const metaData = await deps.store.metadata(user.id);
  if (metaData.WinCount !== undefined) metaData.WinCont = metaData.WinCount;
  return { status: 1, message: 'ok', meta_data: metaData };
}

// The device's own record of wins and losses: whole numbers a 32-bit count holds.
const COUNT = /^\d{1,10}$/;
const COUNT_MAX = 2 ** 31 - 1;

function badCount(entries) {
  for (const key of ['WinCount', 'LooseCount']) {
    const value = entries[key];
    if (value !== undefined && !(COUNT.test(value) && Number(value) <= COUNT_MAX)) {
      return `"${key}" must be a whole number from 0 to ${COUNT_MAX}`;
    }
  }
  return null;
}

// The balance is the ledger's: a "coin" it cannot account for is answered
// (status 1, so the game goes on) and kept with the ledger's value.
async function updateMetadata(deps, { user, body }) {
  const entries = textMap(body.meta_data, 'meta_data', { maxValue: 256 });
  const refusal = badCount(entries);
  if (refusal) {
    deps.log.error(`refused: metadata write of ${user.id}: ${refusal}`);
    deps.metrics.refusals.inc({ kind: 'metadata' });
    return { status: 0, message: refusal, meta_data: await deps.store.metadata(user.id) };
  }
  const { coin, ...others } = entries;
  const metaData = await deps.store.updateMetadata(user.id, others);
  if (coin !== undefined) metaData.coin = await deps.ledger.accountWrite(user, coin);
  return { status: 1, message: 'Metadata updated', meta_data: metaData };
}

const LEADERS_DEFAULT = 10;
const LEADERS_MAX = 100;

// The top players by the online wins the server decided, and the player's own rank.
async function leaderboard(deps, { user, query }) {
  const limit = query.has('limit') ? count(query.get('limit'), 'limit', 1, LEADERS_MAX) : LEADERS_DEFAULT;
  return { status: 1, message: 'ok', ...(await deps.ledger.leaderboard(user.id, limit)) };
}

const ROUTES = {
  'POST /users/loginbydeviceid': { handler: loginByDevice },
  'POST /users/login': { handler: loginByMail },
  'POST /users/updateemailidbydeviceid': { handler: linkMail, auth: true },
  'GET /users/getusermetadata': { handler: getMetadata, auth: true },
  'POST /users/updatemetadata': { handler: updateMetadata, auth: true },
  'GET /users/leaderboard': { handler: leaderboard, auth: true },
};

// The account of the request's token, while its session lasts.
async function authenticate({ sessions }, req) {
  const token = bearerOf(req);
  try {
    return await sessions.userOf(token);
  } catch (err) {
    throw unauthenticated(err.message);
  }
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
  if (req.method === 'GET' && url.pathname === '/metrics') {
    const body = await deps.metrics.text();
    res.writeHead(200, { 'Content-Type': deps.metrics.contentType });
    res.end(body);
    return 200;
  }
  const label = `${req.method} ${url.pathname}`;
  const route = ROUTES[label];
  if (!route) throw new HttpError(404, 5, 'not_found', 'Not found');
  const user = route.auth ? await authenticate(deps, req) : null;
  const raw = req.method === 'POST' ? await readBody(req) : null;
  const body = raw === null ? {} : jsonObject(raw.toString('utf8'), 'the request body');
  sendJson(res, 200, await route.handler(deps, { user, body, query: url.searchParams, label }));
  return 200;
}

// The error reply for what serve threw; resolves to the status sent.
function sendError({ log }, req, res, err) {
  const reply = err instanceof BadInput ? badRequest(err.message) : err;
  if (reply instanceof HttpError) {
    log.info(`refused ${req.method} ${req.url.split('?')[0]}: ${reply.message}`);
    sendJson(res, reply.status, { message: reply.message, code: reply.code, error: reply.error });
    return reply.status;
  }
  log.error(`${req.method} ${req.url.split('?')[0]} failed: ${err.stack}`);
  sendJson(res, 500, { message: 'Internal server error', code: 13, error: 'internal' });
  return 500;
}

// deps: { store, ledger, metrics, sessions, identities, endConnections(uid), log }.
function makeHttpHandler(deps) {
  return async (req, res) => {
    const status = await serve(deps, req, res).catch((err) => sendError(deps, req, res, err));
    deps.log.info(`${req.method} ${req.url.split('?')[0]} ${status}`);
  };
}

module.exports = { makeHttpHandler };

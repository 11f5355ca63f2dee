// Local HTTP and HTTPS server for the HTTP client's tests, on 127.0.0.1.
// Usage: node test_server.js <key.pem> <cert.pem> <other-key.pem> <other-cert.pem>
// (the other certificate is made for another name than 127.0.0.1).
// Prints "ready <http port> <https port> <other https port>" once all listen;
// exits when its standard input closes (the test ended, however it ended).
'use strict';
const fs = require('fs');
const http = require('http');
const https = require('https');
const zlib = require('zlib');

const routes = {
  // The request as the server saw it, body decoded when sent gzip-compressed,
  // the client's port (the same for requests over one connection) and whether
  // the connection resumed a TLS session.
  '/echo': (req, res, body) => {
    const gzip = req.headers['content-encoding'] === 'gzip';
    const text = (gzip ? zlib.gunzipSync(body) : body).toString('utf8');
    res.writeHead(200, { 'Content-Type': 'application/json', 'X-Echo': 'yes' });
    const port = req.socket.remotePort;
    const resumed = Boolean(req.socket.isSessionReused?.());
    res.end(JSON.stringify({ method: req.method, url: req.url, headers: req.headers, body: text, gzip, port, resumed }));
  },
  // A gzip-compressed reply: ?zeros=N gives N zero bytes, else a short text.
  '/gzip': (req, res, body, query) => {
    const zeros = Number(query.get('zeros') || 0);
    const plain = zeros > 0 ? Buffer.alloc(zeros) : Buffer.from('a reply that travelled compressed');
    res.writeHead(200, { 'Content-Encoding': 'gzip', 'Content-Type': 'text/plain' });
    res.end(zlib.gzipSync(plain));
  },
  // A reply after ?ms= milliseconds.
  '/slow': (req, res, body, query) => {
    setTimeout(() => res.end('late'), Number(query.get('ms') || 5000));
  },
  // ?bytes=N bytes of body, with a Content-Length or, with ?chunked=1, without.
  '/big': (req, res, body, query) => {
    const data = Buffer.alloc(Number(query.get('bytes')), 'x');
    if (query.get('chunked')) {
      res.writeHead(200);
      for (let at = 0; at < data.length; at += 256) res.write(data.subarray(at, at + 256));
      res.end();
    } else {
      res.writeHead(200, { 'Content-Length': data.length });
      res.end(data);
    }
  },
  // A reply held until /release; /held counts the replies held.
  '/hold': (req, res) => held.push(res),
  '/held': (req, res) => res.end(String(held.length)),
  '/release': (req, res) => {
    held.splice(0).forEach((r) => r.end('released'));
    res.end('ok');
  },
  // Whether each upgrade request so far came over a resumed TLS session.
  '/upgrades': (req, res) => {
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify(upgrades));
  },
  // ?status= (302) to ?to= (/echo).
  '/redirect': (req, res, body, query) => {
    res.writeHead(Number(query.get('status') || 302), { Location: query.get('to') || '/echo' });
    res.end();
  },
};

function handle(req, res) {
  const url = new URL(req.url, 'http://localhost');
  const chunks = [];
  req.on('data', (chunk) => chunks.push(chunk));
  req.on('end', () => {
    const body = Buffer.concat(chunks);
    const status = /^\/status\/(\d{3})$/.exec(url.pathname);
    if (status) {
      res.writeHead(Number(status[1]), { 'Content-Type': 'text/plain' });
      res.end('status ' + status[1]);
    } else if (routes[url.pathname]) {
      routes[url.pathname](req, res, body, url.searchParams);
    } else {
      res.writeHead(404);
      res.end('no such route');
    }
  });
}

const upgrades = [];
const held = [];
const [keyFile, certFile, otherKeyFile, otherCertFile] = process.argv.slice(2);
const plain = http.createServer(handle);
const tls = (key, cert) => ({ key: fs.readFileSync(key), cert: fs.readFileSync(cert) });
const secure = https.createServer(tls(keyFile, certFile), handle);
// An upgrade (a WebSocket's) is noted and refused.
secure.on('upgrade', (req, socket) => {
  upgrades.push({ resumed: socket.isSessionReused() });
  socket.end('HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n');
});
const otherName = https.createServer(tls(otherKeyFile, otherCertFile), handle);
const servers = [plain, secure, otherName];
let listening = 0;
for (const server of servers) {
  server.listen(0, '127.0.0.1', () => {
    if (++listening === servers.length) console.log(`ready ${servers.map((s) => s.address().port).join(' ')}`);
  });
}
process.stdin.resume();
process.stdin.on('end', () => process.exit(0));

// A plain static file server on a free port of 127.0.0.1, for the browser
// test and the web measurements: serves one folder, index.html at "/".
import fs from "node:fs";
import http from "node:http";
import path from "node:path";

const kTypes = {".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm"};

// Resolves to the listening server; its URL is http://127.0.0.1:PORT/.
export function serveFolder(dir) {
  const root = path.resolve(dir);
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, "http://x").pathname).replace(/^\/$/, "/index.html");
    const file = path.join(root, path.normalize(name));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {"Content-Type": kTypes[path.extname(file)] || "application/octet-stream"});
    res.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// How long the element takes to show a downloaded picture of 8 MiB (and one
// of 2 MiB, which stays below the transfer component's memory limit and is
// stored chunk by chunk), against the same download by the native lienzo and
// against the network alone (fetch reading the body in the same page), while
// a page timer keeps firing. Criterion: the page takes at most twice the
// native time plus the network time.
//
//   node bench/web/store.js BUILD_WEB LIENZO [ROUNDS]
//     (NODE_PATH: where puppeteer-core is; LIENZO: a native lienzo, the
//     release build's for figures worth comparing)
"use strict";
const { execFileSync, spawn } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const puppeteer = require("puppeteer-core");

const SIZES = [8 << 20, 2 << 20];

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// The demo photograph followed by filler: a picture of `size` bytes whose
// decoding costs what the small photograph costs, so storing it is measured.
function picture(folder, size) {
  const photo = fs.readFileSync(path.join(__dirname, "../../hosts/demo/sample.jpg"));
  const bytes = Buffer.alloc(size);
  for (let i = 0; i < size; i++) bytes[i] = (i * 131 + (i >> 9)) & 0xff;
  photo.copy(bytes);
  const name = "store-" + size + ".jpg";
  fs.writeFileSync(path.join(folder, name), bytes);
  return name;
}

function nativeMs(lienzo, folder, args) {
  const started = process.hrtime.bigint();
  execFileSync(lienzo, ["--folder", folder, ...args], { stdio: "ignore" });
  return Number(process.hrtime.bigint() - started) / 1e6;
}

(async () => {
  const web = path.resolve(process.argv[2] || "build/web");
  const lienzo = path.resolve(process.argv[3] || "build/release/hosts/cli/lienzo");
  const rounds = Number(process.argv[4] || 5);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "lienzo-bench-store-"));
  const fixtures = path.join(work, "fixtures");
  const record = path.join(work, "record");
  const cache = path.join(work, "native");
  for (const d of [fixtures, record, cache]) fs.mkdirSync(d);
  const names = SIZES.map((size) => picture(fixtures, size));
  const server = spawn(
    "python3",
    [
      path.join(__dirname, "../../tests/hosts/web/web_test_server.py"),
      ...["--web", web, "--fixtures", fixtures, "--record", record],
    ],
    { stdio: ["pipe", "pipe", "inherit"] },
  );
  const port = await new Promise((resolve) =>
    server.stdout.once("data", (d) => resolve(String(d).trim())),
  );
  const base = `http://127.0.0.1:${port}`;
  const browser = await puppeteer.launch({
    executablePath: process.env.LIENZO_CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--no-proxy-server"],
  });
  try {
    const page = await browser.newPage();
    await page.goto(base + "/test.html");
    await page.evaluate(async () => {
      const el = document.createElement("lienzo-control");
      document.body.appendChild(el);
      window.el = el;
      await el.ready;
    });
    for (let s = 0; s < SIZES.length; s++) {
      const url = base + "/f/" + names[s];
      const page_ = await page.evaluate(
        async (url, rounds) => {
          const network = [];
          const shown = [];
          const ticks = [];
          for (let i = 0; i < rounds; i++) {
            let t = performance.now();
            await (await fetch(url, { cache: "no-store" })).arrayBuffer();
            network.push(performance.now() - t);
            let count = 0;
            const timer = setInterval(() => count++, 10);
            t = performance.now();
            await window.el.mostrarFoto(url);
            shown.push(performance.now() - t);
            clearInterval(timer);
            ticks.push(count);
          }
          return { network, shown, ticks };
        },
        url,
        rounds,
      );
      const native = [];
      const start = [];
      for (let i = 0; i < rounds; i++) {
        start.push(nativeMs(lienzo, cache, ["--call", "getFile"]));
        native.push(nativeMs(lienzo, cache, ["--call", "mostrarFoto " + url]));
      }
      const net = median(page_.network);
      const ours = median(page_.shown);
      const nat = median(native) - median(start);
      const limit = 2 * nat + net;
      const mib = SIZES[s] / (1 << 20);
      console.log(`${mib} MiB picture from ${base}, median of ${rounds}:`);
      console.log(
        `  page: mostrarFoto until shown      ${ours.toFixed(1)} ms  ${JSON.stringify(page_.shown.map(Math.round))}`,
      );
      console.log(
        `  page: a 10 ms timer meanwhile      ${median(page_.ticks)} ticks  ${JSON.stringify(page_.ticks)}`,
      );
      console.log(
        `  network: fetch + arrayBuffer       ${net.toFixed(1)} ms  ${JSON.stringify(page_.network.map(Math.round))}`,
      );
      console.log(
        `  native: lienzo --call mostrarFoto  ${nat.toFixed(1)} ms  (run ${median(native).toFixed(1)} ms less start-up ${median(start).toFixed(1)} ms)`,
      );
      console.log(
        `  ${ours <= limit ? "within" : "PAST"} the target 2 x native + network = ${limit.toFixed(1)} ms`,
      );
    }
  } finally {
    await browser.close();
    server.kill();
    fs.rmSync(work, { recursive: true, force: true });
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});

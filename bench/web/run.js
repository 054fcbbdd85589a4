// Runs bench.html in the system's headless chromium and prints its result:
// on a plain page (the single-threaded module) and on a cross-origin
// isolated one (the threaded module), there with the cores the page sees
// (navigator.hardwareConcurrency, which the element sizes its workers by)
// set to 4 and to 8.
//   node bench/web/run.js BUILD_WEB [ROUNDS]   (NODE_PATH: where puppeteer-core is)
"use strict";
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const puppeteer = require("puppeteer-core");

const PAGES = [
  { what: "plain page, single-threaded module", route: "f", cores: 0 },
  { what: "isolated page, threaded module, 4 cores", route: "isolated", cores: 4 },
  { what: "isolated page, threaded module, 8 cores", route: "isolated", cores: 8 },
];

(async () => {
  const web = path.resolve(process.argv[2] || "build/web");
  const rounds = Number(process.argv[3] || 5);
  const record = fs.mkdtempSync(path.join(os.tmpdir(), "lienzo-bench-"));
  const server = spawn(
    "python3",
    [
      path.join(__dirname, "../../tests/hosts/web/web_test_server.py"),
      "--web",
      web,
      "--fixtures",
      __dirname,
      "--record",
      record,
    ],
    { stdio: ["pipe", "pipe", "inherit"] },
  );
  const port = await new Promise((resolve) =>
    server.stdout.once("data", (d) => resolve(String(d).trim())),
  );
  const browser = await puppeteer.launch({
    executablePath: process.env.LIENZO_CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--no-proxy-server"],
  });
  try {
    for (const p of PAGES) {
      const page = await browser.newPage();
      // The isolated route also sends the strict policy, which refuses the
      // page's inline script: not what is measured here.
      await page.setBypassCSP(true);
      if (p.cores) {
        await page.evaluateOnNewDocument(
          (cores) =>
            Object.defineProperty(Navigator.prototype, "hardwareConcurrency", { get: () => cores }),
          p.cores,
        );
      }
      await page.goto(`http://127.0.0.1:${port}/${p.route}/bench.html`);
      const result = await page.evaluate((rounds) => window.run(rounds), rounds);
      console.log(
        `24 MP JPEG (${result.jpegBytes} bytes) into 333 x 255, median of ${rounds}, ${p.what}:`,
      );
      console.log(
        `  <lienzo-control>.mostrarFoto          ${result.lienzoMs.toFixed(1)} ms  ${JSON.stringify(result.lienzoAll)}`,
      );
      console.log(
        `  createImageBitmap(high) + drawImage   ${result.browserMs.toFixed(1)} ms  ${JSON.stringify(result.browserAll)}`,
      );
      console.log(
        `  ratio ${result.ratio.toFixed(2)} (target for the single-threaded module: 0.4)`,
      );
      await page.close();
    }
  } finally {
    await browser.close();
    server.kill();
    fs.rmSync(record, { recursive: true, force: true });
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});

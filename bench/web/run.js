// Runs bench.html in the system's headless chromium and prints its result.
//   node bench/web/run.js BUILD_WEB [ROUNDS]   (NODE_PATH: where puppeteer-core is)
"use strict";
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const puppeteer = require("puppeteer-core");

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
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${port}/f/bench.html`);
    const result = await page.evaluate((rounds) => window.run(rounds), rounds);
    console.log(`24 MP JPEG (${result.jpegBytes} bytes) into 333 x 255, median of ${rounds}:`);
    console.log(
      `  <lienzo-control>.mostrarFoto          ${result.lienzoMs.toFixed(1)} ms  ${JSON.stringify(result.lienzoAll)}`,
    );
    console.log(
      `  createImageBitmap(high) + drawImage   ${result.browserMs.toFixed(1)} ms  ${JSON.stringify(result.browserAll)}`,
    );
    console.log(`  ratio ${result.ratio.toFixed(2)} (target at most 1.5)`);
  } finally {
    await browser.close();
    server.kill();
    fs.rmSync(record, { recursive: true, force: true });
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});

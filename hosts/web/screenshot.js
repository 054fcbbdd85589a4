// The example page in the system's headless chromium, served with the sample
// photograph and the upload receiver of `make demo`, once the photograph is
// shown, with the right-click menu open: docs/lienzo-web.png.
//   NODE_PATH=build/web/node/node_modules node hosts/web/screenshot.js [BUILD_WEB] [OUT.png]
"use strict";
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const puppeteer = require("puppeteer-core");

(async () => {
  const web = path.resolve(process.argv[2] || "build/web");
  const out = path.resolve(process.argv[3] || path.join(__dirname, "../../docs/lienzo-web.png"));
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "lienzo-shot-"));
  const server = spawn(
    "python3",
    [
      path.join(__dirname, "../demo/demo_server.py"),
      "--web",
      web,
      "--log",
      path.join(work, "received.jsonl"),
      "--lifetime",
      "60",
    ],
    { stdio: ["ignore", "pipe", "inherit"] },
  );
  const port = await new Promise((resolve) =>
    server.stdout.once("data", (d) => resolve(String(d).split("\n")[0].trim())),
  );
  const browser = await puppeteer.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--no-proxy-server"],
  });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 640, height: 520 });
    await page.goto(`http://127.0.0.1:${port}/index.html`);
    await page.waitForFunction(
      async () => (await document.getElementById("lienzo").getFile()).endsWith("temporal.jpg"),
      { polling: 100, timeout: 20000 },
    );
    const at = await page.evaluate(() => {
      const r = document.getElementById("lienzo").getBoundingClientRect();
      return { x: r.left + 120, y: r.top + 60 };
    });
    await page.mouse.click(at.x, at.y, { button: "right" });
    await new Promise((r) => setTimeout(r, 300));
    await page.screenshot({ path: out });
    console.log(out);
  } finally {
    await browser.close();
    server.kill();
    fs.rmSync(work, { recursive: true, force: true });
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});

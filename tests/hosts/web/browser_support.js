// What the browser tests share: the environment they run in, the native
// host's pictures and message boxes to compare with, this project's loopback
// servers (web_test_server.py, php -S with cors_upload.php), and the steps
// taken on the page (placing the element, waiting, reading its canvas,
// answering its message boxes). browser_test.js holds the cases.
"use strict";
const assert = require("node:assert/strict");
const { spawn, execFileSync, spawnSync } = require("node:child_process");
const crypto = require("node:crypto");
const fs = require("node:fs");
const net = require("node:net");
const os = require("node:os");
const path = require("node:path");
const zlib = require("node:zlib");

const SKIP = 77;
const WEB = process.env.LIENZO_WEB_DIR || "";
const CLI = process.env.LIENZO_CLI || "";
const HERE = __dirname;
const SOURCE = process.env.LIENZO_SOURCE_DIR || path.resolve(HERE, "../../..");
const CHROMIUM = process.env.LIENZO_CHROMIUM || "/usr/bin/chromium";
const TEMPORAL = "/lienzo/temporal.jpg";
const TIMEOUT = 30000;

// --- helpers ----------------------------------------------------------------

function skip(why) {
  console.log("SKIP: " + why);
  process.exit(SKIP);
}

// Decodes the native host's PNG (8-bit RGB or RGBA, not interlaced) to RGBA.
function decodePng(file) {
  const data = fs.readFileSync(file);
  let pos = 8,
    width = 0,
    height = 0,
    channels = 0;
  const idat = [];
  while (pos < data.length) {
    const length = data.readUInt32BE(pos);
    const type = data.toString("latin1", pos + 4, pos + 8);
    const body = data.subarray(pos + 8, pos + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, "8-bit PNG");
      assert.equal(body[12], 0, "not interlaced");
      channels = { 2: 3, 6: 4 }[body[9]];
      assert.ok(channels, "RGB or RGBA PNG");
    } else if (type === "IDAT") {
      idat.push(body);
    }
    pos += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const out = Buffer.alloc(width * height * 4);
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? line[i - channels] : 0;
      const b = prev[i];
      const c = i >= channels ? prev[i - channels] : 0;
      let add = 0;
      if (filter === 1) add = a;
      else if (filter === 2) add = b;
      else if (filter === 3) add = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c,
          pa = Math.abs(p - a),
          pb = Math.abs(p - b),
          pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + add) & 255;
    }
    for (let x = 0; x < width; x++) {
      out[(y * width + x) * 4] = line[x * channels];
      out[(y * width + x) * 4 + 1] = line[x * channels + 1];
      out[(y * width + x) * 4 + 2] = line[x * channels + 2];
      out[(y * width + x) * 4 + 3] = 255;
    }
    prev = line;
  }
  return { width, height, rgba: out };
}

// What the native host shows after the same steps.
function nativeShot(work, args) {
  const out = path.join(work, "native-" + crypto.randomBytes(4).toString("hex") + ".png");
  const folder = fs.mkdtempSync(path.join(work, "native-"));
  execFileSync(CLI, ["--folder", folder, ...args, "--save", out], {
    stdio: ["ignore", "ignore", "pipe"],
    env: {
      ...process.env,
      ASAN_OPTIONS: "detect_leaks=0",
      NO_PROXY: "127.0.0.1",
      no_proxy: "127.0.0.1",
    },
    timeout: TIMEOUT,
  });
  return decodePng(out);
}

// The native host's message boxes, one "[title] (info|error) text" line each.
function nativeTraces(work, args) {
  const folder = fs.mkdtempSync(path.join(work, "native-"));
  const run = spawnSync(CLI, ["--folder", folder, ...args], {
    env: {
      ...process.env,
      ASAN_OPTIONS: "detect_leaks=0",
      NO_PROXY: "127.0.0.1",
      no_proxy: "127.0.0.1",
    },
    timeout: TIMEOUT,
    encoding: "utf8",
  });
  return run.stderr.split("\n").filter((l) => /^\[[^\]]*\] \((info|error)\) /.test(l));
}

function oneLine(text) {
  return text.replace(/\r\n|\r|\n/g, " / ");
}

function startServer(work, name, extra) {
  const record = fs.mkdtempSync(path.join(work, name + "-"));
  const child = spawn(
    "python3",
    [
      path.join(HERE, "web_test_server.py"),
      "--web",
      WEB,
      "--fixtures",
      path.join(work, "fixtures"),
      "--record",
      record,
      ...extra,
    ],
    { stdio: ["pipe", "pipe", "inherit"] },
  );
  return new Promise((resolve, reject) => {
    let text = "";
    child.stdout.on("data", (d) => {
      text += d;
      const line = text.split("\n")[0];
      if (text.includes("\n")) resolve({ child, record, base: "http://127.0.0.1:" + line.trim() });
    });
    child.on("exit", (code) => reject(new Error(name + " server ended (" + code + ")")));
  });
}

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, "127.0.0.1", () => {
      const port = s.address().port;
      s.close(() => resolve(port));
    });
  });
}

async function startPhp(work) {
  const port = await freePort();
  const child = spawn(
    "php",
    [
      "-S",
      "127.0.0.1:" + port,
      "-d",
      "upload_max_filesize=64M",
      "-d",
      "post_max_size=64M",
      path.join(HERE, "cors_upload.php"),
    ],
    { stdio: ["ignore", "ignore", "ignore"] },
  );
  for (let i = 0; i < 100; i++) {
    const up = await new Promise((r) => {
      const c = net.connect(port, "127.0.0.1", () => {
        c.end();
        r(true);
      });
      c.on("error", () => r(false));
    });
    if (up) return { child, base: "http://127.0.0.1:" + port };
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error("php -S did not start");
}

// --- the page side ----------------------------------------------------------

// Places an element with these attributes and waits until its module runs.
// With watchModules, the module instances lienzo.js's factory makes are kept
// in window.modules, so a test can look into a control's file system without
// reaching into the element.
async function place(page, attributes, options = {}) {
  await page.evaluate(
    async (attributes, options) => {
      if (options.watchModules && !window.modules) {
        await new Promise((resolve, reject) => {
          const s = document.createElement("script");
          s.src = "/web/lienzo.js";
          s.onload = resolve;
          s.onerror = reject;
          document.head.appendChild(s);
        });
        const factory = window.LienzoModule;
        window.modules = [];
        window.LienzoModule = (settings) =>
          factory(settings).then((m) => (window.modules.push(m), m));
      }
      const el = document.createElement("lienzo-control");
      for (const [k, v] of Object.entries(attributes)) el.setAttribute(k, v);
      window.events = [];
      window.boxes = [];
      for (const type of ["lienzo-failure", "lienzo-progress"]) {
        el.addEventListener(type, (e) => window.events.push({ type, ...e.detail }));
      }
      if (options.recordBoxes) {
        el.onmessagebox = (title, text, style) => {
          window.boxes.push({ title, text, style });
          return Promise.resolve();
        };
      }
      document.body.appendChild(el);
      window.el = el;
      await el.getFile();
    },
    attributes,
    options,
  );
}

async function waitFor(page, fn, arg, what) {
  try {
    await page.waitForFunction(fn, { timeout: TIMEOUT, polling: 50 }, arg);
  } catch (e) {
    const state = await page
      .evaluate(async () =>
        window.el
          ? [
              await Promise.race([
                window.el.getFile(),
                new Promise((r) => setTimeout(() => r("(no answer)"), 2000)),
              ]),
              JSON.stringify(window.events),
            ]
          : "no element",
      )
      .catch((x) => String(x));
    throw new Error("timed out waiting for " + what + " (" + state + ")", { cause: e });
  }
}

// The first lienzo-failure event the page recorded, once there is one.
async function firstFailure(page, what) {
  await waitFor(page, () => window.events.some((e) => e.type === "lienzo-failure"), null, what);
  return page.evaluate(() => window.events.find((e) => e.type === "lienzo-failure"));
}

// Waits until the download file is shown (getFile names it).
async function shown(page) {
  await waitFor(page, async (t) => (await window.el.getFile()) === t, TEMPORAL, "the download");
}

// Shows the picture at `url` in the page's element.
async function show(page, url) {
  await page.evaluate((url) => window.el.mostrarFoto(url), url);
}

// Every request the page makes for a codec module's files.
function codecRequests(page) {
  const seen = [];
  page.on("request", (r) => {
    const file = r.url().split("/").pop();
    if (/^lienzo-(?!control)[a-z0-9]+\.(mjs|wasm)$/.test(file)) seen.push(file);
  });
  return seen;
}

async function canvasPixels(page) {
  const got = await page.evaluate(() => {
    const canvas = window.el.shadowRoot.querySelector("canvas");
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    return { width: canvas.width, height: canvas.height, rgba: Array.from(data) };
  });
  return { width: got.width, height: got.height, rgba: Buffer.from(got.rgba) };
}

function assertSamePixels(got, want, what) {
  assert.equal(got.width + "x" + got.height, want.width + "x" + want.height, what + ": size");
  let differ = 0,
    first = -1;
  for (let i = 0; i < want.rgba.length; i++) {
    if (got.rgba[i] !== want.rgba[i]) {
      differ++;
      if (first < 0) first = i;
    }
  }
  assert.equal(
    differ,
    0,
    what +
      ": " +
      differ +
      " channel values differ from the native host's" +
      (first >= 0 ? " (first at pixel " + (first >> 2) + ")" : ""),
  );
}

async function elementSize(page) {
  return page.evaluate(() => {
    const r = window.el.getBoundingClientRect();
    return Math.round(r.width) + "x" + Math.round(r.height);
  });
}

async function failureOf(page, call) {
  return page.evaluate(async (call) => {
    try {
      await eval(call);
      return null;
    } catch (f) {
      return { number: f.number, description: f.description };
    }
  }, call);
}

// Shows the file `name` (its bytes) in the page's element and compares the
// canvas with chromium's own <img> of the same file, drawn over white into a
// canvas and read back: their sizes and the largest difference of a colour
// channel (where, and the two values). With `size` ({width, height} in CSS
// pixels) a new element of that size takes window.el's place first.
async function compareWithImg(page, name, bytes, size = null) {
  return page.evaluate(
    async (name, bytes, size) => {
      if (size) {
        if (window.el) window.el.remove();
        window.el = document.createElement("lienzo-control");
        window.el.style.cssText = `display:block;width:${size.width}px;height:${size.height}px`;
        document.body.appendChild(window.el);
      }
      const data = Uint8Array.from(atob(bytes), (ch) => ch.charCodeAt(0));
      const blob = new Blob([data]);
      const at = await window.el.addFile(name, blob);
      await window.el.mostrarFoto(at);
      const canvas = window.el.shadowRoot.querySelector("canvas");
      const mine = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      const img = new Image();
      img.src = URL.createObjectURL(blob);
      await img.decode();
      const c = document.createElement("canvas");
      c.width = img.naturalWidth;
      c.height = img.naturalHeight;
      const ctx = c.getContext("2d");
      ctx.fillStyle = "#ffffff";
      ctx.fillRect(0, 0, c.width, c.height);
      ctx.drawImage(img, 0, 0);
      const theirs = ctx.getImageData(0, 0, c.width, c.height).data;
      let worst = 0;
      let where = -1;
      if (mine.length === theirs.length) {
        for (let i = 0; i < mine.length; i++) {
          if (i % 4 === 3) continue;
          const d = Math.abs(mine[i] - theirs[i]);
          if (d > worst) {
            worst = d;
            where = i;
          }
        }
      }
      return {
        mine: canvas.width + "x" + canvas.height,
        theirs: c.width + "x" + c.height,
        worst,
        at: where < 0 ? "" : `${(where >> 2) % c.width},${Math.floor((where >> 2) / c.width)}`,
        pixel: where < 0 ? [] : [mine[where], theirs[where]],
      };
    },
    name,
    bytes,
    size,
  );
}

// Answers every open dialog of the element with OK and returns what they said.
async function answerDialogs(page, count) {
  const seen = [];
  for (let i = 0; i < count; i++) {
    await waitFor(
      page,
      () => !!window.el.shadowRoot.querySelector("dialog[open]"),
      null,
      "message box " + (i + 1),
    );
    seen.push(
      await page.evaluate(() => {
        const d = window.el.shadowRoot.querySelector("dialog[open]");
        const box = {
          title: d.querySelector("h1").textContent,
          style: d.dataset.style,
          text: d.querySelector(".text").textContent,
        };
        d.querySelector("button").click();
        return box;
      }),
    );
  }
  return seen;
}

// --- running a case -----------------------------------------------------------

// Runs one request through the fetch probe (InetCtrl alone, in the page:
// tests/platform/inet/web/fetch_probe.cpp), with `limits` {maxBody,
// lowSpeedLimit, lowSpeedSeconds} when given; what the control would see of
// it ({started} when Execute refused it), and how long it took (ms).
function fetchProbe(page, url, method, body, limits = null) {
  return page.evaluate(
    async (url, method, body, limits) => {
      if (!window.probe) {
        await new Promise((resolve, reject) => {
          const s = document.createElement("script");
          s.src = "/web/probes/fetch_probe.js";
          s.onload = resolve;
          s.onerror = reject;
          document.head.appendChild(s);
        });
        window.probe = await window.LienzoFetchProbe({ locateFile: (f) => "/web/probes/" + f });
      }
      const p = window.probe;
      const bounds = limits || { maxBody: 0, lowSpeedLimit: 0, lowSpeedSeconds: 0 };
      p.ccall(
        "probe_limits",
        null,
        ["number", "number", "number"],
        [bounds.maxBody, bounds.lowSpeedLimit, bounds.lowSpeedSeconds],
      );
      const begun = performance.now();
      const started = p.ccall(
        "probe_start",
        "number",
        ["string", "string", "string"],
        [url, method, body],
      );
      if (started) return { started };
      while (!p._probe_pump()) await new Promise((r) => setTimeout(r, 10));
      const got = JSON.parse(p.UTF8ToString(p._probe_result()));
      got.ms = performance.now() - begun;
      return got;
    },
    url,
    method,
    body,
    limits,
  );
}

// Runs the case of `cases` that --case names (--list names them all): in a
// work folder whose fixtures/ holds photo.jpg, with this project's loopback
// servers (options.servers names them: t.a, t.b, ...) and the system's
// chromium (t.browser). With options.page, t.page is a page at that address
// of t.a whose uncaught errors fail the case. options.check runs before
// anything starts and may skip. Prints the closing line and exits 0 passed,
// 1 failed, 77 skipped.
function runCases(cases, options = {}) {
  const { servers = ["a"], page = null, check = () => {}, prefix = "lienzo-web-" } = options;
  async function main() {
    const args = process.argv.slice(2);
    if (args[0] === "--list") {
      console.log(Object.keys(cases).join("\n"));
      return 0;
    }
    const name = args[0] === "--case" ? args[1] : "";
    if (!cases[name]) throw new Error("no case " + JSON.stringify(name) + "; --list names them");
    if (!WEB || !fs.existsSync(path.join(WEB, "lienzo.wasm"))) skip("no web build (make web)");
    check();
    if (!fs.existsSync(CHROMIUM)) skip("no chromium at " + CHROMIUM);
    let puppeteer;
    try {
      puppeteer = require("puppeteer-core");
    } catch (e) {
      skip("puppeteer-core is not installed (make web)");
    }
    if (!CLI || !fs.existsSync(CLI)) throw new Error("LIENZO_CLI names no native lienzo");

    const work = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
    fs.mkdirSync(path.join(work, "fixtures"));
    fs.copyFileSync(
      path.join(SOURCE, "hosts/demo/sample.jpg"),
      path.join(work, "fixtures", "photo.jpg"),
    );
    const t = { work, children: [] };
    try {
      for (const s of servers) {
        t[s] = await startServer(work, s, []);
        t.children.push(t[s].child);
      }
      t.browser = await puppeteer.launch({
        executablePath: CHROMIUM,
        headless: true,
        args: ["--no-sandbox", "--disable-gpu", "--no-proxy-server", "--disable-dev-shm-usage"],
      });
      const errors = [];
      if (page) {
        t.page = await t.browser.newPage();
        t.page.on("pageerror", (e) => errors.push(e.message));
        t.page.on("console", (m) => {
          if (process.env.LIENZO_TEST_VERBOSE) console.log("page:", m.text());
        });
        await t.page.goto(t[servers[0]].base + page);
      }
      await cases[name](t);
      assert.deepEqual(errors, [], "uncaught errors in the page");
      console.log("1 passed, 0 failed");
      return 0;
    } finally {
      if (t.browser) await t.browser.close();
      for (const c of t.children) c.kill();
      fs.rmSync(work, { recursive: true, force: true });
    }
  }
  main().then(
    (code) => process.exit(code),
    (e) => {
      console.error((e && e.stack) || e);
      console.log("0 passed, 1 failed");
      process.exit(1);
    },
  );
}

module.exports = {
  WEB,
  CLI,
  SOURCE,
  CHROMIUM,
  TEMPORAL,
  runCases,
  skip,
  nativeShot,
  nativeTraces,
  oneLine,
  startServer,
  fetchProbe,
  freePort,
  startPhp,
  place,
  waitFor,
  firstFailure,
  shown,
  show,
  codecRequests,
  canvasPixels,
  assertSamePixels,
  compareWithImg,
  elementSize,
  failureOf,
  answerDialogs,
};

// <lienzo-control> as a page author takes it: under a strict
// Content-Security-Policy, on a cross-origin isolated page (the threaded
// module), as an ES module, from the npm package through a bundler, with its
// TypeScript types and its custom-elements.json manifest.
//
//   node package_test.js --case NAME   (or --list)
//
// Environment as browser_test.js: LIENZO_WEB_DIR, LIENZO_CLI,
// LIENZO_SOURCE_DIR, NODE_PATH (where puppeteer-core, esbuild and typescript
// are installed). Exit 0 passed, 1 failed, 77 skipped.
"use strict";
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const {
  WEB,
  SOURCE,
  TEMPORAL,
  runCases,
  skip,
  nativeShot,
  canvasPixels,
  assertSamePixels,
} = require("./browser_support.js");

const NODE_BIN = path.join(WEB, "node", "node_modules", ".bin");
const TIMEOUT = 30000;
let PACKAGE = null; // build/web/package/package.json
let TARBALL = "";

// --- steps --------------------------------------------------------------------

// Polls the page from outside: under the strict policy the page itself may
// not compile the polling function puppeteer's waitForFunction would send.
async function until(page, fn, arg, what) {
  const end = Date.now() + TIMEOUT;
  for (;;) {
    if (await page.evaluate(fn, arg).catch(() => false)) return;
    if (Date.now() > end) throw new Error("timed out waiting for " + what);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// The page's <lienzo-control> shows the photograph, opens its menu with the
// menu's own style, and turns the picture from it: pixel for pixel the
// native host's each time.
async function showsAndTurns(t, page, url, what) {
  await until(page, () => !!customElements.get("lienzo-control"), null, what + ": the element");
  await page.evaluate(() => {
    window.el = document.querySelector("lienzo-control");
  });
  await until(page, async (want) => (await window.el.getFile()) === want, TEMPORAL, "download");
  assertSamePixels(
    await canvasPixels(page),
    nativeShot(t.work, ["--param", "path=" + url]),
    what + ": shown photograph",
  );
  const at = await page.evaluate(() => {
    const r = window.el.getBoundingClientRect();
    return { x: r.left + 100, y: r.top + 80 };
  });
  await page.mouse.click(at.x, at.y, { button: "right" });
  await until(page, () => !!window.el.shadowRoot.querySelector("[role=menu]"), null, "the menu");
  const look = await page.evaluate(() => {
    const style = getComputedStyle(window.el.shadowRoot.querySelector("[role=menu]"));
    return style.backgroundColor + " " + style.position;
  });
  assert.equal(look, "rgb(240, 240, 240) absolute", what + ": the menu's style sheet applies");
  const item = await page.evaluateHandle(() =>
    window.el.shadowRoot.querySelector("[role=menuitem]"),
  );
  await item.click();
  await until(page, () => window.el.getBoundingClientRect().width === 255, null, "the turn");
  assertSamePixels(
    await canvasPixels(page),
    nativeShot(t.work, ["--param", "path=" + url, "--click", "Rotar 90\u00ba"]),
    what + ": turned photograph",
  );
}

// A new page that records what its policy refused and the errors it threw.
async function openPage(t) {
  const page = await t.browser.newPage();
  const trouble = [];
  page.on("pageerror", (e) => trouble.push("error: " + e.message));
  page.on("console", (m) => {
    if (/Content.Security.Policy|Refused to/i.test(m.text())) trouble.push("console: " + m.text());
  });
  return { page, trouble };
}

function writeFixture(t, name, text) {
  const file = path.join(t.work, "fixtures", name);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
  return file;
}

// folder/watch.js: a page that loads it first keeps in window.refused what
// its policy refused.
function watchPolicy(t, folder) {
  writeFixture(
    t,
    folder + "/watch.js",
    "window.refused = [];\n" +
      "document.addEventListener('securitypolicyviolation', (e) =>\n" +
      "  window.refused.push(e.violatedDirective + ' ' + e.blockedURI));\n",
  );
}

// A consumer's project with the package installed from the tarball, as npm
// installs it (nothing is fetched: the tarball has no dependencies).
function consumerProject(t) {
  const app = path.join(t.work, "app");
  fs.mkdirSync(app);
  fs.writeFileSync(
    path.join(app, "package.json"),
    JSON.stringify({ name: "lienzo-consumer", private: true, version: "1.0.0" }),
  );
  execFileSync(
    "npm",
    ["install", "--offline", "--no-audit", "--no-fund", "--ignore-scripts", TARBALL],
    { cwd: app, stdio: ["ignore", "ignore", "inherit"], timeout: 120000 },
  );
  return app;
}

function tool(name, args, cwd) {
  return execFileSync(path.join(NODE_BIN, name), args, {
    cwd,
    encoding: "utf8",
    stdio: ["ignore", "pipe", "pipe"],
    timeout: 120000,
  });
}

// --- the cases ----------------------------------------------------------------

const CASES = {
  // The README's example page, served exactly as written with the three files
  // and lake.jpg beside it and the receiver at /upload: it shows the lake,
  // turns it and uploads it, as the native host does after the same calls.
  async readme_example(t) {
    const readme = fs.readFileSync(path.join(SOURCE, "README.md"), "utf8");
    const section = readme.slice(readme.indexOf("## In a web page"));
    const example = /```html\n([\s\S]*?)```/.exec(section);
    assert.ok(example, "the README's web section has an html example");
    writeFixture(t, "site/index.html", example[1]);
    for (const f of ["lienzo-control.js", "lienzo.js", "lienzo.wasm"]) {
      fs.copyFileSync(path.join(WEB, f), path.join(t.work, "fixtures", "site", f));
    }
    fs.copyFileSync(
      path.join(t.work, "fixtures", "photo.jpg"),
      path.join(t.work, "fixtures", "site", "lake.jpg"),
    );
    const { page, trouble } = await openPage(t);
    const said = [];
    page.on("console", (m) => said.push(m.text()));
    page.on("dialog", async (d) => {
      trouble.push("alert: " + d.message());
      await d.dismiss();
    });
    // What the element tells the page on the way, heard where a page would
    // listen for bubbling events: on the document.
    await page.evaluateOnNewDocument(() => {
      window.heard = [];
      for (const type of ["lienzo-load", "lienzo-transform", "lienzo-upload"]) {
        document.addEventListener(type, (e) => window.heard.push({ type, ...e.detail }));
      }
    });
    await page.goto(t.a.base + "/f/site/index.html");
    // The page ends by saying it uploaded, or by an alert.
    const end = Date.now() + TIMEOUT;
    while (!said.some((s) => s.startsWith("uploaded;")) && !trouble.length && Date.now() < end) {
      await new Promise((r) => setTimeout(r, 50));
    }
    assert.deepEqual(trouble, [], "the example page's complaints");
    assert.ok(
      said.includes("uploaded; the receiver answered 200"),
      "uploaded: " + said.join(" | "),
    );

    const lake = t.a.base + "/f/site/lake.jpg";
    await page.evaluate(() => {
      window.el = document.getElementById("photo");
    });
    // Each with the detail its type promises: the lake at its own size (the
    // sample is 1200 x 800, upright), the turn, the reply, the reply shown;
    // a load names the file shown, as getFile() does (the download file).
    const photo = fs.readFileSync(path.join(t.work, "fixtures/photo.jpg"));
    const heard = await page.evaluate(() => window.heard);
    assert.deepEqual(heard.map((h) => h.type + " " + Object.keys(h).sort().join(",")).sort(), [
      "lienzo-load naturalHeight,naturalWidth,path,type",
      "lienzo-load naturalHeight,naturalWidth,path,type",
      "lienzo-transform height,name,type,width",
      "lienzo-upload bytes,contentType,status,type",
    ]);
    const of = (type) => heard.filter((h) => h.type === type);
    assert.deepEqual(
      of("lienzo-load").map((h) => [h.path, h.naturalWidth, h.naturalHeight]),
      [
        [TEMPORAL, 1200, 800],
        [TEMPORAL, 1200, 800],
      ],
    );
    assert.equal(of("lienzo-transform")[0].name, "90");
    const reply = of("lienzo-upload")[0];
    assert.deepEqual([reply.status, reply.bytes], [200, photo.length]);
    const native = nativeShot(t.work, [
      "--param",
      "path=" + lake,
      "--param",
      "uploadURL=" + t.a.base + "/upload",
      "--call",
      "rotate 90",
      "--call",
      "upload",
    ]);
    assertSamePixels(await canvasPixels(page), native, "the example's picture");
    const body = (n) => fs.readFileSync(path.join(t.a.record, `upload-${n}.body`));
    const content = (b) => b.subarray(b.indexOf("\r\n\r\n") + 4, b.lastIndexOf("\r\n--"));
    assert.ok(content(body(1)).equals(content(body(2))), "the native host's upload");
    assert.ok(content(body(1)).equals(fs.readFileSync(path.join(t.work, "fixtures/photo.jpg"))));
  },

  // Under "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'" (no eval,
  // no inline script or style) the element works as a classic script and as
  // the ES module, and the policy refuses nothing.
  async csp(t) {
    const url = t.a.base + "/f/photo.jpg";
    const avif = t.a.base + "/f/turned.avif";
    fs.copyFileSync(
      path.join(SOURCE, "tests/platform/picture/fixtures/avif/avif_irot1.avif"),
      path.join(t.work, "fixtures", "turned.avif"),
    );
    const ways = [
      { what: "classic script", tag: '<script src="/web/lienzo-control.js"></script>' },
      { what: "ES module", tag: '<script type="module" src="/web/lienzo-control.mjs"></script>' },
    ];
    watchPolicy(t, "csp");
    for (const [i, way] of ways.entries()) {
      writeFixture(
        t,
        `csp/page-${i}.html`,
        `<!doctype html><html><head><meta charset="utf-8"><script src="watch.js"></script>\n` +
          `${way.tag}</head><body><lienzo-control path="${url}"></lienzo-control></body></html>\n`,
      );
      const { page, trouble } = await openPage(t);
      const answer = await page.goto(`${t.a.base}/csp/csp/page-${i}.html`);
      assert.match(answer.headers()["content-security-policy"], /script-src 'self' 'wasm-unsafe/);
      await showsAndTurns(t, page, url, way.what);
      // An AVIF: its codec module is fetched, imported and started under the
      // same policy.
      await page.evaluate((url) => window.el.mostrarFoto(url), avif);
      assert.deepEqual(await page.evaluate(() => window.refused), [], way.what + ": refused");
      assert.deepEqual(trouble, [], way.what + ": the page's complaints");
      await page.close();
    }
  },

  // Which module a page gets: a cross-origin isolated one (COOP and COEP,
  // under the strict policy too) the threaded module, whose workers decode a
  // photograph large enough to be split (on four threads, whatever the
  // machine's cores) into the native host's pixels and go when the element
  // leaves the page; any other page the plain module. An isolated page whose
  // server does not send COEP with the workers' script too (the element's
  // files copied under /f/) cannot start the workers, and one without the
  // threaded files beside the element cannot load them: both get the plain
  // module after all. Each page takes the element as a classic script and as
  // the ES module.
  async threads(t) {
    const { page: maker } = await openPage(t);
    await maker.goto(t.a.base + "/test.html");
    const jpeg = await maker.evaluate(async () => {
      const canvas = new OffscreenCanvas(2400, 1600);
      const g = canvas.getContext("2d");
      const noise = g.createImageData(2400, 1600);
      let seed = 7;
      for (let i = 0; i < noise.data.length; i++) {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        noise.data[i] = (i & 3) === 3 ? 255 : (seed >> 16) & 255;
      }
      g.putImageData(noise, 0, 0);
      const blob = await canvas.convertToBlob({ type: "image/jpeg", quality: 0.9 });
      return Array.from(new Uint8Array(await blob.arrayBuffer()));
    });
    await maker.close();
    assert.ok(jpeg.length > 1 << 20, "a photograph of " + jpeg.length + " bytes");
    fs.writeFileSync(path.join(t.work, "fixtures", "large.jpg"), Buffer.from(jpeg));
    const url = t.a.base + "/f/large.jpg";
    const native = nativeShot(t.work, ["--param", "path=" + url]);

    const threaded = ["lienzo-threads.js", "lienzo-threads.wasm", "lienzo-threads.worker.js"];
    const element = ["lienzo-control.js", "lienzo-control.mjs", "lienzo.js", "lienzo.wasm"];
    for (const [folder, files] of [
      ["copy", [...element, ...threaded]],
      ["plain", element],
    ]) {
      fs.mkdirSync(path.join(t.work, "fixtures", folder));
      for (const f of files)
        fs.copyFileSync(path.join(WEB, f), path.join(t.work, "fixtures", folder, f));
    }
    const pages = [
      {
        what: "isolated page",
        route: "isolated",
        from: "/web/",
        isolated: true,
        fetches: threaded,
        not: ["lienzo.wasm"],
      },
      {
        what: "plain page",
        route: "csp",
        from: "/web/",
        isolated: false,
        fetches: ["lienzo.wasm"],
        not: threaded,
      },
      {
        what: "isolated page, workers refused",
        route: "isolated",
        from: "/f/copy/",
        isolated: true,
        fetches: [...threaded, "lienzo.wasm"],
        not: [],
        refused: /did not start; the plain module serves/,
      },
      {
        what: "isolated page, no threaded module beside the element",
        route: "isolated",
        from: "/f/plain/",
        isolated: true,
        fetches: ["lienzo-threads.js", "lienzo.wasm"],
        not: ["lienzo-threads.wasm"],
        refused: /lienzo-threads\.js could not be loaded.*; the plain module serves/,
      },
    ];
    watchPolicy(t, "threads");
    const ways = [
      { what: "classic script", tag: (from) => `<script src="${from}lienzo-control.js"></script>` },
      {
        what: "ES module",
        tag: (from) => `<script type="module" src="${from}lienzo-control.mjs"></script>`,
      },
    ];
    for (const [i, way] of ways.entries()) {
      for (const [j, p] of pages.entries()) {
        const what = `${way.what}, ${p.what}`;
        writeFixture(
          t,
          `threads/page-${i}-${j}.html`,
          `<!doctype html><html><head><meta charset="utf-8"><script src="watch.js"></script>\n` +
            `${way.tag(p.from)}</head><body><lienzo-control path="${url}"></lienzo-control>` +
            `</body></html>\n`,
        );
        const { page, trouble } = await openPage(t);
        await page.evaluateOnNewDocument(() =>
          Object.defineProperty(Navigator.prototype, "hardwareConcurrency", { get: () => 4 }),
        );
        const fetched = [];
        page.on("request", (r) => fetched.push(r.url().split("/").pop()));
        const warnings = [];
        page.on("console", (m) => m.type() === "warn" && warnings.push(m.text()));
        await page.goto(`${t.a.base}/${p.route}/threads/page-${i}-${j}.html`);
        assert.equal(await page.evaluate(() => crossOriginIsolated), p.isolated, what);
        await until(page, () => !!customElements.get("lienzo-control"), null, what);
        await page.evaluate(() => {
          window.el = document.querySelector("lienzo-control");
        });
        await until(page, async (want) => (await window.el.getFile()) === want, TEMPORAL, what);
        assertSamePixels(await canvasPixels(page), native, what);
        for (const f of p.fetches) assert.ok(fetched.includes(f), `${what}: fetched ${f}`);
        for (const f of p.not) assert.ok(!fetched.includes(f), `${what}: did not fetch ${f}`);
        assert.deepEqual(await page.evaluate(() => window.refused), [], what + ": refused");
        const fellBack = warnings.filter((w) => /the plain module serves/.test(w));
        if (p.refused) assert.match(fellBack.join("\n"), p.refused, what + ": the warning");
        else assert.deepEqual(fellBack, [], what + ": no warning");
        // The refused workers' errors are the page's own to see.
        if (!p.refused) assert.deepEqual(trouble, [], what + ": the page's complaints");
        // Three workers beside the page's thread, which go with the element.
        assert.equal(page.workers().length, p.refused ? 0 : p.isolated ? 3 : 0, what + ": workers");
        await page.evaluate(() => window.el.remove());
        const end = Date.now() + 10000;
        while (page.workers().length > 0 && Date.now() < end)
          await new Promise((r) => setTimeout(r, 50));
        assert.equal(page.workers().length, 0, what + ": workers once the element is removed");
        await page.close();
      }
    }
  },

  // The workers of an isolated page are shared out among its elements (with
  // four cores, three for each of the first two, one for a third), and a
  // removed element's go back to the next one; with one core, the plain
  // module.
  async thread_budget(t) {
    const { page, trouble } = await openPage(t);
    await page.evaluateOnNewDocument(() =>
      Object.defineProperty(Navigator.prototype, "hardwareConcurrency", { get: () => 4 }),
    );
    watchPolicy(t, "budget");
    writeFixture(
      t,
      "budget/page.html",
      '<!doctype html><html><head><meta charset="utf-8"><script src="watch.js"></script>\n' +
        '<script src="/web/lienzo-control.js"></script></head><body></body></html>\n',
    );
    await page.goto(t.a.base + "/isolated/budget/page.html");
    const add = (n) =>
      page.evaluate(async (n) => {
        const added = Array.from({ length: n }, () =>
          document.body.appendChild(document.createElement("lienzo-control")),
        );
        await Promise.all(added.map((el) => el.ready));
      }, n);
    const workers = async (want, what) => {
      const end = Date.now() + 10000;
      while (page.workers().length !== want && Date.now() < end)
        await new Promise((r) => setTimeout(r, 50));
      assert.equal(page.workers().length, want, what);
    };
    await add(3);
    await workers(7, "three elements");
    await page.evaluate(() => document.querySelector("lienzo-control").remove());
    await workers(4, "the first element removed");
    await add(1);
    await workers(7, "another element");
    assert.deepEqual(await page.evaluate(() => window.refused), [], "refused");
    assert.deepEqual(trouble, [], "the page's complaints");

    // With one core there is nothing to share: the plain module.
    const { page: single } = await openPage(t);
    await single.evaluateOnNewDocument(() =>
      Object.defineProperty(Navigator.prototype, "hardwareConcurrency", { get: () => 1 }),
    );
    const fetched = [];
    single.on("request", (r) => fetched.push(r.url().split("/").pop()));
    await single.goto(t.a.base + "/isolated/budget/page.html");
    await single.evaluate(() =>
      document.body.appendChild(document.createElement("lienzo-control")).ready.then(() => 0),
    );
    assert.ok(fetched.includes("lienzo.wasm"), "one core: " + fetched);
    assert.ok(!fetched.some((f) => f.startsWith("lienzo-threads")), "one core: " + fetched);
  },

  // The npm package: its package.json as the tooling reads it, its files, and
  // a page bundled with esbuild from it (`import "lienzo-control"`) that works.
  async npm_bundle(t) {
    const files = execFileSync("tar", ["tzf", TARBALL], { encoding: "utf8" }).trim().split("\n");
    // The codec modules the build made (lienzo-NAME.mjs and .wasm), each
    // packed, and the threaded module.
    const codecs = fs
      .readdirSync(WEB)
      .filter((f) => /^lienzo-(?!control\.|threads\.)[a-z0-9]+\.(mjs|wasm)$/.test(f));
    assert.ok(codecs.includes("lienzo-avif.wasm"), "the AVIF module is built: " + codecs);
    assert.deepEqual(
      files.sort(),
      [
        "package/custom-elements.json",
        "package/lienzo-control.d.ts",
        "package/lienzo-control.js",
        "package/lienzo-control.mjs",
        "package/lienzo-threads.js",
        "package/lienzo-threads.wasm",
        "package/lienzo-threads.worker.js",
        "package/lienzo.js",
        "package/lienzo.wasm",
        "package/package.json",
        ...codecs.map((f) => "package/" + f),
      ].sort(),
    );
    assert.equal(PACKAGE.name, "lienzo-control");
    assert.equal(PACKAGE.types, "./lienzo-control.d.ts");
    assert.deepEqual(PACKAGE.exports["."], {
      types: "./lienzo-control.d.ts",
      default: "./lienzo-control.mjs",
    });
    assert.equal(PACKAGE.exports["./lienzo.wasm"], "./lienzo.wasm");
    for (const f of codecs) assert.equal(PACKAGE.exports["./" + f], "./" + f);
    assert.equal(PACKAGE.customElements, "custom-elements.json");
    for (const f of PACKAGE.files) assert.ok(files.includes("package/" + f), f + " is packed");

    const app = consumerProject(t);
    fs.writeFileSync(
      path.join(app, "main.js"),
      'import "lienzo-control";\n' +
        'const photo = document.createElement("lienzo-control");\n' +
        'photo.setAttribute("path", new URL("../photo.jpg", location).href);\n' +
        "document.body.append(photo);\n",
    );
    const dist = path.join(t.work, "fixtures", "dist");
    tool("esbuild", ["main.js", "--bundle", "--format=esm", "--outfile=" + dist + "/main.js"], app);
    const bundle = fs.readFileSync(path.join(dist, "main.js"), "utf8");
    // A bundler that copies assets finds lienzo.wasm by this expression;
    // esbuild leaves it, so the page's build puts the file beside the bundle.
    assert.match(bundle, /new URL\("lienzo\.wasm", import\.meta\.url\)/);
    assert.match(bundle, /new URL\("lienzo-avif\.wasm", import\.meta\.url\)/);
    for (const f of ["lienzo.wasm", ...codecs]) {
      fs.copyFileSync(path.join(app, "node_modules", "lienzo-control", f), path.join(dist, f));
    }
    fs.copyFileSync(
      path.join(SOURCE, "tests/platform/picture/fixtures/avif/avif_irot1.avif"),
      path.join(t.work, "fixtures", "turned.avif"),
    );
    writeFixture(
      t,
      "dist/index.html",
      '<!doctype html><meta charset="utf-8"><script type="module" src="main.js"></script>\n',
    );
    const { page, trouble } = await openPage(t);
    const wasm = [];
    page.on("request", (r) => r.url().endsWith(".wasm") && wasm.push(r.url()));
    await page.goto(t.a.base + "/f/dist/index.html");
    await showsAndTurns(t, page, t.a.base + "/f/photo.jpg", "bundled page");
    assert.deepEqual(wasm, [t.a.base + "/f/dist/lienzo.wasm"], "lienzo.wasm beside the bundle");
    // An AVIF fetches its module from beside the bundle too, and shows.
    await page.evaluate((url) => window.el.mostrarFoto(url), t.a.base + "/f/turned.avif");
    assert.deepEqual(wasm, [
      t.a.base + "/f/dist/lienzo.wasm",
      t.a.base + "/f/dist/lienzo-avif.wasm",
    ]);
    assert.deepEqual(trouble, []);
  },

  // The live element has every method and property the manifest lists and no
  // public one it leaves out, and each attribute with a field reflects it both
  // ways, as the manifest says.
  async manifest(t) {
    const manifest = JSON.parse(
      fs.readFileSync(path.join(WEB, "package", "custom-elements.json"), "utf8"),
    );
    const element = manifest.modules[0].declarations.find((d) => d.tagName === "lienzo-control");
    const { page, trouble } = await openPage(t);
    await page.goto(t.a.base + "/test.html");
    const got = await page.evaluate((element) => {
      const el = document.createElement("lienzo-control");
      const wrong = [];
      for (const m of element.members) {
        const ok = m.kind === "method" ? typeof el[m.name] === "function" : m.name in el;
        if (!ok) wrong.push(m.kind + " " + m.name);
      }
      for (const a of element.attributes.filter((a) => a.fieldName)) {
        el.setAttribute(a.name, "one");
        if (el[a.fieldName] !== "one") wrong.push(`attribute ${a.name} -> ${a.fieldName}`);
        el[a.fieldName] = "two";
        if (el.getAttribute(a.name) !== "two") wrong.push(`${a.fieldName} -> attribute ${a.name}`);
      }
      const listed = new Set(element.members.map((m) => m.name));
      const callbacks = ["constructor", "connectedCallback", "disconnectedCallback"];
      callbacks.push("attributeChangedCallback", "adoptedCallback");
      const own = [...Object.getOwnPropertyNames(Object.getPrototypeOf(el)), ...Object.keys(el)];
      for (const name of own) {
        if (!name.startsWith("_") && !callbacks.includes(name) && !listed.has(name)) {
          wrong.push("unlisted " + name);
        }
      }
      return wrong;
    }, element);
    assert.deepEqual(
      got,
      [],
      "the element against hosts/web/custom-elements.json (and lienzo-control.d.ts beside it)",
    );
    assert.deepEqual(trouble, []);
  },

  // tsc --noEmit on a small typed page: the types take the element as a page
  // uses it and refuse what it does not take; and they hold every attribute,
  // member and event the manifest lists.
  async typescript(t) {
    const app = consumerProject(t);
    fs.writeFileSync(
      path.join(app, "tsconfig.json"),
      JSON.stringify({
        compilerOptions: {
          strict: true,
          noEmit: true,
          target: "es2022",
          module: "esnext",
          moduleResolution: "bundler",
          lib: ["es2022", "dom"],
        },
        files: ["page.ts", "manifest.ts"],
      }),
    );
    fs.copyFileSync(path.join(__dirname, "typed_page.ts"), path.join(app, "page.ts"));
    const manifest = JSON.parse(
      fs.readFileSync(path.join(app, "node_modules/lienzo-control/custom-elements.json"), "utf8"),
    );
    const element = manifest.modules[0].declarations.find((d) => d.tagName === "lienzo-control");
    // The manifest's type texts name the package's own types.
    const q = (text) => text.replace(/\bLienzo\w+/g, "L.$&");
    const lines = [
      'import type * as L from "lienzo-control";',
      'declare const el: HTMLElementTagNameMap["lienzo-control"];',
      "export const attributes: Required<L.LienzoControlAttributes> = {",
      ...element.attributes.map(
        (a) => `  ${JSON.stringify(a.name)}: null as unknown as ${q(a.type.text)},`,
      ),
      "};",
    ];
    for (const m of element.members) {
      if (m.kind === "field")
        lines.push(`export const ${m.name}: ${q(m.type.text)} = el.${m.name};`);
      else {
        const args = m.parameters.map((p) => `null as unknown as ${q(p.type.text)}`).join(", ");
        lines.push(`export const ${m.name}: ${q(m.return.type.text)} = el.${m.name}(${args});`);
      }
    }
    for (const e of element.events) {
      const type = q(e.type.text);
      const key = JSON.stringify(e.name);
      lines.push(`el.addEventListener(${key}, (e: ${type}) => e);`);
      lines.push(`export const ${e.name.replace("-", "_")}: L.LienzoControlEventMap[${key}] =`);
      lines.push(`  null as unknown as ${type};`);
    }
    fs.writeFileSync(path.join(app, "manifest.ts"), lines.join("\n") + "\n");
    try {
      tool("tsc", ["-p", "tsconfig.json"], app);
    } catch (e) {
      throw new Error("tsc refused the typed page:\n" + e.stdout + e.stderr, { cause: e });
    }
    // The same page with a mistake tsc must catch.
    fs.appendFileSync(path.join(app, "page.ts"), "photo.mostrarFoto(42);\n");
    assert.throws(
      () => tool("tsc", ["-p", "tsconfig.json"], app),
      (e) => /TS2345/.test(e.stdout),
    );
  },
};

// --- main -------------------------------------------------------------------

runCases(CASES, {
  prefix: "lienzo-package-",
  check() {
    const packageJson = path.join(WEB, "package", "package.json");
    if (!fs.existsSync(packageJson)) skip("no npm package in the web build (make web)");
    PACKAGE = JSON.parse(fs.readFileSync(packageJson, "utf8"));
    TARBALL = path.join(WEB, `lienzo-control-${PACKAGE.version}.tgz`);
  },
});

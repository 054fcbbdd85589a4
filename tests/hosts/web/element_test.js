// <lienzo-control> as page authors use it: what a page awaits and hears
// (ready, loaded, mostrarFoto of an address, the events), relative upload
// addresses, device pixels, touch, leaving the page and coming back, one
// compile for many elements, a module that cannot be loaded, accessibility,
// and the names a page hands to addFile.
//
//   node element_test.js --case NAME   (or --list)
//
// Environment and exit codes as browser_test.js.
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const {
  TEMPORAL,
  runCases,
  nativeShot,
  nativeTraces,
  place,
  waitFor,
  canvasPixels,
  assertSamePixels,
  elementSize,
  failureOf,
} = require("./browser_support.js");

const SOURCE = process.env.LIENZO_SOURCE_DIR || path.resolve(__dirname, "../../..");

// The upright size a JPEG declares (its first frame header), read here so the
// element's figures are checked against the file rather than the browser.
function jpegSize(file) {
  const data = fs.readFileSync(file);
  for (let at = 2; at + 9 < data.length;) {
    const marker = data[at + 1];
    const length = data.readUInt16BE(at + 2);
    if (marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker)) {
      return { width: data.readUInt16BE(at + 7), height: data.readUInt16BE(at + 5) };
    }
    at += 2 + length;
  }
  throw new Error("no frame header in " + file);
}

// Records the element's events as they reach the document (so they bubble
// and are composed) with their details.
async function hearEvents(page) {
  await page.evaluate(() => {
    window.heard = [];
    for (const type of ["lienzo-load", "lienzo-transform", "lienzo-upload", "lienzo-failure"]) {
      document.addEventListener(type, (e) =>
        window.heard.push({ type, bubbles: e.bubbles, composed: e.composed, ...e.detail }),
      );
    }
  });
}

async function heard(page, type) {
  return page.evaluate(
    (type) =>
      window.heard
        .filter((e) => e.type === type)
        .map(({ type, bubbles, composed, ...detail }) => detail),
    type,
  );
}

// A page of its own (device scale, interception) with the test page loaded.
async function newPage(t, viewport) {
  const page = await t.browser.newPage();
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(e.message));
  if (viewport) await page.setViewport(viewport);
  return page;
}

// The whole memory of the browser's processes, in bytes (resident set).
function browserMemory(browser) {
  const root = browser.process().pid;
  const children = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch (e) {
      // gone meanwhile
    }
  }
  let total = 0;
  const stack = [root];
  while (stack.length) {
    const pid = stack.pop();
    try {
      const status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
      const rss = /VmRSS:\s+(\d+) kB/.exec(status);
      if (rss) total += Number(rss[1]) * 1024;
    } catch (e) {
      continue;
    }
    stack.push(...(children.get(pid) || []));
  }
  return total;
}

const MiB = 1024 * 1024;

const CASES = {
  // ready, loaded and await mostrarFoto(address): the picture is shown when
  // they resolve; lienzo-load, lienzo-transform and lienzo-upload bubble out
  // with their details; a relative upload-url is resolved against the page;
  // a later path shows its picture.
  async lifecycle(t) {
    const url = t.a.base + "/f/photo.jpg";
    const fixture = path.join(t.work, "fixtures", "photo.jpg");
    const natural = jpegSize(fixture);
    await hearEvents(t.page);
    await t.page.evaluate((url) => {
      const el = document.createElement("lienzo-control");
      el.setAttribute("path", url);
      el.setAttribute("upload-url", "upload"); // beside /test.html
      document.body.appendChild(el);
      window.el = el;
    }, url);
    await t.page.evaluate(() => window.el.ready);
    await t.page.evaluate(() => window.el.loaded);
    assertSamePixels(
      await canvasPixels(t.page),
      nativeShot(t.work, ["--param", "path=" + url]),
      "the start-up picture once loaded resolves",
    );
    assert.deepEqual(await heard(t.page, "lienzo-load"), [
      { path: TEMPORAL, naturalWidth: natural.width, naturalHeight: natural.height },
    ]);
    assert.deepEqual(
      await t.page.evaluate(() => window.heard.map((e) => e.bubbles && e.composed)),
      [true],
    );

    // await mostrarFoto(address), then rotate: the turned download, nothing raced.
    await t.page.evaluate(async (url) => {
      await window.el.mostrarFoto(url);
      await window.el.rotate("90");
    }, url);
    assertSamePixels(
      await canvasPixels(t.page),
      nativeShot(t.work, ["--param", "path=" + url, "--call", "rotate 90"]),
      "awaited download, then turned",
    );
    assert.deepEqual(await heard(t.page, "lienzo-transform"), [
      { name: "90", width: 255, height: 333 },
    ]);

    const reply = await t.page.evaluate(() => window.el.upload());
    const photo = fs.readFileSync(fixture);
    assert.deepEqual(reply, { status: 200, contentType: "image/jpeg", bytes: photo.length });
    assert.deepEqual(await heard(t.page, "lienzo-upload"), [reply]);
    assert.ok(fs.existsSync(path.join(t.a.record, "upload-1.body")), "posted to /upload");
    assert.equal((await heard(t.page, "lienzo-load")).length, 3, "the download and the reply");

    // Attributes and properties are one; a new path is shown.
    const again = url + "?again";
    const loaded = await t.page.evaluate(async (again) => {
      window.el.path = again;
      const attribute = window.el.getAttribute("path");
      await window.el.loaded;
      return { attribute, uploadURL: window.el.uploadURL };
    }, again);
    assert.deepEqual(loaded, { attribute: again, uploadURL: "upload" });
    assert.equal(await t.page.evaluate(() => window.el.getFile()), TEMPORAL);
    assert.equal((await heard(t.page, "lienzo-load")).length, 4);

    // A receiver that refuses: the call fails, and the reply that came back
    // is still heard of.
    await place(t.page, { path: url, "upload-url": t.a.base + "/refuses" });
    await t.page.evaluate(() => {
      window.heard = [];
    });
    const refused = await failureOf(t.page, "window.el.loaded.then(() => window.el.upload())");
    assert.ok(refused && refused.description.includes("answered 400"), JSON.stringify(refused));
    assert.deepEqual(await heard(t.page, "lienzo-upload"), [
      { status: 400, contentType: "text/plain", bytes: "bad upload".length },
    ]);

    // A local picture resolves at once; a missing one rejects, and loaded with it.
    const missing = await failureOf(t.page, `window.el.mostrarFoto("/files/none.jpg")`);
    assert.equal(missing && missing.number, 53);
    assert.equal((await failureOf(t.page, "window.el.loaded")).number, 53);
  },

  // lienzo-load's natural size is the picture's own upright size: for every
  // raster fixture of the loader's tests, the size of its upright pixels
  // (the .pam beside it), EXIF-turned JPEGs and AVIFs turned by their
  // container included.
  async natural_size(t) {
    const folder = path.join(SOURCE, "tests/platform/picture/fixtures");
    // AVIF's, HEIC's and JPEG XL's fixtures are in folders of their own
    // (their container's turn, EXIF's or their own applied, a sequence and
    // an animation among them).
    const cases = [".", "avif", "heic", "jxl"].flatMap((sub) =>
      fs
        .readdirSync(path.join(folder, sub))
        .filter((f) => /\.(jpg|png|gif|webp|bmp|avif|heic|jxl)\.pam$/.test(f))
        .map((pam) => {
          const header = fs.readFileSync(path.join(folder, sub, pam), "latin1").slice(0, 200);
          return {
            file: path.join(sub, pam.slice(0, -4)),
            name: pam.slice(0, -4),
            width: Number(/WIDTH (\d+)/.exec(header)[1]),
            height: Number(/HEIGHT (\d+)/.exec(header)[1]),
          };
        }),
    );
    assert.ok(cases.length >= 40, "fixtures: " + cases.length);
    // The photograph with 320 KiB of metadata before its frame: more than the
    // first bytes the element reads for the size.
    const photo = fs.readFileSync(path.join(t.work, "fixtures", "photo.jpg"));
    const app9 = Buffer.concat([Buffer.from([0xff, 0xe9, 0xff, 0xff]), Buffer.alloc(0xfffd, 0x20)]);
    const late = [photo.subarray(0, 2), ...Array(5).fill(app9), photo.subarray(2)];
    cases.push({ name: "late-frame.jpg", bytes: Buffer.concat(late), width: 1200, height: 800 });
    await place(t.page, {});
    await hearEvents(t.page);
    for (const c of cases) {
      const bytes = (c.bytes || fs.readFileSync(path.join(folder, c.file))).toString("base64");
      const got = await t.page.evaluate(
        async (name, bytes) => {
          window.heard = [];
          const data = Uint8Array.from(atob(bytes), (ch) => ch.charCodeAt(0));
          const at = await window.el.addFile(name, new Blob([data]));
          await window.el.mostrarFoto(at);
          const load = window.heard.find((e) => e.type === "lienzo-load");
          return load && { path: load.path, width: load.naturalWidth, height: load.naturalHeight };
        },
        c.name,
        bytes,
      );
      assert.deepEqual(got, { path: "/files/" + c.name, width: c.width, height: c.height }, c.name);
    }
  },

  // At devicePixelRatio 2 the control has twice the CSS size in pixels and
  // the canvas shows the native picture at that size; a quarter turn resizes
  // the element in CSS pixels; pixel-ratio="1" keeps one pixel per CSS
  // pixel; a change of the ratio resizes the control.
  async crisp(t) {
    const url = t.a.base + "/f/photo.jpg";
    const page = await newPage(t, { width: 900, height: 700, deviceScaleFactor: 2 });
    await page.goto(t.a.base + "/test.html");
    for (const [attributes, size, what] of [
      [{ path: url }, "666x510", "ratio 2"],
      [{ path: url, "pixel-ratio": "1" }, "333x255", "pixel-ratio 1"],
    ]) {
      await page.evaluate(() => window.el && window.el.remove());
      await place(page, attributes);
      await page.evaluate(() => window.el.loaded);
      assertSamePixels(
        await canvasPixels(page),
        nativeShot(t.work, ["--size", size, "--param", "path=" + url]),
        what,
      );
      assert.equal(await elementSize(page), "333x255", what + ": CSS size");
      const shownAt = await page.evaluate(() => {
        const r = window.el.shadowRoot.querySelector("canvas").getBoundingClientRect();
        return r.width + "x" + r.height;
      });
      assert.equal(shownAt, "333x255", what + ": the canvas is shown at the CSS size");
    }
    await page.evaluate(() => window.el.remove());
    await place(page, { path: url });
    await page.evaluate(() => window.el.loaded.then(() => window.el.rotate("90")));
    assert.equal(await elementSize(page), "255x333", "turned, in CSS pixels");
    assertSamePixels(
      await canvasPixels(page),
      nativeShot(t.work, ["--size", "666x510", "--param", "path=" + url, "--call", "rotate 90"]),
      "turned at ratio 2",
    );
    // Another screen (the emulation tells the page of a new ratio only
    // together with a new window size): the control is resized as a window
    // resize would.
    await page.setViewport({ width: 901, height: 700, deviceScaleFactor: 1 });
    await waitFor(
      page,
      () => window.el.shadowRoot.querySelector("canvas").width === 255,
      null,
      "the resize to ratio 1",
    );
    assert.equal(
      await page.evaluate(() => {
        const c = window.el.shadowRoot.querySelector("canvas");
        return c.width + "x" + c.height;
      }),
      "255x333",
    );
    // The size traces are in the control's pixels.
    const traces = nativeTraces(t.work, [
      "--properties-first",
      "--size",
      "800x300",
      "--param",
      "debug=True",
    ]);
    await page.setViewport({ width: 900, height: 700, deviceScaleFactor: 2 });
    await page.evaluate(() => window.el.remove());
    await place(
      page,
      { debug: "True", width: "400", height: "150", "properties-first": "" },
      { recordBoxes: true },
    );
    await waitFor(
      page,
      () => window.boxes.some((b) => b.text === "800 X 300"),
      null,
      "the size trace",
    );
    const texts = await page.evaluate(() => window.boxes.map((b) => b.text));
    assert.ok(texts.includes("800 X 300"), "traced: " + texts.join(" | "));
    assert.ok(
      traces.some((l) => l.endsWith(" 800 X 300")),
      "native: " + traces.join(" | "),
    );
    assert.deepEqual(page.errors, []);
    await page.close();
  },

  // A long press by touch opens "Transformar" at the finger with items large
  // enough to hit; a tap on an item turns the picture. A short tap and a
  // press that moves open nothing.
  async long_press(t) {
    const url = t.a.base + "/f/photo.jpg";
    await hearEvents(t.page);
    await place(t.page, { path: url });
    await t.page.evaluate(() => window.el.loaded);
    const cdp = await t.page.createCDPSession();
    const touch = async (type, x, y) =>
      cdp.send("Input.dispatchTouchEvent", {
        type,
        touchPoints: type === "touchEnd" ? [] : [{ x, y }],
      });
    const at = await t.page.evaluate(() => {
      const r = window.el.getBoundingClientRect();
      return { x: Math.round(r.left + 120), y: Math.round(r.top + 90) };
    });
    const menuOpen = () =>
      t.page.evaluate(() => !!window.el.shadowRoot.querySelector("[role=menu]"));
    const pause = (ms) => new Promise((r) => setTimeout(r, ms));

    // A tap, and a press that wanders, open nothing.
    await touch("touchStart", at.x, at.y);
    await touch("touchEnd");
    await pause(700);
    assert.equal(await menuOpen(), false, "a tap");
    await touch("touchStart", at.x, at.y);
    await pause(100);
    await touch("touchMove", at.x + 40, at.y);
    await pause(600);
    await touch("touchEnd");
    assert.equal(await menuOpen(), false, "a moving press");

    await touch("touchStart", at.x, at.y);
    await pause(700);
    await touch("touchEnd");
    await waitFor(t.page, () => !!window.el.shadowRoot.querySelector("[role=menu]"), null, "menu");
    const menu = await t.page.evaluate(() => {
      const m = window.el.shadowRoot.querySelector("[role=menu]");
      const r = m.getBoundingClientRect();
      const items = Array.from(m.querySelectorAll("[role=menuitem]")).map((i) => {
        const b = i.getBoundingClientRect();
        return { x: b.left + b.width / 2, y: b.top + b.height / 2, height: b.height };
      });
      return { x: r.left, y: r.top, items, selected: String(getSelection()) };
    });
    assert.ok(Math.abs(menu.x - at.x) <= 2 && Math.abs(menu.y - at.y) <= 2, "at the finger");
    assert.ok(
      menu.items.every((i) => i.height >= 40),
      "items a finger can hit: " + menu.items.map((i) => i.height),
    );
    assert.equal(menu.selected, "", "no text selected");
    await touch("touchStart", menu.items[0].x, menu.items[0].y);
    await touch("touchEnd");
    await waitFor(t.page, () => window.el.getBoundingClientRect().width === 255, null, "the turn");
    assertSamePixels(
      await canvasPixels(t.page),
      nativeShot(t.work, ["--param", "path=" + url, "--click", "Rotar 90\u00ba"]),
      "turned from the menu by touch",
    );
    assert.deepEqual(await heard(t.page, "lienzo-transform"), [
      { name: "90", width: 255, height: 333 },
    ]);
  },

  // Leaving the page: an open box is answered, the element's calls end, and
  // once idle its module instance goes; a later call says why it cannot run.
  // Put back, the element starts anew and shows its picture. 100 elements
  // placed and removed leave the memory where it was, and each after the
  // first starts without compiling the module again.
  async teardown(t) {
    const url = t.a.base + "/f/photo.jpg";
    await place(t.page, { path: url });
    await t.page.evaluate(() => window.el.loaded);
    const back = await t.page.evaluate(async () => {
      const el = window.el;
      el.remove();
      await new Promise((r) => setTimeout(r, 200));
      let refused = null;
      try {
        await el.getFile();
      } catch (f) {
        refused = f;
      }
      document.body.appendChild(el);
      await el.loaded;
      return { refused, file: await el.getFile() };
    });
    assert.equal(back.refused && back.refused.number, 398, JSON.stringify(back.refused));
    assert.equal(back.file, TEMPORAL);
    assertSamePixels(
      await canvasPixels(t.page),
      nativeShot(t.work, ["--param", "path=" + url]),
      "put back",
    );

    // A box open when the element leaves is answered; the call that opened
    // it ends, and the upload waiting behind it settles.
    const detached = await t.page.evaluate(async (url) => {
      const el = document.createElement("lienzo-control");
      el.setAttribute("debug", "True");
      el.setAttribute("upload-url", url);
      document.body.appendChild(el);
      await new Promise((r) => {
        const look = () =>
          el.shadowRoot.querySelector("dialog[open]") ? r() : setTimeout(look, 20);
        look();
      });
      const upload = el.upload().then(
        () => "resolved",
        (f) => f.number,
      );
      el.remove();
      return { upload: await upload, open: el.shadowRoot.querySelectorAll("dialog").length };
    }, t.a.base + "/upload");
    assert.deepEqual(detached, { upload: "resolved", open: 0 });

    // A menu open when the element leaves closes with no choice, and no
    // listener of the page's document is left behind to close it later.
    await place(t.page, { path: url });
    await t.page.evaluate(() => window.el.loaded.then(() => window.el.focus()));
    await t.page.keyboard.down("Shift");
    await t.page.keyboard.press("F10");
    await t.page.keyboard.up("Shift");
    await waitFor(t.page, () => !!window.el.shadowRoot.querySelector("[role=menu]"), null, "menu");
    const menuGone = await t.page.evaluate(async () => {
      const el = window.el;
      el.remove();
      await new Promise((r) => setTimeout(r, 200));
      return {
        menu: !!el.shadowRoot.querySelector("[role=menu]"),
        refused: await el.rotate("90").then(
          () => null,
          (f) => f.number,
        ),
      };
    });
    assert.deepEqual(menuGone, { menu: false, refused: 398 });

    // A download under way stops when its element leaves: the call waiting
    // for it says so.
    const stopped = await t.page.evaluate(async (slow) => {
      const el = document.createElement("lienzo-control");
      document.body.appendChild(el);
      await el.ready;
      const shown = el.mostrarFoto(slow).then(
        () => null,
        (f) => f,
      );
      await new Promise((r) => setTimeout(r, 300));
      el.remove();
      return shown;
    }, t.a.base + "/slow/photo.jpg");
    assert.ok(stopped, "the download's call rejects");
    assert.match(stopped.description, /stopped before it ended/);
    assert.ok(stopped.description.includes("/slow/photo.jpg"), stopped.description);

    // On a fresh page: the first element fetches and compiles the module,
    // the second only instantiates it.
    const fresh = await newPage(t);
    await fresh.goto(t.a.base + "/test.html");
    const starts = await fresh.evaluate(async () => {
      const times = [];
      for (let i = 0; i < 2; i++) {
        const el = document.createElement("lienzo-control");
        const started = performance.now();
        document.body.appendChild(el);
        await el.ready;
        times.push(performance.now() - started);
      }
      return times;
    });
    console.log(
      "first element ready in " +
        starts[0].toFixed(1) +
        " ms (fetch, compile, start), the second in " +
        starts[1].toFixed(1) +
        " ms",
    );
    await fresh.close();

    // 100 elements in and out; the second and later start without a compile.
    const cdp = await t.page.createCDPSession();
    const settle = async () => {
      for (let i = 0; i < 3; i++) {
        await cdp.send("HeapProfiler.collectGarbage");
        await new Promise((r) => setTimeout(r, 100));
      }
    };
    const cycles = (n) =>
      t.page.evaluate(async (n) => {
        const times = [];
        for (let i = 0; i < n; i++) {
          const el = document.createElement("lienzo-control");
          const started = performance.now();
          document.body.appendChild(el);
          await el.ready;
          times.push(performance.now() - started);
          el.remove();
          await new Promise((r) => setTimeout(r, 0));
        }
        return times;
      }, n);
    await cycles(10);
    await settle();
    const before = browserMemory(t.browser);
    const times = await cycles(100);
    await settle();
    const after = browserMemory(t.browser);
    const compiles = await t.page.evaluate(
      () =>
        performance.getEntriesByType("resource").filter((e) => /lienzo\.wasm$/.test(e.name)).length,
    );
    times.sort((a, b) => a - b);
    console.log(
      "100 cycles: memory " +
        (before / MiB).toFixed(1) +
        " MiB before, " +
        (after / MiB).toFixed(1) +
        " MiB after; an element starts in " +
        times[50].toFixed(1) +
        " ms (median), lienzo.wasm fetched " +
        compiles +
        " time(s)",
    );
    assert.equal(compiles, 1, "one fetch and compile of lienzo.wasm for the page");
    // One instance left behind per cycle would be 100 of them (each takes
    // its 32 MiB of memory in pieces as it runs): far beyond this.
    assert.ok(
      after - before < 64 * MiB,
      "memory grew by " + ((after - before) / MiB).toFixed(1) + " MiB",
    );
  },

  // lienzo.wasm missing, or no WebAssembly: every call, the one waiting and
  // the later ones, rejects with a number and a description naming the
  // address, and lienzo-failure says so once.
  async module_missing(t) {
    for (const [reply, number] of [
      [{ status: 404, contentType: "text/html", body: "<h1>Not Found</h1>" }, 53],
      [{ status: 200, contentType: "application/wasm", body: "no module at all" }, 48],
    ]) {
      const page = await newPage(t);
      await page.setRequestInterception(true);
      page.on("request", (r) =>
        r.url().endsWith("/lienzo.wasm") ? r.respond(reply) : r.continue(),
      );
      await page.goto(t.a.base + "/test.html");
      const got = await page.evaluate(async () => {
        const el = document.createElement("lienzo-control");
        const failures = [];
        el.addEventListener("lienzo-failure", (e) => failures.push(e.detail));
        const pending = el.getFile().then(
          () => null,
          (f) => f,
        );
        document.body.appendChild(el);
        const first = await pending;
        const later = await el.rotate("90").then(
          () => null,
          (f) => f,
        );
        const ready = await el.ready.then(
          () => null,
          (f) => f.number,
        );
        return { first, later, ready, failures };
      });
      const wasm = t.a.base + "/web/lienzo.wasm";
      assert.equal(got.first.number, number, JSON.stringify(got.first));
      assert.ok(got.first.description.includes(wasm), got.first.description);
      assert.deepEqual(got.later, got.first);
      assert.equal(got.ready, number);
      assert.equal(got.failures.length, 1);
      assert.equal(got.failures[0].number, number);
      assert.deepEqual(page.errors, []);
      await page.close();
    }
  },

  // What hostile pages do: names with "ttp" or NUL handed to addFile, and an
  // element too large to draw. Every answer is a number and a description;
  // nothing leaves the module as an exception (the runner fails on any
  // uncaught error in the page).
  async hostile_pages(t) {
    const url = t.a.base + "/f/photo.jpg";
    await place(t.page, {});
    const stored = await t.page.evaluate(async (url) => {
      const blob = await (await fetch(url)).blob();
      const out = {};
      for (const name of ["http.jpg", "a%70.jpg", "https-tttp.jpg"]) {
        const at = await window.el.addFile(name, blob);
        await window.el.mostrarFoto(at);
        out[name] = { at, file: await window.el.getFile() };
      }
      return out;
    }, url);
    assert.deepEqual(stored, {
      "http.jpg": { at: "/files/htt%70.jpg", file: "/files/htt%70.jpg" },
      "a%70.jpg": { at: "/files/a%2570.jpg", file: "/files/a%2570.jpg" },
      "https-tttp.jpg": { at: "/files/htt%70s-ttt%70.jpg", file: "/files/htt%70s-ttt%70.jpg" },
    });
    assertSamePixels(
      await canvasPixels(t.page),
      nativeShot(t.work, ["--param", "path=" + path.join(t.work, "fixtures", "photo.jpg")]),
      "a file named http.jpg, shown as a file",
    );
    const nul = await failureOf(t.page, `window.el.addFile("a\\u0000b.jpg", new Blob(["x"]))`);
    assert.equal(nul && nul.number, 75, JSON.stringify(nul));

    // 40000 x 40000 CSS pixels: the control cannot make a surface that size.
    await t.page.evaluate(() => {
      window.events = [];
      window.el.setAttribute("width", "40000");
      window.el.setAttribute("height", "40000");
    });
    await waitFor(
      t.page,
      () => window.events.some((e) => e.type === "lienzo-failure"),
      null,
      "the failure of the size",
    );
    const failures = await t.page.evaluate(() =>
      window.events.filter((e) => e.type === "lienzo-failure").map((e) => e.number),
    );
    assert.ok(failures.length >= 1 && failures.every((n) => n === 7), "out of memory: " + failures);
    // The control still answers, and works again at a size it can draw.
    await t.page.evaluate(async () => {
      await window.el.rotate("180");
      window.el.setAttribute("width", "333");
      window.el.setAttribute("height", "255");
    });
    await waitFor(
      t.page,
      () => window.el.shadowRoot.querySelector("canvas").width === 333,
      null,
      "the picture at a drawable size",
    );
  },

  // alt names the picture (role img); the menu and the dialog keep their
  // roles, focus comes back where it was, and axe-core finds no violation
  // with either open.
  async accessibility(t) {
    const url = t.a.base + "/f/photo.jpg";
    const axe = path.join(process.env.NODE_PATH || "", "axe-core", "axe.min.js");
    await t.page.addScriptTag({ path: axe });
    const violations = () =>
      t.page.evaluate(async () => {
        const result = await window.axe.run(document);
        return result.violations.map((v) => v.id + ": " + v.nodes.map((n) => n.target).join(", "));
      });
    await t.page.evaluate(() => {
      document.documentElement.lang = "es";
      document.title = "Lienzo";
      const main = document.createElement("main");
      main.innerHTML = `<h1>Lienzo</h1><button id="before">Before</button>`;
      document.body.appendChild(main);
    });
    await place(t.page, { path: url, alt: "Un lago al amanecer" });
    // Moved into the page's main region: a move keeps the element running.
    await t.page.evaluate(() => {
      document.querySelector("main").appendChild(window.el);
      return window.el.loaded;
    });
    assert.deepEqual(
      await t.page.evaluate(() => {
        const c = window.el.shadowRoot.querySelector("canvas");
        return [c.getAttribute("role"), c.getAttribute("aria-label")];
      }),
      ["img", "Un lago al amanecer"],
    );
    assert.deepEqual(await violations(), [], "the element");

    await t.page.focus("lienzo-control");
    await t.page.keyboard.down("Shift");
    await t.page.keyboard.press("F10");
    await t.page.keyboard.up("Shift");
    await waitFor(t.page, () => !!window.el.shadowRoot.querySelector("[role=menu]"), null, "menu");
    assert.deepEqual(await violations(), [], "with the menu open");
    await t.page.keyboard.press("Escape");
    await waitFor(t.page, () => !window.el.shadowRoot.querySelector("[role=menu]"), null, "closed");
    assert.equal(
      await t.page.evaluate(() => document.activeElement === window.el),
      true,
      "focus back on the element",
    );

    // A message box: a modal dialog named by its title, focus on OK, and
    // back on what had it once OK is pressed.
    await t.page.evaluate(() => {
      const el = document.createElement("lienzo-control");
      el.setAttribute("debug", "True");
      el.setAttribute("alt", "Otra foto");
      document.querySelector("main").appendChild(el);
      window.el = el;
      document.getElementById("before").focus();
    });
    await waitFor(t.page, () => !!window.el.shadowRoot.querySelector("dialog[open]"), null, "box");
    const box = await t.page.evaluate(() => {
      const d = window.el.shadowRoot.querySelector("dialog[open]");
      return {
        label: d.getAttribute("aria-label"),
        focused: window.el.shadowRoot.activeElement === d.querySelector("button"),
      };
    });
    assert.deepEqual(box, { label: "Marco Foto", focused: true });
    assert.deepEqual(await violations(), [], "with the dialog open");
    await t.page.keyboard.press("Enter");
    await waitFor(t.page, () => !window.el.shadowRoot.querySelector("dialog[open]"), null, "OK");
    assert.equal(await t.page.evaluate(() => document.activeElement.id), "before");
  },
};

runCases(CASES, { servers: ["a", "b"], page: "/test.html" });

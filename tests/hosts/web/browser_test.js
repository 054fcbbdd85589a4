// The <lienzo-control> element in a real browser: the system's chromium,
// headless, driven over the DevTools protocol by puppeteer-core. Pages, the
// photograph and the upload receivers are served by this project's own
// loopback servers (web_test_server.py, php -S with upload.php).
//
//   node browser_test.js --case NAME   (or --list)
//
// Environment: LIENZO_WEB_DIR (the web build), LIENZO_CLI (the native lienzo,
// whose --save gives the expected pixels), LIENZO_SOURCE_DIR, NODE_PATH (where
// puppeteer-core is installed). Exit 0 passed, 1 failed, 77 skipped (nothing
// to test with: no web build, no browser or no puppeteer-core).
"use strict";
const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");
const {
  TEMPORAL,
  runCases,
  nativeShot,
  nativeTraces,
  oneLine,
  freePort,
  fetchProbe,
  startPhp,
  place,
  waitFor,
  firstFailure,
  shown,
  canvasPixels,
  assertSamePixels,
  elementSize,
  failureOf,
  answerDialogs,
} = require("./browser_support.js");

const BOUNDARY = "---------------------------7d72692541442";

// --- the cases ----------------------------------------------------------------

const TRANSFORMS = ["90", "180", "270", "horizontal", "vertical", "Vertical"];

const CASES = {
  // The photograph from an http address, pixel for pixel the native host's.
  async show_http(t) {
    const url = t.a.base + "/f/photo.jpg";
    await place(t.page, { path: url });
    await shown(t.page);
    assertSamePixels(
      await canvasPixels(t.page),
      nativeShot(t.work, ["--param", "path=" + url]),
      "shown photograph",
    );
    const done = (await t.page.evaluate(() => window.events)).filter(
      (e) => e.type === "lienzo-progress" && e.direction === "download",
    );
    const size = fs.statSync(path.join(t.work, "fixtures", "photo.jpg")).size;
    assert.ok(done.length >= 2, "progress events during the download");
    assert.deepEqual(done[done.length - 1], {
      type: "lienzo-progress",
      direction: "download",
      bytes: size,
      total: size,
    });
  },

  // A real right-click, then a click on "Rotar 90º": turned, and the element
  // takes the turned size; the page's own context menu does not open.
  async menu_rotate(t) {
    const url = t.a.base + "/f/photo.jpg";
    await place(t.page, { path: url });
    await shown(t.page);
    const box = await t.page.evaluate(() => {
      const r = window.el.getBoundingClientRect();
      return { x: r.left + 100, y: r.top + 80 };
    });
    await t.page.evaluate(() => {
      window.pageMenu = 0;
      document.addEventListener("contextmenu", (e) => {
        if (!e.defaultPrevented) window.pageMenu++;
      });
    });
    await t.page.mouse.click(box.x, box.y, { button: "right" });
    await waitFor(
      t.page,
      () => !!window.el.shadowRoot.querySelector("[role=menu]"),
      null,
      "the menu",
    );
    const menu = await t.page.evaluate(() => {
      const m = window.el.shadowRoot.querySelector("[role=menu]");
      const r = m.getBoundingClientRect();
      return {
        label: m.getAttribute("aria-label"),
        x: r.left,
        y: r.top,
        items: Array.from(m.querySelectorAll("[role=menuitem]")).map((i) => i.textContent),
      };
    });
    assert.equal(menu.label, "Transformar");
    assert.deepEqual(menu.items, [
      "Rotar 90\u00ba",
      "Rotar 180\u00ba",
      "Rotar 270\u00ba",
      "Flip Horizontal",
      "Flip Vertical",
    ]);
    assert.ok(
      Math.abs(menu.x - box.x) <= 2 && Math.abs(menu.y - box.y) <= 2,
      "menu at the pointer",
    );
    assert.equal(await t.page.evaluate(() => window.pageMenu), 0, "page context menu");
    const item = await t.page.evaluateHandle(() =>
      window.el.shadowRoot.querySelector("[role=menuitem]"),
    );
    await item.click();
    await waitFor(t.page, () => window.el.getBoundingClientRect().width === 255, null, "the turn");
    assert.equal(await elementSize(t.page), "255x333");
    assertSamePixels(
      await canvasPixels(t.page),
      nativeShot(t.work, ["--param", "path=" + url, "--click", "Rotar 90\u00ba"]),
      "turned photograph",
    );
  },

  // The menu from the keyboard: Shift+F10, arrows and Enter.
  async menu_keyboard(t) {
    const url = t.a.base + "/f/photo.jpg";
    await place(t.page, { path: url });
    await shown(t.page);
    await t.page.focus("lienzo-control");
    await t.page.keyboard.down("Shift");
    await t.page.keyboard.press("F10");
    await t.page.keyboard.up("Shift");
    await waitFor(
      t.page,
      () => !!window.el.shadowRoot.querySelector("[role=menu]"),
      null,
      "the menu",
    );
    await t.page.keyboard.press("ArrowDown");
    await t.page.keyboard.press("Enter");
    await waitFor(
      t.page,
      () => !window.el.shadowRoot.querySelector("[role=menu]"),
      null,
      "closing",
    );
    await t.page.evaluate(() => window.el.getFile());
    assertSamePixels(
      await canvasPixels(t.page),
      nativeShot(t.work, ["--param", "path=" + url, "--call", "rotate 180"]),
      "photograph turned 180 from the keyboard",
    );
    assert.equal(await elementSize(t.page), "333x255");
  },

  // Every transform by name (and a name that is none of them).
  async transforms(t) {
    const file = path.join(t.work, "fixtures", "photo.jpg");
    for (const name of TRANSFORMS) {
      await t.page.evaluate(() => {
        if (window.el) window.el.remove();
      });
      await place(t.page, {});
      await t.page.evaluate(
        async (url, name) => {
          const blob = await (await fetch(url)).blob();
          await window.el.mostrarFoto(await window.el.addFile("photo.jpg", blob));
          await window.el.rotate(name);
        },
        t.a.base + "/f/photo.jpg",
        name,
      );
      const quarter = name === "90" || name === "270";
      assert.equal(await elementSize(t.page), quarter ? "255x333" : "333x255", name);
      assertSamePixels(
        await canvasPixels(t.page),
        nativeShot(t.work, ["--param", "path=" + file, "--call", "rotate " + name]),
        "rotate " + name,
      );
    }
  },

  // The debug traces as modal dialogs, in order, with the native host's texts;
  // the code after each runs only once OK is pressed.
  async debug_dialogs(t) {
    const url = t.a.base + "/f/photo.jpg";
    const args = [
      "--param",
      "path=" + url,
      "--param",
      "debug=True",
      "--param",
      "tipo=t1",
      "--param",
      "pagina=p2",
      "--call",
      "rotate 90",
    ];
    const native = (list) => list.map((l) => l.replace(/\/[^ ]*\/temporal\.jpg/g, TEMPORAL));
    const wantStart = native(nativeTraces(t.work, args.slice(0, -2)));
    const want = native(nativeTraces(t.work, args));
    assert.ok(
      wantStart.length >= 3 && want.length > wantStart.length,
      "native traces: " + want.join(" | "),
    );
    await t.page.evaluate((url) => {
      const el = document.createElement("lienzo-control");
      el.setAttribute("path", url);
      el.setAttribute("debug", "True");
      el.setAttribute("tipo", "t1");
      el.setAttribute("pagina", "p2");
      document.body.appendChild(el);
      window.el = el;
    }, url);
    // A call from the page while the first box is open runs nested inside it,
    // as in a native container's modal loop.
    await waitFor(
      t.page,
      () => window.el && !!window.el.shadowRoot.querySelector("dialog[open]"),
      null,
      "the first box",
    );
    assert.equal(
      await t.page.evaluate(() => window.el.getFile()),
      url,
      "getFile inside the modal box",
    );
    const start = await answerDialogs(t.page, wantStart.length);
    await shown(t.page);
    assert.equal(
      await t.page.evaluate(() => !!window.el.shadowRoot.querySelector("dialog[open]")),
      false,
    );
    await t.page.evaluate(() => {
      window.turnedState = "pending";
      window.turned = window.el.rotate("90").then(() => (window.turnedState = "done"));
    });
    const more = await answerDialogs(t.page, want.length - wantStart.length - 1);
    // The control is held where the last box opened: rotate has not returned.
    await new Promise((r) => setTimeout(r, 200));
    assert.equal(await t.page.evaluate(() => window.turnedState), "pending");
    more.push(...(await answerDialogs(t.page, 1)));
    assert.equal(await t.page.evaluate(() => window.turned), "done");
    const got = [...start, ...more].map(
      (b) =>
        "[" +
        oneLine(b.title) +
        "] (" +
        (b.style === "critical" ? "error" : "info") +
        ") " +
        oneLine(b.text),
    );
    assert.deepEqual(got, want);
    // The page's own way: onmessagebox gets (title, text, style).
    await t.page.evaluate(() => {
      window.boxes = [];
      window.el.onmessagebox = (title, text, style) => {
        window.boxes.push({ title, text, style });
        return new Promise((r) => setTimeout(r, 50));
      };
    });
    await t.page.evaluate(() => window.el.mostrarFoto("/files/none.jpg").catch(() => 0));
    assert.deepEqual(await t.page.evaluate(() => window.boxes), [
      { title: "Marco Foto", text: "Se muestra el archivo /files/none.jpg", style: 64 },
    ]);
  },

  // properties-first: the properties arrive before the first sizing, so the
  // size is traced too. The page sizes the element while the properties' box
  // is open, and that Resize runs inside the box, as a container's modal loop
  // delivers it (the native headless host answers its boxes at once, so there
  // it comes after the next trace).
  async properties_first(t) {
    const url = t.a.base + "/f/photo.jpg";
    const native = nativeTraces(t.work, [
      "--properties-first",
      "--param",
      "path=" + url,
      "--param",
      "debug=True",
    ]).map((l) => l.replace(/\/[^ ]*\/temporal\.jpg/g, TEMPORAL));
    const size = native.findIndex((l) => l.endsWith(" 333 X 255"));
    assert.ok(size > 1, "native traces: " + native.join(" | "));
    const want = [native[0], native[size], ...native.slice(1, size), ...native.slice(size + 1)];
    await t.page.evaluate((url) => {
      const el = document.createElement("lienzo-control");
      el.setAttribute("path", url);
      el.setAttribute("debug", "True");
      el.setAttribute("properties-first", "");
      document.body.appendChild(el);
      window.el = el;
    }, url);
    const got = (await answerDialogs(t.page, want.length)).map(
      (b) =>
        "[" +
        oneLine(b.title) +
        "] (" +
        (b.style === "critical" ? "error" : "info") +
        ") " +
        oneLine(b.text),
    );
    assert.deepEqual(got, want);
    assert.ok(
      got.some((l) => l.endsWith(" 333 X 255")),
      "the size trace",
    );
    await shown(t.page);
  },

  // Calls nest where a native container's modal loop nests them: a page call
  // made while the properties' box is open runs inside it, opens its own box
  // on top and finishes first; the outer step then goes on with what the
  // nested call left (ReadProperties shows `file`, which that call changed).
  async nested_boxes(t) {
    await t.page.evaluate(() => {
      const el = document.createElement("lienzo-control");
      el.setAttribute("debug", "True");
      window.events = [];
      el.addEventListener("lienzo-failure", (e) => window.events.push(e.detail));
      document.body.appendChild(el);
      window.el = el;
    });
    const open = () =>
      t.page.evaluate(() =>
        Array.from(window.el.shadowRoot.querySelectorAll("dialog[open]")).map((d) =>
          window.oneLineText(d.querySelector(".text").textContent),
        ),
      );
    await t.page.evaluate(() => {
      window.oneLineText = (s) => s.replace(/\n/g, " / ");
    });
    await waitFor(
      t.page,
      () => window.el.shadowRoot.querySelectorAll("dialog[open]").length === 1,
      null,
      "the properties' box",
    );
    await t.page.evaluate(() => {
      window.nested = window.el.mostrarFoto("/files/none.jpg").then(
        () => null,
        (f) => f.number,
      );
    });
    await waitFor(
      t.page,
      () => window.el.shadowRoot.querySelectorAll("dialog[open]").length === 2,
      null,
      "the nested box",
    );
    assert.deepEqual(await open(), [
      " file =  /  el_host =  /  tipo =  /  pagina =  /  bDebug = True",
      "Se muestra el archivo /files/none.jpg",
    ]);
    await t.page.evaluate(() => {
      const boxes = window.el.shadowRoot.querySelectorAll("dialog[open]");
      boxes[1].querySelector("button").click();
    });
    assert.equal(await t.page.evaluate(() => window.nested), 53, "the nested call ended first");
    assert.equal((await open()).length, 1, "the outer box is still open");
    await t.page.evaluate(() => window.el.shadowRoot.querySelector("dialog[open] button").click());
    await waitFor(
      t.page,
      () => window.el.shadowRoot.querySelectorAll("dialog[open]").length === 1,
      null,
      "the properties' own mostrarFoto",
    );
    assert.deepEqual(await open(), ["Se muestra el archivo /files/none.jpg"]);
    await t.page.evaluate(() => window.el.shadowRoot.querySelector("dialog[open] button").click());
    await waitFor(t.page, () => window.events.length === 1, null, "the notification's failure");
    const failure = await t.page.evaluate(() => window.events[0]);
    assert.equal(failure.number, 53);
    assert.match(failure.source, /ReadProperties/);
  },

  // upload() posts the byte-exact body with its Content-Type; the reply is
  // stored and shown.
  async upload_capture(t) {
    const photo = fs.readFileSync(path.join(t.work, "fixtures", "photo.jpg"));
    await place(t.page, { "upload-url": t.a.base + "/upload" });
    const local = await t.page.evaluate(async (url) => {
      const blob = await (await fetch(url)).blob();
      const p = await window.el.addFile("foto ñ.jpg", blob);
      await window.el.mostrarFoto(p);
      await window.el.upload();
      return p;
    }, t.a.base + "/f/photo.jpg");
    const body = fs.readFileSync(path.join(t.a.record, "upload-1.body"));
    const meta = JSON.parse(fs.readFileSync(path.join(t.a.record, "upload-1.json"), "utf8"));
    const want = Buffer.concat([
      Buffer.from(
        "--" +
          BOUNDARY +
          '\r\nContent-Disposition: form-data; name="file1"; filename="' +
          local +
          '"\r\nContent-Type: image/pjpeg\r\n\r\n',
        "utf8",
      ),
      photo,
      Buffer.from("\r\n--" + BOUNDARY + "--", "latin1"),
    ]);
    assert.equal(body.length, 178 + Buffer.byteLength(local) + photo.length);
    assert.ok(body.equals(want), "the body is byte for byte the multipart body");
    assert.equal(meta.headers["content-type"], "multipart/form-data; boundary=" + BOUNDARY);
    assert.equal(meta.headers["content-length"], String(want.length));
    assert.equal(await t.page.evaluate(() => window.el.getFile()), TEMPORAL);
    assertSamePixels(
      await canvasPixels(t.page),
      nativeShot(t.work, ["--param", "path=" + path.join(t.work, "fixtures", "photo.jpg")]),
      "the reply, shown",
    );
  },

  // uploadAsShown() posts the picture turned as shown: the JPEG turned in the
  // DCT domain, byte for byte what the native host sends for the same turn.
  async upload_as_shown(t) {
    const fixture = path.join(t.work, "fixtures", "photo.jpg");
    await place(t.page, { "upload-url": t.a.base + "/upload" }, { watchModules: true });
    await t.page.evaluate(async (url) => {
      const blob = await (await fetch(url)).blob();
      await window.el.mostrarFoto(await window.el.addFile("photo.jpg", blob));
      await window.el.rotate("90");
      await window.el.uploadAsShown();
    }, t.a.base + "/f/photo.jpg");
    const body = fs.readFileSync(path.join(t.a.record, "upload-1.body"));
    nativeTraces(t.work, [
      "--param",
      "path=" + fixture,
      "--param",
      "uploadURL=" + t.a.base + "/upload",
      "--call",
      "rotate 90",
      "--call",
      "uploadAsShown",
    ]);
    const native = fs.readFileSync(path.join(t.a.record, "upload-2.body"));
    const headers = (b) => b.subarray(0, b.indexOf("\r\n\r\n")).toString("utf8");
    const content = (b) => b.subarray(b.indexOf("\r\n\r\n") + 4, b.lastIndexOf("\r\n--"));
    assert.match(headers(body), /filename="\/files\/photo\.jpg"\r\nContent-Type: image\/jpeg$/);
    assert.match(headers(native), /Content-Type: image\/jpeg$/);
    assert.ok(!content(body).equals(fs.readFileSync(fixture)), "turned, not the file itself");
    assert.ok(content(body).equals(content(native)), "the native host's bytes");
    // No turned file is left in the page's file system.
    const left = await t.page.evaluate(() =>
      window.modules[0].FS.readdir("/lienzo").filter((n) => n.includes("as-shown")),
    );
    assert.deepEqual(left, []);
  },

  // The same upload to PHP's own multipart parser (php -S with upload.php).
  async upload_php(t) {
    const php = await startPhp(t.work);
    t.children.push(php.child);
    const photo = fs.readFileSync(path.join(t.work, "fixtures", "photo.jpg"));
    await place(t.page, { "upload-url": php.base + "/upload.php" });
    // The receiver's reply as the browser got it for the control.
    const answered = t.page.waitForResponse((r) => r.url() === php.base + "/upload.php");
    await t.page.evaluate(async (url) => {
      const blob = await (await fetch(url)).blob();
      await window.el.mostrarFoto(await window.el.addFile("photo.jpg", blob));
      await window.el.upload();
    }, t.a.base + "/f/photo.jpg");
    const reply = await (await answered).text();
    const fields = Object.fromEntries(
      reply
        .trim()
        .split("\n")
        .map((l) => l.split(/: (.*)/s).slice(0, 2)),
    );
    assert.equal(fields.parts, "1");
    assert.equal(fields.name, "photo.jpg");
    assert.equal(fields.full_path, "/files/photo.jpg");
    assert.equal(fields.type, "image/pjpeg");
    assert.equal(fields.size, String(photo.length));
    assert.equal(fields.sha256, crypto.createHash("sha256").update(photo).digest("hex"));
    // The stored reply is no picture: showing it fails inside the notification.
    const failure = await firstFailure(t.page, "failure");
    assert.equal(failure.number, 481);
    assert.equal(await t.page.evaluate(() => window.el.getFile()), TEMPORAL);
  },

  // A file dropped on the element is stored under /files/ and shown.
  async drop_file(t) {
    await place(t.page, {});
    await t.page.evaluate(async (url) => {
      const blob = await (await fetch(url)).blob();
      const data = new DataTransfer();
      data.items.add(new File([blob], "dropped.jpg", { type: "image/jpeg" }));
      window.el.dispatchEvent(
        new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }),
      );
    }, t.a.base + "/f/photo.jpg");
    await waitFor(
      t.page,
      async () => (await window.el.getFile()) === "/files/dropped.jpg",
      null,
      "the drop",
    );
    assertSamePixels(
      await canvasPixels(t.page),
      nativeShot(t.work, ["--param", "path=" + path.join(t.work, "fixtures", "photo.jpg")]),
      "the dropped photograph",
    );
  },

  // A file that is no picture rejects with 481; the page keeps working.
  async not_a_picture(t) {
    await place(t.page, {});
    const failure = await failureOf(
      t.page,
      `(async () => {
      const p = await window.el.addFile("notes.txt", new Blob(["just some words\\n"]));
      await window.el.mostrarFoto(p);
    })()`,
    );
    assert.equal(failure && failure.number, 481, JSON.stringify(failure));
    assert.equal(await t.page.evaluate(() => window.el.getFile()), "/files/notes.txt");
    const missing = await failureOf(t.page, `window.el.mostrarFoto("/files/nothing.jpg")`);
    assert.equal(missing && missing.number, 53, JSON.stringify(missing));
    const bad = await failureOf(t.page, `window.el.addFile("..", new Blob(["x"]))`);
    assert.equal(bad && bad.number, 75);
  },

  // A 404: its error page is stored and fails to show, inside the download's
  // notification, as a lienzo-failure event; the page keeps working.
  async download_404(t) {
    await place(t.page, {});
    // The call ends with the download's own end: here its failure.
    const rejected = await failureOf(t.page, `window.el.mostrarFoto("${t.a.base}/missing")`);
    assert.equal(rejected && rejected.number, 481, JSON.stringify(rejected));
    const failure = await firstFailure(t.page, "failure");
    assert.equal(failure.number, 481);
    assert.equal(await t.page.evaluate(() => window.el.getFile()), TEMPORAL);
    await t.page.evaluate(() => window.el.rotate("90"));
    assert.equal(await elementSize(t.page), "255x333", "the control still turns");
  },

  // A refused connection and a cross-origin answer without CORS permission
  // surface as failures naming the address.
  async transfer_refused(t) {
    const closed = "http://127.0.0.1:" + (await freePort()) + "/photo.jpg";
    const cross = t.b.base + "/f/photo.jpg";
    await place(t.page, {});
    for (const [url, what] of [
      [closed, "refused connection"],
      [cross, "cross-origin without CORS"],
    ]) {
      await t.page.evaluate(() => {
        window.events = [];
      });
      const rejected = await failureOf(t.page, `window.el.mostrarFoto(${JSON.stringify(url)})`);
      assert.ok(rejected && rejected.description.includes(url), what + ": the call rejects");
      const failure = await firstFailure(t.page, what);
      assert.ok(
        failure.description.includes(url),
        what + " names the address: " + failure.description,
      );
      assert.equal(await t.page.evaluate(() => window.el.getFile()), url);
    }
  },

  // InetCtrl on fetch, seen from the control's side: the states in order,
  // the body in 1024-byte pieces, the refused second request, the outcomes.
  async fetch_states(t) {
    const photo = fs.readFileSync(path.join(t.work, "fixtures", "photo.jpg"));
    const closed = "http://127.0.0.1:" + (await freePort()) + "/photo.jpg";
    const run = (url, method, body) => fetchProbe(t.page, url, method, body);

    const got = await run(t.a.base + "/f/photo.jpg", "GET", "");
    assert.deepEqual(got.states, [1, 5, 7, 8, 12]);
    assert.equal(got.code, 200);
    assert.equal(got.second, 35764);
    assert.equal(
      got.chunks.reduce((a, b) => a + b, 0),
      photo.length,
    );
    assert.ok(
      got.chunks.slice(0, -1).every((n) => n === 1024),
      "1024-byte pieces",
    );
    assert.equal(got.chunks.length, Math.ceil(photo.length / 1024));

    const refused = await run(closed, "GET", "");
    assert.deepEqual(refused.states, [1, 5, 11]);
    assert.equal(refused.code, 7);

    const missing = await run(t.a.base + "/missing", "GET", "");
    assert.deepEqual(missing.states, [1, 5, 7, 8, 12], "an error page is a completed response");
    assert.equal(missing.code, 404);

    const bad = await run("ftp://127.0.0.1/x", "GET", "");
    assert.equal(bad.started, 5, "only http and https");
  },

  // A second transfer while one runs fails with 35764; the page stays
  // responsive during a slow download (a page timer keeps firing).
  async slow_download(t) {
    const slow = t.a.base + "/slow/photo.jpg";
    await place(t.page, {});
    const result = await t.page.evaluate(
      async (slow, other) => {
        let ticks = 0;
        const timer = setInterval(() => ticks++, 20);
        const started = performance.now();
        const first = window.el.mostrarFoto(slow);
        let second = null;
        try {
          await window.el.mostrarFoto(other);
        } catch (f) {
          second = f;
        }
        // The first call ends once its picture is downloaded and shown.
        await first;
        const file = await window.el.getFile();
        clearInterval(timer);
        return { second, ticks, file, ms: performance.now() - started };
      },
      slow,
      t.a.base + "/f/photo.jpg",
    );
    assert.equal(result.second && result.second.number, 35764, JSON.stringify(result.second));
    assert.equal(result.file, TEMPORAL);
    assert.ok(result.ms > 1500, "the download took its time: " + result.ms);
    // A page blocked by the download would see a tick or two at its end; a
    // responsive one sees dozens, fewer only on a very busy machine.
    assert.ok(result.ticks >= 10, "timer ticks " + result.ticks + " in " + result.ms + " ms");
  },
};

// --- main -------------------------------------------------------------------

runCases(CASES, { servers: ["a", "b"], page: "/test.html" });

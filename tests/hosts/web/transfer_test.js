// The element's transfers in a real browser, as InetCtrl's page backend makes
// them: an upload's progress while its body goes out, the page's own upload
// headers and credentials as the receiver sees them, a cross-origin receiver
// that took the body without CORS permission, and the native bounds on a
// reply (the body bound, the low-speed rule).
//
//   node transfer_test.js --case NAME   (or --list)
//
// Environment and exit codes as browser_test.js.
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { runCases, startServer, fetchProbe, place, failureOf } = require("./browser_support.js");

// The sample photograph followed by `size` bytes in all: still a picture (the
// decoder stops at its end), and as large as a case needs.
function paddedPhoto(t, name, size) {
  const photo = fs.readFileSync(path.join(t.work, "fixtures", "photo.jpg"));
  const padded = Buffer.alloc(size, 0x5a);
  photo.copy(padded);
  fs.writeFileSync(path.join(t.work, "fixtures", name), padded);
  return padded;
}

// Hands the page the fixture `name` as a file of the element's module; its path.
function addFixture(t, name) {
  return t.page.evaluate(
    async (url) => {
      const blob = await (await fetch(url)).blob();
      return window.el.addFile(url.split("/").pop(), blob);
    },
    t.a.base + "/f/" + name,
  );
}

function recorded(server, n) {
  const base = path.join(server.record, "upload-" + n);
  return {
    body: fs.readFileSync(base + ".body"),
    headers: JSON.parse(fs.readFileSync(base + ".json", "utf8")).headers,
  };
}

const CASES = {
  // A 20 MB upload: the element's lienzo-progress moves while the body goes
  // out, up to the whole body; the reply (the same bytes) comes back as a
  // download and, past the memory limit, is stored by a rename.
  async upload_progress(t) {
    const size = 20 * 1000 * 1000;
    paddedPhoto(t, "big.jpg", size);
    await place(t.page, { "upload-url": t.a.base + "/upload?slowly=1" }, { watchModules: true });
    const file = await addFixture(t, "big.jpg");
    const result = await t.page.evaluate(async (file) => {
      await window.el.mostrarFoto(file);
      window.events = [];
      await window.el.upload();
      return {
        events: window.events,
        file: await window.el.getFile(),
        folder: window.modules[0].FS.readdir("/lienzo"),
        stored: window.modules[0].FS.stat("/lienzo/temporal.jpg").size,
      };
    }, file);
    const up = result.events.filter(
      (e) => e.type === "lienzo-progress" && e.direction === "upload",
    );
    const body = 178 + Buffer.byteLength(file) + size;
    assert.ok(up.length >= 3, "upload reports: " + JSON.stringify(up));
    const between = up.filter((e) => e.bytes > 0 && e.bytes < body);
    assert.ok(
      between.length >= 1,
      "intermediate values: " + JSON.stringify(up.map((e) => e.bytes)),
    );
    for (let i = 1; i < up.length; i++) assert.ok(up[i].bytes >= up[i - 1].bytes, "never back");
    assert.deepEqual(up[up.length - 1], {
      type: "lienzo-progress",
      direction: "upload",
      bytes: body,
      total: body,
    });
    const down = result.events.filter(
      (e) => e.type === "lienzo-progress" && e.direction === "download",
    );
    assert.deepEqual(down[down.length - 1], {
      type: "lienzo-progress",
      direction: "download",
      bytes: size,
      total: size,
    });
    assert.equal(recorded(t.a, 1).body.length, body);
    // The reply is stored whole, and nothing of its spooling is left beside it.
    assert.equal(result.file, "/lienzo/temporal.jpg");
    assert.equal(result.stored, size);
    assert.deepEqual(result.folder.sort(), [".", "..", "temporal.jpg"]);
  },

  // The page's own headers and cookies reach a cross-origin receiver that
  // allows them; the multipart body is the one sent without them.
  async upload_headers(t) {
    const c = await startServer(t.work, "c", ["--cors-origin", t.a.base]);
    t.children.push(c.child);
    await place(t.page, { "upload-url": c.base + "/upload" });
    const file = await addFixture(t, "photo.jpg");
    await t.page.evaluate(async (file) => {
      document.cookie = "session=s3cr3t; path=/";
      await window.el.mostrarFoto(file);
      await window.el.upload(); // neither headers nor credentials
      window.el.uploadHeaders = { "X-CSRF-Token": "t0k3n", "X-Other": "two words" };
      window.el.setAttribute("upload-credentials", "include");
      await window.el.mostrarFoto(file);
      await window.el.upload();
    }, file);
    const plain = recorded(c, 1);
    const dressed = recorded(c, 2);
    assert.equal(plain.headers["x-csrf-token"], undefined);
    assert.ok(!(plain.headers.cookie || "").includes("session="), "no cookie without credentials");
    assert.equal(dressed.headers["x-csrf-token"], "t0k3n");
    assert.equal(dressed.headers["x-other"], "two words");
    assert.ok((dressed.headers.cookie || "").includes("session=s3cr3t"), JSON.stringify(dressed));
    assert.match(
      dressed.headers["content-type"],
      /^multipart\/form-data; boundary=-{27}7d72692541442$/,
    );
    assert.ok(dressed.body.equals(plain.body), "the same multipart body");
  },

  // A cross-origin receiver without CORS permission takes the body, and the
  // page cannot read its answer: the failure says exactly that.
  async upload_without_cors(t) {
    await place(t.page, { "upload-url": t.b.base + "/upload" });
    const file = await addFixture(t, "photo.jpg");
    await t.page.evaluate((file) => window.el.mostrarFoto(file), file);
    const failure = await failureOf(t.page, "window.el.upload()");
    assert.ok(failure, "the upload fails");
    assert.equal(recorded(t.b, 1).body.length > 0, true, "the receiver got the body");
    assert.ok(failure.description.includes(t.b.base + "/upload"), failure.description);
    assert.match(
      failure.description,
      /reached its receiver, which took the body \(\d+ bytes\) but answered without CORS permission/,
    );
  },

  // A reply without end stops at the body bound with the native failure, and
  // a reply that drips is ended by the low-speed rule, as natively.
  async reply_bounds(t) {
    const bound = 5 << 20;
    const endless = await fetchProbe(t.page, t.a.base + "/endless", "GET", "", {
      maxBody: bound,
      lowSpeedLimit: 0,
      lowSpeedSeconds: 0,
    });
    assert.equal(endless.states[endless.states.length - 1], 11, JSON.stringify(endless));
    assert.equal(endless.code, 63);
    assert.equal(
      endless.info,
      "Maximum file size exceeded: the body passes " + bound + " bytes, the most that is accepted",
    );
    assert.deepEqual(endless.chunks, [], "nothing of it becomes readable");
    // The same for an upload's reply, which the browser hands over only whole:
    // its length is watched as it arrives.
    const reply = await fetchProbe(t.page, t.a.base + "/endless", "POST", "a body", {
      maxBody: bound,
      lowSpeedLimit: 0,
      lowSpeedSeconds: 0,
    });
    assert.equal(reply.code, 63, JSON.stringify(reply));
    assert.equal(reply.info, endless.info);
    assert.deepEqual(reply.chunks, []);

    const slow = await fetchProbe(t.page, t.a.base + "/trickle", "GET", "", {
      maxBody: 0,
      lowSpeedLimit: 1000,
      lowSpeedSeconds: 1,
    });
    assert.equal(slow.code, 28, JSON.stringify(slow));
    assert.equal(slow.info, "Timeout was reached: fewer than 1000 bytes a second for 1 s");
    assert.ok(slow.ms < 5000, "ended after about a second: " + slow.ms);
  },
};

runCases(CASES, { servers: ["a", "b"], page: "/test.html" });

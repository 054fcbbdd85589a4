// The decoders the page fetches as modules of their own (AVIF first): the
// pictures they show, when they are fetched (only when a picture needs one,
// once per page), what a page hears when one cannot be had, and the uploads
// of such a picture.
//
//   node codec_module_test.js --case NAME   (or --list)
//
// Environment and exit codes as browser_test.js.
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const {
  SOURCE,
  WEB,
  runCases,
  skip,
  place,
  nativeShot,
  nativeTraces,
  canvasPixels,
  assertSamePixels,
  compareWithImg,
  failureOf,
  waitFor,
  show,
  codecRequests,
} = require("./browser_support.js");

const AVIF = path.join(SOURCE, "tests/platform/picture/fixtures/avif");
// 8 and 10 bits, alpha, the container's rotation and mirror (the natural
// sizes of the turned ones are 25 x 33), Display P3 by an ICC profile and by
// CICP code points.
const FIXTURES = [
  ["avif_8bit.avif", 33, 25],
  ["avif_10bit.avif", 33, 25],
  ["avif_p3_icc.avif", 33, 25],
  ["avif_p3_nclx.avif", 33, 25],
  ["avif_alpha.avif", 33, 25],
  ["avif_irot1.avif", 25, 33],
  ["avif_irot3_imir0.avif", 25, 33],
  ["avif_imir1.avif", 33, 25],
];

function copyFixtures(t) {
  for (const [name] of FIXTURES) {
    fs.copyFileSync(path.join(AVIF, name), path.join(t.work, "fixtures", name));
  }
}

// The element's pixels are those the native host shows for the picture at
// `url` (at the element's size).
async function assertShowsAsNative(t, url, what) {
  assertSamePixels(
    await canvasPixels(t.page),
    nativeShot(t.work, ["--param", "path=" + url]),
    what,
  );
}

const CASES = {
  // Each fixture shown in the element (stretched to its size) is pixel for
  // pixel what the native host shows.
  async avif_pixels(t) {
    copyFixtures(t);
    await place(t.page, {});
    for (const [name] of FIXTURES) {
      const url = t.a.base + "/f/" + name;
      await show(t.page, url);
      await assertShowsAsNative(t, url, name);
    }
  },

  // At the picture's natural size the canvas is chromium's own <img> of the
  // same file (drawn over white into a canvas and read back) within 3 levels.
  // Not the file with alpha: chromium shows its alpha stretched as from a
  // limited range (the encoder's source has 235 where chromium shows 255, up
  // to 19 levels apart once drawn over white), where libavif, the native
  // host and the page keep the source's values; avif_pixels holds it to the
  // native host.
  async avif_natural_size(t) {
    for (const [name, width, height] of FIXTURES.filter(([n]) => n !== "avif_alpha.avif")) {
      const bytes = fs.readFileSync(path.join(AVIF, name)).toString("base64");
      const got = await compareWithImg(t.page, name, bytes, { width, height });
      console.log(name + ": " + JSON.stringify(got));
      assert.equal(got.theirs, width + "x" + height, name + ": the <img>");
      assert.equal(got.mine, got.theirs, name + ": the element's canvas");
      assert.ok(got.worst <= 3, name + ": " + JSON.stringify(got));
    }
  },

  // A page that shows only JPEG asks for no codec module; its first AVIF
  // fetches the AVIF module's two files, and no later one (another element's
  // included) fetches them again.
  async fetched_on_first_use(t) {
    copyFixtures(t);
    const requests = codecRequests(t.page);
    await place(t.page, { path: t.a.base + "/f/photo.jpg" });
    await t.page.evaluate(() => window.el.loaded);
    await show(t.page, t.a.base + "/f/photo.jpg");
    assert.deepEqual(requests, [], "a JPEG page fetches no codec module");
    await show(t.page, t.a.base + "/f/avif_8bit.avif");
    assert.deepEqual(requests.sort(), ["lienzo-avif.mjs", "lienzo-avif.wasm"]);
    await show(t.page, t.a.base + "/f/avif_alpha.avif");
    await place(t.page, { path: t.a.base + "/f/avif_10bit.avif" });
    await t.page.evaluate(() => window.el.loaded);
    assert.deepEqual(requests, ["lienzo-avif.mjs", "lienzo-avif.wasm"], "fetched once per page");
  },

  // A codec module that cannot be had fails the picture with the address it
  // was looked for at (53 not found or not served as JavaScript, 48 not
  // WebAssembly); the element keeps
  // working, and once the module is there the picture shows.
  async module_missing(t) {
    copyFixtures(t);
    const web = t.a.base + "/web/";
    const cases = [
      { file: "lienzo-avif.wasm", answer: { status: 404, body: "gone" }, number: 53 },
      { file: "lienzo-avif.wasm", answer: { status: 200, body: "not wasm" }, number: 48 },
      { file: "lienzo-avif.mjs", answer: { status: 404, body: "gone" }, number: 53 },
      // A server that does not know .mjs: browsers import no module of that type.
      {
        file: "lienzo-avif.mjs",
        answer: { status: 200, body: "export default 1;", type: "application/octet-stream" },
        number: 53,
      },
    ];
    let refuse = null;
    await t.page.setRequestInterception(true);
    t.page.on("request", (r) => {
      if (refuse && r.url() === web + refuse.file) {
        r.respond({
          status: refuse.answer.status,
          contentType:
            refuse.answer.type ||
            (refuse.file.endsWith(".wasm") ? "application/wasm" : "text/javascript"),
          body: refuse.answer.body,
        });
      } else {
        r.continue();
      }
    });
    await place(t.page, {});
    for (const c of cases) {
      refuse = c;
      const failure = await failureOf(
        t.page,
        `window.el.mostrarFoto(${JSON.stringify(t.a.base + "/f/avif_8bit.avif")})`,
      );
      assert.ok(failure, c.file + " " + c.answer.status + ": the picture fails");
      assert.equal(failure.number, c.number, JSON.stringify(failure));
      assert.ok(failure.description.includes(web + c.file), JSON.stringify(failure));
      await show(t.page, t.a.base + "/f/photo.jpg");
      await assertShowsAsNative(t, t.a.base + "/f/photo.jpg", "a JPEG after the failure");
    }
    refuse = null;
    const url = t.a.base + "/f/avif_irot1.avif";
    await show(t.page, url);
    await assertShowsAsNative(t, url, "the AVIF once its module is there");
  },

  // An element removed while the codec module it waits for is still being
  // fetched (its answer held back here, as a server that never answers
  // would) stops waiting: its picture fails as its calls do once it is gone
  // (398) and its control goes; another element waiting for the same module
  // shows its picture once the module arrives.
  async removed_while_fetching(t) {
    copyFixtures(t);
    const held = [];
    await t.page.setRequestInterception(true);
    t.page.on("request", (r) => {
      if (r.url().endsWith("/lienzo-avif.wasm") && held.length === 0) held.push(r);
      else r.continue();
    });
    await place(t.page, {});
    const url = t.a.base + "/f/avif_irot1.avif";
    // The first element waits for the module, then a second one.
    await t.page.evaluate((url) => {
      window.leaving = window.el;
      window.left = window.el.mostrarFoto(url).then(
        () => null,
        (f) => ({ number: f.number, description: f.description }),
      );
    }, url);
    while (held.length === 0) await new Promise((r) => setTimeout(r, 20));
    await t.page.evaluate((url) => {
      window.el = document.createElement("lienzo-control");
      document.body.appendChild(window.el);
      window.stayed = window.el.mostrarFoto(url).then(
        () => null,
        (f) => ({ number: f.number, description: f.description }),
      );
    }, url);
    const left = await t.page.evaluate(async () => {
      window.leaving.remove();
      const late = new Promise((r) => setTimeout(() => r("still waiting after 20 s"), 20000));
      return Promise.race([window.left, late]);
    });
    assert.equal(left && left.number, 398, JSON.stringify(left));
    await waitFor(
      t.page,
      () =>
        window.leaving.getFile().then(
          () => false,
          (f) => f.number === 398,
        ),
      null,
      "the removed element's control to go",
    );
    held[0].continue();
    assert.equal(await t.page.evaluate(() => window.stayed), null);
    await assertShowsAsNative(t, url, "the element that stayed");
  },

  // On a cross-origin isolated page the element runs the threaded module,
  // whose memory is shared: each codec module still gives it the native
  // host's pixels.
  async isolated_page(t) {
    const files = ["avif/avif_irot1.avif", "heic/heic_exif6.heic", "jxl/jxl_orient6.jxl"];
    for (const file of files) {
      fs.copyFileSync(
        path.join(SOURCE, "tests/platform/picture/fixtures", file),
        path.join(t.work, "fixtures", path.basename(file)),
      );
    }
    fs.writeFileSync(
      path.join(t.work, "fixtures", "isolated.html"),
      '<!doctype html><meta charset="utf-8"><script src="/web/lienzo-control.js"></script>',
    );
    await t.page.goto(t.a.base + "/isolated/isolated.html");
    assert.equal(await t.page.evaluate(() => crossOriginIsolated), true);
    const threaded = [];
    t.page.on("request", (r) => r.url().endsWith("/lienzo-threads.wasm") && threaded.push(r));
    await place(t.page, {});
    assert.equal(threaded.length, 1, "the threaded module");
    for (const file of files) {
      const url = t.a.base + "/f/" + path.basename(file);
      await show(t.page, url);
      await assertShowsAsNative(t, url, file + " on the isolated page");
    }
  },

  // A codec instance that traps (here its decode, once) fails that picture
  // with 51 naming the module and is not used again: the next AVIF starts a
  // new instance and shows.
  async module_trapped(t) {
    copyFixtures(t);
    const glue = t.a.base + "/web/lienzo-avif.mjs";
    // The module as served, but the first decode of any of its instances traps.
    const trapping =
      `import start from ${JSON.stringify(glue + "?as-built")};\n` +
      "let decodes = 0;\n" +
      "export default async (settings) => {\n" +
      "  const m = await start(settings);\n" +
      "  const decode = m._lienzo_codec_decode;\n" +
      "  m._lienzo_codec_decode = (...args) => {\n" +
      '    if (decodes++ === 0) throw new WebAssembly.RuntimeError("unreachable");\n' +
      "    return decode(...args);\n" +
      "  };\n" +
      "  return m;\n" +
      "};\n";
    const requests = codecRequests(t.page);
    await t.page.setRequestInterception(true);
    t.page.on("request", (r) => {
      if (r.url() === glue)
        r.respond({ status: 200, contentType: "text/javascript", body: trapping });
      else r.continue();
    });
    await place(t.page, {});
    const url = t.a.base + "/f/avif_irot1.avif";
    const failure = await failureOf(t.page, `window.el.mostrarFoto(${JSON.stringify(url)})`);
    assert.equal(failure && failure.number, 51, JSON.stringify(failure));
    assert.match(failure.description, /lienzo-avif.*unreachable/);
    await show(t.page, url);
    await assertShowsAsNative(t, url, "the AVIF from a new instance");
    const wasm = requests.filter((f) => f === "lienzo-avif.wasm");
    assert.equal(wasm.length, 2, "a new instance after the trap: " + requests);
  },

  // A damaged AVIF fails in the page with the number it fails with natively:
  // cut short or overwritten 481, a declared size over the bounds 7 (from
  // the codec module, before it decodes a pixel); the next one shows.
  async avif_damage(t) {
    copyFixtures(t);
    const bytes = fs.readFileSync(path.join(AVIF, "avif_8bit.avif"));
    const cut = (fraction) => bytes.subarray(0, Math.floor(bytes.length * fraction));
    const withIspe = (w, h) => {
      const b = Buffer.from(bytes);
      for (let at = b.indexOf("ispe"); at >= 0; at = b.indexOf("ispe", at + 4)) {
        b.writeUInt32BE(w, at + 8);
        b.writeUInt32BE(h, at + 12);
      }
      return b;
    };
    const overwritten = () => {
      const b = Buffer.from(bytes);
      b.fill(0xff, b.indexOf("iloc") + 4, b.indexOf("iloc") + 44);
      return b;
    };
    const cases = [
      ["cut in the header", cut(0.2), 481],
      ["cut in the coded picture", cut(0.8), 481],
      ["item locations overwritten", overwritten(), 481],
      ["20000 x 20000 declared", withIspe(20000, 20000), 7],
      ["40000 wide declared", withIspe(40000, 10), 7],
    ];
    await place(t.page, {});
    for (const [what, damaged, number] of cases) {
      const failure = await failureOf(
        t.page,
        `(async () => {
          const data = Uint8Array.from(atob(${JSON.stringify(damaged.toString("base64"))}),
                                       (ch) => ch.charCodeAt(0));
          await window.el.mostrarFoto(await window.el.addFile("damaged.avif", new Blob([data])));
        })()`,
      );
      console.log(what + ": " + JSON.stringify(failure));
      assert.equal(failure && failure.number, number, what + ": " + JSON.stringify(failure));
    }
    const url = t.a.base + "/f/avif_alpha.avif";
    await show(t.page, url);
    await assertShowsAsNative(t, url, "an AVIF after the damaged ones");
  },

  // uploadAsShown of a picture turned by its container (AVIF), by its EXIF
  // orientation (HEIC) or by its own (JPEG XL), and turned once more, sends
  // PNG of the upright, turned pixels, the native host's bytes; upload sends
  // the file as it is.
  async uploads(t) {
    const files = ["avif/avif_irot1.avif", "heic/heic_exif6.heic", "jxl/jxl_orient6.jxl"];
    await place(t.page, { "upload-url": t.a.base + "/upload" });
    const body = (n) => fs.readFileSync(path.join(t.a.record, `upload-${n}.body`));
    const headers = (b) => b.subarray(0, b.indexOf("\r\n\r\n")).toString("utf8");
    const content = (b) => b.subarray(b.indexOf("\r\n\r\n") + 4, b.lastIndexOf("\r\n--"));
    let sent = 0;
    for (const file of files) {
      const name = path.basename(file);
      const fixture = path.join(t.work, "fixtures", name);
      fs.copyFileSync(path.join(AVIF, "..", file), fixture);
      await t.page.evaluate(
        async (url, name) => {
          const blob = await (await fetch(url)).blob();
          await window.el.mostrarFoto(await window.el.addFile(name, blob));
          await window.el.upload();
          await window.el.rotate("90");
          await window.el.uploadAsShown();
        },
        t.a.base + "/f/" + name,
        name,
      );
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
      const [whole, shown, native] = [body(sent + 1), body(sent + 2), body(sent + 3)];
      sent += 3;
      assert.ok(content(whole).equals(fs.readFileSync(fixture)), name + ": upload, the file");
      assert.match(headers(shown), /Content-Type: image\/png$/, name);
      assert.ok(content(shown).equals(content(native)), name + ": the native host's PNG");
    }
  },
};

runCases(CASES, {
  page: "/test.html",
  check: () => {
    if (!fs.existsSync(path.join(WEB, "lienzo-avif.wasm"))) skip("no AVIF module in " + WEB);
  },
});

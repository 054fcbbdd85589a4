// HEIC and JPEG XL in the page, through their own codec modules
// (lienzo-heic, lienzo-jxl): what they show is what the native host shows
// (chromium's <img> shows neither format, so the native host is the
// reference), their failures are the native ones, and each module is fetched
// only when a picture of its kind is first shown. Their uploads are among
// codec_module_test.js's.
//
//   node heic_jxl_test.js --case NAME   (or --list)
//
// Environment and exit codes as browser_test.js.
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { spawnSync } = require("node:child_process");
const zlib = require("node:zlib");
const {
  SOURCE,
  WEB,
  CLI,
  runCases,
  skip,
  place,
  nativeShot,
  canvasPixels,
  failureOf,
  show,
  codecRequests,
} = require("./browser_support.js");

const FIXTURES = path.join(SOURCE, "tests/platform/picture/fixtures");

// [file, element size, most levels a channel may differ from the native
// host's]. HEVC and lossless JPEG XL decode in integers: exactly the native
// pixels. Lossy JPEG XL decodes in floating point, which WebAssembly's
// 128-bit vectors round as the native build's wider ones do not: one level
// at most, on a few channels. Stretched to the element's default size,
// shrunk, and the photograph small enough for its 1:8 decode.
const SHOWN = [
  ["heic/heic_plain.heic", "333x255", 0],
  ["heic/heic_10bit.heic", "333x255", 0],
  ["heic/heic_alpha.heic", "333x255", 0],
  ["heic/heic_exif6.heic", "333x255", 0],
  ["heic/heic_p3.heic", "333x255", 0],
  ["jxl/jxl_lossless.jxl", "333x255", 0],
  ["jxl/jxl_lossless_alpha.jxl", "333x255", 0],
  ["jxl/jxl_alpha.jxl", "333x255", 0],
  ["jxl/jxl_orient6.jxl", "333x255", 0],
  ["jxl/jxl_p3.jxl", "333x255", 0],
  ["jxl/jxl_animation.jxl", "333x255", 0],
  ["jxl/jxl_lossy.jxl", "333x255", 1],
  ["jxl/jxl_photo.jxl", "333x255", 1],
  ["jxl/jxl_photo.jxl", "26x20", 1],
];

function copyFixture(t, file) {
  const to = path.join(t.work, "fixtures", path.basename(file));
  fs.copyFileSync(path.join(FIXTURES, file), to);
  return to;
}

async function resize(page, size) {
  const [w, h] = size.split("x");
  await page.evaluate(
    (w, h) => {
      window.el.style.cssText = `display:block;width:${w}px;height:${h}px`;
    },
    w,
    h,
  );
  // The control takes its new size on the element's next layout.
  await page.waitForFunction(
    (w, h) => {
      const c = window.el.shadowRoot.querySelector("canvas");
      return c.width === Number(w) && c.height === Number(h);
    },
    {},
    w,
    h,
  );
}

// The largest difference of one channel and where it is.
function worstDifference(got, want) {
  assert.equal(got.width + "x" + got.height, want.width + "x" + want.height, "size");
  let worst = 0,
    at = -1;
  for (let i = 0; i < want.rgba.length; i++) {
    const d = Math.abs(got.rgba[i] - want.rgba[i]);
    if (d > worst) {
      worst = d;
      at = i;
    }
  }
  return { worst, pixel: at >> 2, channel: at & 3 };
}

// How far the element's pixels are from those the native host shows for the
// picture at `url`, given the native host's other arguments first.
async function differenceFromNative(t, url, args = []) {
  return worstDifference(
    await canvasPixels(t.page),
    nativeShot(t.work, [...args, "--param", "path=" + url]),
  );
}

const CASES = {
  // Each fixture shown in the element is the native host's picture at the
  // same size: orientation, colour space, alpha over white, the first frame.
  async pixels(t) {
    await place(t.page, {});
    for (const [file, size, most] of SHOWN) {
      const url = t.a.base + "/f/" + path.basename(copyFixture(t, file));
      await resize(t.page, size);
      await show(t.page, url);
      const got = await differenceFromNative(t, url, ["--size", size]);
      console.log(file + " at " + size + ": " + JSON.stringify(got));
      assert.ok(got.worst <= most, file + " at " + size + ": " + JSON.stringify(got));
    }
  },

  // A cut file, one that declares a picture too large to hold and one whose
  // profile names no connection space (found by the fuzzer) fail in the page
  // with the native host's number and description, a picture too large for
  // the page's memory with 7, and the page goes on.
  async failures(t) {
    const cut = (file, length) => {
      const to = path.join(t.work, "fixtures", "cut_" + path.basename(file));
      fs.writeFileSync(to, fs.readFileSync(path.join(FIXTURES, file)).subarray(0, length));
      return to;
    };
    const files = [
      cut("heic/heic_plain.heic", 400),
      cut("jxl/jxl_lossy.jxl", 300),
      copyFixture(t, "heic/heic_grid_canvas_giant.heic"),
      copyFixture(t, "jxl/jxl_icc_bad_pcs.jxl"),
    ];
    await place(t.page, {});
    for (const file of files) {
      const name = path.basename(file);
      const failure = await failureOf(
        t.page,
        `(async () => {
          const blob = await (await fetch(${JSON.stringify(t.a.base + "/f/" + name)})).blob();
          await window.el.mostrarFoto(await window.el.addFile(${JSON.stringify(name)}, blob));
        })()`,
      );
      const native = spawnSync(CLI, ["--folder", t.work, "--call", "mostrarFoto " + file], {
        env: { ...process.env, ASAN_OPTIONS: "detect_leaks=0" },
        encoding: "utf8",
      }).stderr.match(/mostrarFoto failed: (\d+) (.*)/);
      assert.ok(native, name + ": the native host's failure");
      assert.deepEqual(
        failure,
        { number: Number(native[1]), description: native[2].replace(file, "/files/" + name) },
        name,
      );
    }
    // A JPEG XL of 16384 x 16384 pixels (the most the loader takes; one
    // colour, lossless: 158 KB, 601 bytes gzipped) shows natively, but its
    // decode needs more memory than a 32-bit module can have, and libjxl
    // stops the module when it cannot have a plane's: 7, as natively when
    // memory runs out, not an internal error. The next JPEG XL starts a new
    // instance and shows.
    const giant = path.join(t.work, "fixtures", "giant.jxl");
    fs.writeFileSync(
      giant,
      zlib.gunzipSync(
        fs.readFileSync(path.join(__dirname, "fixtures/jxl_16384_flat_lossless.jxl.gz")),
      ),
    );
    const starved = await failureOf(
      t.page,
      `window.el.mostrarFoto(${JSON.stringify(t.a.base + "/f/giant.jxl")})`,
    );
    assert.equal(starved && starved.number, 7, JSON.stringify(starved));
    assert.match(starved.description, /^Out of memory: lienzo-jxl has no room for the picture/);
    const after = t.a.base + "/f/" + path.basename(copyFixture(t, "jxl/jxl_lossless.jxl"));
    await show(t.page, after);
    const next = await differenceFromNative(t, after);
    assert.equal(next.worst, 0, "the JPEG XL after the giant: " + JSON.stringify(next));
    const url = t.a.base + "/f/" + path.basename(copyFixture(t, "heic/heic_plain.heic"));
    await show(t.page, url);
    const got = await differenceFromNative(t, url);
    assert.equal(got.worst, 0, "the HEIC after the failures: " + JSON.stringify(got));
  },

  // A page that shows only JPEG fetches neither module; its first HEIC
  // fetches the HEIC module's two files and nothing of JPEG XL's, its first
  // JPEG XL then the JPEG XL module's, and later ones fetch nothing again.
  async fetched_on_first_use(t) {
    for (const file of ["heic/heic_plain.heic", "heic/heic_alpha.heic", "jxl/jxl_lossy.jxl"]) {
      copyFixture(t, file);
    }
    const requests = codecRequests(t.page);
    await place(t.page, { path: t.a.base + "/f/photo.jpg" });
    await t.page.evaluate(() => window.el.loaded);
    assert.deepEqual(requests, [], "a JPEG page fetches no codec module");
    await show(t.page, t.a.base + "/f/heic_plain.heic");
    assert.deepEqual(requests.slice().sort(), ["lienzo-heic.mjs", "lienzo-heic.wasm"]);
    await show(t.page, t.a.base + "/f/jxl_lossy.jxl");
    assert.deepEqual(requests.slice(2).sort(), ["lienzo-jxl.mjs", "lienzo-jxl.wasm"]);
    await show(t.page, t.a.base + "/f/heic_alpha.heic");
    await place(t.page, { path: t.a.base + "/f/jxl_lossy.jxl" });
    await t.page.evaluate(() => window.el.loaded);
    assert.equal(requests.length, 4, "each module fetched once per page: " + requests);
  },
};

runCases(CASES, {
  page: "/test.html",
  check: () => {
    for (const name of ["heic", "jxl"]) {
      const file = path.join(WEB, "lienzo-" + name + ".wasm");
      if (!fs.existsSync(file)) skip("no " + name + " module in " + WEB);
    }
  },
});

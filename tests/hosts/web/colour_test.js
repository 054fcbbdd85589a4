// Pictures with colour profiles in the page: at the picture's natural size
// the element's canvas shows what chromium's own <img> of the same file
// shows (drawn into a canvas over white and read back), within 3 levels
// (CMYK through a lookup table within 8 and 5, see below); a broken profile
// shows as none does.
//
//   node colour_test.js --case NAME   (or --list)
//
// Environment and exit codes as browser_test.js.
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { SOURCE, runCases, place, compareWithImg } = require("./browser_support.js");

const FIXTURES = path.join(SOURCE, "tests/platform/picture/fixtures");

async function compare(page, name) {
  return compareWithImg(page, name, fs.readFileSync(path.join(FIXTURES, name)).toString("base64"));
}

const CASES = {
  // Display P3 and Adobe RGB JPEGs (one profile over several APP2 markers),
  // CMYK JPEGs through their profile (version 2 and 4, and one without
  // Adobe's marker, which chromium shows as with it), a Display P3 PNG
  // (iCCP), a PNG of gAMA and cHRM alone and one where sRGB's own profile
  // outranks them, a Display P3 WebP with alpha, a broken profile. tests/platform/picture/make_colour_fixtures.cpp writes
  // them.
  async profiles(t) {
    // The fixtures are 96 x 64: the element at that size shows them 1:1.
    await place(t.page, { style: "display:block;width:96px;height:64px" });
    // The CMYK files go through a table of 9 points a side from ink to Lab,
    // which the element converts as lcms2 does and chromium's own engine
    // does not quite, whatever lcms2's intent or black point compensation
    // (each tried: none comes nearer). At the table's points the two agree
    // to the level; between them chromium's interpolation along black is
    // lighter, by up to 2 ink levels in the darks: 5 levels at most, 0.7 on
    // average, worst in dark blues and cyans (colour_cmyk_v4.jpg, a version
    // 4 profile). A version 2 profile's table (colour_cmyk.jpg, as most
    // print profiles are) chromium reads as if its 16-bit Lab put L* 100 at
    // 0xFFFF, as version 4 does, not at 0xFF00 as version 2 does: a*, b*
    // half a unit low and L* 0.4% dark, 8 levels at most, 1.0 on average,
    // worst in the red of a dark cyan (10 here, 2 in chromium).
    const files = [
      ["colour_p3.jpg", 3],
      ["colour_adobe_rgb.jpg", 3],
      ["colour_cmyk.jpg", 8],
      ["colour_cmyk_v4.jpg", 5],
      ["colour_cmyk_no_adobe.jpg", 8],
      ["colour_p3.png", 3],
      ["colour_gama_chrm.png", 3],
      ["colour_srgb_icc_gama_chrm.png", 3],
      ["colour_p3_alpha.webp", 3],
      ["colour_broken_profile.jpg", 3],
    ];
    for (const [name, most] of files) {
      const got = await compare(t.page, name);
      assert.equal(got.mine, "96x64", name + ": the element's canvas");
      assert.equal(got.theirs, "96x64", name + ": the <img>");
      console.log(name + ": " + JSON.stringify(got));
      assert.ok(got.worst <= most, name + ": " + JSON.stringify(got));
    }
  },
};

runCases(CASES, { servers: ["a"], page: "/test.html" });

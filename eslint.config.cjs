// ESLint for the project's JavaScript (make check-js). The tools live in the
// web build's node folder (make web), found through NODE_PATH, so this file
// names no path of its own.
"use strict";
const js = require("@eslint/js");
const globals = require("globals");

module.exports = [
  { ignores: ["build/**"] },
  js.configs.recommended,
  {
    rules: {
      eqeqeq: ["error", "always", { null: "ignore" }],
      "no-unused-vars": ["error", { args: "none", caughtErrors: "none" }],
      "prefer-const": "error",
      "no-var": "error",
    },
  },
  // The element's script runs in the page; lienzo.js defines LienzoModule,
  // and the ES module build gives it lienzoWasmURL, lienzoCodecURLs and the
  // threaded module's addresses (module-globals.js.in).
  {
    files: ["hosts/web/**/*.js"],
    languageOptions: {
      sourceType: "script",
      globals: {
        ...globals.browser,
        LienzoModule: "readonly",
        lienzoWasmURL: "readonly",
        lienzoCodecURLs: "readonly",
        lienzoThreadsURL: "readonly",
        lienzoThreadsWasmURL: "readonly",
        lienzoThreadsWorkerURL: "readonly",
      },
    },
  },
  // Emscripten libraries (--js-library): functions copied into lienzo.js,
  // where the module's runtime names are in scope.
  {
    files: ["platform/**/*.js"],
    languageOptions: {
      sourceType: "script",
      globals: {
        ...globals.browser,
        addToLibrary: "readonly",
        mergeInto: "readonly",
        LibraryManager: "readonly",
        Module: "readonly",
        HEAPU8: "readonly",
        HEAP32: "readonly",
        UTF8ToString: "readonly",
        stringToUTF8: "readonly",
        lengthBytesUTF8: "readonly",
        _malloc: "readonly",
        _free: "readonly",
        Asyncify: "readonly",
        callUserCallback: "readonly",
        getWasmTableEntry: "readonly",
        wasmTable: "readonly",
      },
    },
  },
  // Node programs that drive chromium: their page.evaluate callbacks run in
  // the page, so both sets of names are theirs.
  {
    files: ["hosts/web/screenshot.js", "tests/**/*.js", "bench/**/*.js", "*.cjs"],
    languageOptions: {
      sourceType: "commonjs",
      globals: { ...globals.node, ...globals.browser },
    },
  },
];

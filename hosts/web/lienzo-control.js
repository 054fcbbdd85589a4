// <lienzo-control>: the Lienzo image control as a custom element.
//
//   <script src="lienzo-control.js"></script>   (lienzo.js, lienzo.wasm beside it)
//   <lienzo-control path="https://example.org/lake.jpg" upload-url="/upload"
//                   width="333" height="255" alt="A lake"></lienzo-control>
//
// A path containing "ttp" is an address; any other names a file in the
// module's memory (/files/NAME, from addFile), so a picture beside the page
// is new URL("lake.jpg", location). upload-url is always an address, a
// relative one resolved against the page.
//
// Attributes (each also a property: path, uploadURL, tipo, pagina, debug,
// alt, pixelRatio): the five start-up properties (path, upload-url, tipo,
// pagina, debug), delivered once the element is first laid out, or before its
// first sizing with properties-first; a later path shows that picture. width
// and height in CSS pixels; pixel-ratio, control pixels per CSS pixel (by
// default the screen's devicePixelRatio, followed as it changes); alt, the
// picture's accessible name.
// Methods (each returns a Promise; a failure rejects with {number,
// description}): mostrarFoto(path) (once the picture is shown, for an address
// once it is downloaded and shown), rotate(name), getFile(), upload() and
// uploadAsShown() (with the reply's {status, contentType, bytes}),
// addFile(name, blob) -> the path under /files/ that names it.
// element.ready: the module started and the properties delivered;
// element.loaded: the start-up picture shown, replaced by each mostrarFoto.
// Events (bubbling, composed): lienzo-load {path, naturalWidth,
// naturalHeight}, lienzo-transform {name, width, height}, lienzo-upload
// {status, contentType, bytes}, lienzo-failure {number, description, source}
// for a failure no call receives (also when an awaiting call rejects with it),
// lienzo-progress {direction, bytes, total} during transfers.
// element.onmessagebox = (title, text, style) => Promise shows the control's
// message boxes the page's own way; by default they are a modal dialog.
// Removing the element releases its control (a transfer under way stops, open
// boxes are answered OK); putting it back starts a new one from the attributes.
(function () {
  "use strict";
  if (customElements.get("lienzo-control")) return;

  // Where lienzo.js and lienzo.wasm are: beside this script. The ES module
  // the build makes from this file bundles lienzo.js in and names lienzo.wasm
  // beside itself (lienzoWasmURL, written as bundlers look for it, so they
  // copy it).
  function moduleBase() {
    return new URL(".", document.currentScript ? document.currentScript.src : location.href);
  }
  const base = moduleBase();
  const bundled = typeof lienzoWasmURL === "object";
  const beside = (name) => new URL(name, base).href;
  // The module an element runs: its script (the factory's global), its
  // WebAssembly, its workers' script; fetched and compiled once per page.
  const PLAIN = {
    script: beside("lienzo.js"),
    wasm: bundled ? lienzoWasmURL.href : beside("lienzo.wasm"),
    factory: () => LienzoModule,
    threads: 1,
  };
  // A page that is cross-origin isolated may share memory with workers: there
  // the threaded module decodes a large picture on several cores (its decode
  // pool's threads are Web Workers, started with each element's module, at
  // most 7 beside the page's thread, and twice that for the whole page).
  // Everywhere else the plain one (and on a machine of one core), so no page
  // has to send COOP and COEP for the element. A threaded module that cannot
  // start (its files not beside the element, or a server that sends the page
  // COEP but not the workers' script) leaves the page to the plain one.
  const MAX_THREADS = 8;
  const cores = navigator.hardwareConcurrency || 1;
  let chosen =
    self.crossOriginIsolated === true && typeof SharedArrayBuffer === "function" && cores > 1
      ? {
          script: bundled ? lienzoThreadsURL.href : beside("lienzo-threads.js"),
          wasm: bundled ? lienzoThreadsWasmURL.href : beside("lienzo-threads.wasm"),
          worker: bundled ? lienzoThreadsWorkerURL.href : beside("lienzo-threads.worker.js"),
          factory: () => self.LienzoThreadsModule,
          threads: Math.min(MAX_THREADS, cores),
        }
      : PLAIN;
  // The page's workers, shared out among its elements: the first ones get a
  // full share, later ones what is left (one at least), and a removed
  // element gives its share back.
  let workersLeft = chosen === PLAIN ? 0 : 2 * (chosen.threads - 1);
  const PROPERTIES = [
    ["path", "path"],
    ["upload-url", "uploadURL"],
    ["tipo", "tipo"],
    ["pagina", "pagina"],
    ["debug", "debug"],
  ];
  // Attribute -> property of the element (reflected both ways).
  const REFLECTED = {
    path: "path",
    "upload-url": "uploadURL",
    tipo: "tipo",
    pagina: "pagina",
    debug: "debug",
    alt: "alt",
    "pixel-ratio": "pixelRatio",
    "upload-credentials": "uploadCredentials",
  };
  const STYLE_CRITICAL = 16;
  // Zero-delay tasks: a message to ourselves runs as the next task of the
  // page's loop, after its input and timers, with no clamping.
  const taskChannel = new MessageChannel();
  const tasks = [];
  taskChannel.port1.onmessage = () => {
    const task = tasks.shift();
    if (task) task();
  };
  function nextTask(task) {
    tasks.push(task);
    taskChannel.port2.postMessage(0);
  }
  const FOLDER = "/lienzo";
  const FILES = "/files";
  const BUTTONS = { 0: 1, 1: 4, 2: 2 }; // DOM button -> the control's button value
  const LONG_PRESS_MS = 500;
  const LONG_PRESS_SLOP = 10; // CSS pixels a finger may wander during a long press
  // "Error in loading DLL": the module is there but cannot run.
  const ERR_LOAD_MODULE = 48;
  const ERR_FILE_NOT_FOUND = 53;
  const ERR_PATH_ACCESS = 75;
  // "Client Site not available": the element left the page and released its control.
  const ERR_NO_SITE = 398;

  function deferred() {
    const d = {};
    d.promise = new Promise((resolve, reject) => {
      d.resolve = resolve;
      d.reject = reject;
    });
    // A page that never looks at it must not see an unhandled rejection.
    d.promise.catch(() => {});
    return d;
  }

  // --- the module, shared by every element of the page --------------------

  function loadModuleScript(variant) {
    if (!variant.loadedScript) {
      variant.loadedScript = new Promise((resolve, reject) => {
        if (variant === PLAIN && typeof LienzoModule === "function") return resolve();
        const script = document.createElement("script");
        script.src = variant.script;
        script.onload = () => resolve();
        script.onerror = () =>
          reject({
            number: ERR_FILE_NOT_FOUND,
            description:
              "File not found: " +
              variant.script.split("/").pop() +
              " could not be loaded from " +
              script.src,
          });
        document.head.appendChild(script);
      });
    }
    return variant.loadedScript;
  }

  // A module's WebAssembly, fetched and compiled (53 when it cannot be
  // fetched, 48 when it is not WebAssembly, each naming its address).
  async function compileFrom(url, file) {
    let response;
    try {
      response = await fetch(url, { credentials: "same-origin" });
    } catch (e) {
      throw {
        number: ERR_FILE_NOT_FOUND,
        description:
          "File not found: " +
          file +
          " could not be fetched from " +
          url +
          " (" +
          String((e && e.message) || e) +
          ")",
      };
    }
    if (!response.ok) {
      throw {
        number: ERR_FILE_NOT_FOUND,
        description:
          "File not found: " +
          url +
          " answered " +
          (response.status + " " + response.statusText).trim(),
      };
    }
    try {
      const type = response.headers.get("Content-Type") || "";
      if (WebAssembly.compileStreaming && type.split(";")[0].trim() === "application/wasm") {
        return await WebAssembly.compileStreaming(response);
      }
      return await WebAssembly.compile(await response.arrayBuffer());
    } catch (e) {
      throw {
        number: ERR_LOAD_MODULE,
        description:
          "Error in loading DLL: " +
          url +
          " could not be compiled as WebAssembly (" +
          String((e && e.message) || e) +
          ")",
      };
    }
  }

  // A module's WebAssembly is fetched and compiled once per page; each
  // element instantiates it anew (each control has its own memory and folder).
  function compiledModule(variant) {
    if (!variant.compiled)
      variant.compiled = compileFrom(variant.wasm, variant.wasm.split("/").pop());
    return variant.compiled;
  }

  // The decoders of the formats most pages never show (AVIF, HEIC, JPEG XL)
  // are modules of their own, lienzo-NAME.mjs and lienzo-NAME.wasm beside
  // lienzo.wasm, fetched the first time a picture needs one. One instance per
  // page serves every element: a decode runs to its end without yielding. A
  // failure is not kept, so a later picture tries again.
  const codecs = new Map();
  function codecURL(name, kind) {
    const named = typeof lienzoCodecURLs === "object" && lienzoCodecURLs[name];
    if (named) return named[kind].href;
    return new URL("lienzo-" + name + (kind === "glue" ? ".mjs" : ".wasm"), PLAIN.wasm).href;
  }
  function codecModule(name) {
    let instance = codecs.get(name);
    if (instance) return instance;
    instance = (async () => {
      if (!/^[a-z0-9]+$/.test(name)) {
        throw { number: ERR_LOAD_MODULE, description: "Error in loading DLL: no codec " + name };
      }
      const wasmAt = codecURL(name, "wasm");
      const glueAt = codecURL(name, "glue");
      const wasm = await compileFrom(wasmAt, "lienzo-" + name + ".wasm");
      let start;
      try {
        start = (await import(glueAt)).default;
      } catch (e) {
        throw {
          number: ERR_FILE_NOT_FOUND,
          description:
            "File not found: lienzo-" +
            name +
            ".mjs could not be loaded from " +
            glueAt +
            " (" +
            String((e && e.message) || e) +
            ")",
        };
      }
      const wouldNotStart = (e) =>
        asFailure(e, "Error in loading DLL: " + wasmAt + " would not start");
      let refused = null;
      const failed = new Promise((_, reject) => (refused = reject));
      try {
        return await Promise.race([
          start({
            instantiateWasm(imports, receive) {
              WebAssembly.instantiate(wasm, imports).then(
                (started) => receive(started, wasm),
                (e) => refused(wouldNotStart(e)),
              );
              return {};
            },
            print: (text) => console.log(text),
            printErr: (text) => console.warn(text),
          }),
          failed,
        ]);
      } catch (e) {
        throw wouldNotStart(e);
      }
    })();
    codecs.set(name, instance);
    instance.catch(() => {
      if (codecs.get(name) === instance) codecs.delete(name);
    });
    return instance;
  }
  // An instance that trapped may hold anything: the next picture starts anew.
  function codecLost(name, module) {
    const kept = codecs.get(name);
    if (kept) {
      kept.then(
        (m) => m === module && codecs.get(name) === kept && codecs.delete(name),
        () => {},
      );
    }
  }

  function asFailure(f, fallback) {
    if (f && typeof f.number === "number")
      return { number: f.number, description: String(f.description) };
    return {
      number: ERR_LOAD_MODULE,
      description: fallback + " (" + String((f && f.message) || f) + ")",
    };
  }

  // The picture's own upright size, as an <img> of the same file names it,
  // read from the file's header (no pixel is decoded, so a giant costs
  // nothing, and no image request is made that a page's policy could
  // refuse): JPEG (with its EXIF orientation), PNG, GIF, WebP, BMP, AVIF and
  // HEIC (with their container's rotation, else their EXIF orientation) and
  // JPEG XL (with its orientation); 0 x 0 for anything else.
  function naturalSize(bytes) {
    const none = { naturalWidth: 0, naturalHeight: 0 };
    const size = (w, h) => ({ naturalWidth: w, naturalHeight: h });
    const d = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const n = bytes.length;
    const ascii = (at, text) =>
      at + text.length <= n && Array.from(text).every((c, i) => bytes[at + i] === c.charCodeAt(0));
    try {
      if (n >= 24 && ascii(1, "PNG") && ascii(12, "IHDR"))
        return size(d.getUint32(16), d.getUint32(20));
      if (n >= 10 && (ascii(0, "GIF87a") || ascii(0, "GIF89a")))
        return size(d.getUint16(6, true), d.getUint16(8, true));
      if (n >= 26 && ascii(0, "BM")) {
        // The OS/2 header (12 bytes) keeps 16-bit sides; the others 32-bit.
        if (d.getUint32(14, true) === 12)
          return size(d.getUint16(18, true), Math.abs(d.getInt16(20, true)));
        return size(d.getInt32(18, true), Math.abs(d.getInt32(22, true)));
      }
      if (n >= 30 && ascii(0, "RIFF") && ascii(8, "WEBP")) {
        if (ascii(12, "VP8X"))
          return size(
            1 + (d.getUint32(24, true) & 0xffffff),
            1 + (d.getUint32(27, true) & 0xffffff),
          );
        if (ascii(12, "VP8L")) {
          const bits = d.getUint32(21, true);
          return size(1 + (bits & 0x3fff), 1 + ((bits >> 14) & 0x3fff));
        }
        if (ascii(12, "VP8 "))
          return size(d.getUint16(26, true) & 0x3fff, d.getUint16(28, true) & 0x3fff);
        return none;
      }
      if (n >= 4 && bytes[0] === 0xff && bytes[1] === 0xd8) return jpegSize(d);
      if (n >= 2 && bytes[0] === 0xff && bytes[1] === 0x0a) return jxlSize(d, 0);
      if (n >= 12 && d.getUint32(0) === 12 && ascii(4, "JXL ")) return jxlSize(d, 12);
      if (n >= 12 && ascii(4, "ftyp")) return heifSize(d);
    } catch (e) {
      // A header cut short: no size.
    }
    return none;
  }

  // The natural size of the file at `path` of the module's file system,
  // from its first bytes: a photograph's header is all its size needs, and
  // copying the whole file out of the module for it costs a large one's
  // decode a tenth again. Only a file whose size comes later than that
  // (a JPEG's frame or a container's size behind huge metadata) has the rest
  // read.
  const HEADER_BYTES = 256 << 10;
  function storedNaturalSize(fs, path) {
    const stream = fs.open(path, "r");
    try {
      const length = fs.stat(path).size;
      const head = new Uint8Array(Math.min(length, HEADER_BYTES));
      const read = fs.read(stream, head, 0, head.length, 0);
      const size = naturalSize(head.subarray(0, read));
      if (size.naturalWidth || read >= length) return size;
      const all = new Uint8Array(length);
      return naturalSize(all.subarray(0, fs.read(stream, all, 0, length, 0)));
    } finally {
      fs.close(stream);
    }
  }

  function jpegSize(d) {
    let orientation = 1;
    for (let at = 2; at + 4 <= d.byteLength;) {
      if (d.getUint8(at) !== 0xff) break;
      const marker = d.getUint8(at + 1);
      if (marker === 0xff) {
        at++;
        continue;
      }
      const length = d.getUint16(at + 2);
      if (marker === 0xe1 && length >= 16 && d.getUint32(at + 4) === 0x45786966) {
        orientation = exifOrientation(d, at + 10) || orientation;
      }
      const frame = marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker);
      if (frame) {
        const h = d.getUint16(at + 5);
        const w = d.getUint16(at + 7);
        // Orientations 5 to 8 turn the picture across its diagonal.
        return orientation >= 5 && orientation <= 8
          ? { naturalWidth: h, naturalHeight: w }
          : { naturalWidth: w, naturalHeight: h };
      }
      at += 2 + length;
    }
    return { naturalWidth: 0, naturalHeight: 0 };
  }

  // The boxes of an ISO base media file (HEIF's, JPEG XL's container) in
  // [start, end): their types, where their bodies begin, their ends.
  function children(d, start, end) {
    const boxes = [];
    for (let at = start; at + 8 <= end;) {
      let size = d.getUint32(at);
      let body = at + 8;
      if (size === 1) {
        size = Number(d.getBigUint64(at + 8));
        body += 8;
      } else if (size === 0) {
        size = end - at;
      }
      if (size < body - at || at + size > end) break;
      boxes.push({ type: String.fromCharCode(...bytesAt(d, at + 4, 4)), body, end: at + size });
      at += size;
    }
    return boxes;
  }

  function find(boxes, name) {
    return boxes.find((b) => b.type === name);
  }

  // A HEIF file's (AVIF's, HEIC's) upright size: the spatial extent ('ispe')
  // of its primary item, the sides exchanged when the item's rotation
  // ('irot') is a quarter or three quarters, or, in a file with no rotation
  // or mirror at all, when the primary item's Exif block turns it across
  // its diagonal, as the loader turns it.
  function heifSize(d) {
    const none = { naturalWidth: 0, naturalHeight: 0 };
    const meta = find(children(d, 0, d.byteLength), "meta");
    if (!meta) return none;
    const inMeta = children(d, meta.body + 4, meta.end);
    const pitm = find(inMeta, "pitm");
    const iprp = find(inMeta, "iprp");
    if (!pitm || !iprp) return none;
    const primary =
      d.getUint8(pitm.body) === 0 ? d.getUint16(pitm.body + 4) : d.getUint32(pitm.body + 4);
    const inIprp = children(d, iprp.body, iprp.end);
    const ipco = find(inIprp, "ipco");
    if (!ipco) return none;
    const properties = children(d, ipco.body, ipco.end);
    let width = 0;
    let height = 0;
    let turns = 0;
    for (const ipma of inIprp.filter((b) => b.type === "ipma")) {
      const wide = d.getUint8(ipma.body) >= 1;
      const longIndex = (d.getUint8(ipma.body + 3) & 1) === 1;
      let at = ipma.body + 4;
      const count = d.getUint32(at);
      at += 4;
      for (let i = 0; i < count; i++) {
        const item = wide ? d.getUint32(at) : d.getUint16(at);
        at += wide ? 4 : 2;
        const associations = d.getUint8(at++);
        for (let j = 0; j < associations; j++) {
          const index = longIndex ? d.getUint16(at) & 0x7fff : d.getUint8(at) & 0x7f;
          at += longIndex ? 2 : 1;
          const p = item === primary && index >= 1 ? properties[index - 1] : null;
          if (p && p.type === "ispe" && !width) {
            width = d.getUint32(p.body + 4);
            height = d.getUint32(p.body + 8);
          }
          if (p && p.type === "irot") turns = d.getUint8(p.body) & 3;
        }
      }
    }
    if (!width || !height) return none;
    if (!properties.some((p) => p.type === "irot" || p.type === "imir")) {
      const exif = exifItem(d, inMeta, primary);
      if (exif && exifOrientation(d, exif) >= 5) turns = 1;
    }
    return turns % 2 === 1
      ? { naturalWidth: height, naturalHeight: width }
      : { naturalWidth: width, naturalHeight: height };
  }

  // Where the TIFF structure of the primary item's first Exif block starts
  // (its item described by 'cdsc' as about the primary one, located by
  // 'iloc' in the file or in 'idat'), or 0.
  function exifItem(d, inMeta, primary) {
    const iinf = find(inMeta, "iinf");
    const iref = find(inMeta, "iref");
    const iloc = find(inMeta, "iloc");
    if (!iinf || !iref || !iloc) return 0;
    const about = new Set();
    const wideRefs = d.getUint8(iref.body) >= 1;
    const id = (at, wide) => (wide ? d.getUint32(at) : d.getUint16(at));
    for (const ref of children(d, iref.body + 4, iref.end)) {
      if (ref.type !== "cdsc") continue;
      const step = wideRefs ? 4 : 2;
      const from = id(ref.body, wideRefs);
      const count = d.getUint16(ref.body + step);
      for (let i = 0; i < count; i++) {
        if (id(ref.body + step + 2 + i * step, wideRefs) === primary) about.add(from);
      }
    }
    let exif = -1;
    const entries = d.getUint8(iinf.body) === 0 ? 2 : 4;
    for (const infe of children(d, iinf.body + 4 + entries, iinf.end)) {
      const version = d.getUint8(infe.body);
      if (infe.type !== "infe" || version < 2) continue;
      const item = id(infe.body + 4, version >= 3);
      const kind = infe.body + 4 + (version >= 3 ? 4 : 2) + 2;
      if (about.has(item) && String.fromCharCode(...bytesAt(d, kind, 4)) === "Exif") {
        exif = item;
        break;
      }
    }
    if (exif < 0) return 0;
    // Its first extent.
    const version = d.getUint8(iloc.body);
    const sizes = d.getUint16(iloc.body + 4);
    const [offsetSize, lengthSize, baseSize] = [sizes >> 12, (sizes >> 8) & 15, (sizes >> 4) & 15];
    const indexSize = version === 1 || version === 2 ? sizes & 15 : 0;
    const sized = (at, size) =>
      size === 8 ? Number(d.getBigUint64(at)) : size === 4 ? d.getUint32(at) : 0;
    let at = iloc.body + 6;
    const count = version < 2 ? d.getUint16(at) : d.getUint32(at);
    at += version < 2 ? 2 : 4;
    for (let i = 0; i < count; i++) {
      const item = id(at, version >= 2);
      at += version >= 2 ? 4 : 2;
      let method = 0;
      if (version === 1 || version === 2) {
        method = d.getUint16(at) & 15;
        at += 2;
      }
      const base = sized(at + 2, baseSize);
      at += 2 + baseSize;
      const extents = d.getUint16(at);
      at += 2;
      const first = at + indexSize;
      at += extents * (indexSize + offsetSize + lengthSize);
      if (item !== exif || extents < 1 || method > 1) continue;
      let start = base + sized(first, offsetSize);
      if (method === 1) {
        const idat = find(inMeta, "idat");
        if (!idat) return 0;
        start += idat.body;
      }
      // The TIFF header starts within the block's first bytes, however its
      // writer framed it.
      for (let t = start; t <= start + 16 && t + 8 <= d.byteLength; t++) {
        const head = String.fromCharCode(...bytesAt(d, t, 4));
        if (head === "II*\0" || head === "MM\0*") return t;
      }
      return 0;
    }
    return 0;
  }

  function bytesAt(d, at, count) {
    return Array.from({ length: count }, (_, i) => d.getUint8(at + i));
  }

  // A JPEG XL's upright size from the codestream's first bytes (`at` is
  // where the file or the container's first box starts): its size header,
  // the sides exchanged when its orientation (in the image metadata that
  // follows) turns it across its diagonal. In the container the codestream
  // is the first 'jxlc' box, or the first 'jxlp' box after its counter.
  function jxlSize(d, at) {
    const none = { naturalWidth: 0, naturalHeight: 0 };
    let start = 0;
    if (at > 0) {
      const box = children(d, at, d.byteLength).find((b) => b.type === "jxlc" || b.type === "jxlp");
      if (!box) return none;
      start = box.type === "jxlp" ? box.body + 4 : box.body;
    }
    if (d.getUint8(start) !== 0xff || d.getUint8(start + 1) !== 0x0a) return none;
    // Fields of the given widths, least significant bit first.
    let bit = (start + 2) * 8;
    const u = (count) => {
      let v = 0;
      for (let i = 0; i < count; i++, bit++) v |= ((d.getUint8(bit >> 3) >> (bit & 7)) & 1) << i;
      return v;
    };
    const small = u(1) === 1;
    const side = () => (small ? (u(5) + 1) * 8 : u([9, 13, 18, 30][u(2)]) + 1);
    const height = side();
    const ratio = u(3);
    const ratios = [null, [1, 1], [12, 10], [4, 3], [3, 2], [16, 9], [5, 4], [2, 1]];
    const width = ratio ? Math.floor((height * ratios[ratio][0]) / ratios[ratio][1]) : side();
    // Not all default, then extra fields, then the orientation (1 to 8).
    const orientation = u(1) === 0 && u(1) === 1 ? 1 + u(3) : 1;
    return orientation >= 5
      ? { naturalWidth: height, naturalHeight: width }
      : { naturalWidth: width, naturalHeight: height };
  }

  // The orientation (tag 0x0112 of the first directory) of the TIFF
  // structure at `tiff`, or 0.
  function exifOrientation(d, tiff) {
    const little = d.getUint16(tiff) === 0x4949;
    const ifd = tiff + d.getUint32(tiff + 4, little);
    const count = d.getUint16(ifd, little);
    for (let i = 0; i < count; i++) {
      const entry = ifd + 2 + i * 12;
      if (d.getUint16(entry, little) === 0x0112) return d.getUint16(entry + 8, little);
    }
    return 0;
  }

  const CSS = `
    :host { display: inline-block; position: relative; width: 333px; height: 255px;
            background: #c0c0c0; overflow: visible; vertical-align: top; outline: none;
            -webkit-touch-callout: none; -webkit-user-select: none; user-select: none;
            touch-action: manipulation; }
    :host(:focus-visible) { box-shadow: 0 0 0 2px #1a73e8; }
    canvas { position: absolute; left: 0; top: 0; display: block; }
    .menu { position: absolute; z-index: 10; min-width: 9em; padding: 2px 0; margin: 0;
            background: #f0f0f0; border: 1px solid #888; box-shadow: 2px 2px 4px rgba(0,0,0,.35);
            font: 13px system-ui, sans-serif; list-style: none; color: #000; }
    .menu [role=menuitem] { padding: 3px 18px; cursor: default; white-space: nowrap; }
    .menu.touch [role=menuitem] { padding: 14px 22px; font-size: 15px; }
    @media (pointer: coarse) { .menu [role=menuitem] { padding: 14px 22px; font-size: 15px; } }
    .menu [role=menuitem]:focus, .menu [role=menuitem]:hover { background: #0a64d6; color: #fff;
            outline: none; }
    .menu [aria-disabled=true] { color: #595959; }
    dialog { padding: 0; border: 1px solid #666; min-width: 16em; max-width: 32em;
             font: 13px system-ui, sans-serif; color: #000; background: #f0f0f0; }
    dialog::backdrop { background: rgba(0,0,0,.15); }
    dialog h1 { margin: 0; padding: 4px 8px; font-size: 13px; font-weight: normal;
                background: #0a246a; color: #fff; }
    dialog .body { display: flex; gap: 12px; align-items: flex-start; padding: 14px 14px 6px; }
    dialog .icon { flex: none; width: 32px; height: 32px; border-radius: 50%; color: #fff;
                   font: bold 22px/32px serif; text-align: center; }
    dialog .icon.info { background: #1c5fd0; }
    dialog .icon.critical { background: #d01c1c; font-family: sans-serif; }
    dialog .text { white-space: pre-wrap; overflow-wrap: anywhere; padding-top: 6px; }
    dialog .buttons { text-align: center; padding: 8px 8px 12px; }
    dialog button { min-width: 6em; min-height: 2em; }
  `;

  // One constructed sheet for every element: a page whose Content-Security-Policy
  // refuses inline <style> still allows it.
  let sheet = null;
  function styleSheet() {
    if (!sheet) {
      sheet = new CSSStyleSheet();
      sheet.replaceSync(CSS);
    }
    return sheet;
  }

  class LienzoControl extends HTMLElement {
    static get observedAttributes() {
      return ["width", "height", "path", "pixel-ratio", "alt"];
    }

    constructor() {
      super();
      this.onmessagebox = null;
      // Request headers every upload adds ({name: value}, a CSRF token).
      this.uploadHeaders = null;
      this._root = this.attachShadow({ mode: "open" });
      this._root.adoptedStyleSheets = [styleSheet()];
      this._root.innerHTML = `<canvas part="picture"></canvas>`;
      this._canvas = this._root.querySelector("canvas");
      this._context = this._canvas.getContext("2d");
      this._calls = new Map();
      this._nextCall = 1;
      this._answers = new Map();
      this._open = new Map(); // token -> how to close what it opened
      this._nextToken = 1;
      this._waker = null;
      this._running = false;
      this._needPump = false;
      this._sequence = Promise.resolve();
      this._module = null;
      this._booting = false;
      this._failure = null;
      this._released = false;
      this._workers = 0; // this element's share of the page's workers
      this._releasing = false;
      this._observer = null;
      this._ratioWatch = null;
      this._press = null;
      this._menuByTouch = false;
      this._fresh();
      this._wireInput();
    }

    // What a start of the module fills in; a released element starts again.
    _fresh() {
      this._started = deferred();
      this._ready = deferred();
      this._loaded = deferred();
      this._loadedPromise = this._loaded.promise;
      this._laidOut = false;
      this._delivered = false;
      this._size = null; // the control's inner size as the module knows it
      this._pointer = { x: 0, y: 0 };
    }

    get ready() {
      return this._ready.promise;
    }
    get loaded() {
      return this._loadedPromise;
    }

    connectedCallback() {
      if (!this.hasAttribute("tabindex")) this.tabIndex = 0;
      this._applySizeAttributes();
      this._applyAlt();
      this._releasing = false;
      if (!this._module && !this._booting && !this._failure) {
        this._booting = true;
        this._boot();
      }
      if (!this._observer) {
        this._observer = new ResizeObserver(() => this._layout());
        this._observer.observe(this);
      }
      this._watchRatio();
    }

    disconnectedCallback() {
      // A move within the page disconnects and connects at once: only an
      // element still out of the page once this script is done is released.
      queueMicrotask(() => {
        if (!this.isConnected) this._detach();
      });
    }

    attributeChangedCallback(name, old, value) {
      if (name === "width" || name === "height") this._applySizeAttributes();
      else if (name === "pixel-ratio") this._layout();
      else if (name === "alt") this._applyAlt();
      else if (name === "path" && this._delivered && old !== value) {
        // As <img src>: a new path shows its picture; nobody awaits this call.
        this.mostrarFoto(value === null ? "" : value).catch((f) =>
          this._fail(f.number, f.description, "path"),
        );
      }
    }

    // --- published methods ------------------------------------------------
    mostrarFoto(path) {
      const shown = this._call("mostrarFoto", [String(path)]);
      shown.catch(() => {});
      this._loadedPromise = shown;
      return shown;
    }
    rotate(name) {
      return this._call("rotate", [String(name)]);
    }
    getFile() {
      return this._call("getFile", []).then((v) => (v === undefined ? "" : v));
    }
    upload() {
      return this._call("upload", []);
    }
    uploadAsShown() {
      return this._call("uploadAsShown", []);
    }

    // Stores a file under /files/ in the module. Its stored name never holds
    // "ttp", so the control always reads the path as the file it is: "%"
    // becomes "%25" and the "p" of each "ttp" "%70" (http.jpg is stored as
    // htt%70.jpg).
    async addFile(name, blob) {
      const text = String(name);
      const leaf = text.split(/[\\/]/).pop();
      if (!leaf || leaf === "." || leaf === ".." || leaf.includes("\0")) {
        throw {
          number: ERR_PATH_ACCESS,
          description: "Path/File access error: " + JSON.stringify(text) + " is no file name",
        };
      }
      const stored = leaf.replace(/%/g, "%25").replace(/ttp/g, "tt%70");
      const bytes = new Uint8Array(await blob.arrayBuffer());
      const module = await this._whenStarted();
      const path = FILES + "/" + stored;
      try {
        module.FS.writeFile(path, bytes);
      } catch (e) {
        throw {
          number: ERR_PATH_ACCESS,
          description: "Path/File access error: " + path + " could not be stored (" + e + ")",
        };
      }
      return path;
    }

    // --- reflected attributes ---------------------------------------------
    _applyAlt() {
      if (this.hasAttribute("alt")) {
        this._canvas.setAttribute("role", "img");
        this._canvas.setAttribute("aria-label", this.getAttribute("alt"));
      } else {
        this._canvas.removeAttribute("role");
        this._canvas.removeAttribute("aria-label");
      }
    }

    _applySizeAttributes() {
      for (const side of ["width", "height"]) {
        const value = this.getAttribute(side);
        if (value !== null && /^\s*\d+(\.\d+)?\s*$/.test(value))
          this.style[side] = parseFloat(value) + "px";
      }
    }

    // --- the module -------------------------------------------------------
    async _boot() {
      try {
        let module = null;
        while (!module) {
          const variant = chosen;
          try {
            module = await this._startModule(variant);
          } catch (f) {
            if (variant === PLAIN) throw f;
            console.warn("lienzo-control: " + f.description + "; the plain module serves the page");
            if (chosen === variant) chosen = PLAIN;
          }
        }
        this._module = module;
        this._booting = false;
        this._started.resolve(module);
        if (!this.isConnected) {
          this._detach();
          return;
        }
        if (this.hasAttribute("properties-first")) this._deliverProperties();
        this._layout();
      } catch (f) {
        this._booting = false;
        const failure = asFailure(f, "Error in loading DLL: " + chosen.wasm + " would not start");
        this._failure = failure;
        for (const d of [this._started, this._ready, this._loaded]) d.reject(failure);
        this._fail(failure.number, failure.description, "lienzo-control");
      }
    }

    // A new instance of `variant` with a control in it, on its share of the
    // page's workers.
    async _startModule(variant) {
      const workers = variant === PLAIN ? 0 : Math.min(workersLeft, variant.threads - 1);
      workersLeft -= workers;
      try {
        // A threaded module never has none: with no worker to load, it would
        // never start.
        const threads = variant === PLAIN ? 1 : Math.max(2, workers + 1);
        const module = await this._instantiate(variant, threads);
        this._workers = workers;
        return module;
      } catch (e) {
        workersLeft += workers;
        throw e;
      }
    }

    async _instantiate(variant, threads) {
      const element = this;
      await loadModuleScript(variant);
      const wasm = await compiledModule(variant);
      let refused = null;
      const failed = new Promise((_, reject) => (refused = reject));
      const wouldNotStart = "Error in loading DLL: " + variant.wasm + " would not start";
      // The factory fills in this object and resolves with it.
      const options = {
        locateFile: (file) =>
          file.endsWith(".wasm")
            ? variant.wasm
            : file.endsWith(".worker.js")
              ? variant.worker
              : new URL(file, base).href,
        // The threaded module's workers load the module's script again, and
        // are there from the start: a decode cannot wait for one to load.
        mainScriptUrlOrBlob: variant.script,
        lienzoWorkers: threads - 1,
        instantiateWasm(imports, receive) {
          WebAssembly.instantiate(wasm, imports).then(
            (instance) => receive(instance, wasm),
            (e) => refused(asFailure(e, wouldNotStart)),
          );
          return {};
        },
        print: (text) => console.log(text),
        printErr: (text) => {
          if (/^worker sent an error!/.test(text)) {
            if (options.PThread) options.PThread.terminateAllThreads();
            refused({
              number: ERR_LOAD_MODULE,
              description: wouldNotStart + ": its workers (" + variant.worker + ") did not start",
            });
          } else if (!/^Blocking on the main thread/.test(text)) {
            // (The threaded module says so of every wait for its workers;
            // a decode waits for them by design, briefly.)
            console.warn(text);
          }
        },
        lienzoHost: this._hostInterface(),
        lienzoCodec: (name) => element._codecModule(name),
        lienzoCodecLost: codecLost,
        lienzoProgress: (direction, bytes, total) =>
          element._emit("lienzo-progress", { direction, bytes, total }),
        lienzoUploadOptions: () => ({
          headers: element.uploadHeaders,
          credentials: element.getAttribute("upload-credentials"),
        }),
      };
      const module = await Promise.race([variant.factory()(options), failed]);
      module.FS.mkdir(FOLDER);
      module.FS.mkdir(FILES);
      const number = module.ccall(
        "lienzo_start",
        "number",
        ["string", "number"],
        [FOLDER, threads],
      );
      if (number) throw { number, description: "The control could not be created" };
      return module;
    }

    _whenStarted() {
      if (this._failure) return Promise.reject(this._failure);
      if (this._module) return Promise.resolve(this._module);
      if (this._released && !this.isConnected) return Promise.reject(this._removed());
      return this._started.promise;
    }

    _removed() {
      return {
        number: ERR_NO_SITE,
        description:
          "Client Site not available: the element was removed from the page, and its control with it",
      };
    }

    _ratio() {
      const given = parseFloat(this.getAttribute("pixel-ratio"));
      return given > 0 ? given : window.devicePixelRatio || 1;
    }

    // The control's size is the element's CSS size in device pixels (or in
    // pixel-ratio's), so its canvas is as sharp as an <img> on any screen.
    _layout() {
      if (!this._module || !this.isConnected) return;
      const style = getComputedStyle(this);
      const ratio = this._ratio();
      const w = Math.max(0, Math.round((parseFloat(style.width) || 0) * ratio));
      const h = Math.max(0, Math.round((parseFloat(style.height) || 0) * ratio));
      const first = !this._laidOut;
      this._laidOut = true;
      if (!this._size || this._size.w !== w || this._size.h !== h) {
        this._size = { w, h };
        this._post("lienzo_post_resize", w, h);
      }
      if (this._canvas.width) this._placeCanvas(this._canvas.width, this._canvas.height);
      if (first && !this.hasAttribute("properties-first")) this._deliverProperties();
    }

    // A change of devicePixelRatio (zoom, another screen) resizes the control.
    _watchRatio() {
      this._unwatchRatio();
      const query = matchMedia("(resolution: " + (window.devicePixelRatio || 1) + "dppx)");
      const changed = () => {
        this._watchRatio();
        this._layout();
      };
      query.addEventListener("change", changed);
      this._ratioWatch = () => query.removeEventListener("change", changed);
    }

    _unwatchRatio() {
      if (this._ratioWatch) this._ratioWatch();
      this._ratioWatch = null;
    }

    // Calls one of the module's posting exports. They never suspend, so they
    // may run while the module waits inside a yield; ccall cannot be used
    // then (it would take the call for the suspended one), so strings go
    // through the heap by hand.
    _post(name, ...args) {
      const m = this._module;
      if (!m) return;
      const owned = [];
      const values = args.map((a) => {
        if (typeof a !== "string") return a;
        const size = m.lengthBytesUTF8(a) + 1;
        const at = m._malloc(size);
        m.stringToUTF8(a, at, size);
        owned.push(at);
        return at;
      });
      try {
        m["_" + name](...values);
      } finally {
        for (const at of owned) m._free(at);
      }
    }

    _deliverProperties() {
      this._delivered = true;
      for (const [attribute, key] of PROPERTIES) {
        if (!this.hasAttribute(attribute)) continue;
        let value = this.getAttribute(attribute);
        // The upload address is always an address: a relative one is
        // resolved as the page resolves its links.
        if (attribute === "upload-url" && value !== "") {
          try {
            value = new URL(value, document.baseURI).href;
          } catch (e) {
            // Not even a relative address: the control says so when it is used.
          }
        }
        this._post("lienzo_set_property", key, value);
      }
      const ready = this._register("ready", this._ready.resolve, this._ready.reject);
      const loaded = this._register("loaded", this._loaded.resolve, this._loaded.reject);
      this._post("lienzo_post_properties", ready, loaded);
    }

    _register(method, resolve, reject) {
      const id = this._nextCall++;
      this._calls.set(id, { method, resolve, reject });
      return id;
    }

    async _call(method, args) {
      await this._whenStarted();
      return new Promise((resolve, reject) => {
        const id = this._register(method, resolve, reject);
        this._post("lienzo_post_call", id, method, args.length ? args[0] : "", args.length ? 1 : 0);
      });
    }

    // Events and answers reach the page in the order the control gave them,
    // each after the one before (a picture's natural size is read first).
    _inOrder(step) {
      this._sequence = this._sequence.then(step).catch((e) => console.error("lienzo-control:", e));
    }

    _emit(type, detail) {
      this.dispatchEvent(new CustomEvent(type, { detail, bubbles: true, composed: true }));
    }

    _fail(number, description, source) {
      console.error("lienzo-control: " + number + " " + description + " (" + source + ")");
      this._emit("lienzo-failure", { number, description, source });
    }

    // What the module calls back; see page_bridge.h. Nothing thrown here may
    // reach the module: it would skip the control's own clean-up.
    _hostInterface() {
      const self = this;
      const guard = (fn, fallback) =>
        function (...args) {
          try {
            return fn(...args);
          } catch (e) {
            console.error("lienzo-control:", e);
            return typeof fallback === "function" ? fallback() : fallback;
          }
        };
      const answered = (value) => () => {
        const token = self._nextToken++;
        self._answers.set(token, value);
        return token;
      };
      return {
        schedule: guard(() => self._schedule()),
        wait: guard(
          (ms) =>
            new Promise((resolve) => {
              self._waker = resolve;
              const done = () => {
                if (self._waker === resolve) self._waker = null;
                resolve();
              };
              // A yield with nothing to wait for is one task of the page's
              // loop, not a timer, which the browser clamps to 4 ms.
              if (ms === 0) nextTask(done);
              else if (ms > 0) setTimeout(done, ms);
            }),
          () => Promise.resolve(),
        ),
        openBox: guard((text, title, style) => self._openBox(text, title, style), answered(1)),
        openMenu: guard((caption, items) => self._openMenu(caption, items), answered(-1)),
        answer: guard((token) => {
          const a = self._answers.get(token) || 0;
          if (a) self._answers.delete(token);
          return a;
        }, 1),
        paint: guard((rgba, width, height) => self._paint(rgba, width, height)),
        requestExtent: guard((width, height) => {
          self._size = { w: width, h: height };
          const ratio = self._ratio();
          self.style.width = width / ratio + "px";
          self.style.height = height / ratio + "px";
          return true;
        }, false),
        failure: guard((number, description, source) =>
          self._inOrder(() => self._fail(number, description, source)),
        ),
        callDone: guard((id, number, description, value) => {
          const call = self._calls.get(id);
          if (!call) return;
          self._calls.delete(id);
          self._inOrder(() => {
            if (number) call.reject({ number, description });
            else if (call.method === "upload" || call.method === "uploadAsShown")
              call.resolve(JSON.parse(value));
            else call.resolve(value);
          });
        }),
        shown: guard((path) => {
          // Read now: a later download may replace the file.
          let size = { naturalWidth: 0, naturalHeight: 0 };
          try {
            size = storedNaturalSize(self._module.FS, path);
          } catch (e) {
            // Gone already: no size.
          }
          self._inOrder(async () => self._emit("lienzo-load", { path, ...size }));
        }),
        transformed: guard((name, width, height) =>
          self._inOrder(() => self._emit("lienzo-transform", { name, width, height })),
        ),
        uploaded: guard((status, contentType, bytes) =>
          self._inOrder(() => self._emit("lienzo-upload", { status, contentType, bytes })),
        ),
      };
    }

    // Something was posted: wake the module where it waits, or deliver it
    // with an asynchronous call when the module is idle, as the next task (a
    // zero-delay timer waited about 4 ms in chromium, which every call of the
    // page paid).
    _schedule() {
      if (this._waker) {
        const wake = this._waker;
        this._waker = null;
        wake();
        return;
      }
      this._needPump = true;
      if (this._running || !this._module) return;
      this._running = true;
      nextTask(async () => {
        try {
          while (this._needPump && this._module) {
            this._needPump = false;
            await this._module.ccall("lienzo_pump", null, [], [], { async: true });
          }
        } catch (e) {
          console.error("lienzo-control:", e);
        } finally {
          this._running = false;
          if (this._releasing) this._releaseWhenIdle();
        }
      });
    }

    _answer(token, value) {
      if (!this._open.has(token)) return;
      this._open.delete(token);
      this._answers.set(token, value);
      this._schedule();
    }

    _placeCanvas(width, height) {
      const ratio = this._ratio();
      this._canvas.style.width = width / ratio + "px";
      this._canvas.style.height = height / ratio + "px";
    }

    _paint(rgba, width, height) {
      if (this._canvas.width !== width) this._canvas.width = width;
      if (this._canvas.height !== height) this._canvas.height = height;
      this._placeCanvas(width, height);
      if (width > 0 && height > 0) {
        this._context.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
      }
    }

    // --- leaving the page -------------------------------------------------
    _detach() {
      if (this._observer) this._observer.disconnect();
      this._observer = null;
      this._unwatchRatio();
      this._cancelPress();
      // What is open is answered (a box OK, a menu with no choice), so the
      // control unwinds; then its transfer stops, and once it is idle the
      // module instance goes.
      for (const close of Array.from(this._open.values())) close();
      if (!this._module) return;
      this._post("lienzo_post_cancel");
      this._releasing = true;
      this._schedule();
      this._releaseWhenIdle();
    }

    // A codec module the control waits for is open as a box is: an element
    // that leaves the page stops waiting (the picture fails as the element's
    // calls do once it is gone), so its control unwinds and goes even when
    // the module's fetch never ends. Other elements still wait for it.
    _codecModule(name) {
      if (this._releasing && !this.isConnected) return Promise.reject(this._removed());
      const token = this._nextToken++;
      let leave = null;
      const left = new Promise((_, reject) => (leave = reject));
      this._open.set(token, () => leave(this._removed()));
      return Promise.race([codecModule(name), left]).finally(() => this._open.delete(token));
    }

    _releaseWhenIdle() {
      if (!this._releasing || this.isConnected) {
        this._releasing = false;
        return;
      }
      if (this._running || this._needPump || !this._module) return;
      this._releasing = false;
      const module = this._module;
      this._module = null;
      this._released = true;
      try {
        module._lienzo_stop();
      } catch (e) {
        console.error("lienzo-control:", e);
      }
      // The threaded module's workers wait for decodes of this instance
      // alone: they go with it.
      if (module.PThread) module.PThread.terminateAllThreads();
      workersLeft += this._workers;
      this._workers = 0;
      const removed = this._removed();
      for (const call of this._calls.values()) call.reject(removed);
      this._calls.clear();
      this._answers.clear();
      this._fresh();
    }

    // --- message boxes ----------------------------------------------------
    _openBox(text, title, style) {
      const token = this._nextToken++;
      // A box for an element out of the page is answered at once, as OK.
      if (!this.isConnected) {
        this._answers.set(token, 1);
        return token;
      }
      const critical = (style & 0x70) === STYLE_CRITICAL;
      if (typeof this.onmessagebox === "function") {
        this._open.set(token, () => this._answer(token, 1));
        Promise.resolve()
          .then(() => this.onmessagebox(title, text, style))
          .catch((e) => console.error("lienzo-control: onmessagebox failed", e))
          .then(() => this._answer(token, 1));
        return token;
      }
      const dialog = document.createElement("dialog");
      dialog.setAttribute("aria-label", title);
      dialog.innerHTML =
        `<h1></h1><div class="body"><div class="icon" aria-hidden="true"></div>` +
        `<div class="text"></div></div><div class="buttons"><button>OK</button></div>`;
      dialog.querySelector("h1").textContent = title;
      const icon = dialog.querySelector(".icon");
      icon.className = "icon " + (critical ? "critical" : "info");
      icon.textContent = critical ? "\u2716" : "i";
      dialog.dataset.style = critical ? "critical" : "information";
      dialog.querySelector(".text").textContent = text.replace(/\r\n/g, "\n");
      const ok = dialog.querySelector("button");
      const previousFocus = this._focused();
      const close = () => {
        if (dialog.open) dialog.close();
        dialog.remove();
        if (previousFocus && previousFocus.isConnected && previousFocus.focus)
          previousFocus.focus();
        this._answer(token, 1);
      };
      this._open.set(token, close);
      ok.addEventListener("click", close);
      dialog.addEventListener("cancel", (e) => {
        e.preventDefault();
        close();
      });
      this._root.appendChild(dialog);
      dialog.showModal();
      ok.focus();
      return token;
    }

    // The element focused now, inside shadow roots too.
    _focused() {
      let at = document.activeElement;
      while (at && at.shadowRoot && at.shadowRoot.activeElement) at = at.shadowRoot.activeElement;
      return at;
    }

    // --- the context menu -------------------------------------------------
    _openMenu(caption, items) {
      const token = this._nextToken++;
      if (!this.isConnected) {
        this._answers.set(token, -1);
        return token;
      }
      const menu = document.createElement("ul");
      menu.className = this._menuByTouch ? "menu touch" : "menu";
      this._menuByTouch = false;
      menu.setAttribute("role", "menu");
      menu.setAttribute("aria-label", caption);
      const entries = items.map((item, i) => {
        const li = document.createElement("li");
        li.setAttribute("role", "menuitem");
        li.tabIndex = -1;
        li.textContent = item.caption;
        if (!item.enabled) li.setAttribute("aria-disabled", "true");
        li.addEventListener("click", (e) => {
          e.stopPropagation();
          if (item.enabled) done(i + 1);
        });
        li.addEventListener("pointerup", (e) => e.stopPropagation());
        menu.appendChild(li);
        return li;
      });
      const previousFocus = this._focused();
      let finished = false;
      const done = (answer) => {
        if (finished) return;
        finished = true;
        menu.remove();
        document.removeEventListener("pointerdown", outside, true);
        if (previousFocus && previousFocus.isConnected && previousFocus.focus)
          previousFocus.focus();
        this._answer(token, answer);
      };
      const outside = (e) => {
        if (!e.composedPath().includes(menu)) done(-1);
      };
      this._open.set(token, () => done(-1));
      menu.addEventListener("keydown", (e) => {
        const at = entries.indexOf(this._root.activeElement);
        const move = (step) => entries[(at + step + entries.length) % entries.length].focus();
        if (e.key === "ArrowDown") move(1);
        else if (e.key === "ArrowUp") move(-1);
        else if (e.key === "Home") entries[0].focus();
        else if (e.key === "End") entries[entries.length - 1].focus();
        else if (e.key === "Enter" || e.key === " ") {
          if (at >= 0 && items[at].enabled) done(at + 1);
        } else if (e.key === "Escape" || e.key === "Tab") done(-1);
        else return;
        e.preventDefault();
        e.stopPropagation();
      });
      menu.style.left = this._pointer.x + "px";
      menu.style.top = this._pointer.y + "px";
      this._root.appendChild(menu);
      document.addEventListener("pointerdown", outside, true);
      if (entries.length) entries[0].focus();
      return token;
    }

    // --- input ------------------------------------------------------------
    // A release at (x, y) CSS pixels of the canvas, in the control's pixels.
    _release(button, x, y, shift) {
      const box = this._canvas.getBoundingClientRect();
      const sx = box.width > 0 ? this._canvas.width / box.width : this._ratio();
      const sy = box.height > 0 ? this._canvas.height / box.height : this._ratio();
      this._pointer = { x, y };
      this._post("lienzo_post_mouse_up", button, x * sx, y * sy, shift);
    }

    _cancelPress() {
      if (this._press) clearTimeout(this._press.timer);
      this._press = null;
    }

    _wireInput() {
      this.addEventListener("contextmenu", (e) => e.preventDefault());
      // The mouse: a button's release, as the control knows it.
      this.addEventListener("mouseup", (e) => {
        if (!this._module || e.composedPath()[0] !== this._canvas) return;
        const button = BUTTONS[e.button];
        if (!button) return;
        const box = this._canvas.getBoundingClientRect();
        const shift = (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0);
        this._release(button, e.clientX - box.left, e.clientY - box.top, shift);
      });
      // A finger or a pen: a long press with little movement is the right
      // button's release at that place (the menu opens at the finger); a tap
      // is the left button's. The browser's own mouse events for them are
      // held back (the pointerdown's default), so none arrives twice.
      this.addEventListener("pointerdown", (e) => {
        if (e.pointerType === "mouse" || !this._module) return;
        if (e.composedPath()[0] !== this._canvas) return;
        e.preventDefault();
        this._cancelPress();
        const press = {
          id: e.pointerId,
          x: e.clientX,
          y: e.clientY,
          button: e.button,
          fired: false,
        };
        press.timer = setTimeout(() => {
          press.fired = true;
          const box = this._canvas.getBoundingClientRect();
          this._menuByTouch = true;
          this._release(2, press.x - box.left, press.y - box.top, 0);
        }, LONG_PRESS_MS);
        this._press = press;
      });
      this.addEventListener("pointermove", (e) => {
        const press = this._press;
        if (!press || press.id !== e.pointerId || press.fired) return;
        if (Math.hypot(e.clientX - press.x, e.clientY - press.y) > LONG_PRESS_SLOP)
          this._cancelPress();
      });
      this.addEventListener("pointerup", (e) => {
        const press = this._press;
        if (!press || press.id !== e.pointerId) return;
        this._cancelPress();
        if (press.fired) return;
        const button = BUTTONS[press.button];
        if (!button) return;
        const box = this._canvas.getBoundingClientRect();
        this._release(button, e.clientX - box.left, e.clientY - box.top, 0);
      });
      this.addEventListener("pointercancel", (e) => {
        if (this._press && this._press.id === e.pointerId) this._cancelPress();
      });
      // The keyboard's way to the context menu: the menu key or Shift+F10.
      this.addEventListener("keydown", (e) => {
        if (!this._module || e.composedPath()[0] !== this) return;
        if (e.key === "ContextMenu" || (e.key === "F10" && e.shiftKey)) {
          e.preventDefault();
          this._release(2, 8, 8, 0);
        }
      });
      this.addEventListener("dragover", (e) => e.preventDefault());
      this.addEventListener("drop", async (e) => {
        e.preventDefault();
        const files = e.dataTransfer ? Array.from(e.dataTransfer.files) : [];
        try {
          let first = null;
          for (const file of files) {
            const path = await this.addFile(file.name, file);
            if (first === null) first = path;
          }
          if (first !== null) await this.mostrarFoto(first);
        } catch (f) {
          this._fail(f.number, f.description, "drop");
        }
      });
    }
  }

  // Each reflected attribute is a property of the same value.
  for (const [attribute, property] of Object.entries(REFLECTED)) {
    Object.defineProperty(LienzoControl.prototype, property, {
      get() {
        return this.getAttribute(attribute) || "";
      },
      set(value) {
        this.setAttribute(attribute, String(value));
      },
      configurable: true,
      enumerable: true,
    });
  }

  customElements.define("lienzo-control", LienzoControl);
})();

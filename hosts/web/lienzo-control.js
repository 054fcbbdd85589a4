// <lienzo-control>: the Lienzo image control as a custom element.
//
//   <script src="lienzo-control.js"></script>   (lienzo.js, lienzo.wasm beside it)
//   <lienzo-control path="https://example.org/lake.jpg" upload-url="/upload"
//                   width="333" height="255"></lienzo-control>
//
// A path containing "ttp" is an address; any other names a file in the
// module's memory (/files/NAME, from addFile), so a picture beside the page
// is new URL("lake.jpg", location).
//
// Attributes: the five start-up properties (path, upload-url, tipo, pagina,
// debug), delivered once the element is first laid out, or before its first
// sizing with the attribute properties-first; width and height in CSS pixels.
// Methods (each returns a Promise; a failure rejects with {number,
// description}): mostrarFoto(path), rotate(name), getFile(), upload(),
// uploadAsShown(), addFile(name, blob) -> the path under /files/ that names it.
// Events: lienzo-failure {number, description, source} for a failure no call
// receives; lienzo-progress {direction, bytes, total} during transfers.
// element.onmessagebox = (title, text, style) => Promise shows the control's
// message boxes the page's own way; by default they are a modal dialog.
(function () {
  "use strict";
  if (customElements.get("lienzo-control")) return;

  // lienzo.js and lienzo.wasm sit beside this script. The ES module the build
  // makes from this file bundles lienzo.js in and names lienzo.wasm beside
  // itself (lienzoWasmURL, written as bundlers look for it, so they copy it).
  const base = new URL(".", document.currentScript ? document.currentScript.src : location.href);
  const wasmURL =
    typeof lienzoWasmURL === "object" ? lienzoWasmURL.href : new URL("lienzo.wasm", base).href;
  const PROPERTIES = [
    ["path", "path"],
    ["upload-url", "uploadURL"],
    ["tipo", "tipo"],
    ["pagina", "pagina"],
    ["debug", "debug"],
  ];
  const STYLE_CRITICAL = 16;
  const FOLDER = "/lienzo";
  const FILES = "/files";
  const BUTTONS = { 0: 1, 1: 4, 2: 2 }; // DOM button -> the control's button value

  let moduleScript = null;
  function loadModuleScript() {
    if (!moduleScript) {
      moduleScript = new Promise((resolve, reject) => {
        if (typeof LienzoModule === "function") return resolve();
        const script = document.createElement("script");
        script.src = new URL("lienzo.js", base).href;
        script.onload = () => resolve();
        script.onerror = () =>
          reject(new Error("lienzo.js could not be loaded from " + script.src));
        document.head.appendChild(script);
      });
    }
    return moduleScript;
  }

  const CSS = `
    :host { display: inline-block; position: relative; width: 333px; height: 255px;
            background: #c0c0c0; overflow: visible; vertical-align: top; outline: none; }
    :host(:focus-visible) { box-shadow: 0 0 0 2px #1a73e8; }
    canvas { position: absolute; left: 0; top: 0; display: block; }
    .menu { position: absolute; z-index: 10; min-width: 9em; padding: 2px 0; margin: 0;
            background: #f0f0f0; border: 1px solid #888; box-shadow: 2px 2px 4px rgba(0,0,0,.35);
            font: 13px system-ui, sans-serif; list-style: none; color: #000; }
    .menu [role=menuitem] { padding: 3px 18px; cursor: default; white-space: nowrap; }
    .menu [role=menuitem]:focus, .menu [role=menuitem]:hover { background: #0a64d6; color: #fff;
            outline: none; }
    .menu [aria-disabled=true] { color: #888; }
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
    dialog button { min-width: 6em; }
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
      return ["width", "height"];
    }

    constructor() {
      super();
      this.onmessagebox = null;
      this._root = this.attachShadow({ mode: "open" });
      this._root.adoptedStyleSheets = [styleSheet()];
      this._root.innerHTML = `<canvas part="picture"></canvas>`;
      this._canvas = this._root.querySelector("canvas");
      this._context = this._canvas.getContext("2d");
      this._calls = new Map();
      this._nextCall = 1;
      this._answers = new Map();
      this._nextToken = 1;
      this._waker = null;
      this._running = false;
      this._needPump = false;
      this._laidOut = false;
      this._started = false;
      this._size = null; // the control's inner size as the module knows it
      this._pointer = { x: 0, y: 0 };
      this._module = null;
      this._ready = null;
      this._wireInput();
    }

    connectedCallback() {
      if (!this.hasAttribute("tabindex")) this.tabIndex = 0;
      this._applySizeAttributes();
      if (!this._ready) this._ready = this._boot();
      if (!this._observer) {
        this._observer = new ResizeObserver(() => this._layout());
        this._observer.observe(this);
      }
    }

    attributeChangedCallback() {
      this._applySizeAttributes();
    }

    // --- published methods ------------------------------------------------
    mostrarFoto(path) {
      return this._call("mostrarFoto", [String(path)]);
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

    async addFile(name, blob) {
      const leaf = String(name).split(/[\\/]/).pop();
      if (!leaf || leaf === "." || leaf === "..") {
        throw { number: 75, description: 'Path/File access error: "' + name + '" is no file name' };
      }
      const bytes = new Uint8Array(await blob.arrayBuffer());
      const module = await this._ready;
      const path = FILES + "/" + leaf;
      module.FS.writeFile(path, bytes);
      return path;
    }

    // --- the module -------------------------------------------------------
    async _boot() {
      await loadModuleScript();
      const element = this;
      const module = await LienzoModule({
        locateFile: (file) => (file.endsWith(".wasm") ? wasmURL : new URL(file, base).href),
        print: (text) => console.log(text),
        printErr: (text) => console.warn(text),
        lienzoHost: this._hostInterface(),
        lienzoProgress: (direction, bytes, total) =>
          element.dispatchEvent(
            new CustomEvent("lienzo-progress", { detail: { direction, bytes, total } }),
          ),
      });
      module.FS.mkdir(FOLDER);
      module.FS.mkdir(FILES);
      const failed = module.ccall("lienzo_start", "number", ["string"], [FOLDER]);
      if (failed) throw { number: failed, description: "The control could not be created" };
      this._module = module;
      this._started = true;
      if (this.hasAttribute("properties-first")) this._deliverProperties();
      this._layout();
      return module;
    }

    _layout() {
      if (!this._started || !this.isConnected) return;
      const w = Math.max(0, Math.round(this.clientWidth));
      const h = Math.max(0, Math.round(this.clientHeight));
      const first = !this._laidOut;
      this._laidOut = true;
      if (!this._size || this._size.w !== w || this._size.h !== h) {
        this._size = { w, h };
        this._post("lienzo_post_resize", w, h);
      }
      if (first && !this.hasAttribute("properties-first")) this._deliverProperties();
    }

    // Calls one of the module's posting exports. They never suspend, so they
    // may run while the module waits inside a yield; ccall cannot be used
    // then (it would take the call for the suspended one), so strings go
    // through the heap by hand.
    _post(name, ...args) {
      const m = this._module;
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
      for (const [attribute, key] of PROPERTIES) {
        if (this.hasAttribute(attribute)) {
          this._post("lienzo_set_property", key, this.getAttribute(attribute));
        }
      }
      this._post("lienzo_post_properties");
    }

    async _call(method, args) {
      await this._ready;
      return new Promise((resolve, reject) => {
        const id = this._nextCall++;
        this._calls.set(id, { resolve, reject });
        this._post("lienzo_post_call", id, method, args.length ? args[0] : "", args.length ? 1 : 0);
      });
    }

    // What the module calls back; see web_host.cpp.
    _hostInterface() {
      const self = this;
      return {
        schedule() {
          self._schedule();
        },
        wait(ms) {
          return new Promise((resolve) => {
            self._waker = resolve;
            if (ms >= 0)
              setTimeout(() => {
                if (self._waker === resolve) self._waker = null;
                resolve();
              }, ms);
          });
        },
        openBox(text, title, style) {
          return self._openBox(text, title, style);
        },
        openMenu(caption, items) {
          return self._openMenu(caption, items);
        },
        answer(token) {
          const a = self._answers.get(token) || 0;
          if (a) self._answers.delete(token);
          return a;
        },
        paint(rgba, width, height) {
          self._paint(rgba, width, height);
        },
        requestExtent(width, height) {
          self._size = { w: width, h: height };
          self.style.width = width + "px";
          self.style.height = height + "px";
          return true;
        },
        failure(number, description, source) {
          console.error("lienzo-control: " + number + " " + description + " (" + source + ")");
          self.dispatchEvent(
            new CustomEvent("lienzo-failure", { detail: { number, description, source } }),
          );
        },
        callDone(id, number, description, value) {
          const call = self._calls.get(id);
          if (!call) return;
          self._calls.delete(id);
          if (number) call.reject({ number, description });
          else call.resolve(value);
        },
      };
    }

    // Something was posted: wake the module where it waits, or deliver it
    // with an asynchronous call when the module is idle.
    _schedule() {
      if (this._waker) {
        const wake = this._waker;
        this._waker = null;
        wake();
        return;
      }
      this._needPump = true;
      if (this._running) return;
      this._running = true;
      setTimeout(async () => {
        try {
          while (this._needPump) {
            this._needPump = false;
            await this._module.ccall("lienzo_pump", null, [], [], { async: true });
          }
        } finally {
          this._running = false;
        }
      }, 0);
    }

    _answer(token, value) {
      this._answers.set(token, value);
      this._schedule();
    }

    _paint(rgba, width, height) {
      if (this._canvas.width !== width) this._canvas.width = width;
      if (this._canvas.height !== height) this._canvas.height = height;
      this._canvas.style.width = width + "px";
      this._canvas.style.height = height + "px";
      if (width > 0 && height > 0) {
        this._context.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
      }
    }

    _applySizeAttributes() {
      for (const side of ["width", "height"]) {
        const value = this.getAttribute(side);
        if (value !== null && /^\s*\d+(\.\d+)?\s*$/.test(value))
          this.style[side] = parseFloat(value) + "px";
      }
    }

    // --- message boxes ----------------------------------------------------
    _openBox(text, title, style) {
      const token = this._nextToken++;
      const critical = (style & 0x70) === STYLE_CRITICAL;
      if (typeof this.onmessagebox === "function") {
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
      const close = () => {
        if (!dialog.isConnected) return;
        dialog.close();
        dialog.remove();
        this._answer(token, 1);
      };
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

    // --- the context menu -------------------------------------------------
    _openMenu(caption, items) {
      const token = this._nextToken++;
      const menu = document.createElement("ul");
      menu.className = "menu";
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
      const previousFocus = document.activeElement;
      let finished = false;
      const done = (answer) => {
        if (finished) return;
        finished = true;
        menu.remove();
        document.removeEventListener("pointerdown", outside, true);
        if (previousFocus && previousFocus.focus) previousFocus.focus();
        this._answer(token, answer);
      };
      const outside = (e) => {
        if (!e.composedPath().includes(menu)) done(-1);
      };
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
    _wireInput() {
      this.addEventListener("contextmenu", (e) => e.preventDefault());
      this.addEventListener("mouseup", (e) => {
        if (!this._started || e.composedPath()[0] !== this._canvas) return;
        const box = this._canvas.getBoundingClientRect();
        const x = e.clientX - box.left;
        const y = e.clientY - box.top;
        this._pointer = { x, y };
        const button = BUTTONS[e.button];
        if (!button) return;
        const shift = (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0);
        this._post("lienzo_post_mouse_up", button, x, y, shift);
      });
      // The keyboard's way to the context menu: the menu key or Shift+F10.
      this.addEventListener("keydown", (e) => {
        if (!this._started || e.composedPath()[0] !== this) return;
        if (e.key === "ContextMenu" || (e.key === "F10" && e.shiftKey)) {
          e.preventDefault();
          this._pointer = { x: 8, y: 8 };
          this._post("lienzo_post_mouse_up", 2, 8, 8, 0);
        }
      });
      this.addEventListener("dragover", (e) => e.preventDefault());
      this.addEventListener("drop", async (e) => {
        e.preventDefault();
        const files = e.dataTransfer ? Array.from(e.dataTransfer.files) : [];
        let first = null;
        for (const file of files) {
          const path = await this.addFile(file.name, file);
          if (first === null) first = path;
        }
        if (first !== null) {
          this.mostrarFoto(first).catch((f) =>
            this._hostInterface().failure(f.number, f.description, "mostrarFoto"),
          );
        }
      });
    }
  }

  customElements.define("lienzo-control", LienzoControl);
})();

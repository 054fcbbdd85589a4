// InetCtrl's requests in a web page (linked with --js-library): the browser's
// fetch for GET and HEAD, XMLHttpRequest for a POST, whose request body the
// page can watch going out. This side only reports what the browser reveals
// to lienzo_fetch_event (fetch_inet_ctrl.cpp), which posts each report to the
// run time's queue; what the control sees of a request (its states, its body,
// its outcome, the body bound) is decided there, as in the native component.
// The time-outs are watched here, where the browser's clock and its abort are.

// Library objects and the module's exports are in scope once linked.
/* global LienzoFetch, _lienzo_fetch_event */

mergeInto(LibraryManager.library, {
  $LienzoFetch: {
    // What lienzo_fetch_event is told; the same names as FetchEvent there.
    event: { RESPONSE: 1, DATA: 2, DONE: 3, FAILED: 4, SENT: 5, RECEIVED: 6 },
    // The transfer library's numbers for what went wrong, as natively.
    code: { COULDNT_CONNECT: 7, TIMED_OUT: 28 },
    // An XMLHttpRequest reply is handed over in pieces of this size.
    piece: 1 << 20,
    next: 1,
    live: null, // by handle; made at start-up (a library object holds no Map)

    report: function (id, kind, bytes, status, amount, total, text) {
      const record = LienzoFetch.live.get(id);
      if (!record) return;
      if (kind === LienzoFetch.event.DONE || kind === LienzoFetch.event.FAILED) {
        LienzoFetch.forget(id);
      }
      const length = bytes ? bytes.length : 0;
      const data = length ? _malloc(length) : 0;
      if (length) HEAPU8.set(bytes, data);
      const textLength = lengthBytesUTF8(text || "") + 1;
      const textPtr = _malloc(textLength);
      stringToUTF8(text || "", textPtr, textLength);
      try {
        _lienzo_fetch_event(id, kind, data, length, status || 0, amount || 0, total || 0, textPtr);
      } finally {
        if (data) _free(data);
        _free(textPtr);
      }
    },

    forget: function (id) {
      const record = LienzoFetch.live.get(id);
      if (!record) return;
      LienzoFetch.live.delete(id);
      clearTimeout(record.timer);
      clearInterval(record.speedTimer);
    },

    reportFailure: function (id, record, address, error) {
      const why = LienzoFetch.failure(record, address, error);
      LienzoFetch.report(id, LienzoFetch.event.FAILED, null, why.code, 0, 0, why.text);
    },

    // Request headers as the component passes them: one "Name: value" a line.
    headerPairs: function (text) {
      const pairs = [];
      for (const line of text.split("\n")) {
        const colon = line.indexOf(":");
        if (colon > 0) pairs.push([line.slice(0, colon).trim(), line.slice(colon + 1).trim()]);
      }
      return pairs;
    },

    // What the page adds to every upload: its own headers (a CSRF token) and
    // whether cookies go to another origin. Neither touches the body.
    uploadOptions: function () {
      const given = Module.lienzoUploadOptions ? Module.lienzoUploadOptions() : null;
      const headers = [];
      if (given && given.headers) {
        for (const name of Object.keys(given.headers)) {
          headers.push([String(name), String(given.headers[name])]);
        }
      }
      return { headers, credentials: given && given.credentials === "include" };
    },

    // The connect time-out until the answer begins, then the progress
    // time-out whenever nothing moves, then the low-speed rule over whole
    // windows, all as natively (transfer_settings.h).
    watch: function (record, ms, what) {
      clearTimeout(record.timer);
      record.timer = setTimeout(() => {
        record.timedOut = what;
        record.abort();
      }, ms);
    },

    moved: function (record, n) {
      record.movedBytes += n;
      LienzoFetch.watch(record, record.limits.progressMs, "progress");
    },

    startSpeedRule: function (record) {
      const limits = record.limits;
      if (limits.lowSpeedLimit <= 0 || record.speedTimer) return;
      let windowStart = performance.now();
      let windowBytes = record.movedBytes;
      record.speedTimer = setInterval(() => {
        const now = performance.now();
        if (now - windowStart < limits.lowSpeedSeconds * 1000) return;
        if (record.movedBytes - windowBytes < limits.lowSpeedLimit * limits.lowSpeedSeconds) {
          record.timedOut = "slow";
          record.abort();
          return;
        }
        windowStart = now;
        windowBytes = record.movedBytes;
      }, 1000);
    },

    failure: function (record, address, error) {
      const limits = record.limits;
      switch (record.timedOut) {
        case "connect":
          return {
            code: LienzoFetch.code.TIMED_OUT,
            text:
              "Timeout was reached: no answer came from " +
              address +
              " within " +
              limits.connectMs / 1000 +
              " s",
          };
        case "progress":
          return {
            code: LienzoFetch.code.TIMED_OUT,
            text: "Timeout was reached: nothing moved for " + limits.progressMs / 1000 + " s",
          };
        case "slow":
          return {
            code: LienzoFetch.code.TIMED_OUT,
            text:
              "Timeout was reached: fewer than " +
              limits.lowSpeedLimit +
              " bytes a second for " +
              limits.lowSpeedSeconds +
              " s",
          };
        default:
          break;
      }
      const origin = location.origin;
      if (record.answeredWithoutCors) {
        return {
          code: LienzoFetch.code.COULDNT_CONNECT,
          text:
            "The upload to " +
            address +
            " reached its receiver, which took the body (" +
            record.bodyLength +
            " bytes) but answered without CORS permission for this page " +
            "(no Access-Control-Allow-Origin for " +
            origin +
            "), so its answer cannot be read",
        };
      }
      if (record.preflighted) {
        return {
          code: LienzoFetch.code.COULDNT_CONNECT,
          text:
            "The upload to " +
            address +
            " was refused before its body went out: the " +
            "receiver gave this page (" +
            origin +
            ") no CORS permission for it (its answer " +
            "to the browser's OPTIONS request), or it could not be reached",
        };
      }
      if (record.bodySent) {
        return {
          code: LienzoFetch.code.COULDNT_CONNECT,
          text:
            "The upload to " +
            address +
            " sent its whole body (" +
            record.bodySent +
            " bytes), but no answer this page may read came: the answer lacks CORS " +
            "permission (Access-Control-Allow-Origin for " +
            origin +
            "), or the " +
            "connection broke off",
        };
      }
      return {
        code: LienzoFetch.code.COULDNT_CONNECT,
        text:
          "The request to " +
          address +
          " failed (" +
          String((error && error.message) || error || "network error") +
          "): the server could not be reached, or it gave this page no CORS permission " +
          "to read its answer",
      };
    },

    // GET and HEAD: the body is read as it arrives and handed over piece by
    // piece, so nothing here holds it whole.
    runFetch: async function (id, record, address, method, headers) {
      const controller = new AbortController();
      record.abort = () => controller.abort();
      const init = {
        method,
        headers,
        redirect: "follow",
        cache: "no-store",
        signal: controller.signal,
      };
      const E = LienzoFetch.event;
      LienzoFetch.watch(record, record.limits.connectMs, "connect");
      let response;
      try {
        response = await fetch(address, init);
      } catch (error) {
        LienzoFetch.reportFailure(id, record, address, error);
        return;
      }
      const total = Number(response.headers.get("Content-Length")) || 0;
      const type = response.headers.get("Content-Type") || "";
      LienzoFetch.report(
        id,
        E.RESPONSE,
        null,
        response.status,
        0,
        total,
        response.statusText + "\n" + type,
      );
      LienzoFetch.moved(record, 0);
      LienzoFetch.startSpeedRule(record);
      try {
        if (response.body) {
          const reader = response.body.getReader();
          record.abort = () => {
            controller.abort();
            reader.cancel().catch(() => {});
          };
          for (;;) {
            const piece = await reader.read();
            if (piece.done) break;
            if (!LienzoFetch.live.has(id)) return;
            LienzoFetch.moved(record, piece.value.length);
            LienzoFetch.report(id, E.DATA, piece.value);
          }
        }
      } catch (error) {
        LienzoFetch.reportFailure(id, record, address, error);
        return;
      }
      LienzoFetch.report(id, E.DONE);
    },

    // POST: XMLHttpRequest, whose upload events show the body going out.
    // The reply comes whole when it has arrived (the browser hands an
    // XMLHttpRequest's body over no sooner); its length is watched as it
    // arrives, so one past the component's bound is stopped there.
    //
    // Watching the body makes a cross-origin request ask the receiver's
    // permission first (a CORS preflight), which a receiver that only
    // answers POST refuses before anything is sent. So a cross-origin upload
    // is watched only when the page's own headers need that permission
    // anyway; otherwise it goes as a plain form post does, and its progress
    // shows the body once it is out.
    runUpload: function (id, record, address, method, headers, body) {
      const xhr = new XMLHttpRequest();
      const E = LienzoFetch.event;
      record.upload = true;
      record.bodyLength = body.length;
      record.abort = () => xhr.abort();
      const options = LienzoFetch.uploadOptions();
      const crossOrigin = new URL(address, location.href).origin !== location.origin;
      const watchBody = !crossOrigin || options.headers.length > 0;
      xhr.open(method, address);
      xhr.responseType = "arraybuffer";
      xhr.withCredentials = options.credentials;
      for (const pair of headers.concat(options.headers)) xhr.setRequestHeader(pair[0], pair[1]);
      let answered = false;
      let sent = 0;
      let got = 0;
      const bodyOut = () => {
        LienzoFetch.moved(record, Math.max(0, body.length - sent));
        sent = body.length;
        record.bodySent = body.length;
        LienzoFetch.report(id, E.SENT, null, 0, sent, body.length);
      };
      const answer = () => {
        if (answered) return;
        answered = true;
        if (!record.bodySent) bodyOut();
        const total = Number(xhr.getResponseHeader("Content-Length")) || 0;
        const type = xhr.getResponseHeader("Content-Type") || "";
        LienzoFetch.report(
          id,
          E.RESPONSE,
          null,
          xhr.status,
          0,
          total,
          xhr.statusText + "\n" + type,
        );
      };
      if (watchBody) {
        xhr.upload.onprogress = (e) => {
          LienzoFetch.moved(record, Math.max(0, e.loaded - sent));
          sent = Math.max(sent, e.loaded);
          LienzoFetch.report(id, E.SENT, null, 0, sent, body.length);
        };
        xhr.upload.onload = bodyOut;
      }
      xhr.onreadystatechange = () => {
        if (xhr.readyState === XMLHttpRequest.HEADERS_RECEIVED && xhr.status !== 0) {
          answer();
          LienzoFetch.moved(record, 0);
        }
      };
      xhr.onprogress = (e) => {
        if (xhr.status === 0) return;
        answer();
        LienzoFetch.moved(record, Math.max(0, e.loaded - got));
        got = Math.max(got, e.loaded);
        // Only the length so far: the component judges it against its bound.
        LienzoFetch.report(id, E.RECEIVED, null, 0, got, e.lengthComputable ? e.total : 0);
      };
      xhr.onload = () => {
        answer();
        const bytes = new Uint8Array(xhr.response || new ArrayBuffer(0));
        for (let at = 0; at < bytes.length && LienzoFetch.live.has(id); at += LienzoFetch.piece) {
          LienzoFetch.report(id, E.DATA, bytes.subarray(at, at + LienzoFetch.piece));
        }
        LienzoFetch.report(id, E.DONE);
      };
      const fail = (error) => {
        if (!LienzoFetch.live.has(id)) return;
        if (record.timedOut || !crossOrigin) {
          LienzoFetch.reportFailure(id, record, address, error);
        } else if (!watchBody) {
          // Whether the receiver answered at all: an answer the page may not
          // read still resolves a request that asks for no permission.
          fetch(address, { method: "HEAD", mode: "no-cors", cache: "no-store" }).then(
            () => {
              record.answeredWithoutCors = true;
              LienzoFetch.reportFailure(id, record, address, error);
            },
            () => LienzoFetch.reportFailure(id, record, address, error),
          );
        } else {
          record.preflighted = watchBody && sent === 0;
          LienzoFetch.reportFailure(id, record, address, error);
        }
      };
      xhr.onerror = () => fail(new Error("network error"));
      xhr.onabort = () => fail(new Error("aborted"));
      LienzoFetch.watch(record, record.limits.connectMs, "connect");
      LienzoFetch.startSpeedRule(record);
      xhr.send(body);
    },
  },

  $LienzoFetch__postset: "LienzoFetch.live = new Map();",

  lienzo_fetch_start__deps: ["$LienzoFetch", "malloc", "free"],
  lienzo_fetch_start: function (
    url,
    method,
    body,
    bodyLength,
    headers,
    connectMs,
    progressMs,
    lowSpeedLimit,
    lowSpeedSeconds,
  ) {
    const id = LienzoFetch.next++;
    const address = UTF8ToString(url);
    const verb = UTF8ToString(method);
    const record = {
      timer: 0,
      speedTimer: 0,
      timedOut: "",
      movedBytes: 0,
      bodySent: 0,
      bodyLength: 0,
      upload: false,
      abort: () => {},
      limits: { connectMs, progressMs, lowSpeedLimit, lowSpeedSeconds },
    };
    LienzoFetch.live.set(id, record);
    const pairs = LienzoFetch.headerPairs(UTF8ToString(headers));
    if (verb === "POST") {
      const bytes = HEAPU8.slice(body, body + bodyLength);
      LienzoFetch.runUpload(id, record, address, verb, pairs, bytes);
    } else {
      LienzoFetch.runFetch(id, record, address, verb, pairs);
    }
    return id;
  },

  // The component is done with request `id` (cancelled, or it failed it
  // itself): nothing more of it is reported.
  lienzo_fetch_abort__deps: ["$LienzoFetch"],
  lienzo_fetch_abort: function (id) {
    const record = LienzoFetch.live.get(id);
    if (!record) return;
    LienzoFetch.forget(id);
    record.abort();
  },
});

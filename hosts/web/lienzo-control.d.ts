// Types for <lienzo-control>. `import "lienzo-control"` registers the element;
// these types come with it, and document.createElement("lienzo-control") and
// querySelector("lienzo-control") give a LienzoControlElement.

/** How a call fails: the control's error number and its description. */
export interface LienzoFailure {
  number: number;
  description: string;
}

/** `lienzo-failure`: a failure no call receives (a download that is no picture, a failed transfer). */
export interface LienzoFailureDetail extends LienzoFailure {
  /** What failed: the call or notification that met it. */
  source: string;
}

/** `lienzo-load`: a picture is shown (downloaded, local, or an upload's reply). */
export interface LienzoLoadDetail {
  /** The path or address shown. */
  path: string;
  /** The picture's own upright size, as `<img>` names it. */
  naturalWidth: number;
  naturalHeight: number;
}

/** The five transforms, as `rotate` takes them (case does not matter). */
export type LienzoTransformName = "90" | "180" | "270" | "horizontal" | "vertical";

/** `lienzo-transform`: a transform was applied; the control's size after it. */
export interface LienzoTransformDetail {
  name: LienzoTransformName;
  width: number;
  height: number;
}

/** `lienzo-upload`: an upload's reply arrived; `upload()` resolves with the same. */
export interface LienzoUploadDetail {
  /** The reply's HTTP status. */
  status: number;
  contentType: string;
  /** The reply's length in bytes. */
  bytes: number;
}

/** `lienzo-progress`: bytes moved during a transfer (`total` 0 when unknown). */
export interface LienzoProgressDetail {
  direction: "download" | "upload";
  bytes: number;
  total: number;
}

/** The element's own events: CustomEvents that bubble and are composed. */
export interface LienzoControlEventMap extends HTMLElementEventMap {
  "lienzo-load": CustomEvent<LienzoLoadDetail>;
  "lienzo-transform": CustomEvent<LienzoTransformDetail>;
  "lienzo-upload": CustomEvent<LienzoUploadDetail>;
  "lienzo-progress": CustomEvent<LienzoProgressDetail>;
  "lienzo-failure": CustomEvent<LienzoFailureDetail>;
}

/** The element's attributes, each a string as HTML gives it. */
export interface LienzoControlAttributes {
  /** The picture shown at start-up: an address (it contains "ttp") or a file in the module. */
  path?: string;
  /** Where `upload()` sends the picture; a relative address is resolved against the page. */
  "upload-url"?: string;
  tipo?: string;
  pagina?: string;
  /** "True" shows the control's traces in message boxes. */
  debug?: string;
  /** Present: delivers the start-up properties before the first sizing instead of after it. */
  "properties-first"?: boolean;
  /** The size in CSS pixels (CSS works too). */
  width?: string;
  height?: string;
  /** Control pixels per CSS pixel; by default the screen's devicePixelRatio. */
  "pixel-ratio"?: string;
  /** The picture's accessible name. */
  alt?: string;
  /** "include": uploads send the page's cookies to another origin too. */
  "upload-credentials"?: string;
}

export interface LienzoControlElement extends HTMLElement {
  /** The `path` attribute; set after start-up, the new picture is shown. */
  path: string;
  /** The `upload-url` attribute. */
  uploadURL: string;
  tipo: string;
  pagina: string;
  debug: string;
  alt: string;
  /** The `pixel-ratio` attribute: control pixels per CSS pixel ("" follows the screen). */
  pixelRatio: string;
  /** The `upload-credentials` attribute. */
  uploadCredentials: string;
  /** Request headers every upload adds (a CSRF token); the multipart body is unchanged. */
  uploadHeaders: Record<string, string> | null;
  /** Shows the control's message boxes the page's own way; by default a modal dialog. */
  onmessagebox: ((title: string, text: string, style: number) => Promise<unknown>) | null;

  /** The module started and the start-up properties delivered. */
  readonly ready: Promise<void>;
  /** The start-up picture shown (or its failure); replaced by each later `mostrarFoto`. */
  readonly loaded: Promise<void>;

  /** Shows a picture; resolves once it is shown (for an address, downloaded and shown). */
  mostrarFoto(path: string | URL): Promise<void>;
  /** Applies a transform to the picture shown (any other name mirrors it left to right, as the control does). */
  rotate(name: LienzoTransformName | (string & {})): Promise<void>;
  /** The path or address shown. */
  getFile(): Promise<string>;
  /** Uploads the file shown to `upload-url`; resolves once the reply is stored and shown. */
  upload(): Promise<LienzoUploadDetail>;
  /** Uploads the picture as shown (turned and flipped). */
  uploadAsShown(): Promise<LienzoUploadDetail>;
  /** Stores a file (an `<input type=file>` pick, a Blob) in the module; resolves with its path there. */
  addFile(name: string, blob: Blob): Promise<string>;

  addEventListener<K extends keyof LienzoControlEventMap>(
    type: K,
    listener: (this: LienzoControlElement, event: LienzoControlEventMap[K]) => unknown,
    options?: boolean | AddEventListenerOptions,
  ): void;
  addEventListener(
    type: string,
    listener: EventListenerOrEventListenerObject,
    options?: boolean | AddEventListenerOptions,
  ): void;
  removeEventListener<K extends keyof LienzoControlEventMap>(
    type: K,
    listener: (this: LienzoControlElement, event: LienzoControlEventMap[K]) => unknown,
    options?: boolean | EventListenerOptions,
  ): void;
  removeEventListener(
    type: string,
    listener: EventListenerOrEventListenerObject,
    options?: boolean | EventListenerOptions,
  ): void;
}

declare global {
  interface HTMLElementTagNameMap {
    "lienzo-control": LienzoControlElement;
  }
}

/*
 * The page-side runtime of the ruvo shell bridge.
 *
 * The shell answers bridge requests only on its own URL scheme, "quarn". The server's web UI is
 * served from http(s), so a request to the page's own origin ("/quarn/runtime") goes to the server,
 * not to the shell. A page served by the server therefore talks to the shell like this:
 *
 *     import * as rt from "quarn://localhost/quarn/runtime.js";
 *     rt.setTransport(rt.quarnTransport);   // implied: see below
 *     const env = await rt.System.Environment();
 *
 * When this module itself was loaded from a quarn: address (as in the import above), it sends its
 * requests to "quarn://localhost/quarn/runtime" without being told; setTransport() is only needed
 * to route requests somewhere else. A copy served from the page's own origin defaults to that
 * origin's "/quarn/runtime".
 *
 * Requests to quarn: are cross-origin for a page on http(s), so they never carry the page's
 * cookies or credentials.
 *
 * Protocol, as the shell expects it:
 *  - every call is a POST of {"object":n,"method":m,"args":...} ("args" left out when there are
 *    none) with the headers x-quarn-client-id, Content-Type: application/json and, when a window is
 *    addressed by name, x-quarn-window-name;
 *  - bodies longer than 524288 characters go in 524288-byte chunks, one after another, with
 *    x-quarn-chunk-id/-index/-total;
 *  - success answers are JSON (content type application/json) or text; failures (422) are a JSON
 *    record {"message","cause","kind"} or plain text.
 */

// ---------------------------------------------------------------------------------------------
// Identifiers

const ID_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
const ID_LENGTH = 21;

/** A random 21-character id over the 64-character URL-safe alphabet. */
export function randomID() {
  const bytes = globalThis.crypto.getRandomValues(new Uint8Array(ID_LENGTH));
  let id = "";
  // 64 symbols: the low six bits of each byte pick one without bias.
  for (const byte of bytes) id += ID_ALPHABET[byte & 63];
  return id;
}

/** Drawn once per page load; the shell copies it into its request records. */
export const clientId = randomID();

// ---------------------------------------------------------------------------------------------
// The bridge's numbering: every object's number and its method names, index = method number.
// The numbers are the protocol and never change. The shell keeps the same table
// (src/core/bridge/protocol.h) and a unit test there reads the text between the two markers as
// JSON and compares it with its own, so keep it plain JSON.

export const PROTOCOL = Object.freeze(/* protocol-table-begin */ {
  "Call": { "object": 0, "methods": ["Call"] },
  "Clipboard": { "object": 1, "methods": ["SetText", "Text"] },
  "Application": { "object": 2, "methods": ["Hide", "Show", "Quit"] },
  "Events": { "object": 3, "methods": ["Emit"] },
  "ContextMenu": { "object": 4, "methods": ["Open"] },
  "Dialog": { "object": 5, "methods": ["Info", "Warning", "Error", "Question", "OpenFile", "SaveFile"] },
  "Window": { "object": 6, "methods": [
    "Position", "Center", "Close", "DisableSizeConstraints", "EnableSizeConstraints", "Focus",
    "ForceReload", "Fullscreen", "GetScreen", "GetZoom", "Height", "Hide", "IsFocused",
    "IsFullscreen", "IsMaximised", "IsMinimised", "Maximise", "Minimise", "Name", "OpenDevTools",
    "RelativePosition", "Reload", "Resizable", "Restore", "SetPosition", "SetAlwaysOnTop",
    "SetBackgroundColour", "SetFrameless", "SetFullscreenButtonEnabled", "SetMaxSize",
    "SetMinSize", "SetRelativePosition", "SetResizable", "SetSize", "SetTitle", "SetZoom", "Show",
    "Size", "ToggleFullscreen", "ToggleMaximise", "ToggleFrameless", "UnFullscreen", "UnMaximise",
    "UnMinimise", "Width", "Zoom", "ZoomIn", "ZoomOut", "ZoomReset", "SnapAssist", "FilesDropped",
    "Print", "SetScreen"
  ] },
  "Screens": { "object": 7, "methods": ["GetAll", "GetPrimary", "GetCurrent", "GetByID", "GetByIndex"] },
  "System": { "object": 8, "methods": ["IsDarkMode", "Environment", "Capabilities", "Flags"] },
  "Browser": { "object": 9, "methods": ["OpenURL"] },
  "CancelCall": { "object": 10, "methods": ["Cancel"] },
  "iOS": { "object": 11, "methods": [] },
  "Android": { "object": 12, "methods": [] }
} /* protocol-table-end */);

/** Object numbers by name: objectNames.Window is 6. */
export const objectNames = Object.freeze(
  Object.fromEntries(Object.entries(PROTOCOL).map(([name, entry]) => [name, entry.object])),
);

/** Method numbers by object and method name: methodNumbers.Window.SetSize is 33. */
export const methodNumbers = Object.freeze(
  Object.fromEntries(
    Object.entries(PROTOCOL).map(([name, entry]) => [
      name,
      Object.freeze(Object.fromEntries(entry.methods.map((method, number) => [method, number]))),
    ]),
  ),
);

// ---------------------------------------------------------------------------------------------
// Errors

/** A failure that a bound service method reported as its own error result. */
export class RuntimeError extends Error {
  constructor(message, options) {
    super(message, options);
    this.name = "RuntimeError";
  }
}

const FAILURE_KINDS = new Map([
  ["ReferenceError", ReferenceError],
  ["TypeError", TypeError],
  ["RuntimeError", RuntimeError],
]);

/** Turns the body of a failure answer into the error the caller sees. */
export function errorFromFailure(text, contentType) {
  if (!String(contentType ?? "").includes("application/json")) return new Error(text);
  let failure;
  try {
    failure = JSON.parse(text);
  } catch {
    return new Error(text);
  }
  if (failure === null || typeof failure !== "object") return new Error(text);
  const Kind = FAILURE_KINDS.get(failure.kind) ?? Error;
  const options = Object.hasOwn(failure, "cause") ? { cause: failure.cause } : undefined;
  return new Kind(failure.message, options);
}

// ---------------------------------------------------------------------------------------------
// Transport

/** Bodies longer than this many characters are sent in chunks. */
export const MAX_SINGLE_BODY_CHARS = 524288;
/** Size of one chunk of the body's UTF-8 bytes. */
export const CHUNK_BYTES = 524288;

const QUARN_BASE = "quarn://localhost/";

/**
 * The address that requests go to by default: the shell's own scheme when this module was loaded
 * from it (the page itself then lives on another origin), else the page's own origin.
 */
export function defaultRuntimeEndpoint(moduleURL, pageURL) {
  const base = String(moduleURL ?? "").startsWith("quarn:") ? QUARN_BASE : pageURL;
  return new URL("/quarn/runtime", base).href;
}

async function readAnswer(response) {
  const contentType = response.headers.get("Content-Type") ?? "";
  const text = await response.text();
  if (!response.ok) throw errorFromFailure(text, contentType);
  return contentType.includes("application/json") ? JSON.parse(text) : text;
}

/**
 * A transport that posts requests to `endpoint` with fetch. `credentials` is passed to fetch;
 * cross-origin endpoints use "omit".
 */
export function createHttpTransport(endpoint, { credentials } = {}) {
  const init = credentials ? { credentials } : {};

  function post(headers, body) {
    return globalThis.fetch(endpoint, { ...init, method: "POST", headers, body });
  }

  async function postInChunks(headers, body) {
    const bytes = new TextEncoder().encode(body);
    const total = Math.ceil(bytes.length / CHUNK_BYTES);
    const chunkID = randomID();
    let response;
    for (let index = 0; index < total; index++) {
      // Each chunk waits for the previous answer: an early failure must stop the rest.
      if (response !== undefined && !response.ok) throw new Error(await response.text());
      response = await post(
        {
          ...headers,
          "x-quarn-chunk-id": chunkID,
          "x-quarn-chunk-index": String(index),
          "x-quarn-chunk-total": String(total),
        },
        bytes.subarray(index * CHUNK_BYTES, (index + 1) * CHUNK_BYTES),
      );
    }
    return response;
  }

  return {
    endpoint,
    async call(objectID, method, windowName, args) {
      const request = { object: objectID, method };
      if (args !== undefined) request.args = args;
      const body = JSON.stringify(request);
      const headers = { "x-quarn-client-id": clientId, "Content-Type": "application/json" };
      if (windowName) headers["x-quarn-window-name"] = windowName;
      const response =
        body.length > MAX_SINGLE_BODY_CHARS ? await postInChunks(headers, body) : await post(headers, body);
      return readAnswer(response);
    },
  };
}

/** Sends requests to the shell's own scheme; see the header comment. */
export const quarnTransport = createHttpTransport(new URL("/quarn/runtime", QUARN_BASE).href, {
  credentials: "omit",
});

const loadedFromQuarn = import.meta.url.startsWith("quarn:");
const pageURL = globalThis.location?.href ?? QUARN_BASE;
const defaultTransport = loadedFromQuarn
  ? quarnTransport
  : createHttpTransport(defaultRuntimeEndpoint(import.meta.url, pageURL));
let transport = defaultTransport;

/**
 * Routes every later request to `replacement`, an object with
 * call(objectID, method, windowName, args) returning a promise of the answer.
 * Passing null or undefined restores the default.
 */
export function setTransport(replacement) {
  if (replacement != null && typeof replacement.call !== "function") {
    throw new TypeError("a transport needs a call(objectID, method, windowName, args) method");
  }
  transport = replacement ?? defaultTransport;
}

/** The transport in use now. */
export function getTransport() {
  return transport;
}

/** One runtime request: object and method numbers, an optional window name and arguments. */
export function runtimeCall(objectID, method, windowName = "", args = undefined) {
  return transport.call(objectID, method, windowName, args);
}

function caller(objectID, windowName = "") {
  return (method, args) => runtimeCall(objectID, method, windowName, args);
}

// ---------------------------------------------------------------------------------------------
// Cancellable promises

export class CancelError extends Error {
  constructor(message, options) {
    super(message, options);
    this.name = "CancelError";
  }
}

/**
 * A promise with cancel(cause): cancelling rejects it with a CancelError at once and runs the
 * oncancelled action (for a bound call, asking the shell to cancel it). Promises derived with
 * then/catch/finally are plain promises.
 */
export class CancellablePromise extends Promise {
  static get [Symbol.species]() {
    return Promise;
  }

  #settled = false;
  #reject;
  #oncancelled;

  constructor(executor, oncancelled) {
    let outer;
    super((resolve, reject) => {
      outer = { resolve, reject };
    });
    this.#oncancelled = oncancelled;
    this.#reject = (reason) => {
      if (this.#settled) return;
      this.#settled = true;
      outer.reject(reason);
    };
    const resolve = (value) => {
      if (this.#settled) return;
      this.#settled = true;
      outer.resolve(value);
    };
    try {
      executor(resolve, this.#reject);
    } catch (error) {
      this.#reject(error);
    }
  }

  /** Cancels; resolves when the cancel action has finished (its failure goes to the console). */
  async cancel(cause) {
    if (this.#settled) return;
    this.#reject(new CancelError("Promise cancelled.", { cause }));
    if (typeof this.#oncancelled !== "function") return;
    try {
      await this.#oncancelled(cause);
    } catch (error) {
      console.error("cancel action failed:", error);
    }
  }

  /** Cancels this promise when `signal` aborts. */
  cancelOn(signal) {
    if (signal.aborted) this.cancel(signal.reason);
    else signal.addEventListener("abort", () => this.cancel(signal.reason), { once: true });
    return this;
  }
}

// ---------------------------------------------------------------------------------------------
// Bound service calls (object 0) and their cancellation (object 10)

const runningCallIDs = new Set();

function freshCallID() {
  let id;
  do id = randomID();
  while (runningCallIDs.has(id));
  return id;
}

function callBound(options) {
  const callID = freshCallID();
  runningCallIDs.add(callID);
  // The id is written last so that options cannot override it, but keeps its place first.
  const args = Object.assign({ "call-id": callID }, options, { "call-id": callID });
  return new CancellablePromise(
    (resolve, reject) => {
      runtimeCall(objectNames.Call, methodNumbers.Call.Call, "", args)
        .then(resolve, reject)
        .finally(() => runningCallIDs.delete(callID));
    },
    () => runtimeCall(objectNames.CancelCall, methodNumbers.CancelCall.Cancel, "", { "call-id": callID }),
  );
}

export const Call = Object.freeze({
  /** options: {methodName} or {methodID}, and args (an array) when the method takes any. */
  Call: (options) => callBound(options),
  ByName: (methodName, ...args) => callBound({ methodName, args }),
  ByID: (methodID, ...args) => callBound({ methodID, args }),
});

// ---------------------------------------------------------------------------------------------
// Small runtime objects

const applicationCall = caller(objectNames.Application);
export const Application = Object.freeze({
  Hide: () => applicationCall(methodNumbers.Application.Hide),
  Show: () => applicationCall(methodNumbers.Application.Show),
  Quit: () => applicationCall(methodNumbers.Application.Quit),
});

const browserCall = caller(objectNames.Browser);
export const Browser = Object.freeze({
  OpenURL: (url) => browserCall(methodNumbers.Browser.OpenURL, { url: String(url) }),
});

const clipboardCall = caller(objectNames.Clipboard);
export const Clipboard = Object.freeze({
  SetText: (text) => clipboardCall(methodNumbers.Clipboard.SetText, { text }),
  Text: () => clipboardCall(methodNumbers.Clipboard.Text),
});

const contextMenuCall = caller(objectNames.ContextMenu);
export const ContextMenu = Object.freeze({
  /** Opens the shell's context menu registered under `id` at x, y, handing its items `data`. */
  Open: (id, x, y, data) => contextMenuCall(methodNumbers.ContextMenu.Open, { id, x, y, data }),
});

const dialogCall = caller(objectNames.Dialog);
export const Dialogs = Object.freeze({
  Info: (options = {}) => dialogCall(methodNumbers.Dialog.Info, options),
  Warning: (options = {}) => dialogCall(methodNumbers.Dialog.Warning, options),
  Error: (options = {}) => dialogCall(methodNumbers.Dialog.Error, options),
  Question: (options = {}) => dialogCall(methodNumbers.Dialog.Question, options),
  OpenFile: (options = {}) => dialogCall(methodNumbers.Dialog.OpenFile, options),
  SaveFile: (options = {}) => dialogCall(methodNumbers.Dialog.SaveFile, options),
});

const screensCall = caller(objectNames.Screens);
export const Screens = Object.freeze({
  GetAll: () => screensCall(methodNumbers.Screens.GetAll),
  GetPrimary: () => screensCall(methodNumbers.Screens.GetPrimary),
  GetCurrent: () => screensCall(methodNumbers.Screens.GetCurrent),
  GetByID: (id) => screensCall(methodNumbers.Screens.GetByID, { id }),
  GetByIndex: (index) => screensCall(methodNumbers.Screens.GetByIndex, { index }),
});

function environment() {
  return globalThis._quarn?.environment ?? {};
}

const systemCall = caller(objectNames.System);
export const System = Object.freeze({
  IsDarkMode: () => systemCall(methodNumbers.System.IsDarkMode),
  Environment: () => systemCall(methodNumbers.System.Environment),
  Capabilities: () => systemCall(methodNumbers.System.Capabilities),
  Flags: () => systemCall(methodNumbers.System.Flags),
  // The shell puts its build facts into window._quarn.environment after each load.
  IsLinux: () => environment().OS === "linux",
  IsWindows: () => environment().OS === "windows",
  IsMac: () => environment().OS === "darwin",
  IsAMD64: () => environment().Arch === "amd64",
  IsARM: () => environment().Arch === "arm",
  IsARM64: () => environment().Arch === "arm64",
  IsDebug: () => environment().Debug === true,
  invoke: (message) => invoke(message),
});

export const Flags = Object.freeze({
  /** A flag that the shell set in window._quarn.flags; an unknown key is an error. */
  GetFlag(key) {
    const flags = globalThis._quarn?.flags ?? {};
    if (!Object.hasOwn(flags, key)) throw new ReferenceError(`unknown flag '${key}'`);
    return flags[key];
  },
});

// These platforms have no methods on Linux: the shell refuses every call. The groups exist so that
// shared page code can address them.
const iosCall = caller(objectNames.iOS);
export const IOS = Object.freeze({ Call: (method, args) => iosCall(method, args) });
const androidCall = caller(objectNames.Android);
export const Android = Object.freeze({ Call: (method, args) => androidCall(method, args) });

export const Updater = Object.freeze({});

/** Converters for typed results: each returns a function that shapes a decoded JSON value. */
export const Create = Object.freeze({
  Any: (value) => value,
  ByteSlice: (value) => value ?? "",
  Array: (element) => (value) => (value == null ? [] : value.map((item) => element(item))),
  Map: (key, value) => (map) => {
    if (map == null) return {};
    const out = {};
    for (const [k, v] of Object.entries(map)) out[key(k)] = value(v);
    return out;
  },
  Nullable: (element) => (value) => (value === null ? null : element(value)),
  Struct: (fields) => (value) => {
    if (value == null) return value;
    for (const [name, convert] of Object.entries(fields)) {
      if (Object.hasOwn(value, name)) value[name] = convert(value[name]);
    }
    return value;
  },
});

// ---------------------------------------------------------------------------------------------
// Window (object 6). The methods that take arguments, with the argument names in call order.

const WINDOW_PARAMS = {
  SetPosition: ["x", "y"],
  SetAlwaysOnTop: ["alwaysOnTop"],
  SetBackgroundColour: ["r", "g", "b", "a"],
  SetFrameless: ["frameless"],
  SetFullscreenButtonEnabled: ["enabled"],
  SetMaxSize: ["width", "height"],
  SetMinSize: ["width", "height"],
  SetRelativePosition: ["x", "y"],
  SetResizable: ["resizable"],
  SetSize: ["width", "height"],
  SetTitle: ["title"],
  SetZoom: ["zoom"],
  FilesDropped: ["filenames", "x", "y", "elementDetails"],
  SetScreen: ["screenID"],
};

export const windowMethodNumbers = methodNumbers.Window;

const windowTarget = Symbol("windowTarget");

/** A window of the shell, addressed by name; the unnamed one is the page's own window. */
class QuarnWindow {
  constructor(name = "") {
    this[windowTarget] = name;
  }

  /** The window with this name. */
  Get(name) {
    return new QuarnWindow(name);
  }
}

for (const [number, methodName] of PROTOCOL.Window.methods.entries()) {
  const params = WINDOW_PARAMS[methodName] ?? [];
  QuarnWindow.prototype[methodName] = function (...values) {
    const args = params.length ? Object.fromEntries(params.map((p, i) => [p, values[i]])) : undefined;
    return runtimeCall(objectNames.Window, number, this[windowTarget], args);
  };
}

export const Window = new QuarnWindow();

// ---------------------------------------------------------------------------------------------
// Events: emitting goes to the shell (object 3); listening is page-side, fed by the shell through
// window._quarn.dispatchQuarnEvent.

export class QuarnEvent {
  constructor(name, data = null) {
    this.name = name;
    this.data = data;
  }
}

class Listener {
  constructor(name, callback, maxCallbacks) {
    this.name = name;
    this.callback = callback;
    this.remaining = maxCallbacks; // -1: unlimited
  }

  /** Runs the callback; true when this was its last allowed call. */
  dispatch(event) {
    try {
      this.callback(event);
    } catch (error) {
      console.error(`listener for event '${this.name}' failed:`, error);
    }
    if (this.remaining === -1) return false;
    this.remaining -= 1;
    return this.remaining <= 0;
  }
}

const listenersByName = new Map();
const convertersByName = new Map();

function removeListeners(name, doomed) {
  const current = listenersByName.get(name);
  if (!current) return;
  const kept = current.filter((listener) => !doomed.includes(listener));
  if (kept.length) listenersByName.set(name, kept);
  else listenersByName.delete(name);
}

function addListener(name, callback, maxCallbacks) {
  const listener = new Listener(name, callback, maxCallbacks);
  listenersByName.set(name, [...(listenersByName.get(name) ?? []), listener]);
  return () => removeListeners(name, [listener]);
}

/** The shell's delivery entry point: {"name", "data", "sender"?}. */
export function dispatchQuarnEvent(event) {
  const listeners = listenersByName.get(event?.name);
  if (!listeners) return;
  let data = event.data ?? null;
  const converter = convertersByName.get(event.name);
  if (converter) {
    try {
      data = converter(data);
    } catch (error) {
      console.error(`converter for event '${event.name}' failed:`, error);
      return;
    }
  }
  const delivered = new QuarnEvent(event.name, data);
  if (Object.hasOwn(event, "sender")) delivered.sender = event.sender;
  // A copy: listeners may add or remove listeners while being called.
  const finished = [...listeners].filter((listener) => listener.dispatch(delivered));
  if (finished.length) removeListeners(event.name, finished);
}

const eventsCall = caller(objectNames.Events);
export const Events = Object.freeze({
  /** Emits to the shell, which delivers the event back to every page. Answers "cancelled". */
  Emit(nameOrEvent, data) {
    const event =
      nameOrEvent !== null && typeof nameOrEvent === "object" ? nameOrEvent : { name: nameOrEvent, data };
    // The shell refuses an emit without a "data" member, so absent data travels as null.
    const payload = event.data === undefined ? null : event.data;
    return eventsCall(methodNumbers.Events.Emit, { name: event.name, data: payload });
  },
  On: (name, callback) => addListener(name, callback, -1),
  Once: (name, callback) => addListener(name, callback, 1),
  OnMultiple: (name, callback, maxCallbacks) => addListener(name, callback, maxCallbacks),
  Off(name, ...moreNames) {
    for (const n of [name, ...moreNames]) listenersByName.delete(n);
  },
  OffAll: () => listenersByName.clear(),
  /** Shapes the data of every later delivery of `name`; null removes the converter. */
  RegisterConverter(name, converter) {
    if (converter == null) convertersByName.delete(name);
    else convertersByName.set(name, converter);
  },
});

// ---------------------------------------------------------------------------------------------
// File drops: the page reports dropped files to the shell through Window method 50.

function elementDetails(element) {
  if (!element) return { id: "", classList: [], attributes: {} };
  const attributes = {};
  for (const attribute of element.attributes ?? []) attributes[attribute.name] = attribute.value;
  return { id: element.id ?? "", classList: [...(element.classList ?? [])], attributes };
}

export function handlePlatformFileDrop(filenames, x, y) {
  const element = globalThis.document?.elementFromPoint?.(x, y) ?? null;
  return Window.FilesDropped(filenames, x, y, elementDetails(element));
}

// ---------------------------------------------------------------------------------------------
// Start-up

/** Posts a control message to the shell through the "external" message handler. */
export function invoke(message) {
  return globalThis._quarn.invoke(message);
}

function installPageGlobals() {
  const quarn = (globalThis._quarn = globalThis._quarn ?? {});
  quarn.flags = quarn.flags ?? {};
  // The shell installs the same function after each load; a page may load us before that.
  if (typeof quarn.invoke !== "function") {
    quarn.invoke = (message) => globalThis.webkit.messageHandlers.external.postMessage(message);
  }
  quarn.clientId = clientId;
  quarn.dispatchQuarnEvent = dispatchQuarnEvent;
  quarn.handlePlatformFileDrop = handlePlatformFileDrop;
}

function announceReady() {
  try {
    invoke("quarn:runtime:ready");
  } catch (error) {
    // Outside the shell there is no message handler; the library still works for requests.
    console.debug("quarn: no message handler for the ready message:", error);
  }
}

/** Loads the optional page script of the shell, when the shell offers one. */
async function loadCustomScript(scriptURL) {
  try {
    const init = { method: "HEAD" };
    if (loadedFromQuarn) init.credentials = "omit";
    const response = await globalThis.fetch(scriptURL, init);
    const contentType = response.headers.get("Content-Type") ?? "";
    if (!response.ok || !contentType.includes("javascript")) return false;
    const script = globalThis.document.createElement("script");
    script.src = scriptURL;
    globalThis.document.head.appendChild(script);
    return true;
  } catch (error) {
    console.debug("quarn: custom script probe failed:", error);
    return false;
  }
}

installPageGlobals();
announceReady();

/** Settles once start-up is done; true when the custom script was loaded. */
export const loaded = loadCustomScript(
  new URL("/quarn/custom.js", loadedFromQuarn ? QUARN_BASE : pageURL).href,
);

// Tests of the request-body guard script: it runs as a plain script in a fake page whose fetch,
// XMLHttpRequest, sendBeacon and form submission record what would reach the engine.
import { test, describe, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import vm from "node:vm";

const SOURCE = readFileSync(new URL("../../web/runtime/request_body.js", import.meta.url), "utf8");
const NodeFormData = globalThis.FormData;

class FakeXHR {
  static instances = [];
  constructor() {
    this.headers = [];
    this.sent = [];
    this.events = [];
    FakeXHR.instances.push(this);
  }
  open(method, url, async) {
    this.opened = { method, url, async };
  }
  setRequestHeader(name, value) {
    this.headers.push([name, value]);
  }
  send(body) {
    this.sent.push(body);
  }
  abort() {
    this.aborted = true;
  }
  dispatchEvent(event) {
    this.events.push(event.type);
  }
}

// Node's FormData cannot read a form element; this one reads the fake forms below.
class PageFormData extends NodeFormData {
  constructor(form) {
    super();
    for (const [name, value] of form?.fields ?? []) this.append(name, value);
  }
}

class FakeForm {
  constructor({ action, method = "post", enctype = "multipart/form-data", fields = [] }) {
    Object.assign(this, { action, method, enctype, fields, submitted: 0 });
  }
  submit() {
    this.submitted += 1;
  }
}

/** Fresh page globals, then the script, as the engine injects it at document start. */
function loadShim({ href = "https://server.test/app/", baseURI = href } = {}) {
  const page = { fetches: [], beacons: [], listeners: {}, errors: [] };
  globalThis.location = { href };
  globalThis.document = { baseURI };
  globalThis.fetch = function (input, init) {
    const promise = Promise.resolve(new Response("ok"));
    page.fetches.push({ self: this, args: [...arguments], input, init, promise });
    return promise;
  };
  FakeXHR.instances = [];
  globalThis.XMLHttpRequest = class extends FakeXHR {};
  globalThis.ProgressEvent = class {
    constructor(type) {
      this.type = type;
    }
  };
  globalThis.navigator = {
    sendBeacon: (url, data) => (page.beacons.push({ url, data }), true),
  };
  globalThis.FormData = PageFormData;
  globalThis.HTMLFormElement = class extends FakeForm {};
  globalThis.addEventListener = (type, listener, capture) => {
    page.listeners[type] = { listener, capture };
  };
  console.error = (...a) => page.errors.push(a.join(" "));
  delete globalThis.__quarnLinuxBlobBodyFetchShim;
  vm.runInThisContext(SOURCE, { filename: "request_body.js" });
  return page;
}

const bytesOf = (body) => Buffer.from(body).toString("utf8");
const settle = () => new Promise((resolve) => setTimeout(resolve, 5));

describe("fetch", () => {
  let page;
  beforeEach(() => {
    page = loadShim();
  });

  test("requests to other schemes reach the page's fetch unchanged", async () => {
    const blob = new Blob(["a"], { type: "text/plain" });
    const cases = [
      ["https://api.test/upload", { method: "POST", body: blob }],
      ["/quarn/runtime", { method: "POST", body: blob }], // relative to an https page
      ["http://[broken", { method: "POST", body: blob }], // cannot be resolved
      [new URL("https://api.test/x"), undefined],
    ];
    for (const [input, init] of cases) {
      page.fetches.length = 0;
      const answer = fetch(input, init);
      assert.equal(page.fetches.length, 1);
      assert.equal(page.fetches[0].input, input);
      assert.equal(page.fetches[0].init, init);
      assert.equal(page.fetches[0].self, globalThis);
      assert.equal(answer, page.fetches[0].promise); // the page's own promise, not one around it
    }
  });

  test("bodies that already are bytes or text go to the shell unchanged", async () => {
    const bodies = ["{}", new Uint8Array([1, 2]), new URLSearchParams("a=1"), undefined];
    const requests = [
      ...bodies.map((body) => ["quarn://localhost/quarn/runtime", { method: "POST", body }]),
      [new Request("quarn://localhost/quarn/runtime"), undefined], // a Request without a body
    ];
    for (const [input, init] of requests) {
      page.fetches.length = 0;
      const answer = fetch(input, init);
      assert.equal(page.fetches[0].input, input);
      assert.equal(page.fetches[0].init, init);
      assert.equal(answer, page.fetches[0].promise);
    }
  });

  // Which addresses are the shell's: exactly the ones the URL parser reads with the quarn scheme,
  // however the address is written. A Blob body is turned into bytes for those and only those.
  const addresses = [
    ["quarn://localhost/quarn/runtime", true],
    ["quarn://localhost", true],
    ["quarn://localhost?object=8#x", true],
    ["quarn://LocalHost.test-1/quarn/runtime", true],
    [" quarn://localhost/quarn/runtime", true],
    ["\u0000\u001f quarn://localhost/quarn/runtime", true],
    ["QUARN://localhost/quarn/runtime", true],
    [" QUARN://localhost/quarn/runtime", true],
    ["Quarn:runtime", true],
    ["qu\tarn://localhost/quarn/runtime", true],
    ["quarn\n://localhost/quarn/runtime", true],
    ["quarn:/\r/localhost/quarn/runtime", true],
    ["quarn://local\thost/quarn/runtime", true],
    ["quarn://localhost:8080/quarn/runtime", true],
    ["quarn://user@localhost/quarn/runtime", true],
    ["quarn:///quarn/runtime", true],
    ["quarn://localhost/quarn/runtime \n", true],
    [new URL("quarn://localhost/quarn/runtime"), true],
    ["quarn://a b/quarn/runtime", false], // not an address at all: the engine refuses it as well
    ["quarn://[broken/quarn/runtime", false],
    ["quarn://localhost:99999/quarn/runtime", false],
    ["https://api.test/quarn/runtime", false],
    ["HTTPS://api.test/quarn/runtime", false],
    ["\thttps://api.test/quarn/runtime", false],
    ["quarnx://localhost/quarn/runtime", false],
    ["quarn+x://localhost/quarn/runtime", false],
    ["blob:quarn://localhost/quarn/runtime", false],
    ["q uarn://localhost/quarn/runtime", false], // relative to the https page
  ];
  for (const [address, converted] of addresses) {
    test(`a Blob body to ${JSON.stringify(String(address))} is ${converted ? "" : "not "}turned into bytes`, async () => {
      const body = new Blob(["b"]);
      await fetch(address, { method: "POST", body });
      assert.equal(page.fetches.length, 1);
      assert.equal(page.fetches[0].input, address);
      if (converted) assert.ok(page.fetches[0].init.body instanceof ArrayBuffer);
      else assert.equal(page.fetches[0].init.body, body);
    });
  }

  // Whatever throws while the wrapper looks at a request comes back as fetch's rejected promise,
  // never as an exception out of the call itself.
  const failure = new Error("hostile getter");
  const throwing = () => {
    throw failure;
  };
  const shell = "quarn://localhost/quarn/runtime";
  const throwsOn = (key, object = {}) => Object.defineProperty(object, key, { get: throwing, enumerable: true });
  const requestLike = (fields) => ({ [Symbol.toStringTag]: "Request", ...fields });
  const hostile = [
    ["an init whose body getter throws", shell, throwsOn("body", { method: "POST" }), failure],
    ["an init whose has trap throws", shell, new Proxy({}, { has: throwing }), failure],
    ["an init that is not an object", shell, 5, TypeError],
    ["an input whose tag getter throws", throwsOn(Symbol.toStringTag), undefined, failure],
    ["a Request-like input whose url throws", throwsOn("url", requestLike({})), undefined, failure],
    ["a Request-like input whose body throws", throwsOn("body", requestLike({ url: shell })), undefined, failure],
    ["a Blob body with init headers that throw", shell, throwsOn("headers", { body: new Blob(["b"]) }), failure],
    ["a body whose tag getter throws", shell, { body: throwsOn(Symbol.toStringTag) }, failure],
  ];
  for (const [name, input, init, error] of hostile) {
    test(`fetch with ${name} rejects instead of throwing`, async () => {
      let answer;
      assert.doesNotThrow(() => {
        answer = fetch(input, init);
      });
      await assert.rejects(answer, error);
      assert.equal(page.fetches.length, 0);
    });
  }

  const blobCases = [
    {
      name: "typed Blob",
      body: () => new Blob(["héllo"], { type: "application/json" }),
      init: {},
      contentType: "application/json",
    },
    {
      name: "File",
      body: () => new File(["héllo"], "a.txt", { type: "text/plain" }),
      init: {},
      contentType: "text/plain",
    },
    { name: "untyped Blob", body: () => new Blob(["héllo"]), init: {}, contentType: null },
    {
      name: "Blob with the page's own content type",
      body: () => new Blob(["héllo"], { type: "text/plain" }),
      init: { headers: { "content-type": "application/x-page" } },
      contentType: "application/x-page",
    },
  ];
  for (const c of blobCases) {
    test(`a ${c.name} body to quarn: arrives as its bytes`, async () => {
      const headers = { "x-quarn-client-id": "abc", ...(c.init.headers ?? {}) };
      await fetch("quarn://localhost/quarn/runtime", { method: "PUT", body: c.body(), headers, mode: "cors" });
      const [{ input, init }] = page.fetches;
      assert.equal(input, "quarn://localhost/quarn/runtime");
      assert.equal(init.method, "PUT");
      assert.equal(init.mode, "cors");
      assert.ok(init.body instanceof ArrayBuffer);
      assert.equal(bytesOf(init.body), "héllo");
      assert.equal(init.headers.get("x-quarn-client-id"), "abc");
      assert.equal(init.headers.get("Content-Type"), c.contentType);
    });
  }

  /** Reads a multipart body back the way a server would. */
  async function parseMultipart(bytes, contentType) {
    const form = await new Response(bytes, { headers: { "Content-Type": contentType } }).formData();
    const out = [];
    for (const [name, value] of form) {
      out.push(typeof value === "string" ? [name, value] : [name, value.name, value.type, await value.text()]);
    }
    return out;
  }

  test("a FormData body is encoded as multipart with its boundary", async () => {
    const form = new NodeFormData();
    form.append("field", "line one\nline two");
    form.append('odd "name"', "v");
    form.append("upload", new File(["file content \u2713"], "f.bin", { type: "application/x-bin" }));
    form.append("untyped", new Blob(["raw"]));
    await fetch("quarn://localhost/quarn/runtime", { method: "POST", body: form });
    const [{ init }] = page.fetches;
    const contentType = init.headers.get("Content-Type");
    const boundary = /^multipart\/form-data; boundary=(.+)$/.exec(contentType)?.[1];
    assert.ok(boundary, contentType);
    assert.ok(init.body instanceof ArrayBuffer);
    assert.ok(bytesOf(init.body).endsWith(`--${boundary}--\r\n`));
    assert.deepEqual(await parseMultipart(init.body, contentType), [
      ["field", "line one\r\nline two"],
      ['odd "name"', "v"],
      ["upload", "f.bin", "application/x-bin", "file content \u2713"],
      ["untyped", "blob", "application/octet-stream", "raw"],
    ]);
  });

  test("headers come from the Request when init has none of its own", async () => {
    const request = new Request("quarn://localhost/quarn/runtime", {
      method: "POST",
      headers: { "x-quarn-window-name": "main" },
    });
    await fetch(request, { body: new Blob(["b"], { type: "text/plain" }) });
    const [{ input, init }] = page.fetches;
    assert.equal(input, request);
    assert.equal(init.headers.get("x-quarn-window-name"), "main");
    assert.equal(init.headers.get("Content-Type"), "text/plain");
  });

  test("a Request carrying a Blob body is rebuilt around its bytes", async () => {
    for (const init of [undefined, { body: null }, { cache: "no-store" }]) {
      page.fetches.length = 0;
      const request = new Request("quarn://localhost/quarn/runtime", {
        method: "POST",
        body: new Blob(["from a request"], { type: "text/plain" }),
        headers: { "x-quarn-client-id": "abc" },
      });
      await fetch(request, init);
      const [{ args }] = page.fetches;
      assert.equal(args.length, 1);
      const [sent] = args;
      assert.ok(sent instanceof Request);
      assert.notEqual(sent, request);
      assert.equal(sent.method, "POST");
      assert.equal(sent.url, "quarn://localhost/quarn/runtime");
      assert.equal(sent.headers.get("content-type"), "text/plain");
      assert.equal(sent.headers.get("x-quarn-client-id"), "abc");
      assert.equal(await sent.text(), "from a request");
      assert.equal(request.bodyUsed, false); // read through a clone
    }
  });

  test("relative addresses resolve against the document's base address", async () => {
    page = loadShim({ href: "https://server.test/app/", baseURI: "quarn://localhost/" });
    await fetch("quarn/runtime", { method: "POST", body: new Blob(["x"]) });
    assert.ok(page.fetches[0].init.body instanceof ArrayBuffer);
  });

  test("running the script a second time wraps nothing again", () => {
    const wrapped = globalThis.fetch;
    vm.runInThisContext(SOURCE);
    assert.equal(globalThis.fetch, wrapped);
  });
});

describe("XMLHttpRequest", () => {
  let page;
  beforeEach(() => {
    page = loadShim();
  });

  function openXHR(url, ...rest) {
    const xhr = new XMLHttpRequest();
    xhr.open("POST", url, ...rest);
    return xhr;
  }

  test("Blob and File bodies to quarn: are sent as bytes with their type", async () => {
    for (const body of [new Blob(["blob"], { type: "text/plain" }), new File(["blob"], "f", { type: "text/plain" })]) {
      const xhr = openXHR("quarn://localhost/quarn/runtime");
      xhr.send(body);
      assert.deepEqual(xhr.sent, []); // the bytes are read first
      await settle();
      assert.equal(xhr.sent.length, 1);
      assert.ok(xhr.sent[0] instanceof ArrayBuffer);
      assert.equal(bytesOf(xhr.sent[0]), "blob");
      assert.deepEqual(xhr.headers, [["Content-Type", "text/plain"]]);
    }
  });

  test("a FormData body is sent as multipart bytes", async () => {
    const form = new NodeFormData();
    form.append("upload", new File(["xhr file"], "g.txt", { type: "text/plain" }));
    const xhr = openXHR("quarn://localhost/quarn/runtime", true);
    xhr.send(form);
    await settle();
    const [[name, contentType]] = xhr.headers;
    assert.equal(name, "Content-Type");
    const form2 = await new Response(xhr.sent[0], { headers: { "Content-Type": contentType } }).formData();
    const file = form2.get("upload");
    assert.deepEqual([file.name, file.type, await file.text()], ["g.txt", "text/plain", "xhr file"]);
  });

  test("a content type the page set is kept", async () => {
    const xhr = openXHR("quarn://localhost/quarn/runtime");
    xhr.setRequestHeader("content-type", "application/json");
    xhr.send(new Blob(["{}"], { type: "text/plain" }));
    await settle();
    assert.deepEqual(xhr.headers, [["content-type", "application/json"]]);
  });

  test("other targets and other bodies are sent at once, unchanged", () => {
    const blob = new Blob(["b"]);
    const cases = [
      ["https://api.test/x", blob],
      ["/quarn/runtime", blob],
      ["quarn://localhost/quarn/runtime", "text body"],
      ["quarn://localhost/quarn/runtime", undefined],
    ];
    for (const [url, body] of cases) {
      const xhr = openXHR(url);
      xhr.send(body);
      assert.deepEqual(xhr.sent, [body]);
    }
  });

  test("a request aborted or reopened while its bytes are read is not sent", async () => {
    const aborted = openXHR("quarn://localhost/quarn/runtime");
    aborted.send(new Blob(["x"]));
    aborted.abort();
    const reopened = openXHR("quarn://localhost/quarn/runtime");
    reopened.send(new Blob(["x"]));
    reopened.open("GET", "https://api.test/");
    await settle();
    assert.equal(aborted.aborted, true);
    assert.deepEqual(aborted.sent, []);
    assert.deepEqual(reopened.sent, []);
  });

  test("a body that cannot be read fails the request with error events", async () => {
    const xhr = openXHR("quarn://localhost/quarn/runtime");
    const unreadable = new Blob(["x"]);
    unreadable.arrayBuffer = () => Promise.reject(new Error("file vanished"));
    xhr.send(unreadable);
    await settle();
    assert.deepEqual(xhr.sent, []);
    assert.deepEqual(xhr.events, ["error", "loadend"]);
    assert.match(page.errors[0], /file vanished/);
  });

  test("a synchronous request with a Blob body to quarn: is refused", () => {
    const xhr = openXHR("quarn://localhost/quarn/runtime", false);
    assert.throws(() => xhr.send(new Blob(["x"])), { name: "NotSupportedError" });
    assert.deepEqual(xhr.sent, []);
  });
});

describe("sendBeacon and forms", () => {
  let page;
  beforeEach(() => {
    page = loadShim();
  });

  test("beacons with Blob or FormData bodies to quarn: are refused, others pass", () => {
    const blob = new Blob(["b"]);
    const cases = [
      ["quarn://localhost/quarn/runtime", blob, false],
      ["quarn://localhost/quarn/runtime", new NodeFormData(), false],
      ["quarn://localhost/quarn/runtime", "text", true],
      ["https://api.test/beacon", blob, true],
    ];
    for (const [url, data, queued] of cases) {
      page.beacons.length = 0;
      assert.equal(navigator.sendBeacon(url, data), queued);
      assert.equal(page.beacons.length, queued ? 1 : 0);
    }
  });

  const file = () => new File(["f"], "f.txt");
  const forms = [
    ["multipart with a file to quarn:", { action: "quarn://localhost/upload", fields: [["f", file()]] }, true],
    ["multipart without files", { action: "quarn://localhost/upload", fields: [["a", "1"]] }, false],
    ["urlencoded with a file", { action: "quarn://localhost/upload", enctype: "application/x-www-form-urlencoded", fields: [["f", file()]] }, false],
    ["GET with a file", { action: "quarn://localhost/upload", method: "get", fields: [["f", file()]] }, false],
    ["multipart with a file to https", { action: "https://api.test/upload", fields: [["f", file()]] }, false],
  ];
  for (const [name, shape, refused] of forms) {
    test(`form submission: ${name} is ${refused ? "stopped" : "let through"}`, () => {
      const { listener, capture } = page.listeners.submit;
      assert.equal(capture, true);
      const form = new HTMLFormElement(shape);
      let prevented = false;
      listener({ target: form, submitter: null, preventDefault: () => (prevented = true) });
      assert.equal(prevented, refused);
      form.submit();
      assert.equal(form.submitted, refused ? 0 : 1);
    });
  }
});

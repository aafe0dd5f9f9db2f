// Tests of the page-side runtime library against a fake page: fetch, the "external" message
// handler and the document are recorded, everything else is Node's own (crypto, Response, URL).
import { test, describe, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { register } from "node:module";
import { fileURLToPath } from "node:url";

const RUNTIME_URL = new URL("../../web/runtime/runtime.js", import.meta.url);
const PAGE = "https://server.test/app/index.html";
const ALPHABET = /^[A-Za-z0-9_-]{21}$/;

// ---------------------------------------------------------------------------------------------
// The fake page

function jsonAnswer(value, status = 200) {
  return new Response(JSON.stringify(value), { status, headers: { "Content-Type": "application/json" } });
}
function textAnswer(text, status = 200) {
  return new Response(text, { status, headers: { "Content-Type": "text/plain" } });
}

/** Installs page globals; `answer(url, init, index)` produces each fetch's Response. */
function fakePage({ answer = () => jsonAnswer({}), withInvoke = false } = {}) {
  const page = { requests: [], posted: [], appended: [], log: [] };
  globalThis.location = { href: PAGE };
  globalThis._quarn = withInvoke ? { invoke: (m) => page.log.push(`invoke ${m}`) || page.posted.push(m) } : undefined;
  globalThis.webkit = {
    messageHandlers: { external: { postMessage: (m) => page.log.push(`post ${m}`) || page.posted.push(m) } },
  };
  globalThis.document = {
    createElement: (tag) => ({ tag }),
    head: { appendChild: (el) => page.appended.push(el) },
    elementFromPoint: () => null,
  };
  globalThis.fetch = async (url, init = {}) => {
    const request = { url: String(url), init, headers: init.headers ?? {} };
    page.requests.push(request);
    page.log.push(`${init.method} ${url}`);
    return answer(request.url, init, page.requests.length - 1);
  };
  /** The decoded bodies of the POST requests to the runtime endpoint. */
  page.calls = () =>
    page.requests.filter((r) => r.init.method === "POST").map((r) => JSON.parse(r.init.body));
  return page;
}

let loads = 0;
/** A fresh instance of the library, loaded into the current fake page. */
async function loadRuntime() {
  loads += 1;
  const rt = await import(`${RUNTIME_URL.href}?load=${loads}`);
  await rt.loaded;
  return rt;
}

// Start-up writes debug lines when the page has no message handler; keep the output clean.
console.debug = () => {};

// ---------------------------------------------------------------------------------------------

describe("start-up", () => {
  test("installs the page globals and draws a client id of 21 URL-safe characters", async () => {
    fakePage();
    const rt = await loadRuntime();
    assert.match(rt.clientId, ALPHABET);
    assert.equal(globalThis._quarn.clientId, rt.clientId);
    assert.equal(globalThis._quarn.dispatchQuarnEvent, rt.dispatchQuarnEvent);
    assert.equal(typeof globalThis._quarn.handlePlatformFileDrop, "function");
    assert.deepEqual(globalThis._quarn.flags, {});
    const ids = new Set(Array.from({ length: 200 }, () => rt.randomID()));
    assert.equal(ids.size, 200);
    for (const id of ids) assert.match(id, ALPHABET);
  });

  test("posts the ready message through the installed handler, then probes custom.js", async () => {
    const page = fakePage({ answer: () => textAnswer("404 page not found\n", 404) });
    await loadRuntime();
    assert.deepEqual(page.log, ["post quarn:runtime:ready", "HEAD https://server.test/quarn/custom.js"]);
  });

  test("keeps an invoke that the shell installed already and posts through it", async () => {
    const page = fakePage({ withInvoke: true, answer: () => textAnswer("", 404) });
    const before = globalThis._quarn.invoke;
    await loadRuntime();
    assert.equal(globalThis._quarn.invoke, before);
    assert.deepEqual(page.log[0], "invoke quarn:runtime:ready");
  });

  const probes = [
    { name: "404 text", answer: () => textAnswer("404 page not found\n", 404), loads: false },
    {
      name: "200 javascript",
      answer: () => new Response("", { headers: { "Content-Type": "text/javascript; charset=utf-8" } }),
      loads: true,
    },
    { name: "200 text/plain", answer: () => textAnswer(""), loads: false },
    {
      name: "500 javascript",
      answer: () => new Response("", { status: 500, headers: { "Content-Type": "text/javascript" } }),
      loads: false,
    },
    { name: "network failure", answer: () => Promise.reject(new TypeError("Load failed")), loads: false },
  ];
  for (const probe of probes) {
    test(`custom.js probe: ${probe.name}`, async () => {
      const page = fakePage({ answer: probe.answer });
      const rt = await loadRuntime();
      assert.equal(await rt.loaded, probe.loads);
      if (probe.loads) {
        assert.deepEqual(page.appended, [{ tag: "script", src: "https://server.test/quarn/custom.js" }]);
      } else {
        assert.deepEqual(page.appended, []);
      }
    });
  }
});

describe("requests", () => {
  let page;
  let rt;
  beforeEach(async () => {
    page = fakePage();
    rt = await loadRuntime();
    page.requests.length = 0;
  });

  test("POSTs JSON to the page origin with the client id and no args when none are given", async () => {
    await rt.System.Environment();
    const [request] = page.requests;
    assert.equal(request.url, "https://server.test/quarn/runtime");
    assert.equal(request.init.method, "POST");
    assert.deepEqual(request.headers, { "x-quarn-client-id": rt.clientId, "Content-Type": "application/json" });
    assert.equal(request.init.body, '{"object":8,"method":1}');
  });

  test("names the window in a header only when one is addressed by name", async () => {
    await rt.Window.Get("editor").SetSize(800, 600);
    await rt.Window.Center();
    assert.equal(page.requests[0].headers["x-quarn-window-name"], "editor");
    assert.equal(page.requests[0].init.body, '{"object":6,"method":33,"args":{"width":800,"height":600}}');
    assert.equal("x-quarn-window-name" in page.requests[1].headers, false);
  });

  // Every group reaches the object and method number the shell serves it under.
  const calls = [
    ["Application.Hide", (rt) => rt.Application.Hide(), 2, 0],
    ["Application.Show", (rt) => rt.Application.Show(), 2, 1],
    ["Application.Quit", (rt) => rt.Application.Quit(), 2, 2],
    ["Browser.OpenURL", (rt) => rt.Browser.OpenURL(new URL("https://x.test/")), 9, 0, { url: "https://x.test/" }],
    ["Clipboard.SetText", (rt) => rt.Clipboard.SetText("hi"), 1, 0, { text: "hi" }],
    ["Clipboard.Text", (rt) => rt.Clipboard.Text(), 1, 1],
    ["ContextMenu.Open", (rt) => rt.ContextMenu.Open("files", 3, 4, "row"), 4, 0, { id: "files", x: 3, y: 4, data: "row" }],
    ["Dialogs.Info", (rt) => rt.Dialogs.Info({ Title: "t" }), 5, 0, { Title: "t" }],
    ["Dialogs.Warning", (rt) => rt.Dialogs.Warning({}), 5, 1, {}],
    ["Dialogs.Error", (rt) => rt.Dialogs.Error({}), 5, 2, {}],
    ["Dialogs.Question", (rt) => rt.Dialogs.Question({}), 5, 3, {}],
    ["Dialogs.OpenFile", (rt) => rt.Dialogs.OpenFile({ AllowsMultipleSelection: true }), 5, 4, { AllowsMultipleSelection: true }],
    ["Dialogs.SaveFile", (rt) => rt.Dialogs.SaveFile({ Filename: "a" }), 5, 5, { Filename: "a" }],
    ["Events.Emit", (rt) => rt.Events.Emit("x", { a: 1 }), 3, 0, { name: "x", data: { a: 1 } }],
    ["Events.Emit without data", (rt) => rt.Events.Emit("x"), 3, 0, { name: "x", data: null }],
    ["Events.Emit object", (rt) => rt.Events.Emit({ name: "y", data: 2 }), 3, 0, { name: "y", data: 2 }],
    ["Screens.GetAll", (rt) => rt.Screens.GetAll(), 7, 0],
    ["Screens.GetPrimary", (rt) => rt.Screens.GetPrimary(), 7, 1],
    ["Screens.GetCurrent", (rt) => rt.Screens.GetCurrent(), 7, 2],
    ["Screens.GetByID", (rt) => rt.Screens.GetByID("0"), 7, 3, { id: "0" }],
    ["Screens.GetByIndex", (rt) => rt.Screens.GetByIndex(1), 7, 4, { index: 1 }],
    ["System.IsDarkMode", (rt) => rt.System.IsDarkMode(), 8, 0],
    ["System.Capabilities", (rt) => rt.System.Capabilities(), 8, 2],
    ["System.Flags", (rt) => rt.System.Flags(), 8, 3],
    ["IOS.Call", (rt) => rt.IOS.Call(0), 11, 0],
    ["Android.Call", (rt) => rt.Android.Call(3, { a: 1 }), 12, 3, { a: 1 }],
    ["Window.SetBackgroundColour", (rt) => rt.Window.SetBackgroundColour(1, 2, 3, 4), 6, 26, { r: 1, g: 2, b: 3, a: 4 }],
    ["Window.SetScreen", (rt) => rt.Window.SetScreen("1"), 6, 52, { screenID: "1" }],
    ["Window.Print", (rt) => rt.Window.Print(), 6, 51],
  ];
  for (const [name, call, object, method, args] of calls) {
    test(`${name} -> object ${object} method ${method}`, async () => {
      await call(rt);
      const expected = { object, method };
      if (args !== undefined) expected.args = args;
      assert.deepEqual(page.calls(), [expected]);
    });
  }

  test("Window exposes all 53 methods under their numbers", () => {
    const names =
      "Position Center Close DisableSizeConstraints EnableSizeConstraints Focus ForceReload Fullscreen " +
      "GetScreen GetZoom Height Hide IsFocused IsFullscreen IsMaximised IsMinimised Maximise Minimise Name " +
      "OpenDevTools RelativePosition Reload Resizable Restore SetPosition SetAlwaysOnTop SetBackgroundColour " +
      "SetFrameless SetFullscreenButtonEnabled SetMaxSize SetMinSize SetRelativePosition SetResizable SetSize " +
      "SetTitle SetZoom Show Size ToggleFullscreen ToggleMaximise ToggleFrameless UnFullscreen UnMaximise " +
      "UnMinimise Width Zoom ZoomIn ZoomOut ZoomReset SnapAssist FilesDropped Print SetScreen";
    const expected = Object.fromEntries(names.split(" ").map((n, i) => [n, i]));
    assert.deepEqual({ ...rt.windowMethodNumbers }, expected);
    for (const n of Object.keys(expected)) assert.equal(typeof rt.Window[n], "function", n);
  });

  test("a file drop reports the element under the pointer through Window method 50", async () => {
    globalThis.document.elementFromPoint = (x, y) => ({
      id: "target",
      classList: ["drop", "zone"],
      attributes: [{ name: "data-kind", value: "files" }],
    });
    await globalThis._quarn.handlePlatformFileDrop(["/tmp/a.txt"], 10, 20);
    assert.deepEqual(page.calls(), [
      {
        object: 6,
        method: 50,
        args: {
          filenames: ["/tmp/a.txt"],
          x: 10,
          y: 20,
          elementDetails: { id: "target", classList: ["drop", "zone"], attributes: { "data-kind": "files" } },
        },
      },
    ]);
  });

  test("a replacement transport receives every call; null restores the default", async () => {
    const seen = [];
    rt.setTransport({ call: async (...a) => (seen.push(a), "from replacement") });
    assert.equal(await rt.Window.Get("w").SetTitle("T"), "from replacement");
    assert.deepEqual(seen, [[6, 34, "w", { title: "T" }]]);
    assert.equal(page.requests.length, 0);
    rt.setTransport(null);
    await rt.Application.Show();
    assert.equal(page.requests.length, 1);
    assert.throws(() => rt.setTransport({}), TypeError);
  });
});

describe("answers", () => {
  const json = "application/json";
  const cases = [
    { name: "JSON success", status: 200, type: json, body: '{"a":[1,2]}', value: { a: [1, 2] } },
    { name: "JSON with charset", status: 200, type: `${json}; charset=utf-8`, body: "true", value: true },
    { name: "text success", status: 200, type: "text/plain", body: '{"a":1}', value: '{"a":1}' },
    { name: "empty text", status: 200, type: "text/plain", body: "", value: "" },
    { name: "no content type", status: 200, type: null, body: "raw", value: "raw" },
    {
      name: "TypeError with cause",
      status: 422,
      type: json,
      body: '{"message":"m.S.Set expects 2 arguments, got 1","cause":{"x":1},"kind":"TypeError"}',
      error: { cls: TypeError, message: "m.S.Set expects 2 arguments, got 1", cause: { x: 1 } },
    },
    {
      name: "ReferenceError",
      status: 422,
      type: json,
      body: '{"message":"gone","kind":"ReferenceError"}',
      error: { cls: ReferenceError, message: "gone" },
    },
    {
      name: "RuntimeError",
      status: 422,
      type: json,
      body: '{"message":"secrets: read","cause":{},"kind":"RuntimeError"}',
      error: { runtime: true, message: "secrets: read", cause: {} },
    },
    {
      name: "unknown kind",
      status: 422,
      type: json,
      body: '{"message":"odd","kind":"constructor"}',
      error: { cls: Error, message: "odd" },
    },
    {
      name: "text failure",
      status: 422,
      type: "text/plain",
      body: "Invalid runtime call: missing object value",
      error: { cls: Error, message: "Invalid runtime call: missing object value" },
    },
    {
      name: "malformed JSON failure",
      status: 422,
      type: json,
      body: "{nope",
      error: { cls: Error, message: "{nope" },
    },
    { name: "server error", status: 500, type: null, body: "boom", error: { cls: Error, message: "boom" } },
  ];

  let page;
  let rt;
  let next;
  beforeEach(async () => {
    page = fakePage({ answer: () => next() });
    next = () => textAnswer("", 404);
    rt = await loadRuntime();
  });

  for (const c of cases) {
    test(c.name, async () => {
      next = () => new Response(c.body, { status: c.status, headers: c.type ? { "Content-Type": c.type } : {} });
      const call = rt.System.Environment();
      if (!c.error) {
        assert.deepEqual(await call, c.value);
        return;
      }
      const error = await call.then(
        () => assert.fail("expected a failure"),
        (e) => e,
      );
      const cls = c.error.runtime ? rt.RuntimeError : c.error.cls;
      assert.equal(error.constructor, cls);
      assert.equal(error.message, c.error.message);
      if (c.error.runtime) assert.equal(error.name, "RuntimeError");
      if ("cause" in c.error) assert.deepEqual(error.cause, c.error.cause);
      else assert.equal("cause" in error, false);
    });
  }
});

describe("chunked bodies", () => {
  const LIMIT = 524288;

  /** A fake server that holds each answer until the test releases it, tracking overlap. */
  function slowServer(answers) {
    let inFlight = 0;
    const state = { maxInFlight: 0 };
    const answer = async (url, init, index) => {
      inFlight += 1;
      state.maxInFlight = Math.max(state.maxInFlight, inFlight);
      await new Promise((r) => setTimeout(r, 2));
      inFlight -= 1;
      return answers(index);
    };
    return { state, answer };
  }

  async function setUp(answers) {
    const server = slowServer(answers);
    const page = fakePage({ answer: (u, init, i) => (init.method === "HEAD" ? textAnswer("", 404) : server.answer(u, init, i)) });
    const rt = await loadRuntime();
    page.requests.length = 0;
    return { page, rt, server };
  }

  const bodyOf = (chars) => {
    // {"object":8,"method":1,"args":"..."}: 30 characters around the args text.
    const overhead = JSON.stringify({ object: 8, method: 1, args: "" }).length;
    return "x".repeat(chars - overhead);
  };

  test("a body of exactly 524288 characters is sent whole", async () => {
    const { page, rt } = await setUp(() => jsonAnswer(1));
    await rt.runtimeCall(8, 1, "", bodyOf(LIMIT));
    assert.equal(page.requests.length, 1);
    assert.equal(page.requests[0].init.body.length, LIMIT);
    assert.equal("x-quarn-chunk-id" in page.requests[0].headers, false);
  });

  test("longer bodies go in 524288-byte slices, one at a time, and the last answer is the result", async () => {
    const total = 3;
    const { page, rt, server } = await setUp((i) => (i < total - 1 ? new Response("", { status: 200 }) : jsonAnswer({ done: true })));
    // Multi-byte characters: 700000 characters are more than two slices of bytes.
    const text = "é".repeat(600000);
    assert.deepEqual(await rt.runtimeCall(8, 1, "", text), { done: true });

    assert.equal(server.state.maxInFlight, 1);
    assert.equal(page.requests.length, total);
    const id = page.requests[0].headers["x-quarn-chunk-id"];
    assert.match(id, ALPHABET);
    assert.notEqual(id, rt.clientId);
    const joined = [];
    page.requests.forEach((r, i) => {
      assert.equal(r.headers["x-quarn-chunk-id"], id);
      assert.equal(r.headers["x-quarn-chunk-index"], String(i));
      assert.equal(r.headers["x-quarn-chunk-total"], String(total));
      assert.equal(r.headers["x-quarn-client-id"], rt.clientId);
      assert.equal(r.headers["Content-Type"], "application/json");
      assert.equal(r.init.method, "POST");
      assert.ok(r.init.body.byteLength <= LIMIT);
      if (i < total - 1) assert.equal(r.init.body.byteLength, LIMIT);
      joined.push(Buffer.from(r.init.body));
    });
    assert.deepEqual(JSON.parse(Buffer.concat(joined).toString("utf8")), { object: 8, method: 1, args: text });
  });

  test("a failure answer to an earlier slice fails the call with its text and stops sending", async () => {
    const { page, rt } = await setUp((i) => (i === 1 ? textAnswer("Invalid runtime call: inconsistent chunk total", 422) : new Response("")));
    await assert.rejects(rt.runtimeCall(8, 1, "", "y".repeat(3 * LIMIT)), (e) => {
      assert.equal(e.constructor, Error);
      assert.equal(e.message, "Invalid runtime call: inconsistent chunk total");
      return true;
    });
    assert.equal(page.requests.length, 2);
  });

  test("a failure answer to the last slice is read like any answer", async () => {
    const { rt } = await setUp((i) =>
      i === 0 ? new Response("") : jsonAnswer({ message: "bad", kind: "TypeError" }, 422),
    );
    await assert.rejects(rt.runtimeCall(8, 1, "", "z".repeat(LIMIT + 1)), TypeError);
  });
});

describe("bound calls", () => {
  let page;
  let rt;
  let releases;
  const release = () => releases.shift()();
  beforeEach(async () => {
    releases = [];
    page = fakePage({
      answer: (url, init) => {
        if (init.method === "HEAD") return textAnswer("", 404);
        const body = JSON.parse(init.body);
        if (body.object === 10) return jsonAnswer({});
        return new Promise((resolve) => releases.push(() => resolve(textAnswer("file"))));
      },
    });
    rt = await loadRuntime();
    page.requests.length = 0;
  });

  test("ByName, ByID and Call send object 0 with a fresh call id", async () => {
    const calls = [
      rt.Call.ByName("main.SecretsService.Get", "sync"),
      rt.Call.ByID(1853068868, "k"),
      rt.Call.Call({ methodName: "main.SecretsService.Backend" }),
    ];
    await new Promise((r) => setImmediate(r));
    const bodies = page.calls();
    const ids = bodies.map((b) => b.args["call-id"]);
    for (const id of ids) assert.match(id, ALPHABET);
    assert.equal(new Set(ids).size, 3);
    assert.deepEqual(bodies, [
      { object: 0, method: 0, args: { "call-id": ids[0], methodName: "main.SecretsService.Get", args: ["sync"] } },
      { object: 0, method: 0, args: { "call-id": ids[1], methodID: 1853068868, args: ["k"] } },
      { object: 0, method: 0, args: { "call-id": ids[2], methodName: "main.SecretsService.Backend" } },
    ]);
    // The answers arrive in order of release; each call gets its own.
    for (const call of calls) {
      release();
      assert.equal(await call, "file");
    }
  });

  test("cancel rejects at once and asks the shell to cancel the same call id", async () => {
    const call = rt.Call.ByName("main.SecretsService.Get", "slow");
    await new Promise((r) => setImmediate(r));
    const id = page.calls()[0].args["call-id"];
    await call.cancel("user");
    await assert.rejects(call, (e) => e instanceof rt.CancelError && e.cause === "user");
    assert.deepEqual(page.calls()[1], { object: 10, method: 0, args: { "call-id": id } });
    // The late answer changes nothing, and cancelling again sends nothing.
    release();
    await call.cancel();
    assert.equal(page.calls().length, 2);
  });

  test("an abort signal cancels", async () => {
    const controller = new AbortController();
    const call = rt.Call.ByName("main.SecretsService.Get", "x").cancelOn(controller.signal);
    controller.abort("stop");
    await assert.rejects(call, rt.CancelError);
    await new Promise((r) => setImmediate(r));
    assert.equal(page.calls()[1].object, 10);
  });
});

describe("event delivery", () => {
  let rt;
  let errors;
  beforeEach(async () => {
    fakePage({ answer: () => textAnswer("", 404) });
    rt = await loadRuntime();
    errors = [];
    console.error = (...a) => errors.push(a.join(" "));
  });

  const deliver = (event) => globalThis._quarn.dispatchQuarnEvent(event);

  test("listeners get name, data (null when absent) and the sender only when there is one", () => {
    const got = [];
    rt.Events.On("x", (e) => got.push(e));
    deliver({ name: "x", data: { a: 1 }, sender: "window-1" });
    deliver({ name: "x" });
    deliver({ name: "other", data: 1 });
    assert.equal(got.length, 2);
    assert.ok(got[0] instanceof rt.QuarnEvent);
    assert.deepEqual({ ...got[0] }, { name: "x", data: { a: 1 }, sender: "window-1" });
    assert.deepEqual({ ...got[1] }, { name: "x", data: null });
  });

  test("a registered converter shapes the data", () => {
    const got = [];
    rt.Events.RegisterConverter("n", (d) => d.value * 2);
    rt.Events.On("n", (e) => got.push(e.data));
    deliver({ name: "n", data: { value: 21 } });
    rt.Events.RegisterConverter("n", null);
    deliver({ name: "n", data: 5 });
    assert.deepEqual(got, [42, 5]);
  });

  test("a failing listener goes to the console and the others still run", () => {
    const got = [];
    rt.Events.On("x", () => {
      throw new Error("listener broke");
    });
    rt.Events.On("x", () => got.push("second"));
    deliver({ name: "x" });
    assert.deepEqual(got, ["second"]);
    assert.equal(errors.length, 1);
    assert.match(errors[0], /listener broke/);
  });

  test("limited listeners are removed after their last call; On returns its own remover", () => {
    const got = [];
    rt.Events.Once("x", () => got.push("once"));
    rt.Events.OnMultiple("x", () => got.push("twice"), 2);
    const off = rt.Events.On("x", () => got.push("always"));
    for (let i = 0; i < 3; i++) deliver({ name: "x" });
    off();
    deliver({ name: "x" });
    assert.deepEqual(got, ["once", "twice", "always", "twice", "always", "always"]);
  });

  test("listeners run from a copy of the list taken before the first call", () => {
    const got = [];
    let removeB;
    rt.Events.On("x", () => {
      got.push("a");
      removeB();
      rt.Events.On("x", () => got.push("added"));
    });
    removeB = rt.Events.On("x", () => got.push("b"));
    deliver({ name: "x" });
    assert.deepEqual(got, ["a", "b"]);
    got.length = 0;
    rt.Events.OffAll();
    rt.Events.On("x", () => got.push("c"));
    rt.Events.On("y", () => got.push("y"));
    rt.Events.Off("x");
    deliver({ name: "x" });
    deliver({ name: "y" });
    assert.deepEqual(got, ["y"]);
  });
});

describe("page globals", () => {
  test("System and Flags read what the shell put into window._quarn", async () => {
    fakePage({ answer: () => textAnswer("", 404) });
    const rt = await loadRuntime();
    globalThis._quarn.environment = { OS: "linux", Arch: "amd64", Debug: true };
    globalThis._quarn.flags = { enableFileDrop: false };
    assert.deepEqual(
      [rt.System.IsLinux(), rt.System.IsMac(), rt.System.IsAMD64(), rt.System.IsARM64(), rt.System.IsDebug()],
      [true, false, true, false, true],
    );
    assert.equal(rt.Flags.GetFlag("enableFileDrop"), false);
    assert.throws(() => rt.Flags.GetFlag("frameless"), ReferenceError);
  });
});

describe("loaded from the shell's scheme", () => {
  test("the default endpoint follows the module's own address", async () => {
    const { defaultRuntimeEndpoint } = await import(RUNTIME_URL.href + "?endpoint");
    const cases = [
      ["quarn://localhost/quarn/runtime.js", PAGE, "quarn://localhost/quarn/runtime"],
      ["https://server.test/quarn/runtime.js", PAGE, "https://server.test/quarn/runtime"],
      ["http://127.0.0.1:8080/lib/runtime.js", "http://127.0.0.1:8080/app/", "http://127.0.0.1:8080/quarn/runtime"],
      ["quarn://localhost/quarn/runtime.js", "http://other.test:9/", "quarn://localhost/quarn/runtime"],
    ];
    for (const [moduleURL, pageURL, expected] of cases) {
      assert.equal(defaultRuntimeEndpoint(moduleURL, pageURL), expected, moduleURL);
    }
  });

  test("a module served under quarn: sends to the shell without credentials by default", async () => {
    // Serve the library under its real address so that import.meta.url starts with quarn:.
    const hooks = `
      import { readFileSync } from "node:fs";
      let path;
      export function initialize(data) { path = data.path; }
      export async function resolve(specifier, context, next) {
        return specifier.startsWith("quarn:") ? { url: specifier, shortCircuit: true } : next(specifier, context);
      }
      export async function load(url, context, next) {
        if (!url.startsWith("quarn:")) return next(url, context);
        return { format: "module", source: readFileSync(path, "utf8"), shortCircuit: true };
      }`;
    register("data:text/javascript," + encodeURIComponent(hooks), {
      data: { path: fileURLToPath(RUNTIME_URL) },
    });
    const page = fakePage({
      answer: (url, init) => (init.method === "HEAD" ? textAnswer("", 404) : jsonAnswer({ OS: "linux" })),
    });
    const rt = await import("quarn://localhost/quarn/runtime.js");
    await rt.loaded;
    assert.deepEqual(await rt.System.Environment(), { OS: "linux" });
    assert.equal(rt.getTransport(), rt.quarnTransport);
    assert.deepEqual(
      page.requests.map((r) => [r.init.method, r.url, r.init.credentials]),
      [
        ["HEAD", "quarn://localhost/quarn/custom.js", "omit"],
        ["POST", "quarn://localhost/quarn/runtime", "omit"],
      ],
    );
  });
});
